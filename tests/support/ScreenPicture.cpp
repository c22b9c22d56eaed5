/*
 * Turns the screen model into plain values a test can compare or print. The picture is a copy, so
 * later changes to the screen leave it alone.
 */
#include "support/ScreenPicture.h"

#include "console/Cp437.h"

// The lead byte tells the length and each later byte carries six bits: U+2588 comes out as E2 96
// 88.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

ScreenPicture Picture(const Screen& screen) {
  ScreenPicture picture;
  // The screen counts rows and columns from 1, the picture's arrays from 0.
  for (int row = 1; row <= Screen::Rows; ++row) {
    for (int col = 1; col <= Screen::Cols; ++col) {
      const Cell& cell = screen.At(row, col);
      picture.glyphs[row - 1].push_back(cell.ch == 0 ? U' ' : Cp437ToUnicode(cell.ch));
      picture.attrs[row - 1][col - 1] = cell.attr;
    }
  }
  picture.cursorVisible = screen.cursorVisible;
  picture.cursorRow = screen.cursorRow;
  picture.cursorCol = screen.cursorCol;
  return picture;
}
