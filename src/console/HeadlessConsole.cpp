/*
 * Plays the console in memory: a shown screen is copied, sounds go to a log, and time is a count
 * of seconds that tones and sleeps move on. Both Present and AtCheckPoint end in Show, whose time
 * stamp starts the interval the next check point is measured by. Sweeps and bells are logged but
 * take no virtual time.
 */
#include "console/HeadlessConsole.h"

#include <algorithm>
#include <chrono>

#include "drive/StopRequest.h"

void HeadlessConsole::Present(const Screen& screen) {
  CheckStop();
  Show(screen);
}

void HeadlessConsole::Show(const Screen& screen) {
  last_ = screen;
  ++presents;
  shownAt_ = seconds_;
}

void HeadlessConsole::AtCheckPoint(const Screen& screen) {
  if (shownAt_ >= 0) {
    // The clock goes back to 0 at midnight.
    const double since = seconds_ >= shownAt_ ? seconds_ - shownAt_ : seconds_ + 86400.0 - shownAt_;
    // The small allowance absorbs rounding in the summed seconds, so a wait of exactly the
    // interval counts as over.
    if (since + 1e-9 < std::chrono::duration<double>(PresentInterval).count()) return;
  }
  if (!screen.LooksLike(last_)) Show(screen);
}

KeyCode HeadlessConsole::ReadKey(const Screen& screen) {
  Present(screen);
  if (onKeyWait) {
    onKeyWait(screen);
    // The callback may have asked for a stop, which must be noticed before a key is taken.
    CheckStop();
  }
  std::deque<KeyCode>& from = typed_.empty() ? keys_ : typed_;
  if (from.empty()) throw ScriptRanDry();
  KeyCode key = from.front();
  from.pop_front();
  return key;
}

bool HeadlessConsole::TakePendingKey(KeyCode key) {
  CheckStop();
  const auto found = std::find(typed_.begin(), typed_.end(), key);
  if (found == typed_.end()) return false;
  typed_.erase(found);
  return true;
}

void HeadlessConsole::TakeInTypedKeys() { CheckStop(); }

void HeadlessConsole::DropTypedKeys() {
  CheckStop();
  typed_.clear();
}

void HeadlessConsole::Tone(int hz, int ticks) {
  CheckStop();
  // Logged before the clock advances, so the entry holds the tone's start.
  sounds.push_back({Sound::Tone, hz, 0, ticks, TimeOfDay()});
  Advance(ticks * TickSeconds);
}

void HeadlessConsole::Sweep(int fromHz, int toHz) {
  sounds.push_back({Sound::Sweep, fromHz, toHz, 0, TimeOfDay()});
}

void HeadlessConsole::Bell() { sounds.push_back({Sound::Bell, 0, 0, 0, TimeOfDay()}); }

double HeadlessConsole::TimeOfDay() {
  return WholeTicks(seconds_);
}

void HeadlessConsole::Sleep(double seconds) {
  CheckStop();
  if (seconds > 0) Advance(seconds);
}

void HeadlessConsole::Advance(double seconds) {
  seconds_ += seconds;
  while (seconds_ >= 86400.0) {
    seconds_ -= 86400.0;
    ++day_;  // good enough for tests: the date only has to move on
  }
}

DosTime HeadlessConsole::Now() {
  // The fraction is cut off: 45296.7 gives 12:34:56.
  int s = static_cast<int>(seconds_);
  return {year_, month_, day_, s / 3600, (s / 60) % 60, s % 60};
}

std::string HeadlessConsole::Text(const Screen& screen, int row, int column, int length) {
  std::string text;
  const auto& cells = screen.Cells();
  // Row 2, column 1 starts at index 80; a start before the first cell moves to 0, and the text
  // ends early at the last cell.
  for (int i = std::max((row - 1) * Screen::Cols + (column - 1), 0);
       length > 0 && i < Screen::Rows * Screen::Cols; ++i, --length) {
    text.push_back(static_cast<char>(cells[static_cast<std::size_t>(i)].ch));
  }
  return text;
}

int HeadlessConsole::Count(Sound::Kind kind) const {
  return static_cast<int>(
      std::count_if(sounds.begin(), sounds.end(), [kind](const Sound& s) { return s.kind == kind; }));
}
