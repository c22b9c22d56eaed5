#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/Console.h"

// 4000 bytes: the 2000 cells in row order, character then attribute.
using ScreenImage = std::array<std::uint8_t, 4000>;

// The three ways colours become an attribute byte differ on purpose, each
// as its callers have always had it:
// foreground + 16 * (background AND 15); a background of 8..15 sets blink.
int MakeAttribute(int foreground, int background);
// The ordinary output's and the boxes' colours: background AND 7, foreground
// AND 15, and blink when the foreground has its bit 4 (a colour above 15).
int TextAttribute(int foreground, int background);
// For text written straight into the cells: (background AND 7) * 16 +
// foreground, the foreground unmasked.
int CellAttribute(int foreground, int background);

// Writes the text into consecutive cells from (row, column) in the attribute,
// running on at column 1 of the next row past column 80. The cursor stays.
void WriteDirect(Console& console, std::string_view text, int row, int column, int attribute);

void SaveScreen(const Console& console, ScreenImage& image);
void RestoreScreen(Console& console, const ScreenImage& image);

// Blanks the rectangle and draws a frame one cell outside it.
void DrawBox(Console& console, int left, int top, int right, int bottom, std::string_view title,
             int frameType, int style, int foreground, int background);

// A frame on the given rows and columns with full-width separators.
void DrawFrame(Console& console, int top, int left, int bottom, int right, int separatorCount,
               std::span<const int> separatorRows, int frameType, int attribute);

void SetTextWindow(Console& console, int left, int top, int right, int bottom);

// Teletype output at the cursor under the window rules; reports the cursor.
void WriteInWindow(Console& console, std::string_view text, int& column, int& row);

// The ordinary cursor-positioned output: place the cursor, set the colours,
// print a text at the cursor without a line end.
void GotoRowCol(Console& console, int row, int column);
void SetColours(Console& console, int foreground, int background);
void PrintText(Console& console, std::string_view text);

// Cursor visibility and shape (scan lines 0..7 of a colour display).
void ShowCursor(Console& console, int startLine, int endLine);
void HideCursor(Console& console);
