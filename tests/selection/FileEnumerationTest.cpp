/*
 * Checks the search that turns the command's drives, directories and patterns into the rows of
 * Command.FileTable. A test places files, mounts the drives, sets the lists and mode flags, calls
 * EnumerateFiles and reads the table, totals, status line and error log. Outside LocateMode a
 * pattern that has matched is overwritten with FoundMark, so later directories are not searched
 * for it. A full table or exhausted memory stops the search but keeps the rows found so far,
 * whereas a failed directory scan throws CommandAbandoned. Two HostDrive subclasses count or fail
 * directory reads to show how the search uses a drive.
 */
#include "selection/FileEnumeration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/HostDrive.h"
#include "shell/CommandAbandoned.h"
#include "support/CommandRig.h"
#include "support/SelectionRig.h"
#include "support/ShellFakes.h"

namespace {

struct EnumerationRig : CommandRig {
  // Drives C and D over host directories; C is current.
  EnumerationRig() {
    AddDrive('C');
    AddDrive('D');
  }
  void Mount() { MountRigDrives(*this, "CD"); }
  void Drives(const std::vector<std::string>& drives) {
    state.Command.DriveList = drives;
  }
  void SourcePaths(const std::vector<std::string>& paths) {
    state.Command.SourcePathList = paths;
  }
  void Patterns(const std::vector<std::string>& patterns) {
    state.Command.PatternList = patterns;
  }
  // Copy and Move enumerate with their error log open.
  RecordingTextWriter& OpenLog() {
    auto log = std::make_unique<RecordingTextWriter>(logClosed);
    // Command.ErrorLog owns the writer after the move, so the reference is good only while that
    // log stays in place.
    RecordingTextWriter& writer = *log;
    state.Command.ErrorLog = std::move(log);
    return writer;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FileRow& row : state.Command.FileTable) names.push_back(row.Name);
    return names;
  }
  std::string StatusLine() const { return ShownText(console.screen, 23, 16, 59); }
  bool logClosed = false;
};

// Pads to the 12 columns of an 8.3 name: A.TXT gets 7 blanks and VIMINF~1.TXT none. A name longer
// than 12 would make the unsigned difference wrap round and the string constructor throw.
std::string Field(const std::string& name) { return name + std::string(12 - name.size(), ' '); }

TEST(FileEnumerationTest, DirListTakesBareNamesSortedByName) {
  EnumerationRig rig;
  rig.AddFile('C', "DIR/B.TXT", "bb");
  rig.AddFile('C', "DIR/A.TXT", "a");
  rig.AddFile('C', "DIR/C", "");
  rig.AddFile('C', "DIR/.HIDDEN", "h");
  rig.AddDirectory('C', "DIR/SUB");
  rig.AddFile('C', "OTHER.TXT");
  rig.Mount();
  // With NamesOnly the rows carry the bare name without drive and directory, and they are sorted
  // by name.
  rig.state.Command.NamesOnly = true;
  rig.Drives({"C:"});
  rig.SourcePaths({"\\DIR\\"});
  rig.Patterns({"*.*"});
  EnumerateFiles(rig.state);
  // The dot file, the subdirectory and the file outside DIR are all left out.
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{Field("A.TXT"), Field("B.TXT"), Field("C")}));
  const FileRow& b = rig.state.Command.FileTable[1];
  EXPECT_EQ(b.Size, 2);
  EXPECT_FALSE(b.Directory);
  EXPECT_FALSE(b.Done);
  // The test sets no stamp itself; 17 March 1989, 10:05 is what the rig gives its files.
  EXPECT_EQ(b.Stamp.Year, 1989);
  EXPECT_EQ(b.Stamp.Month, 3);
  EXPECT_EQ(b.Stamp.Day, 17);
  EXPECT_EQ(b.Stamp.Hour, 10);
  EXPECT_EQ(b.Stamp.Minute, 5);
  // The sizes are 1 for A.TXT, 2 for B.TXT and 0 for C.
  EXPECT_EQ(rig.state.Command.TotalBytes, 3);
  EXPECT_EQ(rig.state.Command.NonDirectoryCount, 3);
  // The matched pattern is replaced in the command's own list, so a caller that needs its text
  // again has to copy it before the search.
  EXPECT_EQ(rig.state.Command.PatternList[0], std::string(1, FoundMark));
  EXPECT_EQ(rig.state.Command.CurrentDrive, "C:");
  // The drive, the running count at column 45 and the last pass at column 60.
  EXPECT_EQ(HeadlessConsole::Text(rig.console.screen, 23, 16, 47),
            "Locating files on drive C:" + std::string(3, ' ') + " 3 " + std::string(12, ' ') + " 3 ");
}

