#include "console/TerminalConsole.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>

#include "console/Cp437.h"
#include "drive/StartupError.h"
#include "drive/StopRequest.h"

static_assert(sizeof(attr_t) == sizeof(unsigned));

namespace {

// What the signal handlers share with the console. Handlers may only touch
// sig_atomic_t flags, the program's wake-up pipe and what was prepared before
// they were installed, so this cannot live in the console object. A stop
// signal is recorded as the program's stop request.
struct SignalState {
  volatile std::sig_atomic_t resized = 0;
  // Written with write(2) when the program crashes.
  std::array<char, 512> restore{};
  std::size_t restoreLength = 0;
  termios savedModes{};
  bool haveModes = false;
};
SignalState signals;
bool consoleExists = false;

constexpr std::array CrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previousStop[StopSignals.size()], previousCrash[CrashSignals.size()], previousResize;

constexpr std::string_view OtherKeysOn = "\x1b[>4;1m";
constexpr std::string_view OtherKeysOff = "\x1b[>4m";
constexpr std::string_view DefaultShape = "\x1b[0 q";
constexpr int BlockShape = 2, UnderlineShape = 4;

constexpr const char* SizeNotice = "Korvane needs a terminal of at least 80 columns and 24 rows.";
constexpr int DrawnRows = 24;  // the program never draws row 25
// A look at the terminal this recent serves TakeInTypedKeys.
constexpr std::chrono::microseconds RecentlyEmptied{1000};

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

void WriteOut(std::string_view text) { WriteAll(STDOUT_FILENO, text.data(), text.size()); }

void RestoreFromHandler() {
  WriteAll(STDOUT_FILENO, signals.restore.data(), signals.restoreLength);
  if (signals.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &signals.savedModes);
}

// The program unwinds from the next check point, closing what it holds; a
// second signal changes nothing (the first one gives the exit status).
void OnStop(int sig) { RequestStop(sig); }

void OnResize(int) {
  signals.resized = 1;
  WakeWaits();
}

void OnCrash(int sig, siginfo_t* info, void*) {
  RestoreFromHandler();
  for (std::size_t i = 0; i < CrashSignals.size(); ++i)
    if (CrashSignals[i] == sig) sigaction(sig, &previousCrash[i], nullptr);
  // Sent by kill or raise: send it again to the previous action. A fault
  // comes back by itself when the instruction runs again.
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void Install(int sig, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the file services must not see EINTR
  sigaction(sig, &action, previous);
}

void InstallHandlers() {
  for (std::size_t i = 0; i < StopSignals.size(); ++i) Install(StopSignals[i], OnStop, &previousStop[i]);
  Install(SIGWINCH, OnResize, &previousResize);
  for (std::size_t i = 0; i < CrashSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(CrashSignals[i], &action, &previousCrash[i]);
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < StopSignals.size(); ++i) sigaction(StopSignals[i], &previousStop[i], nullptr);
  sigaction(SIGWINCH, &previousResize, nullptr);
  for (std::size_t i = 0; i < CrashSignals.size(); ++i) sigaction(CrashSignals[i], &previousCrash[i], nullptr);
}

// A terminfo string without its padding ($<5>), or empty.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Curses colour numbers are ANSI ones: PC blue/red and cyan/brown swap.
constexpr short CursesColour(int pc) {
  constexpr short Ansi[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                             COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>(Ansi[pc & 7] + (pc & 8));
}

std::chrono::milliseconds SteadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// The terminal type as the environment names it, for messages.
std::string TermName() {
  const char* name = std::getenv("TERM");
  return name ? name : "(unset)";
}

}  // namespace

TerminalConsole::TerminalConsole() {
  if (consoleExists) throw std::logic_error("a terminal console exists already");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw StartupError(StartupFailure::Terminal, "standard input and output must be a terminal");
  // Only the character type: number formats stay those of the C locale.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    signals.savedModes = modes;
    signals.haveModes = true;
  }
  unsigned char eraseByte = signals.haveModes ? modes.c_cc[VERASE] : 127;
  decoder_ = KeyDecoder(eraseByte, utf8_, KeyDecoder::EscWaitFrom(std::getenv("ESCDELAY")));

  // Every screen is drawn by placing the cursor: a terminal that cannot is
  // refused before anything is sent to it.
  {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
      throw StartupError(StartupFailure::Terminal, "cannot use the terminal type " + TermName());
    }
    const bool addressing = !Capability("cup").empty();
    del_curterm(cur_term);
    if (!addressing) {
      throw StartupError(StartupFailure::Terminal, "the terminal type " + TermName() +
                                                       " cannot place the cursor; set TERM to a terminal that can (such as xterm or vt100)");
    }
  }

