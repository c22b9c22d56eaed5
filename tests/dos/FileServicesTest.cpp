/*
 * Runs the DOS file services against two drives: C:, a temporary host directory, and D:, a drive
 * in memory whose failures, figures and recorded calls the tests control. Paths go in as DOS
 * strings, pass through the drive table and end at one of the drives, and the tests then look at
 * the host files or the memory drive directly. Most services report a FileResult, while device
 * faults, text files and the printer raise DeviceError. One search is open at a time and its state
 * is shared, so FileExists ends a search begun by FindFirstEntry.
 */
#include "dos/FileServices.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "drive/DeviceError.h"
#include "drive/DosName.h"
#include "support/DosErrorPrint.h"
#include "support/MemoryDrive.h"
#include "support/TempTree.h"
#include "support/HostMount.h"

namespace {

using namespace SearchAttributes;

// Makes the closing NUL part of the string itself. The search, copy, delete and stamp services
// refuse a path without it, so a bare literal in these tests is a deliberate failure case.
std::string Z(std::string text) { return text + '\0'; }

// Gives every test a fresh C: and D:, with C: current. The service object is built on the drive
// table, so the table has to be declared before it.
struct FileServicesTest : ::testing::Test {
  FileServicesTest() {
    tree.File("readme.txt", "hello");
    tree.File("a.txt");
    tree.File("ab.txt");
    tree.File("abc.txt");
    tree.File("noext");
    tree.File(".hidden");
    tree.File("ro.txt", "read only");
    // Without write permission on the host the file counts as read-only on C:, which DeleteFile
    // must respect.
    tree.Mode("ro.txt", 0444);
    tree.Directory("sub/deeper");
    tree.File("sub/inner.txt", "inner");
    // The stamp comes after the file is written, as writing sets a new time.
    tree.Stamp("readme.txt", 1989, 3, 5, 9, 7, 0);
    MountHost(drives, 'C', tree.Root());
    auto memory = std::make_unique<MemoryDrive>();
    // The pointer is taken before the move, which leaves the unique_ptr empty. The drive table
    // owns the drive from then on, so d is valid only while D: stays mounted.
    d = memory.get();
    drives.Mount('D', std::move(memory));
    drives.SetCurrentDrive('C');
  }

