/*
 * Checks the drawing and text routines by comparing single cells of an in-memory screen, character
 * and attribute both. The tests usually fill the screen with a marker first, so that a cell a
 * routine blanked differs from one it never touched. A plain fixture serves the attribute, box,
 * frame and save tests, and one derived from it adds a painted text window for the control
 * character and scrolling tests. Rows and columns count from 1 on a screen of 25 by 80.
 */
#include "console/ScreenPrimitives.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/HeadlessConsole.h"

namespace {

class ScreenPrimitivesTest : public ::testing::Test {
 protected:
  std::string Text(int row, int column, int length) const {
    return HeadlessConsole::Text(console.screen, row, column, length);
  }
  const Cell& At(int row, int column) const { return console.screen.At(row, column); }
  // Marks every cell so that untouched cells can be told from blanked ones.
  void Fill(std::uint8_t ch, std::uint8_t attr) { console.screen.Cells().fill({ch, attr}); }

  HeadlessConsole device;
  Console console{device};
};

TEST(MakeAttributeTest, ComposesForegroundAndBackground) {
  struct Case { int fg, bg, attr; };
  // The attribute is background * 16 + foreground with nothing masked off: 0 on 8 gives 128 and 15
  // on 15 gives 255.
  for (const Case c : {Case{9, 0, 9}, Case{0, 7, 112}, Case{7, 7, 119}, Case{5, 0, 5},
                       Case{7, 0, 7}, Case{0, 8, 128}, Case{15, 15, 255}}) {
    EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.attr) << c.fg << " on " << c.bg;
  }
}

// The three makers agree on plain colours and part where a background above 7
// or a foreground above 15 comes in.
TEST(MakeAttributeTest, TextAndCellAttributesKeepTheirOwnRules) {
  struct Case { int fg, bg, make, text, cell; };
  // Take 20 on 9. MakeAttribute adds plainly: 9 * 16 + 20 = 164. The other two keep only the low
  // three bits of the background, 9 becoming 1. TextAttribute turns foreground bit 4 into 128,
  // giving 128 + 16 + 4 = 148, while CellAttribute adds the foreground as it is, 16 + 20 = 36.
  for (const Case c : {Case{7, 1, 23, 23, 23}, Case{0, 8, 128, 0, 0}, Case{20, 9, 164, 148, 36},
                       Case{16, 0, 16, 128, 16}}) {
    EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.make) << c.fg << " on " << c.bg;
    EXPECT_EQ(TextAttribute(c.fg, c.bg), c.text) << c.fg << " on " << c.bg;
    EXPECT_EQ(CellAttribute(c.fg, c.bg), c.cell) << c.fg << " on " << c.bg;
  }
}

TEST_F(ScreenPrimitivesTest, WriteDirectRunsOnToTheNextRowAndLeavesTheCursor) {
  Fill('.', 7);
  console.screen.cursorRow = 3;
  console.screen.cursorCol = 4;
  const Screen before = console.screen;
  WriteDirect(console, "", 5, 75, 0x1E);
  EXPECT_EQ(console.screen.Cells(), before.Cells());

  WriteDirect(console, "0123456789", 5, 75, 0x1E);
  // Columns 75 to 80 take the first six digits, and the other four go on in column 1 of row 6.
  EXPECT_EQ(Text(5, 74, 7), ".012345");
  EXPECT_EQ(Text(6, 1, 5), "6789.");
  EXPECT_EQ(At(6, 4).attr, 0x1E);
  EXPECT_EQ(At(6, 5).attr, 7);
  // The routine is given its position and must leave the cursor where the caller had it.
  EXPECT_EQ(console.screen.cursorRow, 3);
  EXPECT_EQ(console.screen.cursorCol, 4);

  // Past the last cell the text is dropped, never written out of the screen.
  WriteDirect(console, "XYZ", 25, 79, 7);
  EXPECT_EQ(Text(25, 79, 2), "XY");
}

