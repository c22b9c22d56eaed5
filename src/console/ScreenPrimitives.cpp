/*
 * Draws text, boxes and frames into the cells of console.screen; only the bell reaches the device.
 * Positioned drawing goes through WriteDirect and PutCell, which clip to the screen and leave the
 * cursor alone. Two outputs share the cursor instead: PrintText runs over the whole screen in
 * textAttr, while WriteInWindow follows the text window and takes its colours from the cells
 * already there. GotoRowCol, SetColours and SetTextWindow only store state, so they must be called
 * before the output they are meant to affect.
 */
#include "console/ScreenPrimitives.h"

#include <algorithm>
#include <string>

namespace {

bool OnScreen(int row, int col) {
  return row >= 1 && row <= Screen::Rows && col >= 1 && col <= Screen::Cols;
}

// Cells off the screen are dropped: the model has no memory beyond it.
void PutCell(Screen& screen, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  if (OnScreen(row, col)) screen.At(row, col) = {ch, attr};
}

constexpr std::uint8_t Blank = ' ';

// The two junctions end DrawFrame's separator lines; DrawBoxOnce draws without them.
struct BoxGlyphs {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
  std::uint8_t leftJunction, rightJunction;
};

constexpr BoxGlyphs BlankGlyphs{Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank};
constexpr BoxGlyphs SingleGlyphs{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC3, 0xB4};
constexpr BoxGlyphs DoubleGlyphs{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCC, 0xB9};
constexpr BoxGlyphs DoubleVerticalGlyphs{0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA, 0xC7, 0xB6};
constexpr BoxGlyphs DoubleHorizontalGlyphs{0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3, 0xC6, 0xB5};

// Type 0 and unknown types give a border of blanks, which still overwrites the cells under it.
const BoxGlyphs& GlyphsOf(int frameType) {
  switch (frameType) {
    case 1: return SingleGlyphs;
    case 2: return DoubleGlyphs;
    case 3: return DoubleVerticalGlyphs;
    case 4: return DoubleHorizontalGlyphs;
    default: return BlankGlyphs;
  }
}

// A line of `inner` cells between two end glyphs.
std::string FrameLine(std::uint8_t first, std::uint8_t fill, std::uint8_t last, int inner) {
  std::string line(1, static_cast<char>(first));
  line.append(static_cast<std::size_t>(std::max(inner, 0)), static_cast<char>(fill));
  line.push_back(static_cast<char>(last));
  return line;
}

// The arguments bound the interior; the frame takes one more cell on each side. With left 10 and
// right 20 the frame covers columns 9 to 21.
void DrawBoxOnce(Console& console, int left, int top, int right, int bottom, std::string_view title,
                 const BoxGlyphs& g, bool shadow, int attribute, int shadowAttribute) {
  const int width = right - left + 1;
  std::string topLine = FrameLine(g.topLeft, g.horizontal, g.topRight, width);
  const std::string middleLine = FrameLine(g.vertical, Blank, g.vertical, width);
  const std::string bottomLine = FrameLine(g.bottomLeft, g.horizontal, g.bottomRight, width);
  // A title that would not fit whole is left out rather than cut.
  if (!title.empty() && static_cast<int>(title.size()) + 2 < width) {
    // The replacement is as long as what it replaces, so the line keeps its width. At width 10 a
    // title of 7 fits (9 < 10) and one of 8 does not.
    topLine.replace(1, title.size() + 2, "[" + std::string(title) + "]");
  }

  WriteDirect(console, topLine, top - 1, left - 1, attribute);
  for (int row = top; row <= bottom; ++row) WriteDirect(console, middleLine, row, left - 1, attribute);
  WriteDirect(console, bottomLine, bottom + 1, left - 1, attribute);

  // The shadow falls to the left and below, one row lower than the frame. For columns 10 to 20 it
  // covers 7 and 8 beside the frame and 7 to 19 under it.
  if (shadow) {
    for (int row = top; row <= bottom + 1; ++row) {
      WriteDirect(console, "  ", row, left - 3, shadowAttribute);
    }
    for (int col = left - 3; col <= right - 1; ++col) {
      PutCell(console.screen, bottom + 2, col, Blank, static_cast<std::uint8_t>(shadowAttribute));
    }
  }
}

}  // namespace

// The foreground is not masked, so a value above 15 carries into the background bits. Foreground 7
// on background 9 gives 7 + 144 = 151, which blinks.
int MakeAttribute(int foreground, int background) { return foreground + 16 * (background & 15); }

// Foreground 20 on background 1 gives 16 + 4 + 128 = 148: colour 4, blinking.
int TextAttribute(int foreground, int background) {
  return (background & 7) * 16 + (foreground & 15) + ((foreground & 16) ? 128 : 0);
}

// The same 20 on 1 gives 36 here, which reads back as colour 4 on background 2.
int CellAttribute(int foreground, int background) { return (background & 7) * 16 + foreground; }