  if (WakePipe() < 0) throw StartupError(StartupFailure::Terminal, std::string("pipe: ") + std::strerror(errno));
  ClearStopRequest();
  signals.resized = 0;
  signals.restoreLength = 0;
  // Before ncurses starts, so that it leaves these signals to us.
  InstallHandlers();

  term_ = newterm(nullptr, stdout, stdin);
  if (term_ == nullptr) {
    RemoveHandlers();
    throw StartupError(StartupFailure::Terminal, "cannot use the terminal type " + TermName());
  }
  consoleExists = true;
  raw();  // Ctrl-C, Ctrl-S and Ctrl-Z are keys
  noecho();
  nonl();  // keeps Enter (13) and Ctrl-J (10) apart
  intrflush(stdscr, FALSE);

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 129) {
      colours_ = Colours::Sixteen;
      for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg)
          init_pair(static_cast<short>(1 + fg * 8 + bg), CursesColour(fg), CursesColour(bg));
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      // Pair 0 cannot be set like the others: it stands for black on black.
      colours_ = Colours::Eight;
      assume_default_colors(COLOR_BLACK, COLOR_BLACK);
      for (int fg = 0; fg < 8; ++fg)
        for (int bg = 0; bg < 8; ++bg)
          if (fg + bg > 0) init_pair(static_cast<short>(fg * 8 + bg), CursesColour(fg), CursesColour(bg));
    }
  }

  setShape_ = Capability("Ss");
  const char* termName = std::getenv("TERM");
  // The Linux console reads the private SGR of modifyOtherKeys as colours.
  otherKeys_ = !(termName != nullptr && std::strncmp(termName, "linux", 5) == 0);

  std::string restore;
  if (otherKeys_) restore += OtherKeysOff;
  restore += Capability("sgr0");
  restore += Capability("cnorm");
  if (!setShape_.empty()) restore += DefaultShape;
  restore += Capability("rmkx");
  restore += Capability("rmcup");
  signals.restoreLength = std::min(restore.size(), signals.restore.size());
  std::memcpy(signals.restore.data(), restore.data(), signals.restoreLength);

  curs_set(0);
  cursorShown_ = 0;
  werase(stdscr);
  refresh();
  if (otherKeys_) WriteOut(OtherKeysOn);
}

TerminalConsole::~TerminalConsole() { Restore(); }

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  curs_set(1);
  endwin();
  std::string tail;
  if (!setShape_.empty()) tail += DefaultShape;
  if (otherKeys_) tail += OtherKeysOff;
  WriteOut(tail);
  delscreen(term_);
  term_ = nullptr;
  if (signals.haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &signals.savedModes);
  RemoveHandlers();
  consoleExists = false;
}

// The terminal is given back by the destructor, on the way out.
void TerminalConsole::ServiceSignals() {
  CheckStop();
  if (signals.resized) HandleResize();
}

void TerminalConsole::TerminalGone() {
  RequestStop(SIGHUP);
  CheckStop();
}

void TerminalConsole::HandleResize() {
  signals.resized = 0;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
  // Whatever the terminal kept is unknown now: paint it all again.
  clearok(curscr, TRUE);
  shownValid_ = false;
  noticeShown_ = false;
  cursorShown_ = -1;
  Draw();
}

void TerminalConsole::Present(const Screen& screen) {
  // Taken first, so that the check point inside ServiceSignals does not
  // present the same screen once more on its own.
  lastPresent_ = SteadyNow();
  ServiceSignals();
  model_ = screen;
  haveModel_ = true;
  Draw();
}

bool TerminalConsole::Showing(const Screen& screen) const {
  return haveModel_ && screen.LooksLike(model_);
}

// Called at every check point of long work, so one look at the clock is all
// it does most of the time.
void TerminalConsole::AtCheckPoint(const Screen& screen) {
  if (looking_ || restored_) return;
  const auto now = SteadyNow();
  if (now - lastLook_ < PresentInterval) return;
  looking_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{looking_};
  lastLook_ = now;
  ReadAvailable();
  SettleKeys();
  if (signals.resized) HandleResize();
  if (now - lastPresent_ >= PresentInterval && !Showing(screen)) Present(screen);
}