TEST(FileEnumerationTest, APatternStartingWithADotTakesTheHostsDotFilesByTheirOwnNames) {
  const struct {
    const char* pattern;
    std::vector<std::string> names;  // sorted by name
  } cases[] = {
      {"*.*", {"README.TXT"}},  // hidden from the DOS patterns
      {".*", {"BASHRC~1", "PROFIL~1", "VIMINF~1.TXT"}},
      {".PROFILE", {"PROFIL~1"}},
      {".v*.txt", {"VIMINF~1.TXT"}},
      {".nothing", {}},
  };
  // The pattern is matched against the host's own name without regard to case, but the row carries
  // the short alias: .PROFILE finds .profile and lists PROFIL~1. The directory .config also fits
  // .* and is still left out, since directories get no row here.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EnumerationRig rig;
    rig.AddFile('C', "DIR/readme.txt", "r");
    rig.AddFile('C', "DIR/.profile", "p");
    rig.AddFile('C', "DIR/.bashrc", "b");
    rig.AddFile('C', "DIR/.viminfo.txt", "v");
    rig.AddDirectory('C', "DIR/.config");
    rig.Mount();
    rig.state.Command.NamesOnly = true;
    rig.Drives({"C:"});
    rig.SourcePaths({"\\DIR\\"});
    rig.Patterns({c.pattern});
    EnumerateFiles(rig.state);
    std::vector<std::string> expected;
    for (const std::string& name : c.names) expected.push_back(Field(name));
    EXPECT_EQ(rig.Names(), expected);
  }
}

TEST(FileEnumerationTest, TransferTakesFullPathsLargestFirst) {
  EnumerationRig rig;
  rig.AddFile('C', "DIR/TEN.DAT", std::string(10, 'x'));
  rig.AddFile('C', "DIR/BIG.DAT", std::string(300, 'x'));
  rig.AddFile('C', "DIR/TWENTY.DAT", std::string(20, 'x'));
  rig.Mount();
  RecordingTextWriter& log = rig.OpenLog();
  rig.Drives({"C:"});
  rig.SourcePaths({"\\DIR\\"});
  rig.Patterns({"*.*"});
  EnumerateFiles(rig.state);
  // Without NamesOnly each row has drive, directory and padded name. The order is by size, 300, 20
  // and 10 bytes; by name, TEN.DAT would come before TWENTY.DAT.
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"C:\\DIR\\" + Field("BIG.DAT"), "C:\\DIR\\" + Field("TWENTY.DAT"),
                                                  "C:\\DIR\\" + Field("TEN.DAT")}));
  EXPECT_EQ(rig.state.Command.FileTable[0].Size, 300);
  EXPECT_EQ(rig.state.Command.TotalBytes, 330);
  EXPECT_EQ(rig.state.Command.FileTable.size(), 3u);
  EXPECT_EQ(rig.state.Command.NonDirectoryCount, 3);
  EXPECT_EQ(log.written, "");
  EXPECT_FALSE(rig.state.Command.ErrorsEncountered);
}