void WriteDirect(Console& console, std::string_view text, int row, int column, int attribute) {
  const auto attr = static_cast<std::uint8_t>(attribute);
  for (unsigned char ch : text) {
    // The wrap comes before the write, so text ending exactly in column 80 touches nothing on the
    // next row. Columns below 1 are counted but dropped by PutCell.
    if (column > Screen::Cols) {
      column = 1;
      ++row;
    }
    if (row > Screen::Rows) return;
    PutCell(console.screen, row, column, ch, attr);
    ++column;
  }
}

// Only the cells are kept; the cursor, colours and text window are not part of the image. Row 2,
// column 1 is cell 80 and lands in bytes 160 and 161.
void SaveScreen(const Console& console, ScreenImage& image) {
  const auto& cells = console.screen.Cells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    image[2 * i] = cells[i].ch;
    image[2 * i + 1] = cells[i].attr;
  }
}

void RestoreScreen(Console& console, const ScreenImage& image) {
  auto& cells = console.screen.Cells();
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = {image[2 * i], image[2 * i + 1]};
}

// Bit 0 of style asks for the expanding draw and 2 or more for the shadow, so 3 gives both. Unlike
// in DrawFrame, a frame type above 4 counts as 4.
void DrawBox(Console& console, int left, int top, int right, int bottom, std::string_view title,
             int frameType, int style, int foreground, int background) {
  left &= 0xFF;
  top &= 0xFF;
  right &= 0xFF;
  bottom &= 0xFF;
  const int attribute = TextAttribute(foreground, background);
  const int shadowAttribute = foreground & 15;
  const BoxGlyphs& glyphs = frameType >= 4 ? DoubleHorizontalGlyphs : GlyphsOf(frameType);
  const bool shadow = style >= 2;

  if ((style & 1) == 0) {
    DrawBoxOnce(console, left, top, right, bottom, title, glyphs, shadow, attribute, shadowAttribute);
    return;
  }
  // Expanding draw: grow from the centre, three columns and one row a step.
  int l = left + (right - left) / 2;
  // Columns 10 to 20 start at 15 and 15, an even count such as 10 to 21 at 15 and 16. The first
  // then grows to 12..18 and 10..20, each box covering the one before with its shadow.
  int r = right - (right - left) / 2;
  int t = top + (bottom - top) / 2;
  int b = bottom - (bottom - top) / 2;
  do {
    if (l != left) l = std::max(l - 3, left);
    if (r != right) r = std::min(r + 3, right);
    if (t != top) t = std::max(t - 1, top);
    if (b != bottom) b = std::min(b + 1, bottom);
    DrawBoxOnce(console, l, t, r, b, title, glyphs, shadow, attribute, shadowAttribute);
  } while (l != left || r != right || t != top || b != bottom);
}

// Here the coordinates are the frame's own cells, not the interior, and top comes before left, the
// reverse of DrawBox.
void DrawFrame(Console& console, int top, int left, int bottom, int right, int separatorCount,
               std::span<const int> separatorRows, int frameType, int attribute) {
  const BoxGlyphs& g = GlyphsOf(frameType);
  const int width = right - left - 1;
  WriteDirect(console, FrameLine(g.topLeft, g.horizontal, g.topRight, width), top, left, attribute);
  const std::string middle = FrameLine(g.vertical, Blank, g.vertical, width);
  for (int row = top + 1; row <= bottom - 1; ++row) WriteDirect(console, middle, row, left, attribute);
  WriteDirect(console, FrameLine(g.bottomLeft, g.horizontal, g.bottomRight, width), bottom, left,
              attribute);

  const std::string separator = FrameLine(g.leftJunction, g.horizontal, g.rightJunction, width);
  // The count is held to the span's length, so a larger one cannot read past the rows supplied.
  const int count = std::clamp(separatorCount, 0, static_cast<int>(separatorRows.size()));
  for (int i = 0; i < count; ++i) WriteDirect(console, separator, separatorRows[i], left, attribute);
}

// The cursor stays where it is; the next character written through TeletypeCharacter applies the
// new edges to it.
void SetTextWindow(Console& console, int left, int top, int right, int bottom) {
  Screen& s = console.screen;
  s.windowLeft = left;
  s.windowTop = top;
  s.windowRight = right;
  s.windowBottom = bottom;
}

