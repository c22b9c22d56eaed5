#include "selection/FileEnumeration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
    state.Command.DriveCount = static_cast<int>(drives.size());
    for (std::size_t i = 0; i < drives.size(); ++i) state.Command.DriveList[i] = drives[i];
  }
  void SourcePaths(const std::vector<std::string>& paths) {
    state.Command.SourcePathCount = static_cast<int>(paths.size());
    state.Command.SourcePathList = paths;
  }
  void Patterns(const std::vector<std::string>& patterns) {
    state.Command.PatternCount = static_cast<int>(patterns.size());
    state.Command.PatternList = patterns;
  }
  // Copy and Move enumerate with their error log open.
  RecordingTextWriter& OpenLog() {
    auto log = std::make_unique<RecordingTextWriter>(logClosed);
    RecordingTextWriter& writer = *log;
    state.Command.ErrorLog = std::move(log);
    return writer;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < state.Command.FileCount; ++i) names.push_back(state.Command.FileTable[static_cast<std::size_t>(i)].Name);
    return names;
  }
  std::string StatusLine() const { return ShownText(console.screen, 23, 16, 59); }
  bool logClosed = false;
};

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
  rig.state.Command.NamesOnly = true;
  rig.Drives({"C:"});
  rig.SourcePaths({"\\DIR\\"});
  rig.Patterns({"*.*"});
  EnumerateFiles(rig.state);
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{Field("A.TXT"), Field("B.TXT"), Field("C")}));
  const FileRow& b = rig.state.Command.FileTable[1];
  EXPECT_EQ(b.Size, 2);
  EXPECT_FALSE(b.Directory);
  EXPECT_FALSE(b.Done);
  EXPECT_EQ(b.Stamp.Year, 1989);
  EXPECT_EQ(b.Stamp.Month, 3);
  EXPECT_EQ(b.Stamp.Day, 17);
  EXPECT_EQ(b.Stamp.Hour, 10);
  EXPECT_EQ(b.Stamp.Minute, 5);
  EXPECT_EQ(rig.state.Command.TotalBytes, 3);
  EXPECT_EQ(rig.state.Command.NonDirectoryCount, 3);
  EXPECT_EQ(rig.state.Command.PatternList[0], std::string(1, FoundMark));
  EXPECT_EQ(rig.state.Command.CurrentDrive, "C:");
  // The drive, the running count at column 45 and the last pass at column 60.
  EXPECT_EQ(HeadlessConsole::Text(rig.console.screen, 23, 16, 47),
            "Locating files on drive C:" + std::string(3, ' ') + " 3 " + std::string(12, ' ') + " 3 ");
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
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"C:\\DIR\\" + Field("BIG.DAT"), "C:\\DIR\\" + Field("TWENTY.DAT"),
                                                  "C:\\DIR\\" + Field("TEN.DAT")}));
  EXPECT_EQ(rig.state.Command.FileTable[0].Size, 300);
  EXPECT_EQ(rig.state.Command.TotalBytes, 330);
  EXPECT_EQ(rig.state.Command.FileCount, 3);
  EXPECT_EQ(rig.state.Command.NonDirectoryCount, 3);
  EXPECT_EQ(log.written, "");
  EXPECT_FALSE(rig.state.Command.Transfer.ErrorsEncountered);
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
  rig.state.Command.ExclusionText = "TMP";
  rig.Drives({"C:", "D:"});
  rig.Patterns({"EDIT.COM", "NONE.XYZ", "*.BAT", std::string(1, FoundMark)});
  EnumerateFiles(rig.state);
  // The root of D is searched before \TOOLS\; TMPFILE.BAT is left out.
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"C:\\DOS\\" + Field("EDIT.COM"), "D:\\" + Field("GO.BAT")}));
  EXPECT_EQ(log.written, "Could not locate NONE.XYZ\r\n");
  EXPECT_TRUE(rig.state.Command.Transfer.ErrorsEncountered);
  EXPECT_EQ(rig.state.Command.CurrentDrive, "D:");
  EXPECT_EQ(rig.state.Command.SourcePathCount, 2);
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
  EXPECT_EQ(rig.Names(), (std::vector<std::string>{"C:\\A\\B\\" + Field("DEEP.BAK"), "C:\\" + Field("OLD.BAK"),
                                                  "D:\\X\\" + Field("OTHER.BAK")}));
  EXPECT_EQ(rig.state.Command.PatternList[0], "*.BAK");
}

TEST(FileEnumerationTest, FailedRescanAbandonsTheCommand) {
  EnumerationRig rig;
  rig.state.DosLimits = true;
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
    for (int i = 1; i <= 501; ++i) rig.AddFile('C', "MANY/F" + std::to_string(i) + ".DAT", "x");
    rig.AddFile('C', "LATER/NOTE.TXT", "x");
    rig.Mount();
    RecordingTextWriter* log = transfer ? &rig.OpenLog() : nullptr;
    rig.Drives({"C:"});
    rig.SourcePaths({"\\MANY\\", "\\LATER\\"});
    rig.Patterns({"*.DAT", "*.TXT"});
    EnumerateFiles(rig.state);
    EXPECT_EQ(rig.state.Command.FileCount, 500);
    EXPECT_EQ(rig.state.Command.TotalBytes, 500);
    rig.device.Sleep(0);
    if (transfer) {
      // Nothing is said of the patterns the search never reached.
      EXPECT_EQ(log->written, "Search stopped at 500 files.\r\n");
      EXPECT_TRUE(rig.state.Command.Transfer.ErrorsEncountered);
      EXPECT_EQ(rig.SecondsShown("Search stopped at 500 files."), -1);
    } else {
      EXPECT_NEAR(rig.SecondsShown("Search stopped at 500 files."), 3, 0.06);
    }
  }
}

}  // namespace

TEST(FileEnumerationTest, GrowingTableMeetingItsCapSaysWhichAndWhereAndLogsItInATransfer) {
  for (const bool transfer : {false, true}) {
    EnumerationRig rig;
    rig.state.GrowingLimits.fileRows = 5;
    for (int i = 1; i <= 8; ++i) rig.AddFile('D', "F" + std::to_string(i) + ".DAT", "x");
    rig.Mount();
    RecordingTextWriter* log = transfer ? &rig.OpenLog() : nullptr;
    rig.Drives({"C:", "D:"});
    rig.SourcePaths({"\\"});
    rig.Patterns({"*.DAT"});
    EnumerateFiles(rig.state);
    EXPECT_EQ(rig.state.Command.FileCount, 5);
    rig.device.Sleep(0);
    const std::string message = "Search stopped on drive D: at 5 files: the table is full.";
    EXPECT_NEAR(rig.SecondsShown(message), 3, 0.06) << transfer;
    if (transfer) {
      EXPECT_EQ(log->written, message + "\r\n");
      EXPECT_TRUE(rig.state.Command.Transfer.ErrorsEncountered);
    }
  }
}