TEST(FileEnumerationTest, EachPatternIsTakenFromTheFirstDirectoryWhereItMatches) {
  EnumerationRig rig;
  rig.AddDirectory('C', "ONE");
  rig.AddFile('C', "ONE/KEEP.C", "c");
  rig.AddFile('C', "TWO/A.TXT", "a");
  rig.AddFile('C', "TWO/B.TXT", "b");
  rig.AddFile('C', "THREE/C.TXT", "c");
  rig.AddFile('C', "THREE/MORE.C", "c");
  rig.Mount();
  rig.Drives({"C:"});
  rig.SourcePaths({"\\ONE\\", "\\TWO\\", "\\THREE\\"});
  // ONE has no .TXT file, so *.TXT stays open until TWO, takes both files there and passes over
  // C.TXT in THREE. *.C is settled in ONE, so MORE.C is not taken. The entry starting with
  // FoundMark adds no row.
  rig.Patterns({"*.TXT", "*.C", std::string(1, FoundMark) + "X"});
  EnumerateFiles(rig.state);
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"C:\\ONE\\" + Field("KEEP.C"), "C:\\TWO\\" + Field("A.TXT"),
                                                  "C:\\TWO\\" + Field("B.TXT")}));
}

TEST(FileEnumerationTest, SubstitutionSearchesEveryDirectoryOfEveryDriveOnce) {
  EnumerationRig rig;
  rig.AddFile('C', "DOS/EDIT.COM", "c-edit");
  rig.AddFile('C', "DOS/TMPFILE.BAT", "tmp");
  rig.AddFile('D', "TOOLS/EDIT.COM", "d-edit");
  rig.AddFile('D', "TOOLS/RUN.BAT", "run");
  rig.AddFile('D', "GO.BAT", "go");
  rig.Mount();
  RecordingTextWriter& log = rig.OpenLog();
  rig.state.Command.SubstitutionMode = true;
  // TMPFILE.BAT is the only .BAT file on C. Because it is excluded it does not count as a match,
  // so *.BAT stays open and is found on D.
  rig.state.Command.ExclusionText = "TMP";
  rig.Drives({"C:", "D:"});
  rig.Patterns({"EDIT.COM", "NONE.XYZ", "*.BAT", std::string(1, FoundMark)});
  EnumerateFiles(rig.state);
  // The root of D is searched before \TOOLS\; TMPFILE.BAT is left out.
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"C:\\DOS\\" + Field("EDIT.COM"), "D:\\" + Field("GO.BAT")}));
  // Only a pattern still open at the end is logged. The entry that held FoundMark from the start
  // counts as found and is not mentioned.
  EXPECT_EQ(log.written, "Could not locate NONE.XYZ\r\n");
  EXPECT_TRUE(rig.state.Command.ErrorsEncountered);
  EXPECT_EQ(rig.state.Command.CurrentDrive, "D:");
  // No source paths were given: the search fills the list from a scan of each drive, so afterwards
  // it holds the directories of D, the last drive, namely the root and \TOOLS\.
  EXPECT_EQ(rig.state.Command.SourcePathList.size(), 2u);
  EXPECT_EQ(rig.state.Command.SourcePathList[1], "\\TOOLS\\");
}

TEST(FileEnumerationTest, LocateTakesEveryMatchEverywhereAndMarksNothing) {
  EnumerationRig rig;
  rig.AddFile('C', "OLD.BAK");
  rig.AddFile('C', "A/B/DEEP.BAK");
  rig.AddFile('C', "A/KEEP.TXT");
  rig.AddFile('D', "X/OTHER.BAK");
  rig.Mount();
  rig.state.Command.LocateMode = true;
  rig.Drives({"C:", "D:"});
  rig.Patterns({"*.BAK"});
  EnumerateFiles(rig.state);
  // OLD.BAK lies in the root, which is searched first, yet it comes second because the rows are
  // sorted by their full names.
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"C:\\A\\B\\" + Field("DEEP.BAK"), "C:\\" + Field("OLD.BAK"),
                                                  "D:\\X\\" + Field("OTHER.BAK")}));
  // The pattern must stay as it was, since a mark after the first match would end the search for
  // it in later directories.
  EXPECT_EQ(rig.state.Command.PatternList[0], "*.BAK");
}

