// Host folders as a drive keeps them: listed in name order, looked up by
// name without a new read, and seen afresh when another program changes
// them; entries that are no files or directories are passed over.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "drive/DirEntry.h"
#include "dos/FileServices.h"
#include "host/HostDrive.h"
#include "dos/TreeReader.h"
#include "support/RefusedCalls.h"
#include "support/TempTree.h"
#include "support/HostMount.h"

namespace {

using namespace SearchAttributes;

std::vector<std::string> Names(const std::vector<DirRecord>& records) {
  std::vector<std::string> names;
  for (const DirRecord& r : records) names.push_back(r.name);
  return names;
}

std::string Z(const std::string& text) { return text + '\0'; }

std::vector<std::string> Found(Dos& dos, const std::string& search) {
  std::vector<std::string> names;
  DirEntry entry;
  for (FileResult r = dos.FindFirstEntry(entry, Z(search), 16); r == FileResult::Done; r = dos.FindNextEntry(entry)) {
    names.push_back(WithoutTrailingBlanks(entry.Name));
  }
  return names;
}

std::string Text(HostDrive& drive, const DosPath& file) {
  std::unique_ptr<FileReader> reader = drive.OpenRead(file);
  return reader ? ReadAll(*reader) : "(none)";
}

// More than a tick of the clock the file system stamps changes with.
void TickLater() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

TEST(HostFolderTest, ListsInTheByteOrderOfTheHostNamesWhereverItIsRead) {
  // The order ls shows in the C and C.UTF-8 locales: upper case before
  // lower case, digits and '_' by their codes.
  TempTree tree;
  for (const char* name : {"b.txt", "_x.txt", "C.TXT", "a.txt", "10.txt", "9.txt", "Zed.txt", "z"}) {
    tree.File(name, name);
    tree.Directory(std::string("dirs/") + name + ".d");
  }
  const std::vector<std::string> order = {"10.TXT", "9.TXT", "C.TXT", "ZED.TXT", "_X.TXT", "A.TXT", "B.TXT", "Z"};
  DriveTable drives;
  HostDrive& drive = MountHost(drives, 'C', tree.Root());
  drives.SetCurrentDrive('C');
  Dos dos(drives);

  std::vector<std::string> listed = Names(*drive.ListDirectory({}));
  EXPECT_EQ(listed.front(), "10.TXT");
  listed.erase(std::remove(listed.begin(), listed.end(), "DIRS"), listed.end());
  EXPECT_EQ(listed, order);
  std::vector<std::string> searched = Found(dos, "C:\\*.*");
  searched.erase(std::remove(searched.begin(), searched.end(), "DIRS"), searched.end());
  EXPECT_EQ(searched, order) << "the directory search, as Dir List, Locate and the transfer see it";

  // The tree walk (picker, Dir Tree, Locate) in the same order.
  std::array<std::string, 20> entries;
  entries.fill(std::string(40, ' '));
  const auto [count, status] = ReadDirectoryTree(dos, entries, "C");
  ASSERT_EQ(status, 0);
  ASSERT_EQ(count, 10);
  std::vector<std::string> walked;
  for (int i = 2; i < count; ++i) walked.push_back(entries[i].substr(0, entries[i].find('\0')));
  const std::vector<std::string> expectedWalk = {"\\DIRS\\10TXT~1.D", "\\DIRS\\9TXT~1.D", "\\DIRS\\CTXT~1.D",
                                                 "\\DIRS\\ZEDTXT~1.D", "\\DIRS\\_XTXT~1.D", "\\DIRS\\ATXT~1.D",
                                                 "\\DIRS\\BTXT~1.D", "\\DIRS\\Z.D"};
  EXPECT_EQ(walked, expectedWalk);
}

TEST(HostFolderTest, FilesAreLookedUpOpenedAndCreatedWithoutReadingTheFolderAgain) {
  // Read once; then the directory can no longer be read at all, and every
  // name is still found, every copy made, as the folder kept tells.
  TempTree tree;
  for (int i = 0; i < 2000; ++i) tree.File("f" + std::to_string(i) + ".txt", std::to_string(i));
  tree.File("Long Name.txt", "long");
  TickLater();
  DriveTable drives;
  HostDrive& drive = MountHost(drives, 'C', tree.Root());
  drives.SetCurrentDrive('C');
  Dos dos(drives);
  drive.BeginCommand();
  ASSERT_EQ(Text(drive, {"F0.TXT"}), "0");
  const int result = WithCallsRefused({{SYS_getdents64, EPERM}}, [&] {
    for (int i = 0; i < 2000; i += 7) {
      if (Text(drive, {"F" + std::to_string(i) + ".TXT"}) != std::to_string(i)) return 1;
    }
    if (Text(drive, {"LONGNA~1.TXT"}) != "long") return 2;
    for (int i = 0; i < 50; ++i) {
      const std::string name = "NEW" + std::to_string(i) + ".TXT";
      if (dos.FileExists(Z("C:\\" + name)) == FileResult::Done) return 3;
      if (dos.CopyFile(Z("C:\\F" + std::to_string(i) + ".TXT"), Z("C:\\" + name)) != FileResult::Done) return 4;
      if (dos.FileExists(Z("C:\\" + name)) != FileResult::Done) return 5;
      if (dos.DeleteFile(Z("C:\\F" + std::to_string(i) + ".TXT")) != FileResult::Done) return 6;
      if (dos.FileExists(Z("C:\\F" + std::to_string(i) + ".TXT")) == FileResult::Done) return 7;
    }
    return Text(drive, {"NEW49.TXT"}) == "49" ? 0 : 8;
  });
  EXPECT_EQ(result, 0);
}

TEST(HostFolderTest, ChangesByAnotherProgramShowAtTheNextStep) {
  // Each change is made by hand between two steps of the drive, on a folder
  // the drive has read and looked names up in.
  struct Case {
    const char* what;
    std::function<void(TempTree&)> change;
    std::vector<std::pair<std::string, std::string>> expected;  // DOS name, contents
  };
  const Case cases[] = {
      {"a new file", [](TempTree& t) { t.File("new file.txt", "new"); },
       {{"NEWFIL~1.TXT", "new"}, {"OLD.TXT", "old"}}},
      {"a file removed", [](TempTree& t) { t.Remove("old.txt"); }, {{"OLD.TXT", "(none)"}, {"KEEP.TXT", "keep"}}},
      {"a file renamed",
       [](TempTree& t) { std::filesystem::rename(t.Path("old.txt"), t.Path("renamed.txt")); },
       {{"OLD.TXT", "(none)"}, {"RENAMED.TXT", "old"}}},
      {"a file replaced by a directory",
       [](TempTree& t) {
         t.Remove("old.txt");
         t.Directory("old.txt");
       },
       {{"OLD.TXT", "(none)"}}},
      {"a case variant come in place of the file",
       [](TempTree& t) {
         t.Remove("keep.txt");
         t.File("KEEP.TXT", "upper");
       },
       {{"KEEP.TXT", "(none)"}, {"KEEP~1.TXT", "upper"}}},  // the name given out stays on its file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.File("old.txt", "old");
    tree.File("keep.txt", "keep");
    for (int i = 0; i < 300; ++i) tree.File("filler " + std::to_string(i) + ".txt");
    HostDrive drive(tree.Root(), {});
    drive.BeginCommand();
    ASSERT_EQ(Text(drive, {"OLD.TXT"}), "old");
    // The drive's own change to the folder, kept in what it knows of it.
    auto writer = drive.Create({"MINE.TXT"});
    ASSERT_TRUE(writer && writer->Commit({}));
    TickLater();
    // A new command: the names given out before are free again.
    drive.BeginCommand();
    ASSERT_EQ(drive.ListDirectory({})->size(), 303u);
    TickLater();
    c.change(tree);
    for (const auto& [name, contents] : c.expected) EXPECT_EQ(Text(drive, {name}), contents) << name;
    drive.BeginCommand();
    EXPECT_EQ(Names(*drive.ListDirectory({})), Names(*HostDrive(tree.Root(), {}).ListDirectory({})))
        << "the next command: as a drive that never read it";
    if (std::string(c.what) == "a file replaced by a directory") {
      EXPECT_TRUE(drive.ListDirectory({"OLD.TXT"}));
    }
  }
}

TEST(HostFolderTest, AnotherProgramsChangeAfterTheDrivesOwnShowsAtTheNextStep) {
  // The drive's own changes are taken into what it keeps without reading
  // the folder again; another's, a tick after or before one of them, is
  // seen all the same: by each step alone, or by each file of a transfer.
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "steps held by file" : "each step alone");
    TempTree tree;
    for (int i = 0; i < 300; ++i) tree.File("filler " + std::to_string(i) + ".txt");
    HostDrive drive(tree.Root(), {});
    drive.BeginCommand();
    const auto file = [&](const std::function<void()>& steps) {
      if (held) drive.BeginSteps();
      steps();
      if (held) drive.EndSteps();
    };
    const auto names = [&] {
      std::vector<std::string> listed;
      file([&] { listed = Names(*drive.ListEntry({}, "*.TXT")); });
      std::erase_if(listed, [](const std::string& name) { return name.find('~') != std::string::npos; });
      return listed;
    };
    const auto copy = [&](const std::string& name) {
      file([&] {
        auto writer = drive.Create({name});
        ASSERT_TRUE(writer && writer->Commit({}));
      });
    };
    ASSERT_EQ(names(), std::vector<std::string>{});
    copy("MINE.TXT");
    copy("MINE2.TXT");
    EXPECT_EQ(names(), (std::vector<std::string>{"MINE.TXT", "MINE2.TXT"}));
    TickLater();
    tree.File("theirs.txt", "theirs");
    EXPECT_EQ(names(), (std::vector<std::string>{"MINE.TXT", "MINE2.TXT", "THEIRS.TXT"}));
    copy("MINE3.TXT");
    TickLater();
    tree.Remove("theirs.txt");
    TickLater();
    copy("MINE4.TXT");
    EXPECT_EQ(names(), (std::vector<std::string>{"MINE.TXT", "MINE2.TXT", "MINE3.TXT", "MINE4.TXT"}));
  }
}

