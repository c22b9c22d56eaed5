#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "console/Screen.h"

// What a screen shows: its glyphs and colour attributes, row by row.
struct ScreenPicture {
  std::array<std::u32string, Screen::Rows> glyphs;
  std::array<std::array<std::uint8_t, Screen::Cols>, Screen::Rows> attrs{};
  bool cursorVisible = false;
  int cursorRow = 1, cursorCol = 1;
};

// The screen model as a terminal shows it: code page 437 glyphs, code 0 as a blank.
ScreenPicture Picture(const Screen& screen);

void AppendUtf8(std::string& out, char32_t ch);