TEST(FileEnumerationTest, FailedRescanAbandonsTheCommand) {
  EnumerationRig rig;
  rig.state.DosLimits = true;
  // 50 subdirectories and the root exceed the 50 paths allowed under DosLimits, so the scan of D
  // fails. C has already given a match by then, and the command is abandoned all the same.
  for (int i = 1; i <= 50; ++i) rig.AddDirectory('D', "S" + std::to_string(100 + i));
  rig.AddFile('C', "X.BAK");
  rig.Mount();
  rig.state.Command.LocateMode = true;
  rig.Drives({"C:", "D:"});
  rig.Patterns({"*.BAK"});
  EXPECT_THROW(EnumerateFiles(rig.state), CommandAbandoned);
  rig.device.Sleep(0);
  EXPECT_NEAR(rig.SecondsShown("Error reading directory information."), 3, 0.06);
}

TEST(FileEnumerationTest, MoreThanFiveHundredFilesStopTheSearchAndSaySo) {
  for (const bool transfer : {false, true}) {
    EnumerationRig rig;
    rig.state.DosLimits = true;
    // One file more than the 500 rows the table holds under DosLimits. Each has one byte, so
    // TotalBytes shows that the file left out was not added to the total either.
    for (int i = 1; i <= 501; ++i) rig.AddFile('C', "MANY/F" + std::to_string(i) + ".DAT", "x");
    rig.AddFile('C', "LATER/NOTE.TXT", "x");
    rig.Mount();
    RecordingTextWriter* log = transfer ? &rig.OpenLog() : nullptr;
    rig.Drives({"C:"});
    // The search stops in MANY before it comes to LATER, so *.TXT is still open, but it must not
    // be logged as not located.
    rig.SourcePaths({"\\MANY\\", "\\LATER\\"});
    rig.Patterns({"*.DAT", "*.TXT"});
    EnumerateFiles(rig.state);
    EXPECT_EQ(rig.state.Command.FileTable.size(), 500u);
    EXPECT_EQ(rig.state.Command.TotalBytes, 500);
    rig.device.Sleep(0);
    if (transfer) {
      // Nothing is said of the patterns the search never reached.
      EXPECT_EQ(log->written, "Search stopped at 500 files.\r\n");
      EXPECT_TRUE(rig.state.Command.ErrorsEncountered);
    }
    // On the status line too, as with growing tables.
    EXPECT_NEAR(rig.SecondsShown("Search stopped at 500 files."), 3, 0.06) << transfer;
  }
}

}  // namespace

TEST(FileEnumerationTest, GrowingTableMeetingItsCapSaysWhichAndWhereAndLogsItInATransfer) {
  for (const bool transfer : {false, true}) {
    EnumerationRig rig;
    rig.state.GrowingLimits.fileRows = 5;
    // The files are on D only, so C is searched without a match and the message has to name the
    // drive where the table filled up. The cap is 5 rows and the sixth file meets it.
    for (int i = 1; i <= 8; ++i) rig.AddFile('D', "F" + std::to_string(i) + ".DAT", "x");
    rig.Mount();
    RecordingTextWriter* log = transfer ? &rig.OpenLog() : nullptr;
    rig.Drives({"C:", "D:"});
    // A single source path serves both drives: the root is searched on C and then on D.
    rig.SourcePaths({"\\"});
    rig.Patterns({"*.DAT"});
    EnumerateFiles(rig.state);
    EXPECT_EQ(rig.state.Command.FileTable.size(), 5u);
    rig.device.Sleep(0);
    const std::string message = "Search stopped on drive D: at 5 files: the table is full.";
    EXPECT_NEAR(rig.SecondsShown(message), 3, 0.06) << transfer;
    if (transfer) {
      EXPECT_EQ(log->written, message + "\r\n");
      EXPECT_TRUE(rig.state.Command.ErrorsEncountered);
    }
  }
}

