/*
 * Opens host entries and follows symbolic links by hand, so that the walk is held below a drive's
 * root. The opening functions refuse links; FollowLinks reads a link's text and WalkLink walks it
 * name by name along a DirectoryChain, popping for ".." and pushing for each directory entered.
 * The two call each other, because a name inside a link may be a link itself, and they share one
 * count of links that ends loops. A chain needs its root pushed before its other methods are used.
 */
#include "host/ConfinedPath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

std::optional<std::string> CanonicalPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string canonical(resolved);
  std::free(resolved);
  return canonical;
}

std::string Join(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

namespace {

// Links followed on the way to one entry before it counts as a loop.
constexpr int MostLinks = 40;

// Whether path is base or lies below it.
bool Within(const std::string& path, const std::string& base) {
  if (base == "/") return true;
  // The character after the base must be a slash: with base /srv/c, /srv/c/x lies below it and
  // /srv/cd does not.
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

// openat2 resolving beneath the directory and through no symbolic link;
// nullopt where the kernel lacks it.
std::optional<int> OpenResolved(int directoryFd, const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  while (true) {
    const long fd = syscall(SYS_openat2, directoryFd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // When a rename or mount races with a lookup beneath a directory, the kernel may answer
    // EAGAIN, so the call is made again.
    if (errno == EINTR || errno == EAGAIN) continue;
    if (errno == ENOSYS) return std::nullopt;
    return -1;
  }
}

int OpenFlags(int flags) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
  // O_PATH goes without O_NOCTTY, since openat2 rejects flags that O_PATH would ignore.
  return (flags & O_PATH) ? flags : flags | O_NOCTTY;
}

// The text of a symbolic link; nullopt when it is none (any more).
std::optional<std::string> ReadLink(int directoryFd, const std::string& name) {
  std::string text(256, '\0');
  while (true) {
    const ssize_t got = readlinkat(directoryFd, name.c_str(), text.data(), text.size());
    if (got < 0) return std::nullopt;
    // readlinkat cuts a long text without telling, so a full buffer may hold only part of it and
    // is doubled: 300 characters fill 256, then fit in 512.
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    if (text.size() > PATH_MAX) return std::nullopt;
    text.resize(text.size() * 2);
  }
}

bool WalkLink(const std::string& root, DirectoryChain& directory, const std::string& text, std::string& last,
              int& links);

}  // namespace

int OpenChild(int directoryFd, const std::string& name, int flags, mode_t mode) {
  // The fallback openat would itself resolve a slash or "..", so the name must be a single entry
  // before either call is made.
  if (name.empty() || name == ".." || name.find('/') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  flags = OpenFlags(flags);
  if (const std::optional<int> fd = OpenResolved(directoryFd, name, flags, mode)) return *fd;
  return openat(directoryFd, name.c_str(), flags, mode);
}

int OpenBeneath(int directoryFd, const std::string& relative, int flags) {
  if (const std::optional<int> fd = OpenResolved(directoryFd, relative, OpenFlags(flags), 0)) return *fd;
  Fd current;
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = relative.find('/', at);
    const std::string part = relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    const int parent = current.Valid() ? current.Get() : directoryFd;
    if (slash == std::string::npos) return OpenChild(parent, part, flags);
    // Only the last name gets the caller's flags: for a/b/c, a and b are opened merely as
    // directories to go on from.
    Fd next(OpenChild(parent, part, O_PATH | O_DIRECTORY));
    if (!next.Valid()) return -1;
    current = std::move(next);
    at = slash + 1;
  }
}

bool DirectoryChain::Enter(const std::string& name) {
  if (name == ".") return true;
  Fd fd(OpenChild(Back(), name, O_PATH | O_DIRECTORY));
  if (!fd.Valid()) return false;
  return Push(std::move(fd), Join(Relative(), name));
}

bool DirectoryChain::Push(Fd fd, std::string relative) {
  struct stat st{};
  // The identity is read from the open descriptor, so it belongs to the directory reached even if
  // its name leads elsewhere by now.
  if (fstat(fd.Get(), &st) != 0) return false;
  links.push_back({std::make_shared<const Fd>(std::move(fd)),
                   {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                   std::move(relative), st});
  return true;
}

bool DirectoryChain::Holds(const struct stat& st) const {
  const std::pair<std::uint64_t, std::uint64_t> identity{st.st_dev, st.st_ino};
  return std::any_of(links.begin(), links.end(), [&](const Link& link) { return link.identity == identity; });
}

namespace {

bool WalkLink(const std::string& root, DirectoryChain& directory, const std::string& text, std::string& last,
              int& links) {
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '/') {
    // An absolute target counts only below the root as the drive names it.
    if (!Within(text, root)) return false;
    rest.remove_prefix(root == "/" ? 1 : root.size());
    directory.links.resize(1);
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t slash = std::min(rest.find('/', at), rest.size());
    const std::string part(rest.substr(at, slash - at));
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
  // A text that ends in ".." or names the root leaves ".", the directory the chain then stands at.
  // Otherwise the last name is handed back unopened, as it may be a file or another link.
  last = ".";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string part = parts[i];
    if (part == "..") {
      if (directory.links.size() == 1) return false;  // above the root
      directory.links.pop_back();
      continue;
    }
    if (i + 1 == parts.size()) {
      last = part;
      break;
    }
    if (!FollowLinks(root, directory, part, links) || !directory.Enter(part)) return false;
  }
  return true;
}

}  // namespace

// The chain and name change along the way and stay changed on failure, so a caller passes a copy
// or gives up the chain. From directory a, a link to ../b/f pops a, enters b and goes round again
// with f.
bool FollowLinks(const std::string& root, DirectoryChain& directory, std::string& name, int& links) {
  while (true) {
    struct stat st{};
    if (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    if (++links > MostLinks) return false;
    const std::optional<std::string> text = ReadLink(directory.Back(), name);
    if (!text || !WalkLink(root, directory, *text, name, links)) return false;
  }
}
