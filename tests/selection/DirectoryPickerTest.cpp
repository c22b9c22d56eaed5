/*
 * Calls PickSourceDirectories directly, without the menu, on a drive built from a list of
 * directories, and checks the paths it leaves in the command's state. Singly flagged directories
 * go to SourcePathList and branches to BranchList, both in the order of the scanned table,
 * whatever the order of flagging. A drive with only a root skips the picker, and a picker left
 * with nothing flagged, or a scan that fails, throws CommandAbandoned. The keys must be queued
 * before the call, because the picker reads them while it runs.
 */
#include "selection/DirectoryPicker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "console/KeyCode.h"
#include "selection/DirectoryScan.h"
#include "shell/CommandAbandoned.h"
#include "support/CommandRig.h"
#include "support/SelectionRig.h"

namespace {

constexpr const char* Instruction = "Use SPACE BAR to flag a single directory. <Enter> to quit.";

std::vector<std::string> Paths(const ProgramState& state) {
  return state.Command.SourcePathList;
}

// Drive C with the directories (host paths), the letter chosen at the prompt.
struct PickerRig : CommandRig {
  // The drive must exist before directories are added to it. Mounting and setting CurrentDrive
  // stand in for the drive prompt, which these tests do not run.
  explicit PickerRig(const std::vector<std::string>& directories) {
    AddDrive('C');
    for (const std::string& d : directories) AddDirectory('C', d);
    MountRigDrives(*this, "C");
    state.Command.CurrentDrive = "C";
  }
};

TEST(DirectoryPickerTest, FlaggedEntriesComeInTableOrder) {
  for (const bool branches : {false, true}) {
    // Five directories and the root make six table entries, with the root at index 0.
    PickerRig rig({"A", "B", "C", "D", "E"});
    // Entry 5 first, then entry 2.
    rig.device.PushKeys({Key::Down, Key::Down, Key::Down, Key::Down, Key::Space, Key::Up, Key::Up,
                         Key::Up, Key::Space, Key::Enter});
    PickSourceDirectories(rig.state, branches);
    const auto& table = rig.state.Command.DirectoryTable;
    // Four Downs reach index 4 and three Ups return to index 1. The result lists index 1 first
    // although it was flagged last.
    EXPECT_EQ(Paths(rig.state), (std::vector<std::string>{table[1], table[4]}));
    EXPECT_TRUE(rig.state.Command.BranchList.empty());
    EXPECT_FALSE(rig.state.OfferRetry);
    const Screen& shown = rig.device.atKey.front();
    EXPECT_EQ(ShownText(shown, 23, 16, 59), Instruction);
    // A six-line window: rows 6..13, lines from column 22.
    EXPECT_EQ(ShownText(shown, 7, 23, 46), "\\");
    EXPECT_EQ(ShownText(shown, 12, 23, 46), table[5]);
    // The window shrinks to its six lines: the frame's bottom is row 13, and row 14 keeps the work
    // area's colour.
    EXPECT_EQ(shown.At(13, 21).attr, 2 * 16 + 0);
    EXPECT_EQ(shown.At(14, 21).attr, 2 * 16 + 2);  // the cleared work area
    // The hint of the branch key on the window's bottom row, where branches are taken.
    EXPECT_EQ(ShownText(shown, 13, 22, 47), branches ? std::string(31, ' ') + "+ flags a branch" : "");
  }
}

TEST(DirectoryPickerTest, NoSubdirectoryMeansTheRootWithoutAPicker) {
  PickerRig rig({});
  // A key that must stay unread: with only the root there is nothing to choose, and no window is
  // drawn.
  rig.device.PushKey('x');
  PickSourceDirectories(rig.state, false);
  EXPECT_EQ(Paths(rig.state), std::vector<std::string>{"\\"});
  EXPECT_EQ(rig.device.KeysLeft(), 1u);
  EXPECT_EQ(rig.console.screen.At(7, 22).attr, 2 * 16 + 2);
}

TEST(DirectoryPickerTest, OneSubdirectoryGivesATwoRowWindow) {
  PickerRig rig({"ONLY"});
  rig.device.PushKeys({Key::Down, Key::Space, Key::Enter});
  PickSourceDirectories(rig.state, false);
  EXPECT_EQ(Paths(rig.state), std::vector<std::string>{"\\ONLY\\"});
  const Screen& shown = rig.device.atKey.front();
  // The root and one directory take rows 7 and 8, so the frame closes on row 9.
  EXPECT_EQ(shown.At(9, 21).attr, 2 * 16 + 0);
  EXPECT_EQ(shown.At(10, 21).attr, 2 * 16 + 2);
}

TEST(DirectoryPickerTest, NothingFlaggedAbandonsSilently) {
  PickerRig rig({"A", "B"});
  rig.device.PushKey(Key::Enter);
  EXPECT_THROW(PickSourceDirectories(rig.state, false), CommandAbandoned);
  rig.device.Sleep(0);
  // The instruction is the only status text, so leaving without a flag gives no error message.
  EXPECT_EQ(rig.StatusTexts(), std::vector<std::string>{Instruction});
}

TEST(DirectoryPickerTest, FullTableIsPickedAndOneMoreFailsTheScan) {
  std::vector<std::string> directories;
  // Together with the root these fill the table's 50 entries. Names run from S101 to S149, so they
  // all have the same length.
  for (int i = 1; i <= 49; ++i) directories.push_back("S" + std::to_string(100 + i));
  {
    PickerRig rig(directories);
    rig.state.DosLimits = true;
    rig.device.PushKeys({Key::End, Key::Space, Key::Enter});
    PickSourceDirectories(rig.state, false);
    EXPECT_EQ(rig.state.Command.DirectoryTable.size(), 50u);
    // End puts the bar on the last entry, index 49, and the space flags it.
    EXPECT_EQ(Paths(rig.state), std::vector<std::string>{rig.state.Command.DirectoryTable[49]});
    EXPECT_EQ(rig.state.Command.DirectoryTable[49].substr(0, 3), "\\S1");
  }
  directories.push_back("S150");
  PickerRig rig(directories);
  rig.state.DosLimits = true;
  EXPECT_THROW(PickSourceDirectories(rig.state, false), CommandAbandoned);
  EXPECT_FALSE(rig.state.OfferRetry);
  // The scan fails before the picker asks for a key.
  EXPECT_TRUE(rig.device.atKey.empty());
}

// Directory paths with the key pressed on each, in the order pressed: the bar
// goes to each in turn.
std::vector<KeyCode> PressOn(const std::vector<std::string>& table,
                             const std::vector<std::pair<std::string, KeyCode>>& presses) {
  std::vector<KeyCode> keys;
  // The bar is taken to start on entry 0. Each path must be in the table: find would otherwise
  // give the table's size, and the script would walk past the end.
  int at = 0;
  for (const auto& [path, key] : presses) {
    const int to = static_cast<int>(std::find(table.begin(), table.end(), path) - table.begin());
    // Steps down or up by the difference of the two indexes; pressing twice on the same path adds
    // no steps, which is how a flag is taken off again.
    for (; at < to; ++at) keys.push_back(Key::Down);
    for (; at > to; --at) keys.push_back(Key::Up);
    keys.push_back(key);
  }
  keys.push_back(Key::Enter);
  return keys;
}

TEST(DirectoryPickerTest, BranchesAndSingleFlagsGoIntoTheirOwnListsInTableOrder) {
  constexpr KeyCode Plus = '+';
  using List = std::vector<std::string>;
  // The expected results: sources holds the single flags, roots the tops of the branches.
  struct Case {
    const char* what;
    bool branches;
    std::vector<std::pair<std::string, KeyCode>> presses;
    List sources, roots;
  };
  const std::vector<Case> cases{
      {"a branch and a single flag", true, {{"\\DOCS\\", Plus}, {"\\TOOLS\\", Key::Space}}, {"\\TOOLS\\"}, {"\\DOCS\\"}},
      {"a branch alone", true, {{"\\DOCS\\", Plus}}, {}, {"\\DOCS\\"}},
      {"the whole drive", true, {{"\\", Plus}}, {}, {"\\"}},
      {"two branches flagged backwards", true, {{"\\TOOLS\\", Plus}, {"\\DATA\\", Plus}}, {}, {"\\DATA\\", "\\TOOLS\\"}},
      {"a branch takes the flag below it", true, {{"\\DOCS\\OLD\\", Key::Space}, {"\\DOCS\\", Plus}}, {}, {"\\DOCS\\"}},
      {"a branch taken off again", true, {{"\\DOCS\\", Plus}, {"\\DOCS\\", Plus}, {"\\DOCS\\OLD\\", Key::Space}},
       {"\\DOCS\\OLD\\"}, {}},
      {"+ where branches are not taken", false, {{"\\DOCS\\", Plus}, {"\\DATA\\", Key::Space}}, {"\\DATA\\"}, {}},
  };
  for (const Case& c : cases) {
    PickerRig rig({"DOCS/OLD", "TOOLS", "DATA"});
    // Scanned beforehand because the key script needs the table's order to count its steps.
    ASSERT_TRUE(CheckAndScanDrive(rig.state));
    rig.device.PushKeys(PressOn(rig.state.Command.DirectoryTable, c.presses));
    PickSourceDirectories(rig.state, c.branches);
    EXPECT_EQ(Paths(rig.state), c.sources) << c.what;
    EXPECT_EQ(rig.state.Command.BranchList, c.roots) << c.what;
    // With branches refused, the table's one such case presses + once, which sounds the tone and
    // flags nothing.
    EXPECT_EQ(ErrorToneCount(rig.device.sounds), c.branches ? 0 : 1) << c.what;
  }
}

TEST(DirectoryPickerTest, PlusAloneWhereBranchesAreNotTakenAbandons) {
  PickerRig rig({"DOCS"});
  // The refused + leaves no flag behind, so Enter ends the picker as if nothing had been pressed.
  rig.device.PushKeys({Key::Down, '+', Key::Enter});
  EXPECT_THROW(PickSourceDirectories(rig.state, false), CommandAbandoned);
  EXPECT_TRUE(rig.state.Command.BranchList.empty());
}

TEST(DirectoryPickerTest, ARootOnlyDriveGivesTheRootWithoutABranch) {
  PickerRig rig({});
  // Even where branches are taken, a lone root is returned as a plain source path, and no key is
  // needed.
  PickSourceDirectories(rig.state, true);
  EXPECT_EQ(Paths(rig.state), std::vector<std::string>{"\\"});
  EXPECT_TRUE(rig.state.Command.BranchList.empty());
}

}  // namespace
