/*
 * Checks the scrolling of a rectangle of rows, up or down, with a line of text written on the row
 * that comes free. The fixture paints a lettered region inside a border of another colour and
 * parks the cursor outside both. Each test scrolls once or more and then reads whole rows, border
 * included, to see what moved and what stayed.
 */
#include "console/ScrollRegion.h"

#include <gtest/gtest.h>

#include "console/HeadlessConsole.h"
#include "console/ScreenPrimitives.h"

namespace {

// A 4-row region at rows 5..8, columns 10..19, inside a box one cell around
// it whose border is red on blue; each row holds its own letter.
struct ScrollRegionTest : ::testing::Test {
  ScrollRegionTest() {
    // The border is written as full rows of 12 cells and the letters then go over its middle, so
    // the order of the two loops matters. The letters run from A on row 5 to D on row 8.
    for (int row = 4; row <= 9; ++row) WriteDirect(console, std::string(12, '#'), row, 9, 0x14);
    for (int row = 5; row <= 8; ++row) WriteDirect(console, std::string(10, static_cast<char>('A' + row - 5)), row, 10, 0x2F);
    console.screen.cursorRow = 3;
    console.screen.cursorCol = 7;
  }
  std::string Row(int row, int column = 9, int length = 12) {
    return HeadlessConsole::Text(console.screen, row, column, length);
  }
  HeadlessConsole device;
  Console console{device};
};

TEST_F(ScrollRegionTest, UpOneLineWritesTheTextOnTheFreedBottomRow) {
  ScrollRegion(console, 5, 10, 8, 19, 1, 1, "new");
  EXPECT_EQ(Row(4), "############");
  EXPECT_EQ(Row(5), "#BBBBBBBBBB#");
  EXPECT_EQ(Row(6), "#CCCCCCCCCC#");
  EXPECT_EQ(Row(7), "#DDDDDDDDDD#");
  EXPECT_EQ(Row(8), "#new       #");
  EXPECT_EQ(Row(9), "############");
  // The cell above and left of the region is row 4, column 9, part of the border. The whole freed
  // row takes its colour, not just the cells under the text.
  EXPECT_EQ(console.screen.At(8, 10).attr, 0x14) << "the colour of the cell above and left";
  EXPECT_EQ(console.screen.At(8, 19).attr, 0x14);
  EXPECT_EQ(console.screen.At(7, 10).attr, 0x2F) << "moved rows keep their colours";
  EXPECT_EQ(console.screen.At(8, 9).attr, 0x14);
  EXPECT_EQ(console.screen.cursorRow, 3);
  EXPECT_EQ(console.screen.cursorCol, 7);
}

TEST_F(ScrollRegionTest, DownOneLineWritesOnTheFreedTopRow) {
  ScrollRegion(console, 5, 10, 8, 19, 1, -1, "top");
  // Direction -1 moves the rows down, so the D row drops out at the bottom.
  EXPECT_EQ(Row(5), "#top       #");
  EXPECT_EQ(Row(6), "#AAAAAAAAAA#");
  EXPECT_EQ(Row(7), "#BBBBBBBBBB#");
  EXPECT_EQ(Row(8), "#CCCCCCCCCC#");
  EXPECT_EQ(Row(9), "############");
}

TEST_F(ScrollRegionTest, OtherDirectionsDoNothingAndNoLinesBlankAll) {
  const Screen before = console.screen;
  // Only 1 and -1 are directions. With another value even the text is left out.
  for (int direction : {0, 2, -2}) {
    ScrollRegion(console, 5, 10, 8, 19, 1, direction, "text");
    EXPECT_EQ(console.screen.Cells(), before.Cells()) << direction;
  }
  // A count of 0 means the whole region, not no scrolling: all four rows turn blank in the
  // border's colour.
  ScrollRegion(console, 5, 10, 8, 19, 0, 1, "");
  for (int row = 5; row <= 8; ++row) EXPECT_EQ(Row(row), "#          #") << row;
  EXPECT_EQ(console.screen.At(6, 12).attr, 0x14);
}

TEST_F(ScrollRegionTest, ALongTextRunsOnPastTheRegion) {
  ScrollRegion(console, 5, 10, 8, 19, 1, 1, "0123456789ABC");
  // The region is 10 cells wide, so 13 characters from column 10 reach column 22, over the border
  // at column 20 and two cells beyond.
  EXPECT_EQ(Row(8, 10, 13), "0123456789ABC");
}

}  // namespace
