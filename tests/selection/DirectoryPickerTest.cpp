#include "selection/DirectoryPicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/KeyCode.h"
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
  explicit PickerRig(const std::vector<std::string>& directories) {
    AddDrive('C');
    for (const std::string& d : directories) AddDirectory('C', d);
    MountRigDrives(*this, "C");
    state.Command.CurrentDrive = "C";
  }
};

TEST(DirectoryPickerTest, FlaggedEntriesComeInTableOrder) {
  PickerRig rig({"A", "B", "C", "D", "E"});
  // Entry 5 first, then entry 2.
  rig.device.PushKeys({Key::Down, Key::Down, Key::Down, Key::Down, Key::Space, Key::Up, Key::Up,
                       Key::Up, Key::Space, Key::Enter});
  PickSourceDirectories(rig.state);
  const auto& table = rig.state.Command.DirectoryTable;
  EXPECT_EQ(Paths(rig.state), (std::vector<std::string>{table[1], table[4]}));
  EXPECT_FALSE(rig.state.OfferRetry);
  const Screen& shown = rig.device.atKey.front();
  EXPECT_EQ(ShownText(shown, 23, 16, 59), Instruction);
  // A six-line window: rows 6..13, lines from column 22.
  EXPECT_EQ(ShownText(shown, 7, 23, 46), "\\");
  EXPECT_EQ(ShownText(shown, 12, 23, 46), table[5]);
  EXPECT_EQ(shown.At(13, 21).attr, 2 * 16 + 0);
  EXPECT_EQ(shown.At(14, 21).attr, 2 * 16 + 2);  // the cleared work area
}

TEST(DirectoryPickerTest, NoSubdirectoryMeansTheRootWithoutAPicker) {
  PickerRig rig({});
  rig.device.PushKey('x');
  PickSourceDirectories(rig.state);
  EXPECT_EQ(Paths(rig.state), std::vector<std::string>{"\\"});
  EXPECT_EQ(rig.device.KeysLeft(), 1u);
  EXPECT_EQ(rig.console.screen.At(7, 22).attr, 2 * 16 + 2);
}

TEST(DirectoryPickerTest, OneSubdirectoryGivesATwoRowWindow) {
  PickerRig rig({"ONLY"});
  rig.device.PushKeys({Key::Down, Key::Space, Key::Enter});
  PickSourceDirectories(rig.state);
  EXPECT_EQ(Paths(rig.state), std::vector<std::string>{"\\ONLY\\"});
  const Screen& shown = rig.device.atKey.front();
  EXPECT_EQ(shown.At(9, 21).attr, 2 * 16 + 0);
  EXPECT_EQ(shown.At(10, 21).attr, 2 * 16 + 2);
}

TEST(DirectoryPickerTest, NothingFlaggedAbandonsSilently) {
  PickerRig rig({"A", "B"});
  rig.device.PushKey(Key::Enter);
  EXPECT_THROW(PickSourceDirectories(rig.state), CommandAbandoned);
  rig.device.Sleep(0);
  EXPECT_EQ(rig.StatusTexts(), std::vector<std::string>{Instruction});
}

TEST(DirectoryPickerTest, FullTableIsPickedAndOneMoreFailsTheScan) {
  std::vector<std::string> directories;
  for (int i = 1; i <= 49; ++i) directories.push_back("S" + std::to_string(100 + i));
  {
    PickerRig rig(directories);
    rig.state.DosLimits = true;
    rig.device.PushKeys({Key::End, Key::Space, Key::Enter});
    PickSourceDirectories(rig.state);
    EXPECT_EQ(rig.state.Command.DirectoryTable.size(), 50u);
    EXPECT_EQ(Paths(rig.state), std::vector<std::string>{rig.state.Command.DirectoryTable[49]});
    EXPECT_EQ(rig.state.Command.DirectoryTable[49].substr(0, 3), "\\S1");
  }
  directories.push_back("S150");
  PickerRig rig(directories);
  rig.state.DosLimits = true;
  EXPECT_THROW(PickSourceDirectories(rig.state), CommandAbandoned);
  EXPECT_FALSE(rig.state.OfferRetry);
  EXPECT_TRUE(rig.device.atKey.empty());
}

}  // namespace