namespace {

// A host drive answering searches for several patterns at once, counting
// how often it reads a directory for a search; with oneByOne it answers
// them pattern by pattern only, as a drive without that search does.
class CountingHostDrive : public HostDrive {
 public:
  CountingHostDrive(const std::string& root, bool oneByOne) : HostDrive(root, {}), oneByOne_(oneByOne) {}
  std::optional<std::vector<DirRecord>> ListEntries(const DosPath& directory, const SearchNames& names) override {
    // Counted before the refusal below, so a call that is turned down counts too.
    ++folderReads;
    // An empty optional means that the drive does not offer this search, and the caller then asks
    // ListEntry for one pattern after another. An empty vector would instead say that nothing
    // matched.
    if (oneByOne_) return std::nullopt;
    return HostDrive::ListEntries(directory, names);
  }
  std::optional<std::vector<DirRecord>> ListEntry(const DosPath& directory, const std::string& name) override {
    ++singleSearches;
    return HostDrive::ListEntry(directory, name);
  }
  int folderReads = 0, singleSearches = 0;

 private:
  bool oneByOne_;
};

TEST(FileEnumerationTest, OneReadOfEachDirectoryFindsWhatASearchForEachPatternFinds) {
  // Patterns that overlap, repeat, miss, differ in case only and lead into a
  // subdirectory; found in several directories, one of them under a limit.
  const std::vector<std::string> patterns = {"*.TXT", "A*.*",     "ABC.TXT", "ABC.TXT", "NONE.XYZ", "*.C",
                                             "abc.txt", "B?.*", "SUB\\X.TXT", "LONGNA~1.TXT", "*.BAK"};
  const struct {
    const char* what;
    bool locate;
    // The most rows the table may take, set as GrowingLimits.fileRows.
    int fileRows;
    int reads;  // of the root, ONE, TWO and TWO\SUB
    const char* logged;
  } cases[] = {{"substitution list", false, 1000, 4, "Could not locate NONE.XYZ"},
               {"substitution list meeting the table's cap in TWO", false, 10, 3, "at 10 files: the table is full"},
               {"locate", true, 1000, 4, ""}};
  // A file gets a row for each pattern it matches, so the root alone gives 9 rows: two each for
  // *.TXT, A*.* and the repeated ABC.TXT, and one each for *.C, abc.txt and B?.*. ONE adds none.
  // TWO would add SUB\X.TXT as the tenth and LONGNA~1.TXT as the eleventh, so a cap of 10 is met
  // there and TWO\SUB is not read, which leaves 3 reads.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct Outcome {
      std::vector<std::string> names, patternList;
      std::string log, status;
      int folderReads = 0, singleSearches = 0;
    };
    // Builds the same files and command afresh for each way of searching, because a search changes
    // the pattern list. The results are copied into the Outcome, as the rig, its log and its drive
    // end with the call.
    const auto run = [&](bool oneByOne) {
      EnumerationRig rig;
      rig.AddFile('C', "ABC.TXT", "1");
      rig.AddFile('C', "AB.C", "22");
      rig.AddFile('C', "b1.txt", "333");
      rig.AddFile('C', "ONE/ABC.TXT", "4444");
      rig.AddFile('C', "ONE/A.C", "55555");
      rig.AddFile('C', "ONE/X.TXT", "6");
      rig.AddFile('C', "TWO/b2.txt", "77");
      rig.AddFile('C', "TWO/Long Name.txt", "888");
      rig.AddFile('C', "TWO/.hidden.txt", "9");
      rig.AddFile('C', "TWO/SUB/X.TXT", "10");
      rig.AddFile('C', "TWO/SUB/ABC.TXT", "11");
      // Mounted directly over the rig's directory for C instead of through Mount(), so that the
      // search goes through the counting drive.
      auto drive = std::make_unique<CountingHostDrive>(rig.Root('C').string(), oneByOne);
      CountingHostDrive& counting = *drive;
      rig.drives.Mount('C', std::move(drive));
      rig.drives.SetCurrentDrive('C');
      RecordingTextWriter& log = rig.OpenLog();
      rig.state.GrowingLimits.fileRows = c.fileRows;
      (c.locate ? rig.state.Command.LocateMode : rig.state.Command.SubstitutionMode) = true;
      rig.Drives({"C:"});
      rig.Patterns(patterns);
      EnumerateFiles(rig.state);
      rig.device.Sleep(0);
      return Outcome{rig.Names(), rig.state.Command.PatternList, log.written, rig.StatusLine(), counting.folderReads,
                     counting.singleSearches};
    };
    const Outcome folders = run(false), single = run(true);
    // Names, marked patterns, log and status line must agree exactly, so the faster search cannot
    // be told from the other by its results, even when it stops at the cap.
    EXPECT_EQ(folders.names, single.names);
    EXPECT_EQ(folders.patternList, single.patternList);
    EXPECT_EQ(folders.log, single.log);
    EXPECT_EQ(folders.status, single.status);
    // Not a search that found nothing either way: each directory read once,
    // only SUB\X.TXT (which leads out of it) searched alone in it.
    EXPECT_GE(single.names.size(), 10u);
    // A directory is read once however many patterns are open.
    EXPECT_EQ(folders.folderReads, c.reads);
    EXPECT_LE(folders.singleSearches, c.reads);
    // Pattern by pattern the cost grows with the list, which has 11 entries to ask about in the
    // root alone.
    EXPECT_GT(single.singleSearches, 3 * c.reads);
    EXPECT_NE(single.log.find(c.logged), std::string::npos) << single.log;
  }
}