void TerminalConsole::Draw() {
  if (LINES < DrawnRows || COLS < Screen::Cols) {
    if (noticeShown_) return;
    werase(stdscr);
    Style style = StyleOf(7);
    attr_set(style.attrs, style.pair, nullptr);
    mvaddnstr(0, 0, SizeNotice, COLS);
    curs_set(0);
    cursorShown_ = 0;
    refresh();
    noticeShown_ = true;
    shownValid_ = false;
    return;
  }
  if (!shownValid_) werase(stdscr);
  if (haveModel_) {
    for (int row = 1; row <= DrawnRows; ++row)
      for (int col = 1; col <= Screen::Cols; ++col) {
        const Cell& cell = model_.At(row, col);
        if (!shownValid_ || !(cell == shown_.At(row, col))) DrawCell(row, col, cell);
      }
    shown_ = model_;
    shownValid_ = true;
  }
  noticeShown_ = false;
  ShowCursor();
}

TerminalConsole::Style TerminalConsole::StyleOf(std::uint8_t attr) const {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  Style style{(attr & 0x80) ? A_BLINK : A_NORMAL, 0};
  switch (colours_) {
    case Colours::Sixteen:
      style.pair = static_cast<short>(1 + fg * 8 + bg);
      break;
    case Colours::Eight:
      style.pair = static_cast<short>((fg & 7) * 8 + bg);
      if (fg & 8) style.attrs |= A_BOLD;
      break;
    case Colours::None:
      // As on the PC's monochrome display: a light grey background is
      // reverse video, the other backgrounds show as black (so a bar in a
      // colour stands out of a grey menu, and a grey bar out of a coloured
      // list); a bright foreground is bold.
      if (bg == 7) style.attrs |= A_REVERSE;
      if (fg & 8) style.attrs |= A_BOLD;
      break;
  }
  return style;
}

void TerminalConsole::DrawCell(int row, int col, Cell cell) {
  Style style = StyleOf(cell.attr);
  if (utf8_) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), 0};
    cchar_t wide;
    setcchar(&wide, text, style.attrs, style.pair, nullptr);
    // The bottom right cell of an 80x24 terminal reports ERR but is stored.
    mvadd_wch(row - 1, col - 1, &wide);
  } else {
    Cp437Fallback glyph = Cp437ToAscii(cell.ch);
    chtype ch = glyph.lineDrawing ? NCURSES_ACS(glyph.ch) : static_cast<unsigned char>(glyph.ch);
    mvaddch(row - 1, col - 1, ch | style.attrs | COLOR_PAIR(style.pair));
  }
}

void TerminalConsole::ShowCursor() {
  const Screen& s = model_;
  bool visible = haveModel_ && s.cursorVisible && s.cursorShape.start <= 7 && s.cursorRow >= 1 &&
                 s.cursorRow <= DrawnRows && s.cursorCol >= 1 && s.cursorCol <= Screen::Cols;
  if (!visible) {
    if (cursorShown_ != 0) curs_set(0);
    cursorShown_ = 0;
    refresh();
    return;
  }
  move(s.cursorRow - 1, s.cursorCol - 1);
  refresh();
  if (cursorShown_ != 1) curs_set(1);
  cursorShown_ = 1;
  // The insert shape (half a cell or more) shows as a block, the others as
  // an underline.
  int shape = s.cursorShape.end - s.cursorShape.start + 1 >= 3 ? BlockShape : UnderlineShape;
  if (!setShape_.empty() && shape != shapeShown_) {
    const char* text = tiparm(setShape_.c_str(), shape);
    if (text != nullptr) WriteOut(text);
    shapeShown_ = shape;
  }
}

void TerminalConsole::ReadAvailable() {
  for (;;) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) lastEmptied_ = std::chrono::steady_clock::now();
    if (ready <= 0) return;
    if (!(input.revents & POLLIN)) return TerminalGone();
    char buffer[256];
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return TerminalGone();
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), SteadyNow());
  }
}

void TerminalConsole::WaitForInput(int timeoutMs) {
  if (timeoutMs < 0) return Wait(true, nullptr);
  const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  Wait(true, &timeout);
}