TEST_F(ScreenPrimitivesTest, SaveAndRestoreScreenKeepEveryCellInRowOrder) {
  WriteDirect(console, "A", 1, 1, 0x12);
  WriteDirect(console, "B", 2, 1, 0x34);
  WriteDirect(console, "Z", 25, 80, 0x56);
  ScreenImage image{};
  SaveScreen(console, image);
  EXPECT_EQ(image[0], 'A');
  EXPECT_EQ(image[1], 0x12);
  // A cell takes two bytes, character then attribute, at ((row - 1) * 80 + column - 1) * 2. Row 2,
  // column 1 is therefore at 160, and the last cell at 1999 * 2 = 3998.
  EXPECT_EQ(image[160], 'B');
  EXPECT_EQ(image[161], 0x34);
  EXPECT_EQ(image[3998], 'Z');
  EXPECT_EQ(image[3999], 0x56);

  const Screen saved = console.screen;
  // Every cell is overwritten before the restore, so a cell that the image failed to bring back
  // would differ from the saved copy.
  Fill('#', 0x4F);
  RestoreScreen(console, image);
  EXPECT_EQ(console.screen.Cells(), saved.Cells());
}

TEST_F(ScreenPrimitivesTest, DrawBoxPanelCoversTheFrameCellsToo) {
  Fill('.', 7);
  // The corners passed to DrawBox are those of the inside. The frame lies one cell further out, so
  // 22..73 by 7..16 paints columns 21 to 74 and rows 6 to 17.
  DrawBox(console, 22, 7, 73, 16, "", 0, 0, 2, 2);
  for (int row = 5; row <= 18; ++row) {
    for (int col = 20; col <= 75; ++col) {
      const bool inside = row >= 6 && row <= 17 && col >= 21 && col <= 74;
      const Cell expected = inside ? Cell{' ', 0x22} : Cell{'.', 7};
      ASSERT_EQ(At(row, col), expected) << row << "," << col;
    }
  }
}