// A host drive whose memory runs out listing its second directory.
class StarvedHostDrive : public HostDrive {
 public:
  explicit StarvedHostDrive(const std::string& root) : HostDrive(root, {}) {}
  std::optional<std::vector<DirRecord>> ListEntries(const DosPath& directory, const SearchNames& names) override {
    // The first listing works and the second throws, so the search fails with one directory
    // already done.
    if (++reads_ == 2) throw std::bad_alloc();
    return HostDrive::ListEntries(directory, names);
  }

 private:
  int reads_ = 0;
};

TEST(FileEnumerationTest, ADirectoryListingMemoryCannotHoldStopsTheSearchAndSaysSo) {
  for (const bool transfer : {false, true}) {
    SCOPED_TRACE(transfer);
    EnumerationRig rig;
    rig.AddFile('C', "ONE/A.TXT", "a");
    rig.AddFile('C', "TWO/B.TXT", "b");
    rig.drives.Mount('C', std::make_unique<StarvedHostDrive>(rig.Root('C').string()));
    rig.drives.SetCurrentDrive('C');
    RecordingTextWriter* log = transfer ? &rig.OpenLog() : nullptr;
    rig.Drives({"C:"});
    rig.SourcePaths({"\\ONE\\", "\\TWO\\"});
    // B.TXT is not in ONE and stays open, which forces the second listing; with A.TXT alone the
    // search would have nothing left to look for in TWO.
    rig.Patterns({"A.TXT", "B.TXT"});
    EnumerateFiles(rig.state);
    // The exception does not leave EnumerateFiles, and the row from the first directory is kept.
    EXPECT_EQ(rig.Names(), std::vector<std::string>{"C:\\ONE\\" + Field("A.TXT")});
    rig.device.Sleep(0);
    const std::string message = "Search stopped on drive C: at 1 files: out of memory.";
    EXPECT_NEAR(rig.SecondsShown(message), 3, 0.06);
    if (log) {
      EXPECT_EQ(log->written, message + "\r\n");
    }
  }
}

}  // namespace
