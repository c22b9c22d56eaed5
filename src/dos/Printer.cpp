#include "dos/Printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "dos/DeviceError.h"

extern char** environ;

namespace {

bool IsCommand(const std::string& destination) { return !destination.empty() && destination[0] == '|'; }

// Writes all of the text; false when the descriptor refused some of it.
// SIGPIPE stays off for the write, so a command that stopped reading shows
// as a failed write instead of ending the program.
bool WriteAll(int fd, std::string_view text) {
  sigset_t pipeOnly, previous, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  bool ok = true;
  while (!text.empty()) {
    const ssize_t put = write(fd, text.data(), text.size());
    if (put > 0) {
      text.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      if (put < 0 && errno == EPIPE && !alreadyPending) {
        const timespec none{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &none);
      }
      ok = false;
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

class FilePrintOut : public TextFileWriter {
 public:
  explicit FilePrintOut(int fd) : fd_(fd) {}
  ~FilePrintOut() override {
    if (fd_ >= 0) close(fd_);
  }
  FilePrintOut(const FilePrintOut&) = delete;
  FilePrintOut& operator=(const FilePrintOut&) = delete;

  void Write(std::string_view text) override {
    if (fd_ < 0 || !WriteAll(fd_, text)) throw DeviceError(25, "printer file");
  }
  void Close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) throw DeviceError(25, "printer file");
  }

 private:
  int fd_;
};

class CommandPrintOut : public TextFileWriter {
 public:
  CommandPrintOut(int input, pid_t child) : input_(input), child_(child) {}
  ~CommandPrintOut() override { Finish(); }
  CommandPrintOut(const CommandPrintOut&) = delete;
  CommandPrintOut& operator=(const CommandPrintOut&) = delete;

  void Write(std::string_view text) override {
    if (input_ < 0 || !WriteAll(input_, text)) throw DeviceError(25, "printer command");
  }
  void Close() override {
    if (child_ < 0) return;
    if (!Finish()) throw DeviceError(25, "printer command failed");
  }

 private:
  // Ends the input and waits for the command; true when it succeeded.
  bool Finish() {
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (child_ < 0) return true;
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(child_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    child_ = -1;
    return waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  int input_;
  pid_t child_;
};

std::unique_ptr<TextFileWriter> StartCommand(const std::string& command) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw DeviceError(24, "printer command");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeFds[0]);
  if (spawned != 0) {
    close(pipeFds[1]);
    throw DeviceError(24, "printer command: " + std::string(std::strerror(spawned)));
  }
  return std::make_unique<CommandPrintOut>(pipeFds[1], child);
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

std::unique_ptr<TextFileWriter> OpenPrintOut(const std::string& destination) {
  if (destination.empty()) throw DeviceError(24, "no printer");
  if (IsCommand(destination)) {
    if (destination.size() == 1) throw DeviceError(24, "no printer command");
    return StartCommand(destination.substr(1));
  }
  const int fd = open(destination.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) throw DeviceError(24, destination + ": " + std::strerror(errno));
  return std::make_unique<FilePrintOut>(fd);
}
