#include "console/ScrollRegion.h"

#include "console/ScreenPrimitives.h"

void ScrollRegion(Console& console, int top, int left, int bottom, int right, int lines, int direction,
                  std::string_view text) {
  if (direction != 1 && direction != -1) return;
  Screen& screen = console.screen;
  const std::uint8_t attribute = screen.At(top - 1, left - 1).attr;
  const int height = bottom - top + 1;
  // No line count, or one past the region's height, blanks all of it.
  const int shift = lines <= 0 || lines >= height ? height : lines;
  const Cell blank{' ', attribute};
  for (int i = 0; i < height; ++i) {
    // Up: row top+i takes row top+i+shift; down: row bottom-i takes bottom-i-shift.
    const int row = direction == 1 ? top + i : bottom - i;
    const int from = direction == 1 ? row + shift : row - shift;
    for (int col = left; col <= right; ++col) {
      screen.At(row, col) = i + shift < height ? screen.At(from, col) : blank;
    }
  }
  WriteDirect(console, text, direction == 1 ? bottom : top, left, attribute);
}
