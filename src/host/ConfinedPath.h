#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drive/Fd.h"

// The host path with its links, "." and ".." resolved; nullopt when some
// part of it does not exist or cannot be read.
std::optional<std::string> CanonicalPath(const std::string& path);

// A path from the root: "." names the root itself.
std::string Join(const std::string& directory, const std::string& name);

// Opens one entry of a directory, never through a symbolic link: a link
// there fails with ELOOP. Without openat2, O_NOFOLLOW on a single name holds
// the same.
int OpenChild(int directoryFd, const std::string& name, int flags, mode_t mode = 0);

// Opens a path of host names below a directory, never through a link; the
// names are ones the drive itself resolved. Without openat2, one name at a
// time.
int OpenBeneath(int directoryFd, const std::string& relative, int flags);

// Each directory from the root down to one, open, with its identity and its
// host path from the root: a link to a directory is walked here, so that the
// chain always holds the directories actually reached.
struct DirectoryChain {
  struct Link {
    std::shared_ptr<const Fd> fd;
    std::pair<std::uint64_t, std::uint64_t> identity;
    std::string relative;
    struct stat opened;  // as it stood when opened
  };
  std::vector<Link> links;

  int Back() const { return links.back().fd->Get(); }
  const std::string& Relative() const { return links.back().relative; }
  // Opens a directory of the last one by its host name; false when it is
  // none (a link, or gone).
  bool Enter(const std::string& name);
  bool Push(Fd fd, std::string relative);
  bool Holds(const struct stat& st) const;
};

// The entry of a name in a directory by the links it leads through, never
// out of the root (the canonical host path of the chain's first directory);
// false when it leads out, dangles or loops. links: those followed so far.
bool FollowLinks(const std::string& root, DirectoryChain& directory, std::string& name, int& links);
