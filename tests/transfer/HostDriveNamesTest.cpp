#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "drive/DeviceError.h"
#include "drive/DirEntry.h"
#include "dos/FileServices.h"
#include "host/HostDrive.h"
#include "support/HostMount.h"
#include "support/TempTree.h"
#include "support/TransferRig.h"

namespace {

namespace fs = std::filesystem;

// Host folders keep the real names of the files copied or moved onto them:
// long, lower or mixed case, UTF-8; the DOS side sees the aliases as before.

// Every host file of a directory (no subdirectories here) and its bytes.
std::map<std::string, std::string> HostFiles(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

std::vector<std::string> DosNames(Drive& drive) {
  std::vector<std::string> names;
  const std::optional<std::vector<DirRecord>> records = drive.ListDirectory({});
  for (const DirRecord& record : records.value()) names.push_back(record.name);
  return names;
}

// Names that map to one DOS name: a case-only pair, and long names sharing
// an alias stem.
const std::map<std::string, std::string> Colliding = {
    {"Mixed.TXT", "mixed case, capital M only"},
    {"MIXED.txt", "MIXED in capitals, extension small"},
    {"Meeting minutes.txt", "minutes of the meeting"},
    {"Meeting notes.txt", "notes taken at the meeting, longer"},
};

// Writes a file as a copy does: its bytes, its own name when it has one,
// then Commit.
void WriteCopy(HostDrive& drive, const std::string& dosName, const std::string& bytes, const std::string& longName,
               const FileIdentity* sparing = nullptr) {
  std::unique_ptr<FileWriter> writer = drive.Create({dosName}, sparing);
  ASSERT_TRUE(writer);
  ASSERT_EQ(writer->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            static_cast<long>(bytes.size()));
  if (!longName.empty()) {
    ASSERT_TRUE(writer->SetLongName(longName));
  }
  ASSERT_TRUE(writer->Commit(DosTime{}));
}

// What the drive reads under a DOS name; "(none)" when it opens nothing.
std::string ReadBack(HostDrive& drive, const std::string& dosName) {
  const std::unique_ptr<FileReader> reader = drive.OpenRead({dosName});
  return reader ? ReadAll(*reader) : "(none)";
}

}  // namespace

TEST(HostDriveNamesTest, AReaderNamesTheHostNameWhereTheDosNameIsNotIt) {
  TempTree tree;
  const struct {
    const char* host;
    const char* dos;
    const char* longName;
  } cases[] = {
      {"PLAIN.TXT", "PLAIN.TXT", ""},
      {"readme.txt", "README.TXT", "readme.txt"},
      {"Meeting notes.txt", "MEETIN~1.TXT", "Meeting notes.txt"},
      {"\xc3\x9c" "bersicht.txt", "_BERSI~1.TXT", "\xc3\x9c" "bersicht.txt"},
      {".profile", "PROFIL~1", ".profile"},
  };
  for (const auto& c : cases) tree.File(c.host, c.host);
  HostDrive drive(tree.Root(), {});
  drive.BeginCommand();
  drive.ListDirectory({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const std::unique_ptr<FileReader> reader = drive.OpenRead({c.dos});
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->LongName(), c.longName);
    EXPECT_EQ(ReadAll(*reader), c.host);
  }
}

TEST(HostDriveNamesTest, ACopyTakesTheSourcesOwnNameAndKeepsItsAliasOnTheDosSide) {
  TempTree source, target;
  const std::vector<std::string> names = {"PLAIN.TXT", "readme.txt", "Meeting notes.txt",
                                          "\xc3\x9c" "bersicht \xe2\x82\xac.txt", "Mixed.TXT", "MIXED.txt"};
  for (const std::string& name : names) source.File(name, "bytes of " + name);
  DriveTable drives;
  HostDrive& c = MountHost(drives, 'C', source.Root());
  HostDrive& d = MountHost(drives, 'D', target.Root());
  drives.SetCurrentDrive('C');
  Dos dos(drives);
  c.BeginCommand();
  d.BeginCommand();
  const std::vector<std::string> shown = DosNames(c);
  for (const std::string& name : shown) {
    SCOPED_TRACE(name);
    ASSERT_EQ(dos.FileExists(WithTerminator("D:\\" + name)), FileResult::Failed);
    ASSERT_EQ(dos.CopyFile(WithTerminator("C:\\" + name), WithTerminator("D:\\" + name)), FileResult::Done);
    // The checks by DOS path of the same command find the copy.
    EXPECT_EQ(dos.FileExists(WithTerminator("D:\\" + name)), FileResult::Done);
    const std::unique_ptr<FileReader> copy = d.OpenRead({name});
    const std::unique_ptr<FileReader> original = c.OpenRead({name});
    ASSERT_TRUE(copy && original);
    EXPECT_EQ(copy->LongName(), original->LongName());
    EXPECT_EQ(ReadAll(*copy), ReadAll(*original));
  }
  EXPECT_EQ(HostFiles(target.Root()), HostFiles(source.Root()));
  // The next command names the copies as the source's folder shows them.
  d.BeginCommand();
  EXPECT_EQ(DosNames(d), shown);
}

TEST(HostDriveNamesTest, ACopyUnderAnotherDosNameOrWithAnUnusableNameKeepsTheDosName) {
  TempTree tree;
  tree.File("Meeting notes.txt", "notes");
  DriveTable drives;
  HostDrive& c = MountHost(drives, 'C', tree.Root());
  drives.SetCurrentDrive('C');
  Dos dos(drives);
  c.BeginCommand();
  c.ListDirectory({});
  // A copy to a name of its own is no copy of the name.
  ASSERT_EQ(dos.CopyFile(WithTerminator("C:\\MEETIN~1.TXT"), WithTerminator("C:\\COPY.TXT")), FileResult::Done);
  EXPECT_EQ(tree.Read("COPY.TXT"), "notes");
  for (const std::string& bad : {std::string("a/b"), std::string(".~korvane.x"), std::string(300, 'n'),
                                std::string("..")}) {
    std::unique_ptr<FileWriter> writer = c.Create({"NEW.TXT"});
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->SetLongName(bad));
    ASSERT_TRUE(writer->Commit(DosTime{}));
    EXPECT_TRUE(tree.Exists("NEW.TXT"));
    ASSERT_EQ(c.Delete({"NEW.TXT"}), FileResult::Done);
  }
  // A log written in place has its name from the start.
  std::unique_ptr<FileWriter> log = c.CreateKept({"LOG.TXT"});
  ASSERT_TRUE(log);
  EXPECT_FALSE(log->SetLongName("log file.txt"));
}

