/*
 * Checks the directory scan that fills Command.DirectoryTable for the current drive. Each test
 * mounts drives in a rig, sets CurrentDrive, calls ScanDirectories, then reads back the table, the
 * ScanFailed flag and the status line. With DosLimits the table holds 50 paths, and a larger drive
 * fails with a general message. Without it the table grows up to GrowingLimits.directories, and
 * the message names the drive and the limit. Sleep(0) on the device has to follow the scan before
 * the recorded status texts are read.
 */
#include "selection/DirectoryScan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/StatusLine.h"
#include "support/CommandRig.h"
#include "support/ImageFixture.h"
#include "support/SelectionRig.h"
#include "support/ImageMount.h"

namespace {

// Scans a drive C whose root holds that many subdirectories D01, D02, ...
struct SubdirectoryScan : CommandRig {
  explicit SubdirectoryScan(int count, bool dosLimits = true) {
    state.DosLimits = dosLimits;
    AddDrive('C');
    // The zero is added below 10 only, so 9 gives D09 and 10 gives D10; the tests build their
    // expected paths by the same rule.
    for (int i = 1; i <= count; ++i) AddDirectory('C', std::string(i < 10 ? "D0" : "D") + std::to_string(i));
    MountRigDrives(*this, "C");
    state.Command.CurrentDrive = "C";
    ScanDirectories(state);
    device.Sleep(0);  // notes the status line as the scan left it
  }
};

TEST(DirectoryScanTest, RootFirstThenBreadthFirstPathsEndingInABackslash) {
  // A diskette image keeps its directories in the order they were made.
  ImageScratch scratch;
  std::unique_ptr<Drive> image = MountImage(scratch.Path("disk#.img"), {"format=720K"});
  ASSERT_EQ(image->MakeDirectory({"DOS"}), FileResult::Done);
  ASSERT_EQ(image->MakeDirectory({"UTIL"}), FileResult::Done);
  // BIN is made last and lies one level deeper, so a depth-first walk would list it before UTIL
  // and fail the comparison below.
  ASSERT_EQ(image->MakeDirectory({"DOS", "BIN"}), FileResult::Done);
  CommandRig rig;
  rig.state.DosLimits = true;  // the 50 prepared texts
  rig.AddDrive('C');
  MountRigDrives(rig, "C");
  rig.drives.Mount('A', std::move(image));
  rig.state.Command.CurrentDrive = "A";
  ScanDirectories(rig.state);
  EXPECT_FALSE(rig.state.Command.ScanFailed);
  EXPECT_EQ(rig.state.Command.DirectoryTable, (std::vector<std::string>{"\\", "\\DOS\\", "\\UTIL\\", "\\DOS\\BIN\\"}));

  rig.state.Command.CurrentDrive = "C:";  // only the letter counts
  ScanDirectories(rig.state);
  EXPECT_FALSE(rig.state.Command.ScanFailed);
  EXPECT_EQ(rig.state.Command.DirectoryTable, (std::vector<std::string>{"\\"}));
  EXPECT_EQ(ShownText(rig.console.screen, StatusRow, StatusColumn, StatusWidth), "");
  EXPECT_EQ(rig.drives.CurrentDrive(), 'C');
}

TEST(DirectoryScanTest, FortyNineSubdirectoriesFillTheTableAndFiftyFail) {
  {
    // 49 subdirectories and the root make 50 paths, which is exactly a full table.
    SubdirectoryScan rig(49);
    EXPECT_FALSE(rig.state.Command.ScanFailed);
    ASSERT_EQ(rig.state.Command.DirectoryTable.size(), 50u);
    // Compared as sets because the order of a host directory's entries is not fixed; the size
    // check before it would catch a path listed twice.
    std::set<std::string> expected{"\\"}, scanned(rig.state.Command.DirectoryTable.begin(), rig.state.Command.DirectoryTable.end());
    for (int i = 1; i <= 49; ++i) expected.insert(std::string(i < 10 ? "\\D0" : "\\D") + std::to_string(i) + "\\");
    EXPECT_EQ(scanned, expected);
    EXPECT_EQ(rig.StatusTexts(), std::vector<std::string>{""});
  }
  // One more subdirectory makes 51 paths with the root, so the scan fails.
  SubdirectoryScan rig(50);
  EXPECT_TRUE(rig.state.Command.ScanFailed);
  EXPECT_EQ(rig.StatusTexts(), (std::vector<std::string>{"Error reading directory information.", ""}));
  EXPECT_NEAR(rig.SecondsShown("Error reading directory information."), 3, 0.06);
}

}  // namespace

TEST(DirectoryScanTest, GrowingTableTakesEveryDirectoryAndNamesALimitMet) {
  {
    // The same 50 subdirectories that fail under DosLimits fit here, giving 51 rows.
    SubdirectoryScan rig(50, false);
    EXPECT_FALSE(rig.state.Command.ScanFailed);
    ASSERT_EQ(rig.state.Command.DirectoryTable.size(), 51u);
    EXPECT_EQ(rig.state.Command.DirectoryTable.size(), 51u);
    std::set<std::string> expected{"\\"}, scanned(rig.state.Command.DirectoryTable.begin(), rig.state.Command.DirectoryTable.end());
    for (int i = 1; i <= 50; ++i) expected.insert(std::string(i < 10 ? "\\D0" : "\\D") + std::to_string(i) + "\\");
    EXPECT_EQ(scanned, expected);
    EXPECT_EQ(rig.StatusTexts(), std::vector<std::string>{""});
  }
  // A cap met says which one, on which drive.
  CommandRig rig;
  rig.state.GrowingLimits.directories = 10;
  rig.AddDrive('C');
  // The root counts towards the limit: 10 subdirectories and the root are 11 paths against a limit
  // of 10.
  for (int i = 1; i <= 10; ++i) rig.AddDirectory('C', "D" + std::to_string(i));
  MountRigDrives(rig, "C");
  rig.state.Command.CurrentDrive = "C";
  ScanDirectories(rig.state);
  rig.device.Sleep(0);
  EXPECT_TRUE(rig.state.Command.ScanFailed);
  const std::string message = "Drive C: has more than 10 directories; the scan stopped.";
  EXPECT_EQ(rig.StatusTexts(), (std::vector<std::string>{message, ""}));
  EXPECT_NEAR(rig.SecondsShown(message), 3, 0.06);
}
