#pragma once
#include <array>
#include <cstdint>

// The PC's text video memory: 25 rows of 80 cells, each a code page 437
// character and a colour attribute (background*16 + foreground, bit 7 blink),
// plus the hardware cursor and the state of the ordinary cursor-positioned
// output (its colours and the text window).
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

// Cursor shape as scan lines of the character cell (colour display: 0..7).
// A start line above 7 hides the cursor, as on a colour adapter.
struct CursorShape {
  int start = 6;
  int end = 7;
  bool operator==(const CursorShape&) const = default;
};

class Screen {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;

  // 1-based row and column; callers keep them on the screen.
  Cell& At(int row, int col) { return cells_[(row - 1) * Cols + (col - 1)]; }
  const Cell& At(int row, int col) const { return cells_[(row - 1) * Cols + (col - 1)]; }
  std::array<Cell, Rows * Cols>& Cells() { return cells_; }
  const std::array<Cell, Rows * Cols>& Cells() const { return cells_; }
  // The same cells and cursor: nothing to show that the other does not.
  bool LooksLike(const Screen& other) const {
    return cells_ == other.cells_ && cursorRow == other.cursorRow && cursorCol == other.cursorCol &&
           cursorVisible == other.cursorVisible && cursorShape == other.cursorShape;
  }

  int cursorRow = 1;
  int cursorCol = 1;
  bool cursorVisible = false;
  CursorShape cursorShape{};

  // Colours of the ordinary output (PrintText): foreground and background.
  std::uint8_t textAttr = 7;

  // Text window of WriteInWindow, 1-based inclusive.
  int windowLeft = 1, windowTop = 1, windowRight = 80, windowBottom = 24;

 private:
  std::array<Cell, Rows * Cols> cells_{};
};
