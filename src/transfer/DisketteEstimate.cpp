/*
 * Turns a command's byte total into diskette counts for three sizes and prints them below the
 * total in the work area.
 */
#include "transfer/DisketteEstimate.h"

#include <cmath>

#include "console/Pause.h"
#include "shell/NumberText.h"
#include "shell/ProgramState.h"

int DisketteCount(std::int64_t total, std::int64_t capacity) {
  // The capacity must not be zero. 720000 bytes at 360000 each give floor(2.0) + 1 = 3, and a
  // total of 0 still gives 1.
  const double quotient = static_cast<double>(total) / static_cast<double>(capacity);
  return static_cast<int>(std::floor(quotient)) + 1;
}

std::string FormatTotal(std::int64_t total) {
  const std::string grouped = GroupedNumber(total);
  constexpr std::size_t Width = 10;
  // 1,234,567 gets one blank in front, while 123,456,789 needs 11 characters and comes back as
  // %123,456,789.
  if (grouped.size() > Width) return "%" + grouped;
  return std::string(Width - grouped.size(), ' ') + grouped;
}

void ShowDisketteEstimate(ProgramState& state) {
  Console& console = state.Console;
  const std::int64_t total = state.Command.TotalBytes;
  PrintAt(console, 8, 25, 14, 2, "Total number of bytes to copy is " + FormatTotal(total));
  PrintAt(console, 10, 25, 15, 2, "If you are using ");
  PrintAt(console, 11, 30, 0, 2, "360K diskettes, you will need" + NumberText(DisketteCount(total, Capacity360K)));
  PrintAt(console, 12, 30, 0, 2, "720K diskettes, you will need" + NumberText(DisketteCount(total, Capacity720K)));
  PrintAt(console, 13, 30, 0, 2,
          "1.2 meg diskettes, you will need" + NumberText(DisketteCount(total, Capacity1Point2Meg)));
}