TEST(HostFolderTest, TheDrivesOwnChangesKeepTheNamesAFreshReadGives) {
  TempTree tree;
  tree.File("readme.txt", "lower");
  tree.File("Long Name.txt", "long");
  for (int i = 0; i < 100; ++i) tree.File("f" + std::to_string(i) + ".dat");
  HostDrive drive(tree.Root(), {});
  drive.BeginCommand();
  ASSERT_EQ(drive.ListDirectory({})->size(), 102u);

  auto fresh = drive.Create({"NEW.TXT"});
  ASSERT_TRUE(fresh && fresh->Commit({}));
  ASSERT_EQ(drive.MakeDirectory({"SUB"}), FileResult::Done);
  ASSERT_EQ(drive.Delete({"F7.DAT"}), FileResult::Done);
  // The lower-case file goes and a copy takes its DOS name: the new file is
  // what the name given out names now.
  ASSERT_EQ(drive.Delete({"README.TXT"}), FileResult::Done);
  auto copy = drive.Create({"README.TXT"});
  ASSERT_TRUE(copy);
  const std::string text = "upper";
  ASSERT_EQ(copy->Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 5);
  ASSERT_TRUE(copy->Commit({}));
  EXPECT_EQ(Text(drive, {"README.TXT"}), "upper");
  const std::vector<DirRecord> listed = *drive.ListEntry({}, "README.TXT");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].size, 5u);

  const std::vector<std::string> kept = Names(*drive.ListDirectory({}));
  EXPECT_EQ(kept, Names(*HostDrive(tree.Root(), {}).ListDirectory({})));
  EXPECT_TRUE(std::find(kept.begin(), kept.end(), "SUB") != kept.end());
  EXPECT_TRUE(std::find(kept.begin(), kept.end(), "F7.DAT") == kept.end());
  EXPECT_TRUE(std::find(kept.begin(), kept.end(), "LONGNA~1.TXT") != kept.end());
}

