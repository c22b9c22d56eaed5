// The main screen, whole, against its golden.
#include <gtest/gtest.h>

#include "support/CommandRig.h"
#include "support/GoldenScreen.h"

TEST(MainMenuScreenTest, StartsWithTheFrameTheMenuAndEmptyFields) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.RunKeys({Key::Esc});
  // One Esc must be the only key read; the check also guards the index below.
  ASSERT_EQ(rig.device.atKey.size(), 1u);
  EXPECT_TRUE(MatchesGolden(rig.device.atKey[0], "main-menu"));
}

TEST(MainMenuScreenTest, ArrowsMoveTheBarAndLeftRightBringItBackToCopy) {
  CommandRig rig;
  rig.AddDrive('C');
  // Up from Copy wraps to Exit and the second Up reaches Volume ID, which is the screen awaiting
  // key 2. After Left the screen must equal the starting one.
  rig.RunKeys({Key::Up, Key::Up, Key::Left, Key::Esc});
  EXPECT_TRUE(MatchesGolden(rig.device.atKey[2], "main-menu-bar-on-volume-id"));
  EXPECT_TRUE(MatchesGolden(rig.device.atKey[3], "main-menu"));
}
