#pragma once
#include <string>
#include <vector>

#include "console/HeadlessConsole.h"
#include "console/Screen.h"

// A headless console that also notes, at every wait (sleep, tone, key read),
// what the status line's message area shows whenever that has changed, so a
// test can follow messages that are replaced before the next key is read.
class WatchedConsole : public HeadlessConsole {
 public:
  struct Shown {
    double at;
    std::string text;  // row 23, columns 16..74, trailing blanks dropped
  };

  const Screen* watched = nullptr;
  std::vector<Shown> statusShown;
  std::vector<double> keyReadAt;

  KeyCode ReadKey(const Screen& screen) override;
  void Tone(int hz, int ticks) override;
  void Sleep(double seconds) override;

  // The texts of statusShown, in order.
  std::vector<std::string> StatusTexts() const;

 private:
  void Note();
};

// A watched console that also keeps the screen at every key read.
class ScreenKeepingConsole : public WatchedConsole {
 public:
  KeyCode ReadKey(const Screen& screen) override;
  std::vector<Screen> atKey;  // atKey[i]: the screen when key i was asked for

  // Seconds a status text stood (to the next change), or -1 when not shown.
  double SecondsShown(const std::string& text) const;
};

// The characters of a screen's cells from (row, column) on, trailing blanks dropped.
std::string ShownText(const Screen& screen, int row, int column, int length);