TEST(HostDriveNamesTest, ACopyReplacesAnOlderFileOfItsNameButNoFileThatMustStay) {
  // The file of the long name is there under another DOS name. An older
  // copy gives way; the source, a read-only file and a file written in this
  // command (perhaps the only copy of one moved here) stay, and the copy
  // keeps its DOS name as its host name.
  // WrittenNowReadAgain: the folder is read afresh after the copy, as
  // another program's change to it makes the drive do.
  enum Kind { Older, ReadOnly, Source, WrittenNow, WrittenNowReadAgain };
  for (const Kind kind : {Older, ReadOnly, Source, WrittenNow, WrittenNowReadAgain}) {
    SCOPED_TRACE(kind);
    TempTree tree;
    tree.File("Meeting agenda.txt", "agenda");  // MEETIN~1.TXT
    DriveTable drives;
    HostDrive& c = MountHost(drives, 'C', tree.Root());
    c.BeginCommand();
    std::optional<FileIdentity> source;
    if (kind == WrittenNow || kind == WrittenNowReadAgain) {
      WriteCopy(c, "MEETIN~2.TXT", "moved here", "Meeting notes.txt");
      if (kind == WrittenNowReadAgain) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        tree.File("another.txt", "another program's");
        ASSERT_EQ(c.ListDirectory({})->size(), 3u);
      }
    } else {
      tree.File("Meeting notes.txt", "there before");
      if (kind == ReadOnly) tree.Mode("Meeting notes.txt", 0444);
      c.BeginCommand();
      c.ListDirectory({});
      source = c.Identity({"MEETIN~2.TXT"});
      ASSERT_TRUE(source);
    }
    WriteCopy(c, "MEETIN~3.TXT", "new", "Meeting notes.txt", kind == Source ? &*source : nullptr);
    const std::string before = kind == WrittenNow || kind == WrittenNowReadAgain ? "moved here" : "there before";
    EXPECT_EQ(tree.Read("Meeting notes.txt"), kind == Older ? "new" : before);
    EXPECT_EQ(tree.Exists("MEETIN~3.TXT"), kind != Older);
    EXPECT_EQ(tree.Read("Meeting agenda.txt"), "agenda");
    EXPECT_EQ(ReadBack(c, "MEETIN~3.TXT"), "new");
  }
}

