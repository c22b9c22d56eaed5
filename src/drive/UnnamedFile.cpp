#include "drive/UnnamedFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

int OpenUnnamed(int directoryFd, int mode) {
  return openat(directoryFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, static_cast<mode_t>(mode));
}

bool LinkUnnamed(int fd, int directoryFd, const std::string& name, UnnamedLinking* linking) {
  const UnnamedLinking known = linking ? *linking : UnnamedLinking::Untried;
  if (known != UnnamedLinking::ThroughProc) {
    if (linkat(fd, "", directoryFd, name.c_str(), AT_EMPTY_PATH) == 0) {
      if (linking) *linking = UnnamedLinking::ByDescriptor;
      return true;
    }
    // ENOENT where the kernel lets no link by descriptor; any other failure
    // (or this one where such links were made before) is the link's own,
    // and stays what errno tells.
    if (errno != ENOENT || known == UnnamedLinking::ByDescriptor) return false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  if (linking) *linking = UnnamedLinking::ThroughProc;
  return true;
}
