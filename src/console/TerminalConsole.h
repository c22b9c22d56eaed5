#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "console/ConsoleDevice.h"
#include "console/KeyBuffer.h"
#include "console/KeyDecoder.h"
#include "console/SoundOutput.h"

struct screen;  // ncurses' SCREEN
struct timespec;

// The console on a real terminal, through ncursesw. It takes the terminal
// over when made (alternate screen, raw keys) and gives it back as it was when
// destroyed and on crashes. SIGTERM, SIGHUP, SIGINT and SIGQUIT (and a
// terminal that is gone, as SIGHUP) become the program's stop request: every
// wait ends at once and the next console call throws StopRequested, so the
// program unwinds and main ends it with status 128 + signal. Tones, sweeps and the beep play
// through the sound system where there is one (SoundOutput). One may exist at
// a time.
//
// While the program works, the check points show the screen when it changed
// and PresentInterval has passed since it was last shown, and take in the keys
// typed meanwhile (into the PC's 15-key buffer). A lone Esc is told from the
// start of a key's sequence after the ESCDELAY milliseconds of the
// environment (KeyDecoder::DefaultEscWait without it).
class TerminalConsole : public ConsoleDevice {
 public:
  // Throws StartupError, before anything is drawn, when standard input
  // and output are not a terminal that ncurses can drive or the terminal
  // cannot place its cursor.
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void Present(const Screen& screen) override;
  KeyCode ReadKey(const Screen& screen) override;
  bool KeyPending() override;
  bool TakePendingKey(KeyCode key) override;
  void TakeInTypedKeys() override;
  void DropTypedKeys() override;
  void AtCheckPoint(const Screen& screen) override;
  void Tone(int hz, int ticks) override;
  void Sweep(int fromHz, int toHz) override;
  void Bell() override;
  double TimeOfDay() override;
  void Sleep(double seconds) override;
  DosTime Now() override;

 private:
  enum class Colours { None, Eight, Sixteen };
  struct Style {
    unsigned attrs;  // curses attr_t
    short pair;
  };

  void Restore();
  void ServiceSignals();
  void HandleResize();
  void Draw();
  Style StyleOf(std::uint8_t attr) const;
  void DrawCell(int row, int col, Cell cell);
  void ShowCursor();
  void ReadAvailable();
  void WaitForInput(int timeoutMs);
  void Wait(bool forKeys, const timespec* timeout);
  void TerminalGone();
  bool SettleKeys();
  void SettleTyped(bool untilAKey);
  bool Showing(const Screen& screen) const;

  screen* term_ = nullptr;
  Screen model_;        // the last screen presented
  Screen shown_;        // what the terminal shows, when shownValid_
  bool haveModel_ = false;
  bool shownValid_ = false;
  bool noticeShown_ = false;
  int cursorShown_ = -1;  // curs_set state sent last
  int shapeShown_ = -1;   // DECSCUSR shape sent last
  std::string setShape_;  // terminfo Ss, empty where the terminal has none
  bool utf8_ = false;
  bool otherKeys_ = false;  // modifyOtherKeys switched on
  Colours colours_ = Colours::None;
  bool restored_ = false;
  KeyDecoder decoder_;
  KeyBuffer ready_;
  std::chrono::milliseconds lastPresent_{0};
  std::chrono::milliseconds lastLook_{0};
  std::chrono::steady_clock::time_point lastEmptied_{};  // the terminal last found holding nothing
  time_t timeOfDaySecond_ = -1;  // the second whose local time is timeOfDayBase_
  double timeOfDayBase_ = 0;
  bool looking_ = false;  // in AtCheckPoint
  SoundOutput sound_;
  // What is left of a sound's time is slept like any other wait.
  const SoundOutput::Wait sleep_ = [this](double seconds) { Sleep(seconds); };
};