TEST(HostDriveNamesTest, CollidingNamesKeepTheirOwnBytesThroughCopiesAndMovesBothWays) {
  TransferRig rig;
  rig.AddHostDrive('H');
  const fs::path c = rig.AddHostDrive('C');
  const fs::path d = rig.AddHostDrive('D');
  const fs::path e = rig.AddHostDrive('E');
  for (const auto& [name, bytes] : Colliding) rig.AddFile('C', name, bytes);
  // Already on D: a file whose alias is the one C's minutes show.
  rig.AddFile('D', "Meeting agenda.txt", "the agenda");
  std::map<std::string, std::string> all = Colliding;
  all["Meeting agenda.txt"] = "the agenda";

  // Menu item 1 Copy, 2 Move, from one drive's root to another's.
  const auto transfer = [&](int item, const char* from, const char* to) {
    Answers answers;
    answers.drives = from;
    answers.target = to;
    answers.estimate = "";
    rig.Run(item, DialogueKeys(answers));
  };
  transfer(1, "C", "D");
  EXPECT_EQ(HostFiles(c), Colliding);
  EXPECT_EQ(HostFiles(d), all) << rig.Log();

  // Onto the files' own folder (under a letter of its own): refused,
  // nothing changes.
  rig.AddHostDriveAt('F', c);
  transfer(1, "C", "F");
  EXPECT_EQ(HostFiles(c), Colliding);

  // Moved on, and back over the originals.
  transfer(2, "D", "E");
  EXPECT_TRUE(HostFiles(d).empty()) << rig.Log();
  EXPECT_EQ(HostFiles(e), all);
  transfer(2, "E", "C");
  EXPECT_TRUE(HostFiles(e).empty()) << rig.Log();
  EXPECT_EQ(HostFiles(c), all);
}

TEST(HostDriveNamesTest, ACopyWithoutANameOfItsOwnNeverOverwritesTheFileItsAliasNames) {
  // MEETIN~1.TXT from a drive that keeps DOS names alone is no copy of
  // "Meeting minutes.txt", which shows under that alias here.
  TempTree tree;
  tree.File("Meeting minutes.txt", "minutes");
  DriveTable drives;
  HostDrive& c = MountHost(drives, 'C', tree.Root());
  c.BeginCommand();
  c.ListDirectory({});
  WriteCopy(c, "MEETIN~1.TXT", "new", "");
  EXPECT_EQ(tree.Read("Meeting minutes.txt"), "minutes");
  EXPECT_EQ(tree.Read("MEETIN~1.TXT"), "new");
  EXPECT_EQ(ReadBack(c, "MEETIN~1.TXT"), "new");
}

TEST(HostDriveNamesTest, ACopyOntoADisketteReplacesTheFileOfItsAliasThereAndCountsItsSpace) {
  // The diskette holds the alias alone: it is the file of that name, as on
  // DOS, deleted first, so the second copy fits where the first one was.
  TransferRig rig;
  rig.AddHostDrive('H');
  rig.AddHostDrive('C');
  rig.AddImageSet('A', "360K");
  rig.AddFile('C', "Meeting notes.txt", std::string(250000, 'n'));
  for (int run = 0; run < 2; ++run) {
    rig.Run(1, DialogueKeys(Answers{}));
    EXPECT_EQ(rig.LogLines().size(), 1u) << rig.Log();
  }
  EXPECT_FALSE(fs::exists(rig.Member('A', 2)));
  EXPECT_EQ(rig.CreatedOn('A').size(), 2u);
}