// The handlers write the wake-up pipe, so a signal ends the wait at once,
// even one that came just before it.
void TerminalConsole::Wait(bool forKeys, const timespec* timeout) {
  pollfd fds[2] = {{WakePipe(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  int ready = ppoll(fds, forKeys ? 2 : 1, timeout, nullptr);
  if (ready > 0 && (fds[0].revents & POLLIN)) DrainWakePipe();
}

// Moves every key the decoder has settled into the queue; true when the
// decoder still holds the start of a sequence.
bool TerminalConsole::SettleKeys() {
  const auto now = SteadyNow();
  while (auto key = decoder_.Next(now)) {
    if (ready_.Push(*key, now) == KeyBuffer::Outcome::LostRing) beep();
  }
  return decoder_.Holding();
}

KeyCode TerminalConsole::ReadKey(const Screen& screen) {
  Present(screen);
  for (;;) {
    ServiceSignals();
    if (ready_.Empty()) {
      ReadAvailable();
      SettleKeys();
    }
    if (!ready_.Empty()) return ready_.Pop();
    int timeoutMs = -1;
    if (auto deadline = decoder_.Deadline())
      timeoutMs = static_cast<int>(std::max<long long>(0, (*deadline - SteadyNow()).count() + 1));
    WaitForInput(timeoutMs);
  }
}

// Reads what the terminal holds into the buffer. The start of a sequence is
// a key of some kind: wait, at most the Esc wait, to tell which (until the
// first key is ready where untilAKey).
void TerminalConsole::SettleTyped(bool untilAKey) {
  ServiceSignals();
  ReadAvailable();
  while (SettleKeys() && !(untilAKey && !ready_.Empty())) {
    auto deadline = decoder_.Deadline();
    WaitForInput(static_cast<int>(std::max<long long>(0, (*deadline - SteadyNow()).count() + 1)));
    ServiceSignals();
    ReadAvailable();
  }
}

bool TerminalConsole::KeyPending() {
  ServiceSignals();
  if (!ready_.Empty()) return true;
  SettleTyped(true);
  return !ready_.Empty();
}

void TerminalConsole::TakeInTypedKeys() {
  // Found empty less than a millisecond ago: a run of small files asks
  // many times a millisecond, and a key that came since is no earlier than
  // one typed as the run ended, which is dropped with it.
  if (!decoder_.Holding() && std::chrono::steady_clock::now() - lastEmptied_ < RecentlyEmptied) {
    ServiceSignals();
    SettleKeys();
    return;
  }
  SettleTyped(false);
}

void TerminalConsole::DropTypedKeys() {
  SettleTyped(false);
  ready_.Clear();
}

bool TerminalConsole::TakePendingKey(KeyCode key) {
  // The check point in ServiceSignals takes in what was typed, at most every
  // PresentInterval: a copy asks here every few blocks, and a read of the
  // terminal each time would cost a system call for nothing.
  ServiceSignals();
  // A sequence still incomplete is looked at by a later call.
  SettleKeys();
  return ready_.Take(key);
}

void TerminalConsole::Tone(int hz, int ticks) {
  ServiceSignals();
  if (ticks > 0) sound_.Tone(hz, ticks * TickSeconds, sleep_);
}

void TerminalConsole::Sweep(int fromHz, int toHz) {
  ServiceSignals();
  sound_.Sweep(fromHz, toHz, sleep_);
}

void TerminalConsole::Bell() {
  ServiceSignals();
  // Without a sound system the terminal's own bell stands in.
  if (!sound_.Ready()) beep();
  sound_.Beep(sleep_);
}

double TerminalConsole::TimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The local time of a second, once: a run asks many times a second.
  if (now.tv_sec != timeOfDaySecond_) {
    const DosTime local = LocalTimeOf(now.tv_sec);
    timeOfDaySecond_ = now.tv_sec;
    timeOfDayBase_ = local.hour * 3600.0 + local.minute * 60.0 + local.second;
  }
  double seconds = timeOfDayBase_ + now.tv_nsec * 1e-9;
  return WholeTicks(seconds);
}

void TerminalConsole::Sleep(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    ServiceSignals();
    auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    Wait(false, &wait);  // a signal cuts it short: look at it, then sleep on
  }
}

DosTime TerminalConsole::Now() { return LocalNow(); }
