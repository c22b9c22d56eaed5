#pragma once
#include <gtest/gtest.h>

#include <string>

#include "console/Screen.h"
#include "support/ScreenPicture.h"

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

// Compares with the golden tests/golden/<name>.txt. A difference gives a
// diff of the rows that differ, text and colours, with the cells marked.
::testing::AssertionResult MatchesGolden(const ScreenPicture& picture, const std::string& name);
::testing::AssertionResult MatchesGolden(const Screen& screen, const std::string& name);