namespace {

void ScrollWindowUp(Screen& s, std::uint8_t fillAttr) {
  // Going from the top down, each row is read before it is overwritten.
  for (int row = s.windowTop; row < s.windowBottom; ++row) {
    for (int col = s.windowLeft; col <= s.windowRight; ++col) {
      if (OnScreen(row, col) && OnScreen(row + 1, col)) s.At(row, col) = s.At(row + 1, col);
    }
  }
  for (int col = s.windowLeft; col <= s.windowRight; ++col) {
    PutCell(s, s.windowBottom, col, Blank, fillAttr);
  }
}

std::uint8_t AttrAt(const Screen& s, int row, int col) {
  return OnScreen(row, col) ? s.At(row, col).attr : 7;
}

// One character through the teletype output, then the window rules.
void TeletypeCharacter(Console& console, unsigned char ch) {
  Screen& s = console.screen;
  switch (ch) {
    // Column 1 may lie left of the window; the check further down moves it to windowLeft.
    case 13: s.cursorCol = 1; break;
    case 10: ++s.cursorRow; break;
    case 7: console.device.Bell(); break;
    default:
      // Only the character changes; the cell keeps its attribute, and textAttr plays no part.
      if (OnScreen(s.cursorRow, s.cursorCol)) s.At(s.cursorRow, s.cursorCol).ch = ch;
      // In a window reaching column 80 this wrap leaves column 1, so the window test below does
      // not advance the row a second time.
      if (++s.cursorCol > Screen::Cols) {
        s.cursorCol = 1;
        ++s.cursorRow;
      }
  }
  if (s.cursorCol > s.windowRight) {
    s.cursorCol = s.windowLeft;
    ++s.cursorRow;
  }
  if (s.cursorCol < s.windowLeft) s.cursorCol = s.windowLeft;
  if (s.cursorRow > s.windowBottom) {
    s.cursorRow = s.windowBottom;
    // The new bottom row takes the attribute found at the cursor before the scroll.
    ScrollWindowUp(s, AttrAt(s, s.cursorRow, s.cursorCol));
  }
}

}  // namespace

void WriteInWindow(Console& console, std::string_view text, int& column, int& row) {
  Screen& s = console.screen;
  // The bytes must be unsigned: where char is signed, 255 would arrive as -1 and miss its case.
  for (unsigned char ch : text) {
    switch (ch) {
      case 9: {
        // Tab stops count from screen column 1, not from the window: columns 1 to 8 go to 9, and 9
        // goes to 17. A tab stops at the right edge and writes nothing.
        const int next = ((s.cursorCol - 1) / 8) * 8 + 9;
        s.cursorCol = std::min(next, s.windowRight);
        break;
      }
      case 8:
        // At the left edge a backspace moves to the end of the row above. In the window's top left
        // corner it stays put but still blanks the cell.
        if (s.cursorCol != s.windowLeft) {
          --s.cursorCol;
        } else if (s.cursorRow != s.windowTop) {
          s.cursorCol = s.windowRight;
          --s.cursorRow;
        }
        if (OnScreen(s.cursorRow, s.cursorCol)) s.At(s.cursorRow, s.cursorCol).ch = Blank;
        break;
      case 12: {
        // Read before the loop, which may overwrite the cursor's cell, so the whole window clears
        // to one colour.
        const std::uint8_t attr = AttrAt(s, s.cursorRow, s.cursorCol);
        for (int r = s.windowTop; r <= s.windowBottom; ++r) {
          for (int c = s.windowLeft; c <= s.windowRight; ++c) PutCell(s, r, c, Blank, attr);
        }
        s.cursorCol = s.windowLeft;
        s.cursorRow = s.windowTop;
        break;
      }
      case 255: TeletypeCharacter(console, Blank); break;
      default: TeletypeCharacter(console, ch);
    }
  }
  column = s.cursorCol;
  row = s.cursorRow;
}

void GotoRowCol(Console& console, int row, int column) {
  console.screen.cursorRow = std::clamp(row, 1, Screen::Rows);
  console.screen.cursorCol = std::clamp(column, 1, Screen::Cols);
}

void SetColours(Console& console, int foreground, int background) {
  // Colours above 15 blink, as the ordinary output has it.
  console.screen.textAttr = static_cast<std::uint8_t>(TextAttribute(foreground, background));
}

// Control codes are stored as characters here: a 13 or 10 fills a cell and does not move to
// another line.
void PrintText(Console& console, std::string_view text) {
  Screen& s = console.screen;
  for (unsigned char ch : text) {
    // Nothing scrolls: text past the last cell is dropped.
    if (s.cursorRow > Screen::Rows) break;
    PutCell(s, s.cursorRow, s.cursorCol, ch, s.textAttr);
    if (++s.cursorCol > Screen::Cols) {
      s.cursorCol = 1;
      ++s.cursorRow;
    }
  }
  // Row 26 marks a full screen only inside the loop. Printing three characters from row 25, column
  // 79 stores two, drops the third and leaves the cursor on column 80, where the next text
  // overwrites the last cell.
  if (s.cursorRow > Screen::Rows) {
    s.cursorRow = Screen::Rows;
    s.cursorCol = Screen::Cols;
  }
}

// The shape is stored unchecked; a start line above 7 leaves the cursor unseen although
// cursorVisible is true.
void ShowCursor(Console& console, int startLine, int endLine) {
  console.screen.cursorShape = {startLine, endLine};
  console.screen.cursorVisible = true;
}

void HideCursor(Console& console) { console.screen.cursorVisible = false; }