TEST(HostFolderTest, ADeleteByANameGivenOutNeverReachesAnotherFile) {
  // The aliases a fresh read would give move up when a file before them
  // goes; the names given out in the command stay on their files.
  TempTree tree;
  for (int i = 0; i < 3; ++i) tree.File("longname_" + std::to_string(i) + ".txt", std::to_string(i));
  HostDrive drive(tree.Root(), {});
  drive.BeginCommand();
  ASSERT_EQ(Names(*drive.ListDirectory({})),
            (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  tree.Remove("longname_0.txt");
  TickLater();
  EXPECT_NE(drive.Delete({"LONGNA~1.TXT"}), FileResult::Done);
  EXPECT_TRUE(tree.Exists("longname_1.txt"));
  EXPECT_EQ(drive.Delete({"LONGNA~2.TXT"}), FileResult::Done);
  EXPECT_FALSE(tree.Exists("longname_1.txt"));
  EXPECT_TRUE(tree.Exists("longname_2.txt"));
}

TEST(HostFolderTest, AWalkOfDirectoriesAloneLooksAtNoEntry) {
  // Every look at an entry by its name refused (by either call the host
  // gives for it): the directories' walk finds its directories from the
  // kinds the folders tell, where the full listing can describe none of
  // its entries.
  TempTree tree;
  for (int i = 0; i < 500; ++i) tree.File("top/f" + std::to_string(i) + ".txt", "x");
  tree.Directory("top/one/deeper");
  tree.Directory("top/two");
  DriveTable drives;
  HostDrive& drive = MountHost(drives, 'C', tree.Root());
  drives.SetCurrentDrive('C');
  Dos dos(drives);
  drive.BeginCommand();
  const int result = WithCallRefusedWhere(SYS_newfstatat, 3, AT_SYMLINK_NOFOLLOW, EACCES, [&] {
    return WithCallRefusedWhere(SYS_statx, 2, AT_SYMLINK_NOFOLLOW, EACCES, [&] {
    const auto directories = drive.ListSubdirectories({"TOP"});
    if (!directories || Names(*directories) != std::vector<std::string>{"ONE", "TWO"}) return 1;
    std::array<std::string, 10> entries;
    entries.fill(std::string(40, ' '));
    const auto [count, status] = ReadDirectoryTree(dos, entries, "C");
    if (status != 0 || count != 5) return 2;  // the root, TOP, ONE, TWO, DEEPER
    const auto all = drive.ListDirectory({"TOP"});
    return all && Names(*all) == std::vector<std::string>{".", ".."} ? 0 : 3;
    });
  });
  EXPECT_EQ(result, 0);
}

TEST(HostFolderTest, EntriesThatAreNoFilesAreSkippedAndNothingHangs) {
  TempTree outside, tree;
  outside.Directory("far");
  tree.File("top/readable/file.txt", "x");
  tree.Directory("top/closed/inner");
  tree.Fifo("top/pipe.txt");
  tree.Link("loop-b", "top/loop-a");
  tree.Link("loop-a", "top/loop-b");
  tree.Link("..", "top/up");
  tree.Link(".", "top/self");
  tree.Link(outside.Path("far"), "top/out");
  tree.Link("readable", "top/inside");
  tree.Socket("top/sock.txt");
  // A device where this process may make one.
  const bool device = mknod(tree.Path("top/null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  tree.Mode("top/closed", 0);
  tree.File("top/searched/FILE.TXT", "found by its name");
  tree.Mode("top/searched", 0311);  // may be searched, not read

  DriveTable drives;
  HostDrive& drive = MountHost(drives, 'C', tree.Root());
  drives.SetCurrentDrive('C');
  Dos dos(drives);
  const int result = AsUnprivileged([&] {
    if (Names(*drive.ListDirectory({"TOP"})) !=
        std::vector<std::string>{".", "..", "CLOSED", "INSIDE", "READABLE", "SEARCHED"}) {
      return 1;
    }
    // A folder that cannot be read still yields a file named as DOS names it.
    if (drive.ListDirectory({"TOP", "SEARCHED"}) || Text(drive, {"TOP", "SEARCHED", "FILE.TXT"}) != "found by its name") {
      return 9;
    }
    std::array<std::string, 10> entries;
    entries.fill(std::string(40, ' '));
    const auto [count, status] = ReadDirectoryTree(dos, entries, "C");
    if (status != 0 || count != 6) return 2;  // the root, TOP, its four directories
    if (entries[4].substr(0, entries[4].find('\0')) != "\\TOP\\READABLE") return 3;
    if (drive.ListDirectory({"TOP", "CLOSED"})) return 4;  // unreadable: reported as no directory
    for (const char* name : {"PIPE.TXT", "SOCK.TXT", "NULL.TXT", "LOOP-A", "UP", "SELF", "OUT"}) {
      if (drive.OpenRead({"TOP", name}) || !drive.ListEntry({"TOP"}, name)->empty()) return 5;
      if (drive.Create({"TOP", name})) return 6;  // never written through, never replaced
    }
    if (Found(dos, "C:\\TOP\\*.TXT").size() != 0) return 7;
    if (Found(dos, "C:\\TOP\\INSIDE\\*.*") != std::vector<std::string>{".", "..", "FILE.TXT"}) return 8;
    return 0;
  });
  EXPECT_EQ(result, 0);
  if (!device) std::printf("no device made here: that entry not tried\n");
}

}  // namespace
