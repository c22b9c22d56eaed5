#include "dos/UnnamedFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

int OpenUnnamed(int directoryFd, int mode) {
  return openat(directoryFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, static_cast<mode_t>(mode));
}

bool LinkUnnamed(int fd, int directoryFd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc, a process allowed to may name it by its descriptor; any
  // other failure is the link's own, and stays what errno tells.
  if (errno != ENOENT) return false;
  return linkat(fd, "", directoryFd, name.c_str(), AT_EMPTY_PATH) == 0;
}
