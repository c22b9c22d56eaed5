// The golden comparison itself: one cell changed, in glyph or colour, is a
// failure that names its row and marks its column.
#include "support/GoldenScreen.h"

#include <gtest/gtest.h>

#include "support/CommandRig.h"

namespace {

Screen MainMenu() {
  CommandRig rig;
  rig.AddDrive('C');
  rig.RunKeys({Key::Esc});
  return rig.device.atKey.at(0);
}

}  // namespace

TEST(GoldenScreenTest, OneChangedCellFailsWithItsRowAndColumnMarked) {
  const Screen menu = MainMenu();
  ASSERT_TRUE(MatchesGolden(menu, "main-menu"));

  Screen glyph = menu;
  glyph.At(8, 10).ch = 'a';  // " Move" becomes " Mave"
  const std::string text = MatchesGolden(glyph, "main-menu").message();
  EXPECT_NE(text.find("@@ text, row 8 @@\n-     ║│ Move       │"), std::string::npos) << text;
  EXPECT_NE(text.find("\n+     ║│ Mave       │"), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + std::string(10, ' ') + "^\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("colours"), std::string::npos) << text;

  Screen colour = menu;
  colour.At(23, 16).attr = 0x1F;  // white on blue: no letter of the legend
  const std::string colours = MatchesGolden(colour, "main-menu").message();
  EXPECT_NE(colours.find("@@ colours, row 23 @@\n-.....fsssssssssyyy"), std::string::npos) << colours;
  EXPECT_NE(colours.find("\n+.....fsssssssss?yy"), std::string::npos) << colours;
  EXPECT_NE(colours.find("? = 0x1F (white on blue), not in the legend"), std::string::npos) << colours;

  Screen cursor = menu;
  cursor.cursorVisible = true;
  EXPECT_FALSE(MatchesGolden(cursor, "main-menu"));
}

TEST(GoldenScreenTest, MissingGoldenIsAFailure) {
  const ::testing::AssertionResult result = MatchesGolden(Screen{}, "no-such-screen");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("no golden file"), std::string::npos);
}
