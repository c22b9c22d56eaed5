#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vterm.h>

#include "support/ScreenPicture.h"

// Runs a program in a pseudo-terminal and keeps what it shows in a libvterm
// screen, which answers the terminal's queries as a real one would.
class VtermHarness {
 public:
  struct Options {
    std::vector<std::string> args;  // after the program name
    std::string workingDirectory;   // empty: ours
    std::string stderrPath;         // empty: the terminal; else the program's stderr goes to this file
    // Set on top of our environment (TERM=xterm-256color, a UTF-8 locale).
    std::vector<std::pair<std::string, std::string>> environment;
    int rows = 25, cols = 80;
  };

  // Throws std::runtime_error when the pseudo-terminal cannot be made.
  VtermHarness(const std::string& program, const Options& options);
  ~VtermHarness();  // kills the program if it still runs
  VtermHarness(const VtermHarness&) = delete;
  VtermHarness& operator=(const VtermHarness&) = delete;

  // Raw bytes, as the terminal would send them for keys.
  void Send(std::string_view bytes);
  // Takes in what the program writes until the condition holds or the time
  // is up; gives the condition.
  bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
  // Takes in output until none has come for `quiet`, or the time is up.
  void WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  // The program's exit status (128 + signal when a signal ended it), or
  // nothing while it still runs after the time is up.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // True while the program sleeps in its wait for a key (not in a pause or a
  // tone, not at work). Read from /proc; where that cannot be read, true.
  bool WaitingForKey() const;
  // Bytes sent that the program has not read yet.
  int InputPending() const;
  // Takes in output until none has come for `quiet` and the program waits
  // for a key with every byte sent read; false when the time is up first or
  // the program is gone.
  bool WaitIdle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  // A new window size; the program gets SIGWINCH.
  void Resize(int rows, int cols);

  // The screen; rows and columns are 1-based.
  std::string Text(int row, int col, int length) const;  // UTF-8, empty cells as blanks
  char32_t Glyph(int row, int col) const;                // 0 for an empty cell
  // PC colour numbers 0..15 (blue 1, brown 6); -1 for the terminal's default.
  int Foreground(int row, int col) const;
  int Background(int row, int col) const;
  bool Blink(int row, int col) const;
  bool Bold(int row, int col) const;
  bool Reverse(int row, int col) const;
  bool Underline(int row, int col) const;
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return cursorVisible_; }
  int CursorShape() const { return cursorShape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool AltScreen() const { return altScreen_; }
  int Bells() const { return bells_; }
  std::size_t BytesRead() const { return bytesRead_; }
  pid_t Pid() const { return pid_; }
  // The first 25 rows and 80 columns as a golden compares them. A cell in
  // the terminal's default colours shows as light grey on black, the colours
  // of a cell the program never wrote.
  ScreenPicture Picture() const;
  // The whole screen as text lines, for failure messages.
  std::string Dump() const;

 private:
  VTermScreenCell CellAt(int row, int col) const;
  // Takes in output until none has come for `quiet` and `ready` holds.
  bool QuietAnd(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout,
                const std::function<bool()>& ready);
  // Takes in output for at most `wait`; false once the terminal is closed.
  bool Pump(std::chrono::milliseconds wait);
  void Reap(bool block);

  static int OnTermProp(VTermProp prop, VTermValue* value, void* self);
  static int OnBell(void* self);
  static void OnOutput(const char* bytes, std::size_t length, void* self);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string slaveName_;
  bool closed_ = false;
  std::optional<int> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  bool altScreen_ = false;
  int bells_ = 0;
  std::size_t bytesRead_ = 0;
};
