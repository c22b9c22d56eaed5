#pragma once
#include <array>
#include <span>
#include <string>

#include "console/Console.h"

// The position glyphs of both list windows (code page 437): 0 a one-entry
// list, 1 at the top, 2 in between, 3 at the bottom.
inline constexpr std::array<char, 4> PositionGlyphs{8, 25, 18, 24};

// Blanks the glyph last drawn on window row markerRow (0: none yet) of the
// glyph column and draws position glyph `glyph` on window row newRow, which
// becomes the marker row.
void MovePositionGlyph(Console& console, int top, int column, int colour, int background,
                       int& markerRow, int newRow, int glyph);

// A framed, scrolling window over more entries than it has rows; returns on Esc.
void ListViewer(Console& console, int top, int left, int textColour, int frameColour,
                int background, int frameStyle, int count, int rows, int width,
                std::span<const std::string> entries);
