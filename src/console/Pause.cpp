/*
 * Offers timed waits, a one-key prompt and list frames on top of the console. Pause runs on the
 * device's time of day, which starts again at midnight, and sleeps through the device in slices,
 * so a virtual clock works as well as a real one. The drawing routines write cells with explicit
 * attributes, while the prompt and PrintAt also set the console's colours and cursor.
 */
#include "console/Pause.h"

#include <algorithm>

#include "console/KeyReader.h"
#include "console/ScreenPrimitives.h"

namespace {

constexpr double SecondsPerDay = 86400.0;
// Sleeping in slices keeps the wait near the clock's tick without polling it
// hot, and follows the clock if it is set meanwhile.
constexpr double ShortestSleep = ConsoleDevice::TickSeconds / 4;
// Must stay below the one second after midnight that Pause looks for, or a slice could step over
// it.
constexpr double LongestSleep = 0.5;

void SleepFor(Console& console, double seconds) {
  console.device.Sleep(std::clamp(seconds, ShortestSleep, LongestSleep));
}

}  // namespace

void Pause(Console& console, int seconds) {
  ConsoleDevice& device = console.device;
  // The message a pause keeps on the screen must be seen during it.
  device.Present(console.screen);
  double target = device.TimeOfDay() + seconds;
  // A target at the very end of the day could be skipped as the clock wraps, and the wait would
  // run on for another day. So the target moves to the next day and the first loop waits for
  // midnight: at 86398 a pause of 5 aims for 86403, which becomes 3.
  if (target > SecondsPerDay - 0.1) {
    target -= SecondsPerDay;
    for (double now = device.TimeOfDay(); now > 1.0; now = device.TimeOfDay()) {
      SleepFor(console, SecondsPerDay - now);
    }
  }
  for (double now = device.TimeOfDay(); now < target; now = device.TimeOfDay()) {
    SleepFor(console, target - now);
  }
}

void ErrorTone(Console& console) {
  PlayTone(console, 1000, 1);
  PlayTone(console, 1500, 1);
  PlayTone(console, 600, 1);
}

std::string AskKeyInBrackets(Console& console, int row, int column, int foreground, int background,
                             std::string_view prompt) {
  const int attribute = CellAttribute(foreground, background);
  SetColours(console, foreground, background);
  const std::string text = std::string(prompt) + " [ ]";
  // The blank between the brackets: a 4-letter prompt at column 10 makes 8 characters, so the
  // answer goes to column 16.
  const int answerColumn = column + static_cast<int>(text.size()) - 2;
  for (;;) {
    WriteDirect(console, text, row, column, attribute);
    GotoRowCol(console, row, answerColumn);
    ShowCursor(console, 7, 7);
    const auto ch = static_cast<unsigned char>(KeyCharacter(ReadKeyCode(console)));
    // Extended keys arrive as 0 and are refused here along with Space, Enter and Esc, so the
    // prompt cannot be cancelled by a key.
    if (ch < 33 || ch > 126) {
      ErrorTone(console);
      continue;
    }
    const std::string answer(1, static_cast<char>(ch));
    PrintText(console, answer);
    HideCursor(console);
    return answer;
  }
}

void PrintAt(Console& console, int row, int column, int foreground, int background,
             std::string_view text) {
  SetColours(console, foreground, background);
  GotoRowCol(console, row, column);
  PrintText(console, text);
}

void DrawListBox(Console& console, int top, int left, int bottom, int right, int style,
                 int foreground, int background) {
  const int attribute = CellAttribute(foreground, background);
  // The frame includes both bounds: columns 10 to 20 leave 9 inside. Clamping at 0 keeps crossed
  // bounds from becoming a huge string size.
  const int inner = std::max(right - left - 1, 0);
  if (style != 1) {
    const std::string blanks(static_cast<std::size_t>(std::max(right - left + 1, 0)), ' ');
    for (int row = top; row <= bottom; ++row) WriteDirect(console, blanks, row, left, attribute);
    return;
  }
  auto line = [inner](char first, char fill, char last) {
    return first + std::string(static_cast<std::size_t>(inner), fill) + last;
  };
  WriteDirect(console, line('\xC9', '\xCD', '\xBB'), top, left, attribute);
  const std::string middle = line('\xBA', ' ', '\xBA');
  for (int row = top + 1; row <= bottom - 1; ++row) WriteDirect(console, middle, row, left, attribute);
  WriteDirect(console, line('\xC8', '\xCD', '\xBC'), bottom, left, attribute);
}

// Comes after DrawListBox with the same top and bottom: its end pieces replace border cells, and
// the box's full-width rows would wipe it out.
void DrawListDivider(Console& console, int top, int column, int bottom, int style, int foreground,
                     int background) {
  if (style != 1) return;
  const int attribute = CellAttribute(foreground, background);
  WriteDirect(console, "\xCB", top, column, attribute);
  for (int row = top + 1; row <= bottom - 1; ++row) WriteDirect(console, "\xBA", row, column, attribute);
  WriteDirect(console, "\xCA", bottom, column, attribute);
}
