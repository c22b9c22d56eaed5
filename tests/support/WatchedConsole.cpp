/*
 * At each wait the watched screen is sampled first and the headless console runs after it, so a
 * message is caught while it still stands. A sample equal to the last one is dropped. What remains
 * is a timeline of changes, which the lookups read after the run.
 */
#include "support/WatchedConsole.h"

#include "drive/DosName.h"

KeyCode WatchedConsole::ReadKey(const Screen& screen) {
  Note();
  keyReadAt.push_back(TimeOfDay());
  return HeadlessConsole::ReadKey(screen);
}

void WatchedConsole::Tone(int hz, int ticks) {
  Note();
  HeadlessConsole::Tone(hz, ticks);
}

void WatchedConsole::Sleep(double seconds) {
  Note();
  HeadlessConsole::Sleep(seconds);
}

std::vector<std::string> WatchedConsole::StatusTexts() const {
  std::vector<std::string> texts;
  for (const Shown& shown : statusShown) texts.push_back(shown.text);
  return texts;
}

void WatchedConsole::Note() {
  if (!watched) return;
  const std::string text = WithoutTrailingBlanks(Text(*watched, 23, 16, 59));
  if (statusShown.empty() || statusShown.back().text != text) statusShown.push_back({TimeOfDay(), text});
}

KeyCode ScreenKeepingConsole::ReadKey(const Screen& screen) {
  atKey.push_back(screen);
  return WatchedConsole::ReadKey(screen);
}

double ScreenKeepingConsole::SecondsShown(const std::string& text) const {
  const auto& shown = statusShown;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].text != text) continue;
    // The newest text has no successor, so it counts as standing until the last key read; at least
    // one key must have been read by then.
    const double until = i + 1 < shown.size() ? shown[i + 1].at : keyReadAt.back();
    return until - shown[i].at;
  }
  return -1;
}

std::string ShownText(const Screen& screen, int row, int column, int length) {
  return WithoutTrailingBlanks(HeadlessConsole::Text(screen, row, column, length));
}