  // Every name a search finds, in order.
  std::vector<std::string> Found(const std::string& path, int mask) {
    std::vector<std::string> names;
    DirEntry entry;
    // Any result but Done ends the loop, so a search that fails outright gives an empty list, just
    // like one that finds nothing.
    for (FileResult r = dos.FindFirstEntry(entry, Z(path), mask); r == FileResult::Done; r = dos.FindNextEntry(entry)) {
      names.push_back(WithoutTrailingBlanks(entry.Name));
    }
    // A host directory has no fixed order, so the names are sorted to make them comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempTree tree;
  DriveTable drives;
  Dos dos{drives};
  MemoryDrive* d = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(FileServicesTest, SearchesFillTheRecordFieldByField) {
  DirEntry entry;
  ASSERT_EQ(dos.FindFirstEntry(entry, Z("C:\\README.TXT"), 0), FileResult::Done);
  // Names are padded with blanks to twelve characters, enough for eight, a dot and three.
  EXPECT_EQ(entry.Name, "README.TXT  ");
  EXPECT_EQ(entry.DateText, "03/05/89");
  EXPECT_EQ(entry.TimeText, "09:07");
  EXPECT_EQ(entry.Size, 5);
  EXPECT_EQ(entry.Attribute, Archive);
  EXPECT_EQ(entry.Month, 3);
  EXPECT_EQ(entry.Day, 5);
  // Years count from 1900, so 2005 is 105 below, while the date text keeps only the last two
  // digits.
  EXPECT_EQ(entry.Year, 89);
  EXPECT_EQ(entry.Hour, 9);
  EXPECT_EQ(entry.Minute, 7);
  // Once something was found the end is NoMoreFiles; FileNotFound is kept for a first search
  // without a match.
  EXPECT_EQ(dos.FindNextEntry(entry), FileResult::NoMoreFiles);

  d->AddFile("NEW.DAT", "x", {2005, 12, 1, 23, 5, 0});
  ASSERT_EQ(dos.FindFirstEntry(entry, Z("D:\\NEW.DAT"), 0), FileResult::Done);
  EXPECT_EQ(entry.DateText, "12/01/05");
  EXPECT_EQ(entry.Year, 105);
  EXPECT_EQ(entry.TimeText, "23:05");

  ASSERT_EQ(dos.FindFirstEntry(entry, Z("C:\\NOEXT"), 0), FileResult::Done);
  EXPECT_EQ(entry.Name, "NOEXT       ");
}

TEST_F(FileServicesTest, SearchResults) {
  DirEntry entry;
  // An unterminated or empty path is Failed, a good directory without a match is FileNotFound, and
  // a missing directory or drive, or a step above the root, is PathNotFound.
  EXPECT_EQ(dos.FindFirstEntry(entry, "C:\\*.*", 0), FileResult::Failed) << "no terminator";
  EXPECT_EQ(dos.FindFirstEntry(entry, "", 0), FileResult::Failed);
  EXPECT_EQ(dos.FindFirstEntry(entry, Z("C:\\*.XYZ"), 0), FileResult::FileNotFound);
  EXPECT_EQ(dos.FindFirstEntry(entry, Z("C:\\NONE\\*.*"), 0), FileResult::PathNotFound);
  EXPECT_EQ(dos.FindFirstEntry(entry, Z("Q:\\*.*"), 0), FileResult::PathNotFound);
  EXPECT_EQ(dos.FindFirstEntry(entry, Z("C:\\..\\*.*"), 0), FileResult::PathNotFound);
  EXPECT_EQ(dos.FindNextEntry(entry), FileResult::NoMoreFiles) << "a failed search leaves nothing to continue";

  EXPECT_EQ(Found("C:\\A?.TXT", 0), (Names{"A.TXT", "AB.TXT"}));
  EXPECT_EQ(Found("C:\\*", 0), (Names{"NOEXT"}));
  EXPECT_EQ(Found("C:\\*.*", 0), (Names{"A.TXT", "AB.TXT", "ABC.TXT", "NOEXT", "README.TXT", "RO.TXT"}));
  // The Directory bit adds directories to the ordinary files and does not replace them. The root
  // lists no dot entries, while SUB lists both.
  EXPECT_EQ(Found("C:\\*.*", Directory), (Names{"A.TXT", "AB.TXT", "ABC.TXT", "NOEXT", "README.TXT", "RO.TXT", "SUB"}));
  EXPECT_EQ(Found("C:\\SUB\\*.*", 0), (Names{"INNER.TXT"}));
  EXPECT_EQ(Found("C:\\SUB\\*.*", Directory), (Names{".", "..", "DEEPER", "INNER.TXT"}));
  // The host's dot-file counts as hidden and shows up under its alias, since its own name is no
  // DOS name.
  EXPECT_EQ(Found("C:\\*.*", Hidden), (Names{"A.TXT", "AB.TXT", "ABC.TXT", "HIDDEN~1", "NOEXT", "README.TXT", "RO.TXT"}));
  // Relative paths, lower case, padded names, dots.
  EXPECT_EQ(Found("c:sub\\inner.txt    ", 0), (Names{"INNER.TXT"}));
  EXPECT_EQ(Found("C:\\SUB\\DEEPER\\..\\.\\INNER.TXT", 0), (Names{"INNER.TXT"}));
  // Paths without a leading backslash now start in SUB; the one with it still starts at the root.
  drives.SetCurrentDirectory('C', {"SUB"});
  EXPECT_EQ(Found("*.TXT", 0), (Names{"INNER.TXT"}));
  EXPECT_EQ(Found("..\\README.TXT", 0), (Names{"README.TXT"}));
  EXPECT_EQ(Found("\\README.TXT", 0), (Names{"README.TXT"}));
}

TEST_F(FileServicesTest, NoPathLeadsOutOfItsDriveAndOddNamesFailCleanly) {
  TempTree outside;
  outside.File("passwd", "secret");
  // A link inside C: that points to a file in another tree. The services must treat it as absent,
  // or copying and deleting would reach beyond the drive.
  tree.Link(outside.Path("passwd"), "PASSWD");
  // Longer than a host file name may usually be, so it must end as an ordinary "not found" both as
  // a file and as a directory.
  const std::string longName(300, 'N');
  struct Case {
    std::string path;
    FileResult found;  // FindFirstEntry with mask 0
  };
  // A slash does not separate directories: "SUB/INNER.TXT" is one name looked up in the root, so
  // the file is missing, not the path. A doubled backslash leaves an empty directory name, which
  // makes the path fail.
  const Case cases[] = {
      {"C:\\..\\*.*", FileResult::PathNotFound},
      {"C:\\SUB\\..\\..\\README.TXT", FileResult::PathNotFound},
      {"C:" + outside.Path("passwd"), FileResult::FileNotFound},  // a host path is just a name that is not there
      {"C:\\PASSWD", FileResult::FileNotFound},                  // a link leading out is absent
      {"C:\\" + longName, FileResult::FileNotFound},
      {"C:\\" + longName + "\\X", FileResult::PathNotFound},
      {"C:\\SUB/INNER.TXT", FileResult::FileNotFound},
      {"C:\\\\SUB\\INNER.TXT", FileResult::PathNotFound},
  };
  DirEntry entry;
  for (const Case& c : cases) {
    EXPECT_EQ(dos.FindFirstEntry(entry, Z(c.path), 0), c.found) << c.path;
    EXPECT_EQ(dos.FileExists(Z(c.path)), FileResult::Failed) << c.path;
    EXPECT_EQ(dos.CopyFile(Z(c.path), Z("D:\\X")), FileResult::Failed) << c.path;
    EXPECT_EQ(dos.DeleteFile(Z(c.path)), FileResult::Failed) << c.path;
  }
  EXPECT_EQ(outside.Read("passwd"), "secret");

  // A name the host gave a short alias copies the host file it stands for.
  tree.File("Quarterly Report 1989.txt", "the report");
  // Both names begin with the same six letters, so their aliases differ only in the number.
  tree.File("quarterly summary.txt", "the summary");
  EXPECT_EQ(Found("C:\\QUARTE~*.TXT", 0), (Names{"QUARTE~1.TXT", "QUARTE~2.TXT"}));
  ASSERT_EQ(dos.CopyFile(Z("C:\\QUARTE~2.TXT"), Z("D:\\SUMMARY.TXT")), FileResult::Done);
  EXPECT_EQ(d->Find("SUMMARY.TXT")->data, "the summary");
  // A copy to an alias is another file than the one the alias stands for:
  // it comes beside it under the alias, which names it from then on.
  ASSERT_EQ(dos.CopyFile(Z("D:\\SUMMARY.TXT"), Z("C:\\QUARTE~1.TXT")), FileResult::Done);
  EXPECT_EQ(tree.Read("Quarterly Report 1989.txt"), "the report") << "never overwritten through its alias";
  EXPECT_EQ(tree.Read("QUARTE~1.TXT"), "the summary");
  // Reading through the drive shows which file the alias now means: the new one with that very
  // name, not the report.
  const std::unique_ptr<FileReader> copy = drives.Find('C')->OpenRead({"QUARTE~1.TXT"});
  ASSERT_TRUE(copy);
  std::uint8_t bytes[32];
  // The buffer has no closing NUL, so the string is built from the count that Read returns.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(copy->Read(bytes, sizeof bytes))),
            "the summary");
}

TEST_F(FileServicesTest, FileExistsFindsOrdinaryFilesOnlyAndEndsTheSearch) {
  EXPECT_EQ(dos.FileExists(Z("C:\\README.TXT")), FileResult::Done);
  EXPECT_EQ(dos.FileExists(Z("C:\\RO.TXT")), FileResult::Done);
  EXPECT_EQ(dos.FileExists(Z("C:\\*.TXT")), FileResult::Done);
  EXPECT_EQ(dos.FileExists(Z("C:\\HIDDEN~1")), FileResult::Failed);
  EXPECT_EQ(dos.FileExists(Z("C:\\SUB")), FileResult::Failed);
  EXPECT_EQ(dos.FileExists(Z("C:\\MISSING")), FileResult::Failed);
  EXPECT_EQ(dos.FileExists("C:\\README.TXT"), FileResult::Failed);
  EXPECT_EQ(dos.FileExists(""), FileResult::Failed);

  DirEntry entry;
  // Several files match, so FindNextEntry would have more to give if FileExists did not use the
  // same search. A loop over a search must therefore not call it.
  ASSERT_EQ(dos.FindFirstEntry(entry, Z("C:\\*.TXT"), 0), FileResult::Done);
  dos.FileExists(Z("C:\\README.TXT"));
  EXPECT_EQ(dos.FindNextEntry(entry), FileResult::NoMoreFiles);
}

TEST_F(FileServicesTest, DeleteFile) {
  // Read-only files, directories, missing names and patterns are all refused; a pattern never
  // deletes its matches.
  EXPECT_EQ(dos.DeleteFile(Z("C:\\RO.TXT")), FileResult::Failed);
  EXPECT_EQ(dos.DeleteFile(Z("C:\\SUB")), FileResult::Failed);
  EXPECT_EQ(dos.DeleteFile(Z("C:\\MISSING")), FileResult::Failed);
  EXPECT_EQ(dos.DeleteFile(Z("C:\\*.TXT")), FileResult::Failed);
  EXPECT_EQ(dos.DeleteFile(""), FileResult::Failed);
  // Blanks after the name are ignored, so a padded name from a directory record can be passed on
  // with only the NUL added.
  EXPECT_EQ(dos.DeleteFile(Z("C:\\A.TXT   ")), FileResult::Done);
  EXPECT_FALSE(tree.Exists("a.txt"));
}

TEST_F(FileServicesTest, DirectoryExistsLeavesDrivesAndDirectoriesAsTheyWere) {
  // The current drive and directory differ from the ones being asked about, so a lookup that moved
  // them and did not put them back would show.
  drives.SetCurrentDrive('D');
  drives.SetCurrentDirectory('C', {"SUB"});
  struct Case {
    std::string path;
    bool exists;
  };
  // "C:" alone names no directory and gives false, even though C: has a current one. "C:DEEPER" is
  // looked up from SUB, and a lone backslash is the root of the current drive D:.
  const Case cases[] = {
      {Z("C:"), false},           {Z("C:\\"), true},          {Z("C:\\SUB"), true},      {Z("c:\\sub\\deeper"), true},
      {Z("C:\\SUB\\"), true},   {Z("C:DEEPER"), true},      {Z("C:\\README.TXT"), false}, {Z("C:\\NONE"), false},
      {Z("C:\\.."), false},       {Z("X:\\"), false},           {Z("\\"), true},           {"C:\\", false},
      {"", false},
  };
  for (const Case& c : cases) {
    // c_str() ends the message at the NUL that the path carries.
    EXPECT_EQ(dos.DirectoryExists(c.path), c.exists) << c.path.c_str();
    EXPECT_EQ(drives.CurrentDrive(), 'D');
    EXPECT_EQ(drives.CurrentDirectory('C'), (DosPath{"SUB"}));
  }
}

TEST_F(FileServicesTest, SelectDriveAndFreeSpace) {
  // A small letter, a letter without a drive and an empty text leave the current drive alone.
  for (const char* text : {"d", "Q", ""}) {
    dos.SelectDrive(text);
    EXPECT_EQ(drives.CurrentDrive(), 'C') << text;
  }
  // The first character decides; the rest of the path is not looked at, and D: has no X.
  dos.SelectDrive("D:\\X");
  EXPECT_EQ(drives.CurrentDrive(), 'D');

  d->figures = {1000, 4, 512, 500};
  // Free clusters times sectors per cluster times bytes per sector: 500 * 4 * 512 = 1024000 bytes.
  // The 1000 in the figures plays no part.
  EXPECT_EQ(dos.FreeBytes("D"), 500 * 4 * 512);
  EXPECT_EQ(dos.FreeBytes("D:\\X"), 500 * 4 * 512);
  EXPECT_EQ(dos.FreeBytes("@"), 500 * 4 * 512) << "@ names the current drive";
  // FreeBytes takes capital letters only, unlike FreeSpaceFigures below, which accepts "d:".
  EXPECT_EQ(dos.FreeBytes("d"), -1);
  EXPECT_EQ(dos.FreeBytes("Q"), -1);
  EXPECT_EQ(dos.FreeBytes(""), -1);

  int perCluster = 0, free = 0, perSector = 0;
  dos.FreeSpaceFigures("d:", perCluster, free, perSector);
  EXPECT_EQ(perCluster, 4);
  EXPECT_EQ(free, 500);
  EXPECT_EQ(perSector, 512);
  dos.FreeSpaceFigures("Q", perCluster, free, perSector);
  // Without a drive, -1 in the first figure is the sign to check before using the other two.
  EXPECT_EQ(perCluster, -1);
}

TEST_F(FileServicesTest, CopyFileMovesTwoKilobyteBlocksAndCarriesTheStamp) {
  d->AddFile("BIG.DAT", std::string(5000, 'x'), {1991, 2, 3, 4, 5, 6});
  ASSERT_EQ(dos.CopyFile(Z("D:\\BIG.DAT"), Z("C:\\SUB\\BIG.DAT")), FileResult::Done);
  std::vector<long> got;
  for (const auto& call : d->reads) {
    EXPECT_EQ(call.asked, 2048u);
    got.push_back(call.got);
  }
  // 5000 bytes make two full blocks and 904 more; the read that gives 0 is what ends the copy. The
  // drive records only its own reads, so the list holds the source side alone.
  EXPECT_EQ(got, (std::vector<long>{2048, 2048, 904, 0}));
  EXPECT_EQ(tree.Read("sub/BIG.DAT"), std::string(5000, 'x'));
  DirEntry entry;
  ASSERT_EQ(dos.FindFirstEntry(entry, Z("C:\\SUB\\BIG.DAT"), 0), FileResult::Done);
  // The stamp is the one D: had for the source, not the time of copying.
  EXPECT_EQ(entry.DateText, "02/03/91");
  EXPECT_EQ(entry.TimeText, "04:05");
  EXPECT_EQ(entry.Attribute, Archive) << "the source's read-only bit stays behind";

  ASSERT_EQ(dos.CopyFile(Z("C:\\RO.TXT"), Z("D:\\RO.TXT")), FileResult::Done);
  EXPECT_EQ(d->Find("RO.TXT")->data, "read only");

  // A missing source, a directory as source, a missing target directory, and a source or target
  // without its NUL all fail.
  EXPECT_EQ(dos.CopyFile(Z("C:\\MISSING"), Z("D:\\X")), FileResult::Failed);
  EXPECT_EQ(dos.CopyFile(Z("C:\\SUB"), Z("D:\\X")), FileResult::Failed);
  EXPECT_EQ(dos.CopyFile(Z("C:\\README.TXT"), Z("D:\\NODIR\\X")), FileResult::Failed);
  EXPECT_EQ(dos.CopyFile("C:\\README.TXT", Z("D:\\X")), FileResult::Failed);
  EXPECT_EQ(dos.CopyFile(Z("C:\\README.TXT"), ""), FileResult::Failed);
}

TEST_F(FileServicesTest, ACopyThatFailsLeavesNoPartialTarget) {
  // The target fills up.
  d->capacity = 3000;
  EXPECT_EQ(dos.CopyFile(Z("C:\\README.TXT"), Z("D:\\SMALL.TXT")), FileResult::Done);
  tree.File("big.dat", std::string(5000, 'b'));
  // 5000 bytes do not fit into 3000, so the copy breaks off while writing and has to take back
  // what it began.
  EXPECT_EQ(dos.CopyFile(Z("C:\\BIG.DAT"), Z("D:\\BIG.DAT")), FileResult::Failed);
  EXPECT_EQ(d->Find("BIG.DAT"), nullptr);

  // The source fails part way onto a host target.
  d->AddFile("SRC.DAT", std::string(5000, 's'));
  // With blocks of 2048 bytes this is where the second read starts, so part of the target is
  // already written when the source fails.
  d->failReadAt = 2048;
  EXPECT_EQ(dos.CopyFile(Z("D:\\SRC.DAT"), Z("C:\\SRC.DAT")), FileResult::Failed);
  EXPECT_FALSE(tree.Exists("SRC.DAT"));
}

TEST_F(FileServicesTest, AHostTargetThatFillsUpIsRemoved) {
  // A file size limit makes the host refuse the rest as a full disk would.
  tree.File("large.dat", std::string(600 * 1024, 'L'));
  // The limit holds for a whole process and a lowered hard limit can't normally be raised again,
  // so the copy runs in a child and the other tests keep theirs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write return an error that CopyFile can handle.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200 * 1024, 200 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const FileResult result = dos.CopyFile(Z("C:\\LARGE.DAT"), Z("C:\\SUB\\LARGE.DAT"));
    // _exit skips the fixture's destructors and the test runner's own ending, which belong to the
    // parent. A failed EXPECT in the child would not reach the parent, so the exit status carries
    // the verdict.
    _exit(result == FileResult::Failed && !tree.Exists("sub/LARGE.DAT") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(tree.Read("large.dat").size(), 600u * 1024);
}

TEST_F(FileServicesTest, ACopyOntoItselfTouchesNeither) {
  // The same host file now has two DOS paths, so comparing paths is not enough to notice a copy
  // onto itself. Opening the target for writing would empty the source before it was read.
  MountHost(drives, 'E', tree.Root());         // the same directory under a second letter
  MountHost(drives, 'F', tree.Path("sub"));    // a directory within C:
  EXPECT_EQ(dos.CopyFile(Z("C:\\README.TXT"), Z("E:\\readme.txt")), FileResult::Failed);
  EXPECT_EQ(tree.Read("readme.txt"), "hello");
  EXPECT_EQ(dos.CopyFile(Z("F:\\INNER.TXT"), Z("C:\\SUB\\INNER.TXT")), FileResult::Failed);
  EXPECT_EQ(tree.Read("sub/inner.txt"), "inner");
  EXPECT_EQ(dos.CopyFile(Z("C:\\README.TXT"), Z("C:\\README.TXT")), FileResult::Failed);
  EXPECT_EQ(tree.Read("readme.txt"), "hello");
  // A different file of the same name is copied over as usual, under the
  // source's own host name.
  EXPECT_EQ(dos.CopyFile(Z("C:\\README.TXT"), Z("F:\\README.TXT")), FileResult::Done);
  // The target was asked for in capitals, but the new file has the small letters of the source's
  // host name.
  EXPECT_EQ(tree.Read("sub/readme.txt"), "hello");
}

TEST_F(FileServicesTest, CopiesReachTheMediumWhenTheDriveIsFlushed) {
  ASSERT_EQ(dos.CopyFile(Z("C:\\README.TXT"), Z("D:\\X.TXT")), FileResult::Done);
  // CopyFile never flushes by itself. Whoever copies must call FlushDrive when the batch is done.
  EXPECT_EQ(d->flushes, 0) << "one flush for a whole batch, not one a file";
  dos.FlushDrive("D:");
  EXPECT_EQ(d->flushes, 1);
  drives.SetCurrentDrive('D');
  // "@" stands for the current drive, here D:.
  dos.FlushDrive("@");
  EXPECT_EQ(d->flushes, 2);
  dos.FlushDrive("Q:");  // no drive: nothing to flush
  dos.FlushDrive("");
  EXPECT_EQ(d->flushes, 2);
}

TEST_F(FileServicesTest, DeviceErrorsReachTheCaller) {
  // A device error is not turned into FileResult::Failed. It passes through CopyFile as an
  // exception, and the target is still cleaned up on the way out.
  d->writeDeviceError = DosError::WriteLocked;
  try {
    dos.CopyFile(Z("C:\\README.TXT"), Z("D:\\X.TXT"));
    FAIL() << "no error raised";
  } catch (const DeviceError& e) {
    EXPECT_EQ(e.error, DosError::WriteLocked);
  }
  EXPECT_EQ(d->Find("X.TXT"), nullptr);
}

TEST_F(FileServicesTest, SetFileStampAndVolumeLabel) {
  // The time comes before the date, and only the path needs the closing NUL.
  EXPECT_EQ(dos.SetFileStamp(Z("C:\\README.TXT"), "14:30:00", "12/25/89"), FileResult::Done);
  DirEntry entry;
  ASSERT_EQ(dos.FindFirstEntry(entry, Z("C:\\README.TXT"), 0), FileResult::Done);
  EXPECT_EQ(entry.DateText, "12/25/89");
  EXPECT_EQ(entry.TimeText, "14:30");
  EXPECT_EQ(dos.SetFileStamp(Z("C:\\MISSING"), "14:30:00", "12/25/89"), FileResult::FileNotFound);
  EXPECT_EQ(dos.SetFileStamp(Z("C:\\NONE\\X"), "14:30:00", "12/25/89"), FileResult::PathNotFound);
  EXPECT_EQ(dos.SetFileStamp("C:\\README.TXT", "14:30:00", "12/25/89"), FileResult::Failed);
  // An hour of 25 is refused as Failed, the same result as for a path without its NUL.
  EXPECT_EQ(dos.SetFileStamp(Z("C:\\README.TXT"), "25:30:00", "12/25/89"), FileResult::Failed);

  // The caller supplies a text of eleven characters to be filled. It stays unchanged when the
  // drive has no label, as here, or when it is too short, as "ABC" is below.
  std::string label(11, ' ');
  EXPECT_EQ(dos.ReadVolumeLabel(label), FileResult::Failed);
  EXPECT_EQ(label, std::string(11, ' '));
  MountHost(drives, 'E', tree.Root(), {.removable = false, .label = "work disk"});
  drives.SetCurrentDrive('E');
  EXPECT_EQ(dos.ReadVolumeLabel(label), FileResult::Done);
  EXPECT_EQ(label, "WORK DISK  ");
  std::string shortText = "ABC";
  EXPECT_EQ(dos.ReadVolumeLabel(shortText), FileResult::Failed);
  EXPECT_EQ(shortText, "ABC");
}

TEST_F(FileServicesTest, TextFiles) {
  // Lines may end in CR LF or LF alone, and the last one needs no ending. The byte 1A ends the
  // text, so what follows is not read. The escape stops before the i, which is no hex digit.
  tree.File("list.txt", "ONE.TXT\r\nTWO.TXT\nLAST\x1Aignored");
  auto reader = dos.OpenTextFile("C:\\LIST.TXT");
  std::vector<std::string> lines;
  for (std::string line; reader->ReadLine(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"ONE.TXT", "TWO.TXT", "LAST"}));

  // Gives the error raised on opening, or an empty optional if the file opened. Text files take
  // paths without a closing NUL.
  const auto openError = [&](const std::string& path) {
    try {
      dos.OpenTextFile(path);
    } catch (const DeviceError& e) {
      return std::optional<DosError>(e.error);
    }
    return std::optional<DosError>();
  };
  EXPECT_EQ(openError("C:\\MISSING.TXT"), DosError::FileNotFound);
  EXPECT_EQ(openError("C:\\NONE\\X.TXT"), DosError::PathNotFound);
  EXPECT_EQ(openError("C:\\SUB"), DosError::PathFileAccess);

  {
    // The inner block ends the writer before the file is read back, so nothing it still holds can
    // be missing.
    auto writer = dos.CreateTextFile("C:\\SUB\\KORVANE.ERR");
    writer->Write("line 1\r\n");
    writer->Write("line 2\r\n");
  }
  EXPECT_EQ(tree.Read("sub/KORVANE.ERR"), "line 1\r\nline 2\r\n");
  try {
    dos.CreateTextFile("C:\\NONE\\X.ERR");
    FAIL();
  } catch (const DeviceError& e) {
    EXPECT_EQ(e.error, DosError::PathNotFound);
  }
}

TEST_F(FileServicesTest, Printer) {
  // No printer is set yet. Asking gives a plain Failed, while opening raises a timeout.
  EXPECT_EQ(dos.PrinterReady(), FileResult::Failed);
  try {
    dos.OpenPrinter();
    FAIL();
  } catch (const DeviceError& e) {
    EXPECT_EQ(e.error, DosError::DeviceTimeout);
  }

  TempTree out;
  drives.printer = out.Path("printout.txt");
  EXPECT_EQ(dos.PrinterReady(), FileResult::Done);
  // The printer is opened anew for each text, and the second adds to the first instead of
  // replacing it.
  for (const char* text : {"first\r\n", "second\r\n"}) {
    auto printer = dos.OpenPrinter();
    printer->Write(text);
    printer->Close();
  }
  EXPECT_EQ(out.Read("printout.txt"), "first\r\nsecond\r\n");
  drives.printer = out.Path("no/such/dir/printout.txt");
  EXPECT_EQ(dos.PrinterReady(), FileResult::Failed);

  // A leading bar makes the rest a shell command that gets the output as its input. The single
  // quotes keep the path in one piece.
  drives.printer = "|cat >> '" + out.Path("piped.txt") + "'";
  EXPECT_EQ(dos.PrinterReady(), FileResult::Done);
  {
    auto printer = dos.OpenPrinter();
    printer->Write("through the pipe\r\n");
    // The output is read straight afterwards, so Close has to wait until the command has finished.
    printer->Close();
  }
  EXPECT_EQ(out.Read("piped.txt"), "through the pipe\r\n");

  // A command that stops reading, or fails, is a write fault, never the end of the program.
  drives.printer = "|exit 3";
  const auto printError = [&] {
    try {
      auto printer = dos.OpenPrinter();
      // 200000 bytes are more than a pipe usually holds, so a command that reads nothing can't go
      // unnoticed.
      for (int i = 0; i < 2000; ++i) printer->Write(std::string(100, 'x'));
      printer->Close();
    } catch (const DeviceError& e) {
      return std::optional<DosError>(e.error);
    }
    return std::optional<DosError>();
  };
  EXPECT_EQ(printError(), DosError::DeviceFault);
  // This command reads everything and fails only at its end, so the writes succeed and the fault
  // can come up only in Close. A caller that leaves out Close would not learn of it.
  drives.printer = "|cat > /dev/null; exit 1";
  EXPECT_EQ(printError(), DosError::DeviceFault);
}

}  // namespace
