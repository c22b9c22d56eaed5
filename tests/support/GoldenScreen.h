#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "console/Screen.h"

// Whole screens against golden files kept in tests/golden/: 25 lines of the
// glyphs shown and 25 lines naming each cell's colours by a letter of the
// file's own legend.
//
// A golden file:
//   # comment lines, at the top only
//   legend:
//   . = light grey on black
//   y = yellow on red            (PC colour names; "blink" may follow)
//   text:
//   <25 lines of UTF-8 glyphs; blanks at the end of a line may be left off>
//   colours:
//   <25 lines of 80 legend letters>
//   cursor: hidden               (or "cursor: 23,43"; the line may be left off)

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

// Compares with the golden tests/golden/<name>.txt. A difference gives a
// diff of the rows that differ, text and colours, with the cells marked.
::testing::AssertionResult MatchesGolden(const ScreenPicture& picture, const std::string& name);
::testing::AssertionResult MatchesGolden(const Screen& screen, const std::string& name);