TEST_F(ScreenPrimitivesTest, DrawBoxFrameTypes) {
  struct Case { int type; std::uint8_t tl, tr, bl, br, h, v; };
  // Type 0 paints a frame of blanks, and type 9, beyond the known ones, is drawn like type 4.
  const Case cases[] = {
      {0, ' ', ' ', ' ', ' ', ' ', ' '},
      {1, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},
      {2, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},
      {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA},
      {4, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
      {9, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Fill('.', 0);
    DrawBox(console, 10, 5, 14, 7, "", c.type, 0, 7, 0);
    EXPECT_EQ(At(4, 9).ch, c.tl);
    EXPECT_EQ(At(4, 15).ch, c.tr);
    EXPECT_EQ(At(8, 9).ch, c.bl);
    EXPECT_EQ(At(8, 15).ch, c.br);
    EXPECT_EQ(At(4, 12).ch, c.h);
    EXPECT_EQ(At(8, 10).ch, c.h);
    EXPECT_EQ(At(6, 9).ch, c.v);
    EXPECT_EQ(At(6, 15).ch, c.v);
    EXPECT_EQ(Text(6, 10, 5), "     ");
    EXPECT_EQ(At(6, 12).attr, 7);
    // The frame ends at row 8 and column 15, so these two cells lie just outside it and must keep
    // the marker.
    EXPECT_EQ(At(9, 9).ch, '.');
    EXPECT_EQ(At(6, 16).ch, '.');
  }
}

TEST_F(ScreenPrimitivesTest, DrawBoxAttributeTakesBlinkFromForegroundBit4) {
  DrawBox(console, 10, 5, 14, 7, "", 1, 0, 16 + 14, 9);
  // Foreground 30 has bit 4 set, which becomes 128, and leaves 14. Background 9 loses its bit 3
  // and counts as 1, so the sum is 158.
  EXPECT_EQ(At(4, 9).attr, 128 + 1 * 16 + 14);
}

TEST_F(ScreenPrimitivesTest, DrawBoxTitleIsShownOnlyWhenItFitsWhole) {
  const std::string line = "\xDA" + std::string(10, '\xC4') + "\xBF";
  struct Case { std::string title; std::string topLine; };
  // The inside is W = 10 cells wide and the title needs two more for its brackets. Seven letters
  // take 9 cells and leave one of line; eight would fill all 10 and are dropped whole, not
  // shortened.
  const Case cases[] = {
      {"", line},
      {"AB", "\xDA[AB]" + std::string(6, '\xC4') + "\xBF"},
      {"ABCDEFG", "\xDA[ABCDEFG]\xC4\xBF"},   // length W - 3
      {"ABCDEFGH", line},                     // length W - 2
      {"ABCDEFGHIJKL", line},
  };
  for (const Case& c : cases) {
    DrawBox(console, 11, 5, 20, 6, c.title, 1, 0, 7, 0);
    EXPECT_EQ(Text(4, 10, 12), c.topLine) << c.title;
  }
}

TEST_F(ScreenPrimitivesTest, DrawBoxShadowFallsLeftAndBelow) {
  Fill('.', 0x70);
  // The frame covers columns 9 to 21 and rows 4 to 9. Its shadow is the same rectangle moved two
  // columns left and one row down, seen only where the box does not cover it: columns 7 and 8 on
  // rows 5 to 9, and columns 7 to 19 on row 10.
  DrawBox(console, 10, 5, 20, 8, "", 2, 2, 0x1B, 1);
  // The shadow keeps the low four bits of the foreground, 0x1B giving 0x0B, on background 0 and
  // without the blink bit.
  const std::uint8_t shadow = 0x0B;
  for (int row = 5; row <= 9; ++row) {
    EXPECT_EQ(At(row, 7), (Cell{' ', shadow})) << row;
    EXPECT_EQ(At(row, 8), (Cell{' ', shadow})) << row;
    EXPECT_EQ(At(row, 6).ch, '.') << row;
  }
  EXPECT_EQ(At(4, 7).ch, '.');
  EXPECT_EQ(At(4, 8).ch, '.');
  for (int col = 7; col <= 19; ++col) EXPECT_EQ(At(10, col), (Cell{' ', shadow})) << col;
  EXPECT_EQ(At(10, 6).ch, '.');
  EXPECT_EQ(At(10, 20).ch, '.');
  EXPECT_EQ(At(11, 10).ch, '.');
  EXPECT_EQ(At(9, 9).ch, 0xC8);  // the frame itself is not shadowed
}

TEST_F(ScreenPrimitivesTest, ExpandingDrawEndsAsTheFinishedBox) {
  struct Rect { int left, top, right, bottom; };
  // The second rectangle has an inside of a single cell and the third one of two by two, the sizes
  // at which growing from the middle has least room.
  for (const Rect r : {Rect{22, 7, 73, 16}, Rect{30, 10, 30, 10}, Rect{10, 5, 11, 6},
                       Rect{5, 4, 40, 19}}) {
    for (int style : {0, 2}) {
      SCOPED_TRACE(testing::Message() << r.left << "," << r.top << " style " << style);
      Fill('.', 0x70);
      DrawBox(console, r.left, r.top, r.right, r.bottom, "T", 2, style, 14, 1);
      const Screen plain = console.screen;
      Fill('.', 0x70);
      // An odd style draws the box in growing steps. Whatever the steps paint, they must leave the
      // same cells as the even style before it, shadow included for 2 and 3.
      DrawBox(console, r.left, r.top, r.right, r.bottom, "T", 2, style + 1, 14, 1);
      EXPECT_EQ(console.screen.Cells(), plain.Cells());
    }
  }
}

TEST_F(ScreenPrimitivesTest, DrawFrameWithSeparators) {
  Fill('.', 0);
  const std::array<int, 4> rows{5, 18, 20, 22};
  // Unlike DrawBox, this routine takes the position of the frame itself, with rows before columns:
  // top 3, left 6, bottom 24, right 75. That leaves 75 - 6 - 1 = 68 cells between the sides.
  DrawFrame(console, 3, 6, 24, 75, 4, rows, 2, 9);
  EXPECT_EQ(Text(3, 5, 72), "." "\xC9" + std::string(68, '\xCD') + "\xBB" ".");
  EXPECT_EQ(Text(4, 6, 70), "\xBA" + std::string(68, ' ') + "\xBA");
  for (int row : rows) EXPECT_EQ(Text(row, 6, 70), "\xCC" + std::string(68, '\xCD') + "\xB9") << row;
  EXPECT_EQ(Text(24, 6, 70), "\xC8" + std::string(68, '\xCD') + "\xBC");
  EXPECT_EQ(At(4, 40).attr, 9);
  EXPECT_EQ(At(25, 6).ch, '.');
  EXPECT_EQ(At(2, 6).ch, '.');
}

TEST_F(ScreenPrimitivesTest, DrawFrameJunctionsAndBlankTypes) {
  struct Case { int type; std::uint8_t left, right; };
  // Types outside 1 to 4 give blanks here, type 5 included, whereas DrawBox draws an unknown type
  // like type 4.
  for (const Case c : {Case{1, 0xC3, 0xB4}, Case{2, 0xCC, 0xB9}, Case{3, 0xC7, 0xB6},
                       Case{4, 0xC6, 0xB5}, Case{0, ' ', ' '}, Case{5, ' ', ' '}}) {
    Fill('.', 0);
    const std::array<int, 1> top{2};
    DrawFrame(console, 2, 3, 6, 9, 1, top, c.type, 7);
    EXPECT_EQ(At(2, 3).ch, c.left) << c.type;  // a separator on the top row replaces the corners
    EXPECT_EQ(At(2, 9).ch, c.right) << c.type;
  }
}

// Fixture for text written through a window, columns 22 to 73 and rows 7 to 16. Around the window
// lies a ring of blank frame cells in 0x17, and dots beyond that, so text that escapes the window
// shows at once.
class WriteInWindowTest : public ScreenPrimitivesTest {
 protected:
  void SetUp() override {
    Fill('.', 0x07);
    // Paint the window as the program does, with one distinct row to follow.
    DrawBox(console, 22, 7, 73, 16, "", 0, 0, 7, 1);
    WriteDirect(console, "bottom", 16, 22, 0x1F);
    SetTextWindow(console, 22, 7, 73, 16);
  }
  void Write(std::string_view text, int col, int row) {
    GotoRowCol(console, row, col);
    // WriteInWindow starts at the screen's cursor, hence the move before it, and hands back the
    // end position in its last two arguments. The parameter named row hides the member, so the
    // member needs this.
    WriteInWindow(console, text, column, this->row);
  }
  int column = 0, row = 0;
};

TEST_F(WriteInWindowTest, CursorMovesOfControlCharacters) {
  struct Case { const char* name; std::string text; int col, row, endCol, endRow; };
  // Tab stops count from the screen's first column, not the window's: 1, 9, 17, 25 and so on up to
  // 73. So 22 moves to 25 and 25 to 33, while from 73 the next stop, 81, is outside the window and
  // the cursor stays.
  const Case cases[] = {
      {"tab at left", "\t", 22, 7, 25, 7},
      {"tab mid", "\t", 25, 7, 33, 7},
      {"tab at right stays", "\t", 73, 7, 73, 7},
      {"tab to the last column", "\t", 70, 9, 73, 9},
      {"carriage return to window left", "\r", 40, 8, 22, 8},
      {"line feed keeps column", "\n", 40, 8, 40, 9},
      {"backspace", "\b", 30, 8, 29, 8},
      {"backspace at left edge goes up", "\b", 22, 8, 73, 7},
      {"backspace at top left stays", "\b", 22, 7, 22, 7},
      {"bell", "\a", 30, 8, 30, 8},
      {"empty text", "", 31, 12, 31, 12},
      {"wrap at right", "ab", 73, 9, 23, 10},
      {"form feed", "\f", 50, 12, 22, 7},
  };
  for (const Case& c : cases) {
    Write(c.text, c.col, c.row);
    EXPECT_EQ(column, c.endCol) << c.name;
    EXPECT_EQ(row, c.endRow) << c.name;
    // The returned position and the screen's own cursor must agree after every call.
    EXPECT_EQ(console.screen.cursorCol, c.endCol) << c.name;
    EXPECT_EQ(console.screen.cursorRow, c.endRow) << c.name;
  }
}

TEST_F(WriteInWindowTest, TextTakesTheCellsColoursAndWrapsInTheWindow) {
  const std::string line(60, 'x');
  Write(line + "y", 22, 7);
  // The window holds 52 columns, so 52 letters fill row 7 and the other 8 go to row 8 with the y
  // behind them, which leaves the cursor at 22 + 9 = 31.
  EXPECT_EQ(Text(7, 22, 52), std::string(52, 'x'));
  EXPECT_EQ(Text(8, 22, 10), "xxxxxxxxy ");
  EXPECT_EQ(column, 31);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(At(8, 22).attr, 0x17);
  EXPECT_EQ(At(7, 74), (Cell{' ', 0x17}));  // the frame column is not written
  EXPECT_EQ(At(7, 75).ch, '.');
}

TEST_F(WriteInWindowTest, ControlCharactersWriteWhatTheyShould) {
  Write("ab\bc", 30, 8);
  EXPECT_EQ(Text(8, 30, 3), "ac ");
  Write("q\b", 22, 7);
  // Backspace also blanks the cell it steps back to; here the q is gone and the colours stay.
  EXPECT_EQ(At(7, 22), (Cell{' ', 0x17}));
  Write("\xFF", 40, 9);
  // Character 0xFF is written as a blank and still moves the cursor on by one.
  EXPECT_EQ(At(9, 40).ch, ' ');
  EXPECT_EQ(column, 41);
  Write("z\a", 40, 10);
  EXPECT_EQ(At(10, 40).ch, 'z');
  EXPECT_EQ(At(10, 41).ch, ' ');
  ASSERT_EQ(device.sounds.size(), 1u);
  EXPECT_EQ(device.sounds[0].kind, HeadlessConsole::Sound::Bell);
}

TEST_F(WriteInWindowTest, LineFeedOnTheBottomRowScrollsOnlyTheWindow) {
  WriteDirect(console, "top", 7, 22, 0x17);
  WriteDirect(console, "second", 8, 22, 0x17);
  // Column 25 lies within the word "bottom", which covers columns 22 to 27 in 0x1F, so that
  // attribute is the one that fills the freed row.
  Write("\n", 25, 16);
  EXPECT_EQ(column, 25);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(Text(7, 22, 6), "second");
  EXPECT_EQ(Text(15, 22, 6), "bottom");
  EXPECT_EQ(At(15, 22).attr, 0x1F);
  // The freed row takes the attribute of the cell under the cursor.
  EXPECT_EQ(At(16, 22), (Cell{' ', 0x1F}));
  EXPECT_EQ(At(16, 73), (Cell{' ', 0x1F}));
  EXPECT_EQ(At(16, 74), (Cell{' ', 0x17}));
  // The frame rows above and below the window must not move with the scroll.
  EXPECT_EQ(Text(6, 20, 56), "." + std::string(54, ' ') + ".");
  EXPECT_EQ(Text(17, 20, 56), "." + std::string(54, ' ') + ".");
}

TEST_F(WriteInWindowTest, WritingPastTheLastCellScrolls) {
  Write("abc", 72, 16);
  // The a and b fill the last two cells of the bottom row. The c needs a new row, so the window
  // moves up by one and the c starts at the left edge of row 16.
  EXPECT_EQ(Text(15, 72, 2), "ab");
  EXPECT_EQ(At(16, 22).ch, 'c');
  EXPECT_EQ(column, 23);
  EXPECT_EQ(row, 16);
}

TEST_F(WriteInWindowTest, FormFeedBlanksOnlyTheWindow) {
  WriteDirect(console, "text", 10, 30, 0x4E);
  Write("\f", 31, 10);
  for (int r = 7; r <= 16; ++r) {
    EXPECT_EQ(Text(r, 21, 54), " " + std::string(52, ' ') + " ") << r;
    // The cursor at column 31 stands in the word "text", so the whole window is cleared in that
    // word's 0x4E, while the frame columns keep 0x17.
    EXPECT_EQ(At(r, 22).attr, 0x4E) << r;
    EXPECT_EQ(At(r, 74).attr, 0x17) << r;
  }
  EXPECT_EQ(At(10, 20).ch, '.');
}

TEST_F(WriteInWindowTest, DefaultWindowIsTheScreenWithoutTheLastRow) {
  // A second Console on the same device has a screen of its own, so the window set for the fixture
  // does not show in it.
  Console fresh(device);
  EXPECT_EQ(fresh.screen.windowLeft, 1);
  EXPECT_EQ(fresh.screen.windowTop, 1);
  EXPECT_EQ(fresh.screen.windowRight, 80);
  EXPECT_EQ(fresh.screen.windowBottom, 24);
}

TEST_F(ScreenPrimitivesTest, PrintTextWritesInTheTextColoursAndNeverScrolls) {
  Fill('.', 0);
  SetColours(console, 14, 4);
  GotoRowCol(console, 3, 79);
  PrintText(console, "abcd");
  EXPECT_EQ(Text(3, 79, 2), "ab");
  EXPECT_EQ(Text(4, 1, 3), "cd.");
  EXPECT_EQ(At(4, 2).attr, 0x4E);
  EXPECT_EQ(console.screen.cursorRow, 4);
  EXPECT_EQ(console.screen.cursorCol, 3);

  GotoRowCol(console, 25, 79);
  PrintText(console, "xyz");
  // The z has no cell left and is dropped: the text neither wraps round to row 1 nor pushes the
  // screen up, which would have carried "xy" to row 24.
  EXPECT_EQ(Text(25, 79, 2), "xy");
  EXPECT_EQ(Text(1, 1, 3), "...");
  EXPECT_EQ(Text(24, 1, 1), ".");
}

TEST_F(ScreenPrimitivesTest, CursorShowAndHide) {
  ShowCursor(console, 4, 7);
  EXPECT_TRUE(console.screen.cursorVisible);
  EXPECT_EQ(console.screen.cursorShape, (CursorShape{4, 7}));
  HideCursor(console);
  EXPECT_FALSE(console.screen.cursorVisible);
}

}  // namespace
