/*
 * Runs command 9 with scripted keys on a rig of made-up drives, then checks the screen as it stood
 * while a keypress was awaited and that the menu came back.
 */
#include <gtest/gtest.h>

#include "commands/VolumeId.h"
#include "support/CommandRig.h"

TEST(VolumeIdTest, ShowsTheLabelInAnElevenCellField) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.AddDrive('D', {"label=WORK"});
  rig.Run(9, Keys({"D", " "}));

  const Screen& screen = rig.AtScriptKey(1);
  const std::string lead = "Volume Id of drive D: is ";
  // The label WORK is padded to 11 cells, and the twelfth blank read here lies outside the field,
  // in colour 0x22.
  EXPECT_EQ(HeadlessConsole::Text(screen, 7, 23, static_cast<int>(lead.size()) + 12), lead + "WORK        ");
  EXPECT_EQ(screen.At(7, 23).attr, 0x2F);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(screen.At(7, 23 + static_cast<int>(lead.size()) + i).attr, 0x1B) << i;
  EXPECT_EQ(screen.At(7, 23 + static_cast<int>(lead.size()) + 11).attr, 0x22);
  EXPECT_EQ(ShownText(screen, 21, 16, 59), "D:");
  EXPECT_EQ(ShownText(screen, 23, 16, 59), "Press any key to continue.");
  EXPECT_EQ(rig.drives.CurrentDrive(), 'C');
  EXPECT_TRUE(rig.MenuShownAfter());
}

TEST(VolumeIdTest, DriveWithoutLabelHasNoVolumeId) {
  CommandRig rig;
  rig.AddDrive('C');
  rig.Run(9, Keys({"c", " "}));
  EXPECT_EQ(ShownText(rig.AtScriptKey(1), 7, 23, 52), "Drive C: has no Volume Id.");
  EXPECT_TRUE(rig.MenuShownAfter());
}
