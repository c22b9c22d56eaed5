/*
 * Starts a program on a pseudo-terminal and feeds what it writes into a libvterm emulator, so that
 * a test can ask what is on the screen. Pump is the one place that reads the terminal: the waiting
 * methods call it in a loop, and libvterm then updates its cells and calls back into OnTermProp,
 * OnBell and OnOutput. Nothing is read in the background, so the cell getters, the cursor and the
 * bell count show only what has been pumped so far; wait first, then look. closed_ marks the end
 * of the terminal and status_ the end of the program, and they are set separately.
 */
#include "VtermHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "support/ScreenPicture.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// ANSI colour index to PC colour number: blue/red and cyan/brown swap.
int PcColour(const VTermColor& colour, bool foreground) {
  // Asked first, because libvterm marks a default colour with a flag beside its type, so such a
  // colour may carry an index or RGB value as well.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  // -2 stands for RGB colours and palette indexes above 15; Picture turns it into 0xFF.
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) return -2;
  constexpr int Pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int index = colour.indexed.idx;
  // The low three bits are mapped and the bright bit is kept: index 12 gives Pc[4] + 8 = 9.
  return Pc[index & 7] + (index & 8);
}

}  // namespace

VtermHarness::VtermHarness(const std::string& program, const Options& options) {
  // Everything the child needs is prepared before the fork.
  std::vector<std::pair<std::string, std::string>> settings = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  for (const auto& setting : options.environment) {
    // A later setting replaces an earlier one of the same name, so the caller wins over the
    // defaults and each name is passed once.
    std::erase_if(settings, [&](const auto& s) { return s.first == setting.first; });
    settings.push_back(setting);
  }
  std::vector<std::string> env;
  // Tells whether an inherited entry must be dropped. The "=" is part of the comparison, so TERM
  // does not also drop TERMINFO. Settings are added afterwards without this filter, so a caller
  // can still pass LINES or COLUMNS on purpose.
  auto replaced = [&](std::string_view entry) {
    // LINES and COLUMNS would override the window size.
    for (std::string_view name : {"LINES", "COLUMNS", "LC_CTYPE", "LANGUAGE"})
      if (entry.substr(0, name.size() + 1) == std::string(name) + "=") return true;
    for (const auto& [name, value] : settings)
      if (entry.substr(0, name.size() + 1) == name + "=") return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!replaced(*e)) env.emplace_back(*e);
  for (const auto& [name, value] : settings) env.push_back(name + "=" + value);
  // These pointers lead into the strings of env and args, so neither vector may change once they
  // are collected.
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  vt_ = vterm_new(options.rows, options.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermHarness::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer and does not copy the struct. All harnesses share
  // it; the user pointer passed beside it tells them apart.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = &VtermHarness::OnTermProp;
    c.bell = &VtermHarness::OnBell;
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without the alternate buffer libvterm refuses the switch, and AltScreen() would stay false.
  vterm_screen_enable_altscreen(screen_, 1);
  // Comes after the callbacks are set, so that the starting cursor properties libvterm reports
  // reach OnTermProp.
  vterm_screen_reset(screen_, 1);

  int errorFile = -1;
  if (!options.stderrPath.empty()) {
    // O_CLOEXEC closes this descriptor at execve; the copy dup2 makes does not inherit the flag,
    // so the program has the file only as its stderr.
    errorFile = open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errorFile < 0) {
      vterm_free(vt_);
      throw std::runtime_error(options.stderrPath + ": " + std::strerror(errno));
    }
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  // The size goes in with the fork, so the program finds the right window at its first query.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    // Saved before close and vterm_free, which may change errno.
    const int error = errno;
    if (errorFile >= 0) close(errorFile);
    // A constructor that throws gets no destructor call, so the emulator is freed by hand.
    vterm_free(vt_);
    throw std::runtime_error(std::string("forkpty: ") + std::strerror(error));
  }
  if (pid_ == 0) {
    // The child leaves through _exit so that it does not run the exit handlers or flush the
    // buffers it inherited from the test. The codes seen by WaitExit tell the steps apart: 125 for
    // stderr, 126 for the directory, 127 for the program itself.
    if (errorFile >= 0 && dup2(errorFile, STDERR_FILENO) < 0) _exit(125);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    // execve does not search PATH, so program must be a path.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (errorFile >= 0) close(errorFile);
  char name[128];
  if (ptsname_r(master_, name, sizeof name) == 0) slaveName_ = name;
  // Non-blocking, so that Pump can read until EAGAIN instead of hanging after the last byte.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

VtermHarness::~VtermHarness() {
  // Without a status the program has not been reaped, so pid_ still belongs to it, even if it has
  // already ended. The blocking Reap then leaves no zombie.
  if (!status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

int VtermHarness::OnTermProp(VTermProp prop, VTermValue* value, void* self) {
  auto* h = static_cast<VtermHarness*>(self);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE: h->cursorVisible_ = value->boolean; break;
    case VTERM_PROP_ALTSCREEN: h->altScreen_ = value->boolean; break;
    case VTERM_PROP_CURSORSHAPE: h->cursorShape_ = value->number; break;
    default: break;
  }
  // Returning 0 would make libvterm refuse the new value, so ignored properties are accepted too.
  return 1;
}

int VtermHarness::OnBell(void* self) {
  ++static_cast<VtermHarness*>(self)->bells_;
  return 1;
}

void VtermHarness::OnOutput(const char* bytes, std::size_t length, void* self) {
  // Answers to the program's queries go back to it.
  auto* h = static_cast<VtermHarness*>(self);
  if (h->closed_) return;
  while (length > 0) {
    ssize_t n = write(h->master_, bytes, length);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    // write may take only part of the bytes, so the rest is offered again.
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Keys take the same way as libvterm's answers; once the terminal is closed they are dropped
// without an error.
void VtermHarness::Send(std::string_view bytes) { OnOutput(bytes.data(), bytes.size(), this); }

// True means the terminal is still open, not that something came: a timeout or an interrupted poll
// also gives true, and callers keep their own deadline. After one successful poll everything
// available is read.
bool VtermHarness::Pump(std::chrono::milliseconds wait) {
  if (closed_) return false;
  pollfd fd{master_, POLLIN, 0};
  int ready = poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return true;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      bytesRead_ += static_cast<std::size_t>(n);
      // libvterm may call OnOutput from inside this call, so an answer to a query is written
      // before the next read.
      vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    closed_ = true;  // EIO: the program is gone
    return false;
  }
}

bool VtermHarness::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    // Checked before the clock, so even a zero timeout tests the condition once.
    if (condition()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    // Slices of at most 20 ms let a condition that does not depend on output be noticed too. After
    // the terminal closes it is asked once more, since the last bytes may have fulfilled it.
    if (!Pump(std::min(left, std::chrono::milliseconds(20))) && !condition()) return false;
  }
}

bool VtermHarness::QuietAnd(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout,
                            const std::function<bool()>& ready) {
  auto end = Clock::now() + timeout;
  std::size_t seen = bytesRead_;
  auto lastChange = Clock::now();
  // With a quiet time of 50 ms and the last byte at 30 ms, ready is first asked at about 80 ms. A
  // refusal does not restart the quiet time; ready is asked again after the next short Pump.
  while (Clock::now() < end && !closed_) {
    Pump(std::chrono::milliseconds(5));
    if (bytesRead_ != seen) {
      seen = bytesRead_;
      lastChange = Clock::now();
    } else if (Clock::now() - lastChange >= quiet && ready()) {
      return true;
    }
  }
  return false;
}

void VtermHarness::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  QuietAnd(quiet, timeout, [] { return true; });
}

// Fills status_ once; a second waitpid for a reaped program would fail. A program ended by
// SIGKILL, signal 9, gives 128 + 9 = 137.
void VtermHarness::Reap(bool block) {
  if (status_) return;
  int status = 0;
  pid_t got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (got != pid_) return;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> VtermHarness::WaitExit(std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    Pump(std::chrono::milliseconds(10));  // keeps the program from blocking on output
    Reap(false);
    if (status_) {
      // What it wrote just before it ended (the terminal given back) is
      // still to be read.
      for (std::size_t before = bytesRead_ + 1; before != bytesRead_ && Pump(std::chrono::milliseconds(0));) {
        // Starting at bytesRead_ + 1 forces a first round; the loop ends when a round brings
        // nothing new or the terminal closes.
        before = bytesRead_;
      }
      return status_;
    }
    if (Clock::now() >= end) return status_;
  }
}

// Linux gives the call number in decimal and its arguments in hex. For poll and ppoll the second
// argument is the number of descriptors, and for poll the third is the timeout.
bool VtermHarness::WaitingForKey() const {
  // The first field is the number of the system call the program sleeps in.
  std::ifstream call("/proc/" + std::to_string(pid_) + "/syscall");
  std::string number, fds, count, timeout;
  if (!(call >> number)) return true;
  call >> fds >> count >> timeout;
#ifdef SYS_poll
  // A poll that does not wait only looks for keys already there.
  if (number == std::to_string(SYS_poll) && timeout == "0x0") return false;
#endif
  // A pause or a tone waits on the wake-up pipe alone; a key wait adds the terminal.
  if (count == "0x1") return false;
  for (long waiting : {
#ifdef SYS_poll
           static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
           static_cast<long>(SYS_select),
#endif
           static_cast<long>(SYS_ppoll), static_cast<long>(SYS_pselect6)}) {
    if (number == std::to_string(waiting)) return true;
  }
  // Reached when the program sleeps in some other call, or when the file says "running" in place
  // of a number.
  return false;
}

int VtermHarness::InputPending() const {
  // Opened only for the question, so that the terminal still closes when the
  // program ends.
  const int slave = open(slaveName_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // Zero also stands for a terminal that cannot be opened or asked.
  if (slave < 0) return 0;
  int pending = 0;
  if (ioctl(slave, FIONREAD, &pending) != 0) pending = 0;
  close(slave);
  return pending;
}

bool VtermHarness::WaitIdle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  // Both checks are needed: just after a Send the program may still be asleep in its old wait with
  // the new bytes unread.
  return QuietAnd(quiet, timeout, [&] { return WaitingForKey() && InputPending() == 0; });
}

void VtermHarness::Resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  // libvterm and the kernel each hold a size of their own; if only one changed, the program would
  // draw for a window the screen does not have.
  vterm_set_size(vt_, rows, cols);
  ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

VTermScreenCell VtermHarness::CellAt(int row, int col) const {
  VTermScreenCell cell{};
  // libvterm counts from 0, so the top left cell (1, 1) is asked for as {0, 0}.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell;
}

// Only the base character is given; combining marks stored after it in chars are left out.
char32_t VtermHarness::Glyph(int row, int col) const { return CellAt(row, col).chars[0]; }

std::string VtermHarness::Text(int row, int col, int length) const {
  std::string out;
  for (int i = 0; i < length; ++i) {
    char32_t ch = Glyph(row, col + i);
    AppendUtf8(out, ch == 0 ? U' ' : ch);
  }
  return out;
}

int VtermHarness::Foreground(int row, int col) const { return PcColour(CellAt(row, col).fg, true); }
int VtermHarness::Background(int row, int col) const { return PcColour(CellAt(row, col).bg, false); }
bool VtermHarness::Blink(int row, int col) const { return CellAt(row, col).attrs.blink; }
bool VtermHarness::Bold(int row, int col) const { return CellAt(row, col).attrs.bold; }
bool VtermHarness::Reverse(int row, int col) const { return CellAt(row, col).attrs.reverse; }
bool VtermHarness::Underline(int row, int col) const { return CellAt(row, col).attrs.underline != 0; }

int VtermHarness::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermHarness::CursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

ScreenPicture VtermHarness::Picture() const {
  ScreenPicture picture;
  for (int row = 1; row <= Screen::Rows; ++row) {
    for (int col = 1; col <= Screen::Cols; ++col) {
      const char32_t glyph = Glyph(row, col);
      picture.glyphs[row - 1].push_back(glyph == 0 ? U' ' : glyph);
      const int fg = Foreground(row, col), bg = Background(row, col);
      // Packed as a PC text attribute: white 15 on blue 1 with blink gives 16 + 15 + 128 = 0x9F,
      // and a cell in default colours gives 0x07.
      const int attr = (bg == -1 ? 0 : bg) * 16 + (fg == -1 ? 7 : fg) + (Blink(row, col) ? 0x80 : 0);
      // A colour outside the sixteen gives 0xFF, which no golden's legend names.
      picture.attrs[row - 1][col - 1] = static_cast<std::uint8_t>(fg < -1 || bg < -1 ? 0xFF : attr);
    }
  }
  picture.cursorVisible = CursorVisible();
  picture.cursorRow = CursorRow();
  picture.cursorCol = CursorCol();
  return picture;
}

std::string VtermHarness::Dump() const {
  int rows = 0, cols = 0;
  // Asks libvterm for the size, so the dump follows a Resize, while Picture keeps to its fixed
  // rows and columns.
  vterm_get_size(vt_, &rows, &cols);
  std::string out;
  for (int row = 1; row <= rows; ++row) out += Text(row, 1, cols) + "\n";
  return out;
}
