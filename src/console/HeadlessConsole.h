#pragma once
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/ConsoleDevice.h"

// A console without a terminal, for tests and scripted runs: keys come from a
// script, the clock is virtual (waits and tones advance it without real
// waiting), and every tone, sweep and bell is logged. Its calls are check
// points of the stop request, as the terminal's are.
class HeadlessConsole : public ConsoleDevice {
 public:
  // Thrown when the program waits for a key and the script has run dry, so a
  // test fails instead of hanging.
  struct ScriptRanDry : std::runtime_error {
    ScriptRanDry() : std::runtime_error("key script ran dry") {}
  };

  struct Sound {
    enum Kind { Tone, Sweep, Bell } kind;
    int hz = 0;     // tone frequency, or sweep start
    int toHz = 0;   // sweep end
    int ticks = 0;  // tone length
    double at = 0;  // time of day when it started
    bool operator==(const Sound&) const = default;
  };

  // Keys to deliver, in order.
  void PushKey(KeyCode key) { keys_.push_back(key); }
  void PushKeys(const std::vector<KeyCode>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  // Each character of the text as a key.
  void PushText(const std::string& text) {
    for (unsigned char c : text) keys_.push_back(static_cast<KeyCode>(c));
  }
  // A key typed while the program works: it waits in the buffer at once,
  // ahead of the script, whose keys are the answers given when the program
  // waits for one.
  void TypeKey(KeyCode key) { typed_.push_back(key); }
  std::size_t KeysLeft() const { return keys_.size() + typed_.size(); }
  // Called with the screen whenever the program waits for a key, before the
  // key is taken: a test can ask for a stop at a prompt there.
  std::function<void(const Screen&)> onKeyWait;

  // The virtual clock: seconds since midnight and the date.
  void SetTimeOfDay(double seconds) { seconds_ = seconds; }

  std::vector<Sound> sounds;
  int presents = 0;
  // How many sounds of the kind were logged.
  int Count(Sound::Kind kind) const;

  void Present(const Screen& screen) override;
  void AtCheckPoint(const Screen& screen) override;
  KeyCode ReadKey(const Screen& screen) override;
  bool KeyPending() override { return !typed_.empty() || !keys_.empty(); }
  // Looks among the typed keys only: the script's are not typed yet.
  bool TakePendingKey(KeyCode key) override;
  void TakeInTypedKeys() override;
  void DropTypedKeys() override;
  void Tone(int hz, int ticks) override;
  void Sweep(int fromHz, int toHz) override;
  void Bell() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;
  DosTime Now() override;

  // The last screen presented or read at.
  const Screen& LastScreen() const { return last_; }

  // The characters of length cells from (row, column) on, in row order.
  static std::string Text(const Screen& screen, int row, int column, int length);

 private:
  void Advance(double seconds);
  void Show(const Screen& screen);

  std::deque<KeyCode> keys_;
  std::deque<KeyCode> typed_;
  double seconds_ = 12 * 3600.0;
  int year_ = 1989, month_ = 3, day_ = 5;
  Screen last_;
  double shownAt_ = -1;  // on the clock; negative before the first
};
