#pragma once
#include <string_view>

#include "console/Console.h"

// Scrolls the rectangle (top, left, bottom, right; 1-based, inclusive) up for
// direction 1 or down for direction -1 by the number of lines, blanking the
// freed rows in the colour of the cell above and left of the region, and
// writes the text on the freed edge row from column left. A line count of 0
// blanks the whole region; any other direction does nothing. The cursor stays.
void ScrollRegion(Console& console, int top, int left, int bottom, int right, int lines,
                  int direction, std::string_view text);
