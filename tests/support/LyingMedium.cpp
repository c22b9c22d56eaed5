/*
 * Runs lyingfs as a child process over a fresh temporary folder that holds the mount point, the
 * backing folder, the record of lies and a log. The constructor waits on a pipe until the child
 * reports its mount; failures end up in error_ instead of being thrown, so callers must look at
 * Error() first. The destructor unmounts, waits for the child and then removes the folder, in that
 * order.
 */
#include "support/LyingMedium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "drive/Fd.h"

extern char** environ;

namespace {

// Runs a program to its end, its output thrown away; its exit status, or
// -1 when it could not be run.
int Run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers refer to the strings in arguments, which must stay unchanged until the program
  // has been spawned.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait; without another try the child would stay a zombie and status
  // would mean nothing.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* Python = "/usr/bin/python3";

}  // namespace

std::string LyingMedium::Missing() {
  // The device is tried first, as the other two checks each have to run a program.
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is missing or not ours (install fuse3)";
  if (Run({Python, "-c", "import fusepy"}) != 0) return "python3 cannot import fusepy (install python3-fusepy)";
  if (Run({"fusermount", "-V"}) != 0) return "no fusermount (install fuse3)";
  return {};
}

LyingMedium::LyingMedium(const std::vector<std::string>& options) {
  char folder[] = "/tmp/korvane-lying-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the template is an array and not a literal. On
  // failure folder_ stays empty and the destructor removes nothing.
  if (!mkdtemp(folder)) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  folder_ = folder;
  mount_ = folder_ + "/mount";
  backing_ = folder_ + "/backing";
  record_ = folder_ + "/lies";
  mkdir(mount_.c_str(), 0755);
  mkdir(backing_.c_str(), 0755);

  int ready[2];
  // Close-on-exec keeps both ends out of the child, which gets just the copy made as descriptor 3
  // below.
  if (pipe2(ready, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  Fd readEnd(ready[0]), writeEnd(ready[1]);
  std::vector<std::string> arguments = {Python, KORVANE_LYINGFS, backing_, mount_, "--record", record_,
                                        "--ready-fd", "3"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string log = folder_ + "/log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 3);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Comes after the open of descriptor 1, so that errors go into the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned = posix_spawn(&pid_, Python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    // posix_spawn returns its error number and does not promise to set errno.
    error_ = std::string("cannot start lyingfs: ") + std::strerror(spawned);
    return;
  }
  // While this process held a write end, the pipe would not end when the child dies, and the wait
  // would run its full 20 seconds.
  writeEnd.Close();
  // The line comes once the mount stands; the pipe ends without it when
  // lyingfs does.
  pollfd wait{readEnd.Get(), POLLIN, 0};
  char line[16] = {};
  int waited;
  while ((waited = poll(&wait, 1, 20000)) < 0 && errno == EINTR) {
  }
  // poll gives 0 when the time is up; a read of 0 bytes means that the child closed the pipe
  // without a line. In both cases the log tells why.
  if (waited <= 0 || read(readEnd.Get(), line, sizeof line) <= 0) {
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    error_ = (waited <= 0 ? "lyingfs did not mount in 20 s: " : "lyingfs ended before it mounted: ") + said;
  }
}

LyingMedium::~LyingMedium() {
  if (pid_ > 0) {
    // A mount that is still busy is detached with -z. It has to be gone before the folder is
    // removed, or the removal would work its way through the mounted files.
    if (Run({"fusermount", "-u", mount_}) != 0) Run({"fusermount", "-u", "-z", mount_});
    // Unmounted, it ends by itself; one that never mounted is ended.
    if (!error_.empty()) kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!folder_.empty()) {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

// Reads the record afresh on each call; with no record file yet the list is empty.
std::vector<std::string> LyingMedium::Lies() const {
  std::vector<std::string> lies;
  std::ifstream in(record_);
  for (std::string line; std::getline(in, line);) lies.push_back(line);
  return lies;
}
