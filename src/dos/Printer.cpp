#include "dos/Printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "drive/DeviceError.h"
#include "drive/Fd.h"
#include "drive/StopRequest.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// What an ending print-out grants its command to end by itself, and again
// after SIGTERM, before the rest of its group gets SIGKILL.
constexpr std::chrono::milliseconds EndGrace{100};
// Where a descriptor for the command's end cannot be had, its end is looked for this often.
constexpr std::chrono::milliseconds ExitLookInterval{20};

bool IsCommand(const std::string& destination) { return !destination.empty() && destination[0] == '|'; }

// One write(2), SIGPIPE held off for it, so that a command that stopped
// reading shows as a failed write (EPIPE) instead of ending the program.
ssize_t WriteOnce(int fd, std::string_view text) {
  sigset_t pipeOnly, previous, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t put = write(fd, text.data(), text.size());
  const int error = errno;
  if (put < 0 && error == EPIPE && !alreadyPending) {
    const timespec none{0, 0};
    sigtimedwait(&pipeOnly, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return put;
}

// Writes all of the text to a blocking descriptor; false when it refused some.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = WriteOnce(fd, text);
    if (put > 0) {
      text.remove_prefix(static_cast<std::size_t>(put));
    } else if (!(put < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

// Waits until the descriptor (-1: none) is ready for the events or the
// deadline has passed; true when it is ready. Where `stoppable`, a stop
// request ends the wait with StopRequested.
bool WaitReady(int fd, short events, Clock::time_point deadline, bool stoppable) {
  for (;;) {
    if (stoppable) CheckStop();
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    // The wake-up pipe ends the wait for a stop asked for even just before
    // it; a wake for something else (a resized terminal) is drained and the
    // wait goes on.
    const int wake = stoppable && StopSignal() == 0 ? WakePipe() : -1;
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int ready = ppoll(fds, 2, &timeout, nullptr);
    if (ready > 0 && fds[0].revents != 0) return true;
    if (ready > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
    if (ready < 0 && errno != EINTR) return true;  // the caller's own call tells what is wrong
  }
}

class FilePrintOut : public TextFileWriter {
 public:
  explicit FilePrintOut(Fd fd) : fd_(std::move(fd)) {}
  FilePrintOut(const FilePrintOut&) = delete;
  FilePrintOut& operator=(const FilePrintOut&) = delete;

  void Write(std::string_view text) override {
    CheckStop();
    if (!fd_.Valid() || !WriteAll(fd_.Get(), text)) throw DeviceError(DosError::DeviceFault, "printer file");
  }
  void Close() override {
    if (!fd_.Valid()) return;
    if (fd_.Close() != 0) throw DeviceError(DosError::DeviceFault, "printer file");
  }

 private:
  Fd fd_;
};

// A command in a process group of its own, its input a pipe that is never
// waited on longer than the patience: a command that takes no more lines,
// or does not end once the print-out is over, is a device time-out (24).
// A print-out that does not close (abandoned, timed out, the program
// stopping) ends the command's whole group.
class CommandPrintOut : public TextFileWriter {
 public:
  CommandPrintOut(Fd input, pid_t child, Fd exitDescriptor, std::chrono::milliseconds patience)
      : input_(std::move(input)), child_(child), exitDescriptor_(std::move(exitDescriptor)), patience_(patience) {}
  ~CommandPrintOut() override { End(); }
  CommandPrintOut(const CommandPrintOut&) = delete;
  CommandPrintOut& operator=(const CommandPrintOut&) = delete;

  void Write(std::string_view text) override {
    CheckStop();
    if (!input_.Valid()) throw DeviceError(DosError::DeviceFault, "printer command");
    std::size_t sent = 0;
    const Clock::time_point deadline = Clock::now() + patience_;
    while (sent < text.size()) {
      const ssize_t put = WriteOnce(input_.Get(), text.substr(sent));
      if (put > 0) {
        sent += static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EAGAIN) {
        if (WaitReady(input_.Get(), POLLOUT, deadline, true)) continue;
        Fail(DosError::DeviceTimeout, "printer command takes no more lines");
      } else if (!(put < 0 && errno == EINTR)) {
        Fail(DosError::DeviceFault, "printer command");
      }
    }
  }

  void Close() override {
    if (child_ < 0) return;
    CloseInput();
    if (!WaitForExit(Clock::now() + patience_, true)) Fail(DosError::DeviceTimeout, "printer command does not end");
    if (!Reap()) throw DeviceError(DosError::DeviceFault, "printer command failed");
  }

 private:
  void CloseInput() {
    input_.Close();
  }

  // Waits for the command to end, leaving it unreaped (its group ID stays
  // its own meanwhile); true when it has ended.
  bool WaitForExit(Clock::time_point deadline, bool stoppable) {
    for (;;) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == child_)
        return true;
      if (Clock::now() >= deadline) return false;
      const Clock::time_point look =
          exitDescriptor_.Valid() ? deadline : std::min(deadline, Clock::now() + ExitLookInterval);
      WaitReady(exitDescriptor_.Get(), POLLIN, look, stoppable);
    }
  }

  // Reaps the ended command; true when it succeeded.
  bool Reap() {
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(child_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    Forget();
    return waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  void Forget() {
    child_ = -1;
    exitDescriptor_.Close();
  }

  // A failed print-out is over: its command ends before the error is told,
  // not when the message has been read.
  [[noreturn]] void Fail(DosError error, const char* what) {
    End();
    throw DeviceError(error, what);
  }

  // The print-out did not close: the input ends, the command has a moment
  // to finish (none when the program is stopping), then its group ends.
  void End() noexcept {
    CloseInput();
    if (child_ < 0) return;
    const bool stopping = StopSignal() != 0;
    bool ended = WaitForExit(Clock::now() + (stopping ? std::chrono::milliseconds(0) : EndGrace), false);
    if (!ended) {
      kill(-child_, SIGTERM);
      ended = WaitForExit(Clock::now() + EndGrace, false);
    }
    // What is left of the group, and the command itself if it still runs.
    kill(-child_, SIGKILL);
    if (ended || WaitForExit(Clock::now() + EndGrace, false)) {
      Reap();
    } else {
      Forget();  // stuck in the kernel: it ends with SIGKILL once it wakes
    }
  }

  Fd input_;
  pid_t child_;
  Fd exitDescriptor_;
  std::chrono::milliseconds patience_;
};

std::unique_ptr<TextFileWriter> StartCommand(const std::string& command, std::chrono::milliseconds patience) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw DeviceError(DosError::DeviceTimeout, "printer command");
  Fd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  // Only our end waits no longer than we want; the command reads as usual.
  fcntl(writeEnd.Get(), F_SETFL, fcntl(writeEnd.Get(), F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, readEnd.Get(), 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A group of its own, so that everything the command starts can be ended with it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  readEnd.Close();
  if (spawned != 0) {
    writeEnd.Close();
    throw DeviceError(DosError::DeviceTimeout, "printer command: " + std::string(std::strerror(spawned)));
  }
  // Readable once the command has ended; without it the end is looked for now and then.
  // (glibc 2.36 declares pidfd_open without C linkage.)
  Fd exitDescriptor(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
  return std::make_unique<CommandPrintOut>(std::move(writeEnd), child, std::move(exitDescriptor), patience);
}

}  // namespace

bool PrinterAccepts(const std::string& destination) {
  if (destination.empty()) return false;
  if (IsCommand(destination)) return destination.size() > 1 && access("/bin/sh", X_OK) == 0;
  struct stat st{};
  if (stat(destination.c_str(), &st) == 0) return !S_ISDIR(st.st_mode) && access(destination.c_str(), W_OK) == 0;
  const std::size_t slash = destination.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
  return access(parent.c_str(), W_OK | X_OK) == 0;
}

std::unique_ptr<TextFileWriter> OpenPrintOut(const std::string& destination, std::chrono::milliseconds patience) {
  if (destination.empty()) throw DeviceError(DosError::DeviceTimeout, "no printer");
  if (IsCommand(destination)) {
    if (destination.size() == 1) throw DeviceError(DosError::DeviceTimeout, "no printer command");
    return StartCommand(destination.substr(1), patience);
  }
  Fd fd(open(destination.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.Valid()) throw DeviceError(DosError::DeviceTimeout, destination + ": " + std::strerror(errno));
  return std::make_unique<FilePrintOut>(std::move(fd));
}
