#include "host/HostDrive.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "dos/DeviceError.h"
#include "dos/DirEntry.h"
#include "dos/DosName.h"
#include "dos/UnnamedFile.h"
#include "host/HostTime.h"
#include "host/WriteBehind.h"
#include "dos/StopRequest.h"

// Paths from the root, "." for the root itself.
struct UnflushedPaths {
  std::unordered_set<std::string> files, directories;
};

// Copies written aside: as files of no name while the process can name
// them afterwards (tried once), else under temporary names, each new.
struct TemporaryFiles {
  enum class Unnamed { Untried, Yes, No } unnamed = Unnamed::Untried;
  UnnamedLinking linking = UnnamedLinking::Untried;
  std::uint64_t count = 0;
};

// A directory by its device and inode.
using DirectoryKey = std::pair<std::uint64_t, std::uint64_t>;
struct DirectoryKeyHash {
  std::size_t operator()(const DirectoryKey& key) const {
    return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15u ^ key.second);
  }
};

// What one reading of a directory found, named: the entries the drive lists
// (by host name, in byte order) and each one's DOS name, with the
// directory's times when it was read.
struct HostFolder {
  struct Item {
    bool directory = false;
    bool link = false;   // leads, within the root, to what it is listed as
    bool given = false;  // its DOS name was given out in the command
    std::string dosName;
  };
  using Items = std::unordered_map<std::string, Item>;
  Items items;  // changed only through Insert and Erase, which keep InOrder right
  std::unordered_set<std::string> unlisted;  // the other entries read (fifos, links leading out)
  std::unordered_map<std::string, std::string> hostOf;  // DOS name -> host name
  std::unordered_set<std::string> outnamed;  // DOS names a host name would take but another holds
  timespec modified{}, changed{};
  timespec readAt{};      // the clock when it was read
  bool settled = false;   // its times were older than a tick of the clock then
  bool ownTimes = false;  // its times are those of the drive's own last change

  Item& Insert(const std::string& hostName, Item item) {
    ordered_ = false;
    return items.insert_or_assign(hostName, std::move(item)).first->second;
  }
  void Erase(Items::iterator item) {
    ordered_ = false;
    items.erase(item);
  }
  // The entries in the byte order of their host names, sorted when first
  // wanted after a change.
  const std::vector<Items::value_type*>& InOrder() {
    if (!ordered_) {
      order_.clear();
      order_.reserve(items.size());
      for (auto& item : items) order_.push_back(&item);
      std::sort(order_.begin(), order_.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      ordered_ = true;
    }
    return order_;
  }

 private:
  std::vector<Items::value_type*> order_;
  bool ordered_ = false;
};

// The folders a drive keeps, and the DOS names given out during the
// command: a name given keeps its host file (and stays taken when that
// goes) until the next command. The folder kept marks the names it gave;
// they are noted here, both ways, when its entry or the folder goes.
struct HostFolders {
  struct Given {
    std::unordered_map<std::string, std::string> byHost, byDos;
  };
  std::map<DirectoryKey, HostFolder> folders;
  std::map<DirectoryKey, Given> given;
  // The files the drive wrote during the command (device, inode): a copy
  // taking its own name never replaces one of them, which may be the only
  // copy of a file moved here.
  std::unordered_set<DirectoryKey, DirectoryKeyHash> written;

  void Note(const DirectoryKey& key, const std::string& dosName, const std::string& hostName) {
    Given& names = given[key];
    names.byHost.emplace(hostName, dosName);
    names.byDos.emplace(dosName, hostName);
  }
  // The names a folder gave, noted before it is read afresh or dropped.
  void Keep(const DirectoryKey& key, const HostFolder& folder) {
    for (const auto& [hostName, item] : folder.items) {
      if (item.given) Note(key, item.dosName, hostName);
    }
  }
  void Forget(const DirectoryKey& key) {
    const auto found = folders.find(key);
    if (found == folders.end()) return;
    Keep(key, found->second);
    folders.erase(found);
  }

  // Names every entry of a folder: names given before keep their files; of
  // the others, DOS names first, the first of names differing only in case
  // keeping it; then aliases for the rest, each the lowest free number of
  // its basis, all in the sorted order of the host names.
  void Name(const DirectoryKey& key, HostFolder& folder) {
    Given& names = given[key];
    folder.hostOf.clear();
    folder.outnamed.clear();
    std::unordered_set<std::string> taken;
    for (const auto& [dosName, hostName] : names.byDos) taken.insert(dosName);
    std::vector<std::pair<const std::string, HostFolder::Item>*> fresh, needAlias;
    for (auto* item : folder.InOrder()) {
      const auto bound = names.byHost.find(item->first);
      if (bound != names.byHost.end()) {
        item->second.dosName = bound->second;
        if (IsShortName(item->first) && UpperAscii(item->first) != bound->second) {
          folder.outnamed.insert(UpperAscii(item->first));
        }
      } else {
        fresh.push_back(item);
      }
    }
    for (auto* item : fresh) {
      std::string upper = UpperAscii(item->first);
      if (IsShortName(item->first) && taken.insert(upper).second) {
        item->second.dosName = std::move(upper);
      } else {
        if (IsShortName(item->first)) folder.outnamed.insert(upper);
        needAlias.push_back(item);
      }
    }
    std::unordered_map<std::string, int> nextNumber;
    for (auto* item : needAlias) {
      const AliasBasis basis = AliasBasisOf(item->first);
      int& number = nextNumber.try_emplace(basis.name + "." + basis.extension, 1).first->second;
      std::string alias = AliasName(basis, number);
      while (!taken.insert(alias).second) alias = AliasName(basis, ++number);
      item->second.dosName = std::move(alias);
    }
    for (const auto& [hostName, item] : folder.items) folder.hostOf[item.dosName] = hostName;
  }

  // A file the drive has just given its own host name, under the DOS name
  // it was created by: that name names it for the rest of the command, and
  // whatever held the name before takes another at the next reading.
  void Bind(const DirectoryKey& key, int fd, HostFolder* folder, const std::string& dosName,
            const std::string& hostName) {
    if (folder != nullptr && folder->hostOf.count(dosName) == 0 && folder->items.count(hostName) == 0) {
      // Nothing else named by it: the folder kept stays as good as read.
      folder->Insert(hostName, {false, false, true, dosName});
      folder->hostOf[dosName] = hostName;
      if (IsShortName(hostName) && UpperAscii(hostName) != dosName) folder->outnamed.insert(UpperAscii(hostName));
      Touched(fd, folder);
    } else {
      Forget(key);
    }
    Given& names = given[key];
    if (const auto held = names.byDos.find(dosName); held != names.byDos.end()) names.byHost.erase(held->second);
    if (const auto had = names.byHost.find(hostName); had != names.byHost.end()) names.byDos.erase(had->second);
    names.byDos[dosName] = hostName;
    names.byHost[hostName] = dosName;
  }

  // Marks the name of an entry given out.
  static void Give(HostFolder& folder, const std::string& hostName) {
    const auto item = folder.items.find(hostName);
    if (item != folder.items.end()) item->second.given = true;
  }
  // The host name a DOS name was given to and noted for; nullptr when none.
  const std::string* Noted(const DirectoryKey& key, const std::string& dosName) {
    const Given& names = given[key];
    const auto bound = names.byDos.find(dosName);
    return bound == names.byDos.end() ? nullptr : &bound->second;
  }
  // The host name a DOS name stands for: the one noted for it, else the
  // kept folder's; nullptr when neither has it.
  const std::string* HostNameOf(const DirectoryKey& key, const HostFolder* folder, const std::string& dosName) {
    if (const std::string* noted = Noted(key, dosName)) return noted;
    if (folder == nullptr) return nullptr;
    const auto named = folder->hostOf.find(dosName);
    return named == folder->hostOf.end() ? nullptr : &named->second;
  }

  // The kept folder of an open directory when the directory still stands as
  // it was read (taken just before the drive changes it itself).
  HostFolder* Current(const DirectoryKey& key, int fd) {
    struct stat st{};
    return fstat(fd, &st) == 0 ? Current(key, st) : nullptr;
  }
  // The same by the directory as it was looked at just now.
  HostFolder* Current(const DirectoryKey& key, const struct stat& st) {
    const auto found = folders.find(key);
    if (found == folders.end() || !Stands(found->second, st)) return nullptr;
    return &found->second;
  }

  // After the drive's own change to a directory: what it changed is applied
  // to the folder taken as current just before, which then stands for the
  // directory's new times. A change that renames other entries, or a folder
  // not current before, is read afresh at its next use.
  void Added(const DirectoryKey& key, int fd, HostFolder* folder, const std::string& hostName, bool directory) {
    // A DOS name given out for a file gone since names the new entry made
    // under it.
    Given& names = given[key];
    const std::string upper = UpperAscii(hostName);
    const auto byDos = names.byDos.find(upper);
    struct stat st{};
    if (IsShortName(hostName) && byDos != names.byDos.end() && byDos->second != hostName &&
        !names.byHost.count(hostName) && fstatat(fd, byDos->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
      names.byHost.erase(byDos->second);
      byDos->second = hostName;
      names.byHost[hostName] = upper;
    }
    if (folder == nullptr) return;
    const auto existing = folder->items.find(hostName);
    if (existing != folder->items.end()) {
      existing->second.directory = directory;
      existing->second.link = false;
      Touched(fd, folder);
      return;
    }
    // A new entry under a DOS name takes that name when nothing else holds
    // or wants it.
    bool simple = IsShortName(hostName) && !folder->hostOf.count(upper) && !folder->outnamed.count(upper);
    const auto byHost = names.byHost.find(hostName);
    if (byHost != names.byHost.end() && byHost->second != upper) simple = false;
    if (byDos != names.byDos.end() && byDos->second != hostName) simple = false;
    if (!simple) {
      Forget(key);
      return;
    }
    folder->Insert(hostName, {directory, false, false, upper});
    folder->hostOf[upper] = hostName;
    Touched(fd, folder);
  }

  void Removed(const DirectoryKey& key, int fd, HostFolder* folder, const std::string& hostName) {
    if (folder == nullptr) return;
    const auto it = folder->items.find(hostName);
    if (it == folder->items.end()) {
      Touched(fd, folder);
      return;
    }
    const std::string dosName = it->second.dosName;
    const std::string upper = UpperAscii(hostName);
    const std::string* noted = Noted(key, dosName);
    // A name given out stays taken: nothing else moves. So does a plain DOS
    // name no other entry wanted.
    const bool kept = it->second.given || (noted != nullptr && *noted == hostName);
    const bool plain = IsShortName(hostName) && upper == dosName && dosName.find('~') == std::string::npos &&
                       !folder->outnamed.count(upper);
    if (!kept && !plain) {
      Forget(key);
      return;
    }
    if (it->second.given) Note(key, dosName, hostName);
    folder->hostOf.erase(dosName);
    folder->Erase(it);
    Touched(fd, folder);
  }

  // A change that no listing shows (a temporary file).
  static void Touched(int fd, HostFolder* folder) {
    struct stat st{};
    if (folder == nullptr) return;
    if (fstat(fd, &st) == 0) {
      folder->modified = st.st_mtim;
      folder->changed = st.st_ctim;
      folder->ownTimes = true;
    }
  }

  static bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
  static bool Stands(const HostFolder& folder, const struct stat& st) {
    return Same(folder.modified, st.st_mtim) && Same(folder.changed, st.st_ctim);
  }
};

std::optional<std::string> CanonicalPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string canonical(resolved);
  std::free(resolved);
  return canonical;
}

namespace {

// Copies are written under this prefix and renamed into place; such names
// are never shown, whoever left them.
constexpr std::string_view TemporaryPrefix = ".~korvane.";

bool IsTemporaryName(const std::string& name) { return name.starts_with(TemporaryPrefix); }

// A name a file of a directory can be given: one part of a path, within
// the host's length, and none the drive hides as its own.
bool IsHostName(const std::string& name) {
  return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos && !IsTemporaryName(name);
}

// Links followed on the way to one entry before it counts as a loop.
constexpr int MostLinks = 40;

std::string Join(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// Whether path is base or lies below it.
bool Within(const std::string& path, const std::string& base) {
  if (base == "/") return true;
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          path[base.size()] == '/');
}

// Failures that no result code can stand for.
[[noreturn]] void ThrowDeviceError(int error, const std::string& what) {
  throw DeviceError(error == EROFS ? 70 : 57, what + ": " + std::strerror(error));
}

bool IsDeviceFailure(int error) { return error == EIO || error == EROFS; }

// Access and change time both: DOS keeps one.
std::array<timespec, 2> TimesOf(const DosTime& stamp, LocalTimes& times) {
  const timespec when{static_cast<time_t>(times.HostSecondsOf(stamp)), 0};
  return {when, when};
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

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
    if (errno == EINTR || errno == EAGAIN) continue;
    if (errno == ENOSYS) return std::nullopt;
    return -1;
  }
}

int OpenFlags(int flags) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
  return (flags & O_PATH) ? flags : flags | O_NOCTTY;
}

// Opens one entry of a directory, never through a symbolic link: a link
// there fails with ELOOP. Without openat2, O_NOFOLLOW on a single name holds
// the same.
int OpenChild(int directoryFd, const std::string& name, int flags, mode_t mode = 0) {
  if (name.empty() || name == ".." || name.find('/') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  flags = OpenFlags(flags);
  if (const std::optional<int> fd = OpenResolved(directoryFd, name, flags, mode)) return *fd;
  return openat(directoryFd, name.c_str(), flags, mode);
}

// Opens a path of host names below a directory, never through a link; the
// names are ones the drive itself resolved. Without openat2, one name at a
// time.
int OpenBeneath(int directoryFd, const std::string& relative, int flags) {
  if (const std::optional<int> fd = OpenResolved(directoryFd, relative, OpenFlags(flags), 0)) return *fd;
  Fd current;
  std::size_t at = 0;
  while (true) {
    const std::size_t slash = relative.find('/', at);
    const std::string part = relative.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    const int parent = current.Valid() ? current.Get() : directoryFd;
    if (slash == std::string::npos) return OpenChild(parent, part, flags);
    Fd next(OpenChild(parent, part, O_PATH | O_DIRECTORY));
    if (!next.Valid()) return -1;
    current = std::move(next);
    at = slash + 1;
  }
}

// The text of a symbolic link; nullopt when it is none (any more).
std::optional<std::string> ReadLink(int directoryFd, const std::string& name) {
  std::string text(256, '\0');
  while (true) {
    const ssize_t got = readlinkat(directoryFd, name.c_str(), text.data(), text.size());
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      return text;
    }
    if (text.size() > PATH_MAX) return std::nullopt;
    text.resize(text.size() * 2);
  }
}

// The host layer moves data in large chunks under the callers' small blocks,
// as the disk buffers of a DOS system did: one system call per chunk instead
// of one per 2048-byte block.
constexpr std::size_t ChunkBytes = 128 * 1024;
// Where a small file's chunks start.
constexpr std::size_t SmallChunkBytes = 8 * 1024;
// Above this many files a flush syncs their file systems, not each file.
constexpr std::size_t ManyFiles = 64;
// From this size on, the host may take longer to free a removed file's
// blocks than a signal's ending may take.
constexpr off_t LargeRemoval = 64 << 20;

// A hidden name never used before.
std::string TemporaryName(TemporaryFiles& temporaries) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%08llx", static_cast<unsigned long long>(temporaries.count++ & 0xFFFFFFFFu));
  return std::string(TemporaryPrefix) + std::to_string(getpid()) + "." + suffix;
}

// Names a file of no name with a hidden name of its own in the directory;
// nullopt (errno) when it could not be named.
std::optional<std::string> LinkAside(int fd, int directoryFd, TemporaryFiles& temporaries) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(temporaries);
    if (LinkUnnamed(fd, directoryFd, name, &temporaries.linking)) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Whether this process can name a file of no name made in the directory:
// one is made, named with a hidden name and removed.
bool NamesUnnamedFiles(int directoryFd, TemporaryFiles& temporaries) {
  Fd probe(OpenUnnamed(directoryFd, 0600));
  if (!probe.Valid()) return false;
  const std::optional<std::string> name = LinkAside(probe.Get(), directoryFd, temporaries);
  if (name) unlinkat(directoryFd, name->c_str(), 0);
  return name.has_value();
}

// Keeps an open file (already unlinked) alive in a child until this process
// has ended, so that the host frees its blocks after our exit, not before.
void HandOverLastReference(int fd) {
  int parentGone[2];
  if (pipe2(parentGone, O_CLOEXEC) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    // Only the file and the pipe stay open: nothing of the terminal.
    dup2(fd, 0);
    dup2(parentGone[0], 1);
    close_range(2, ~0U, 0);
    char byte;
    while (read(1, &byte, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(parentGone[0]);
  // The write end closes with this process, which lets the child go.
  if (child < 0) close(parentGone[1]);
}

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}};
}

class HostFileReader : public FileReader {
 public:
  HostFileReader(int fd, const struct stat& st, DosTime stamp, std::string longName)
      : fd_(fd),
        // A small file's chunk as small: the program reads many of them.
        chunkBytes_(std::min<std::size_t>(ChunkBytes, (static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) /
                                                           SmallChunkBytes + 1) * SmallChunkBytes)),
        chunk_(new std::uint8_t[chunkBytes_]),
        stamp_(stamp),
        identity_(IdentityOf(st)),
        sizeAtOpen_(st.st_size),
        longName_(std::move(longName)) {}
  ~HostFileReader() override { close(fd_); }
  HostFileReader(const HostFileReader&) = delete;
  HostFileReader& operator=(const HostFileReader&) = delete;

  DosTime Stamp() const override { return stamp_; }
  FileIdentity Identity() const override { return identity_; }
  std::string LongName() const override { return longName_; }

  long Read(std::uint8_t* buffer, std::size_t count) override {
    if (next_ == filled_) {
      const long got = ReadChunk();
      if (got <= 0) return got;
    }
    const std::size_t n = std::min(count, filled_ - next_);
    std::memcpy(buffer, chunk_.get() + next_, n);
    next_ += n;
    return static_cast<long>(n);
  }

  // Up to count bytes copied by the kernel from where the reader stands to
  // the end of out; only while nothing read is held back. As Read, a short
  // copy that ended where the file ended when opened found all there was.
  long CopyTo(int out, std::size_t count) {
    if (next_ != filled_) return FileWriter::NoKernelCopy;
    if (atEnd_) return 0;
    while (true) {
      const ssize_t got = copy_file_range(fd_, nullptr, out, nullptr, count, 0);
      if (got >= 0) {
        offset_ += got;
        atEnd_ = static_cast<std::size_t>(got) < count && offset_ == sizeAtOpen_;
        return static_cast<long>(got);
      }
      if (errno == EINTR) continue;
      // Across file systems, on kernels or files that cannot: read and write.
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
          errno == EPERM || errno == ETXTBSY || errno == EOVERFLOW) {
        return FileWriter::NoKernelCopy;
      }
      if (errno == EIO) ThrowDeviceError(errno, "copy");
      return -1;
    }
  }

 private:
  long ReadChunk() {
    // A short read that ended where the file ended when opened found all
    // there was: the read of nothing that would tell it is spared.
    if (atEnd_) return 0;
    while (true) {
      const ssize_t got = read(fd_, chunk_.get(), chunkBytes_);
      if (got >= 0) {
        next_ = 0;
        filled_ = static_cast<std::size_t>(got);
        offset_ += got;
        atEnd_ = static_cast<std::size_t>(got) < chunkBytes_ && offset_ == sizeAtOpen_;
        return static_cast<long>(got);
      }
      if (errno == EINTR) continue;
      if (errno == EIO) ThrowDeviceError(errno, "read");
      return -1;
    }
  }

  int fd_;
  std::size_t chunkBytes_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t next_ = 0, filled_ = 0;
  DosTime stamp_;
  FileIdentity identity_;
  off_t sizeAtOpen_, offset_ = 0;
  bool atEnd_ = false;
  std::string longName_;
};

// Where a writer's file lives: its directory, open, and that directory's
// path from the root.
struct WriterPlace {
  std::shared_ptr<const Fd> directory;
  std::string relative;
  DirectoryKey key;
  std::shared_ptr<HostFolders> folders;  // kept in step with what the writer changes
  std::optional<FileIdentity> sparing;   // the source of the copy, never replaced
  std::shared_ptr<TemporaryFiles> temporaries;
  std::shared_ptr<LocalTimes> times;
};

class HostFileWriter : public FileWriter {
 public:
  // name: the file written (empty for a file of no name). finalName: the
  // name it takes at Commit, when it is written aside (empty when it is
  // written in place); replacing: an
  // entry of that name is there to be replaced. created: the file written
  // is new in its directory, which then changed too.
  // dosName: the DOS name the file was created by.
  HostFileWriter(int fd, WriterPlace place, std::string name, std::string finalName, std::string dosName,
                 bool replacing, bool created, std::shared_ptr<UnflushedPaths> unflushed)
      : fd_(fd),
        place_(std::move(place)),
        name_(std::move(name)),
        finalName_(std::move(finalName)),
        dosName_(std::move(dosName)),
        replacing_(replacing),
        created_(created),
        unflushed_(std::move(unflushed)),
        chunk_(new std::uint8_t[SmallChunkBytes]) {}
  ~HostFileWriter() override {
    if (fd_ < 0) return;
    if (!keep_ && StopSignal() != 0 && offset_ >= LargeRemoval) {
      // The program is ending on a signal: the name goes at once and the
      // blocks of a large copy are freed after it has ended.
      Remove();
      HandOverLastReference(fd_);
      close(fd_);
      return;
    }
    close(fd_);
    Remove();
  }
  HostFileWriter(const HostFileWriter&) = delete;
  HostFileWriter& operator=(const HostFileWriter&) = delete;

  // Bytes taken; a chunk the medium refused shows as fewer than given.
  long Write(const std::uint8_t* buffer, std::size_t count) override {
    if (fd_ < 0 || failed_) return -1;
    std::size_t taken = 0;
    while (taken < count) {
      if (held_ == ChunkBytes) {
        const int written = WriteHeld();
        if (written < 0) return -1;
        if (written == 0) return 0;  // full: none of this block is sure to be stored
      }
      // The chunk grows with the file up to its full size.
      if (held_ == chunkBytes_) Grow();
      const std::size_t n = std::min(count - taken, chunkBytes_ - held_);
      std::memcpy(chunk_.get() + held_, buffer + taken, n);
      held_ += n;
      taken += n;
    }
    // A kept file's bytes go out at once, so a full disk shows at the write.
    if (keep_ && held_ > 0) {
      const int written = WriteHeld();
      if (written != 1) return written;
    }
    return static_cast<long>(taken);
  }

  long CopyFrom(FileReader& source, std::size_t count) override {
    auto* reader = dynamic_cast<HostFileReader*>(&source);
    // A kept file's bytes go through Write, where a full disk shows at once.
    if (reader == nullptr || keep_ || held_ > 0) return NoKernelCopy;
    if (fd_ < 0 || failed_) return -1;
    const long got = reader->CopyTo(fd_, count);
    if (got == -1) failed_ = true;
    if (got > 0) Stored(static_cast<std::size_t>(got));
    return got;
  }

  // What reaches the file stays there, whatever fails afterwards.
  void Keep() { keep_ = true; }

  // A copy written aside takes the name at Commit; a file written in place
  // has its name already.
  bool SetLongName(const std::string& name) override {
    if (finalName_.empty() || !IsHostName(name)) return false;
    longName_ = name;
    return true;
  }

  bool Commit(const DosTime& stamp) override {
    if (fd_ < 0) return false;
    const bool stored = !failed_ && WriteHeld() == 1;
    const std::array<timespec, 2> times = TimesOf(stamp, *place_.times);
    const bool stamped = stored && futimens(fd_, times.data()) == 0;
    // A copy takes its name only once all of it is written, so that a kill
    // never leaves part of it under that name; the drive's Flush makes it
    // durable with the others in one pass, as cp followed by sync would.
    struct stat written{};
    if (fstat(fd_, &written) == 0) place_.folders->written.insert({written.st_dev, written.st_ino});
    // A file of no name is named through its descriptor, closed once it is
    // named (Rename closes it before it takes an older file's place).
    Fd unnamed;
    bool closed = true;
    if (name_.empty() && stamped && !finalName_.empty()) {
      unnamed = Fd(std::exchange(fd_, -1));
    } else {
      closed = close(fd_) == 0;
      fd_ = -1;
    }
    if (!stamped || !closed) {
      Remove();
      return false;
    }
    if (finalName_.empty()) {
      if (LeftToTheKernel()) return true;
      unflushed_->files.insert(Join(place_.relative, name_));
      if (created_) unflushed_->directories.insert(place_.relative);
      return true;
    }
    // A copy given the source's own name replaces an older file of that
    // name, as a copy replaces one of its DOS name, but never another host
    // file: the entry its DOS name named (another file with the same alias)
    // stays, and so do the source, a read-only file and a file written in
    // this command (the only copy of a file moved here, perhaps). A new file
    // whose own name is thus taken keeps its DOS name as its host name.
    // Either way the DOS name names the copy for the rest of the command.
    HostFolder* folder = place_.folders->Current(place_.key, place_.directory->Get());
    // A copy without a name of its own over a file its DOS name merely
    // aliases (MEETIN~1.TXT over "Meeting notes.txt") is another file: it
    // takes that DOS name as its host name beside it.
    if (longName_.empty() && replacing_ && UpperAscii(finalName_) != dosName_) longName_ = dosName_;
    const bool ownName = !longName_.empty() && longName_ != finalName_;
    const bool dosNameFits = IsShortName(finalName_);
    if (!ownName && !dosNameFits) {
      Remove();
      return false;
    }
    std::string hostName = ownName ? longName_ : finalName_;
    bool renamed = Rename(hostName, replacing_ && !ownName, unnamed);
    if (!renamed && ownName && errno == EEXIST && MayReplace(hostName)) {
      renamed = Rename(hostName, true, unnamed);
    }
    if (!renamed && ownName && errno == EEXIST && !replacing_ && dosNameFits) {
      hostName = finalName_;
      renamed = Rename(hostName, false, unnamed);
    }
    // A failure to store it, told by the close, takes the new name away.
    if (renamed && unnamed.Valid() && close(unnamed.Release()) != 0) {
      const int error = errno;
      unlinkat(place_.directory->Get(), hostName.c_str(), 0);
      HostFolders::Touched(place_.directory->Get(), folder);
      errno = error;
      renamed = false;
    }
    if (!renamed) {
      const int error = errno;
      Remove();
      if (IsDeviceFailure(error)) ThrowDeviceError(error, "rename");
      return false;
    }
    if (ownName) {
      place_.folders->Bind(place_.key, place_.directory->Get(), folder, dosName_, hostName);
    } else {
      place_.folders->Added(place_.key, place_.directory->Get(), folder, hostName, false);
    }
    unflushed_->files.insert(Join(place_.relative, hostName));
    unflushed_->directories.insert(place_.relative);
    return true;
  }

 private:
  // Whether an entry of the directory is an older file the copy may take
  // the place of; errno EEXIST when not.
  bool MayReplace(const std::string& name) const {
    const int directory = place_.directory->Get();
    struct stat st{};
    const bool older = fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                       (st.st_mode & 0222) != 0 && faccessat(directory, name.c_str(), W_OK, AT_EACCESS) == 0 &&
                       IdentityOf(st) != place_.sparing && !place_.folders->written.count({st.st_dev, st.st_ino});
    errno = EEXIST;
    return older;
  }

  // Gives the file its final name. A new file never replaces an entry that
  // came meanwhile; an existing one is replaced in one step. A file of no
  // name (unnamed, its descriptor) replacing one is named aside first.
  bool Rename(const std::string& finalName, bool replacing, Fd& unnamed) {
    const int directory = place_.directory->Get();
    if (name_.empty()) {
      if (!replacing) return LinkUnnamed(unnamed.Get(), directory, finalName, &place_.temporaries->linking);
      std::optional<std::string> aside = LinkAside(unnamed.Get(), directory, *place_.temporaries);
      if (!aside) return false;
      name_ = std::move(*aside);
      // Closed, and so known stored, before the older file goes.
      if (close(unnamed.Release()) != 0) return false;
    }
    if (replacing) return renameat(directory, name_.c_str(), directory, finalName.c_str()) == 0;
    if (renameat2(directory, name_.c_str(), directory, finalName.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that flag: a hard link refuses an entry there too.
    if (linkat(directory, name_.c_str(), directory, finalName.c_str(), 0) == 0) {
      unlinkat(directory, name_.c_str(), 0);
      return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
    // Nor hard links: looked at first, then renamed.
    struct stat st{};
    if (fstatat(directory, finalName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
      errno = EEXIST;
      return false;
    }
    return renameat(directory, name_.c_str(), directory, finalName.c_str()) == 0;
  }

  void Grow() {
    const std::size_t bytes = std::min(ChunkBytes, chunkBytes_ * 2);
    std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[bytes]);
    std::memcpy(grown.get(), chunk_.get(), held_);
    chunk_ = std::move(grown);
    chunkBytes_ = bytes;
  }

  // Writes what is held: 1 when all of it was stored, 0 when the medium is
  // full, -1 on another failure.
  int WriteHeld() {
    std::size_t stored = 0;
    while (stored < held_) {
      const ssize_t put = write(fd_, chunk_.get() + stored, held_ - stored);
      if (put > 0) {
        stored += static_cast<std::size_t>(put);
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      const int error = errno;
      failed_ = true;
      // A kept file holds whole writes: a log's last line goes whole or not
      // at all.
      if (keep_ && stored > 0 && ftruncate(fd_, offset_) != 0) return -1;
      errno = error;
      if (put == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "write");
      return -1;
    }
    Stored(held_);
    held_ = 0;
    return 1;
  }

  // Bytes that reached the file after the offset.
  void Stored(std::size_t bytes) {
    // A large copy's data set going to the disk as it comes, so that the
    // flush has little left to wait for; a small one waits for the flush,
    // which stores many together.
    if (!finalName_.empty() && bytes > 0 && (offset_ > 0 || bytes >= ChunkBytes)) {
      sync_file_range(fd_, offset_, static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
    }
    offset_ += static_cast<off_t>(bytes);
  }

  // A kept file (a log) closed as the program ends on a signal is not
  // stored by the drive's Flush: its lines are in the kernel already, and
  // the end must not wait for the disk behind everything else written.
  bool LeftToTheKernel() const { return keep_ && StopSignal() != 0; }

  void Remove() {
    if (keep_) {
      if (!LeftToTheKernel()) unflushed_->files.insert(Join(place_.relative, name_));
      return;
    }
    if (name_.empty()) return;  // a file of no name goes with its last descriptor
    const int directory = place_.directory->Get();
    HostFolder* folder = place_.folders->Current(place_.key, directory);
    const bool removed = unlinkat(directory, name_.c_str(), 0) == 0;
    if (finalName_.empty()) {
      unflushed_->directories.insert(place_.relative);
      if (removed) place_.folders->Removed(place_.key, directory, folder, name_);
    } else {
      HostFolders::Touched(directory, folder);
    }
  }

  int fd_;
  WriterPlace place_;
  std::string name_, finalName_, dosName_, longName_;
  bool replacing_, created_;
  std::shared_ptr<UnflushedPaths> unflushed_;
  std::size_t chunkBytes_ = SmallChunkBytes;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t held_ = 0;
  off_t offset_ = 0;
  bool failed_ = false;
  bool keep_ = false;
};

}  // namespace

// Each directory from the root down to one, open, with its identity and its
// host path from the root: a link to a directory is walked here, so that the
// chain always holds the directories actually reached.
struct HostDrive::Chain {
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
  bool Enter(const std::string& name) {
    if (name == ".") return true;
    Fd fd(OpenChild(Back(), name, O_PATH | O_DIRECTORY));
    if (!fd.Valid()) return false;
    return Push(std::move(fd), Join(Relative(), name));
  }
  bool Push(Fd fd, std::string relative) {
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0) return false;
    links.push_back({std::make_shared<const Fd>(std::move(fd)),
                     {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                     std::move(relative), st});
    return true;
  }
  bool Holds(const struct stat& st) const {
    const std::pair<std::uint64_t, std::uint64_t> identity{st.st_dev, st.st_ino};
    return std::any_of(links.begin(), links.end(), [&](const Link& link) { return link.identity == identity; });
  }
};

struct HostDrive::Located {
  Chain directory;  // the parent
  std::optional<Entry> entry;
};

namespace {

std::int64_t Nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// A file system stamps changes from a clock that moves in ticks: a change in
// the tick of the times seen may leave them as they were. Where the times
// carry no fraction of a second the tick may be whole seconds (two on FAT).
std::int64_t TickOf(const struct stat& st) {
  return st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0 ? 2000000000 : 20000000;
}

}  // namespace

HostDrive::HostDrive(const std::string& root, Options options)
    : root_(CanonicalPath(root).value_or(root)),
      options_(std::move(options)),
      unflushed_(std::make_shared<UnflushedPaths>()),
      folders_(std::make_shared<HostFolders>()),
      temporaries_(std::make_shared<TemporaryFiles>()),
      times_(std::make_shared<LocalTimes>()) {
  temporaries_->count = std::random_device{}();
  if (options_.label) {
    options_.label = UpperAscii(*options_.label).substr(0, 11);
  }
}

HostDrive::~HostDrive() = default;

void HostDrive::BeginCommand() {
  // Each command reads the folders it uses afresh, once.
  DropRoot();
  writeBehind_.reset();
  folders_->folders.clear();
  folders_->given.clear();
  folders_->written.clear();
}

void HostDrive::CheckRoot() const {
  struct stat st{};
  if (stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // A removable drive whose medium is gone, or a directory taken away.
    throw DeviceError(71, root_ + ": not ready");
  }
}

void HostDrive::DropRoot() { heldRoot_.reset(); }

HostDrive::Chain HostDrive::OpenRoot() {
  if (heldRoot_) {
    // The held directory's own times serve the folders kept. Its path is
    // looked at again only when something may have moved it: its change
    // time moved by another's hand (a rename or removal moves it), or a
    // tick has passed since the last look (a change in the tick of ours may
    // leave the time as it was, and a mount over the path moves nothing).
    Chain::Link& held = heldRoot_->links.front();
    struct stat st{};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    if (fstat(held.fd->Get(), &st) == 0 && st.st_nlink > 0 &&
        Nanoseconds(now) < Nanoseconds(rootLookedAt_) + TickOf(st)) {
      const auto ours = [&] {
        const HostFolder* kept = folders_->Current(held.identity, st);
        return kept != nullptr && kept->ownTimes;
      };
      if (HostFolders::Same(st.st_ctim, held.opened.st_ctim) || ours()) {
        held.opened = st;
        return *heldRoot_;
      }
    }
    if (stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && DirectoryKey{st.st_dev, st.st_ino} == held.identity) {
      held.opened = st;
      rootLookedAt_ = now;
      return *heldRoot_;
    }
    // Gone, or replaced by another directory: the path as it now stands.
    heldRoot_.reset();
  }
  Chain chain;
  Fd fd(open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid()) {
    const int error = errno;
    CheckRoot();
    if (error == EIO) ThrowDeviceError(error, root_);
    return chain;
  }
  if (chain.Push(std::move(fd), ".")) {
    heldRoot_ = std::make_unique<Chain>(chain);
    clock_gettime(CLOCK_MONOTONIC_COARSE, &rootLookedAt_);
  }
  return chain;
}

bool HostDrive::WalkLink(Chain& directory, const std::string& text, std::string& last, int& links) const {
  std::string_view rest = text;
  if (!rest.empty() && rest.front() == '/') {
    // An absolute target counts only below the root as the drive names it.
    if (!Within(text, root_)) return false;
    rest.remove_prefix(root_ == "/" ? 1 : root_.size());
    directory.links.resize(1);
  }
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t slash = std::min(rest.find('/', at), rest.size());
    const std::string part(rest.substr(at, slash - at));
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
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
    if (!FollowLinks(directory, part, links) || !directory.Enter(part)) return false;
  }
  return true;
}

bool HostDrive::FollowLinks(Chain& directory, std::string& name, int& links) const {
  while (true) {
    struct stat st{};
    if (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    if (++links > MostLinks) return false;
    const std::optional<std::string> text = ReadLink(directory.Back(), name);
    if (!text || !WalkLink(directory, *text, name, links)) return false;
  }
}

bool HostDrive::Describe(const Chain& directory, Entry& entry) const {
  DirRecord& record = entry.record;
  std::optional<Chain> holder;  // of the file a link leads to
  std::string name = entry.hostName;
  struct stat st{};
  if (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // gone meanwhile
  entry.link = S_ISLNK(st.st_mode);
  if (entry.link) {
    holder = directory;
    int links = 0;
    if (!FollowLinks(*holder, name, links)) return false;
    if (fstatat(holder->Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) return false;
    // A link to its own directory or above would make the tree endless.
    if (S_ISDIR(st.st_mode) && directory.Holds(st)) return false;
  }
  const int holderFd = holder ? holder->Back() : directory.Back();
  const bool isDirectory = S_ISDIR(st.st_mode);
  if (!isDirectory && !S_ISREG(st.st_mode)) return false;  // sockets, fifos, devices

  record.size = 0;
  if (isDirectory) {
    record.attribute = SearchAttributes::Directory;
  } else {
    record.attribute = SearchAttributes::Archive;
    // No write bit at all reads as read-only even for a user who could write anyway.
    if ((st.st_mode & 0222) == 0 ||
        faccessat(holderFd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
      record.attribute |= SearchAttributes::ReadOnly;
    }
    record.size = static_cast<std::uint64_t>(st.st_size);
  }
  if (entry.hostName.front() == '.') record.attribute |= SearchAttributes::Hidden;
  record.time = times_->DosTimeOf(st.st_mtim.tv_sec);
  record.hostDevice = static_cast<std::uint64_t>(st.st_dev);
  record.hostInode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

HostFolder* HostDrive::Use(const Chain& directory, bool again) {
  const DirectoryKey key = directory.links.back().identity;
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  // A chain is opened for one operation: its directories stand as they
  // were opened, unless looked at again.
  struct stat st = directory.links.back().opened;
  if (again && fstat(directory.Back(), &st) != 0) return nullptr;
  const auto found = folders_->folders.find(key);
  if (found != folders_->folders.end() && HostFolders::Stands(found->second, st)) {
    // Read in the tick of its last change, it is read once more a tick later.
    const HostFolder& kept = found->second;
    if (kept.settled || Nanoseconds(now) < Nanoseconds(kept.readAt) + TickOf(st)) return &found->second;
  }
  HostFolder folder;
  folder.modified = st.st_mtim;
  folder.changed = st.st_ctim;
  folder.readAt = now;
  // Times of the drive's own last change are settled once read a tick
  // after the read that was not: nothing else changed it meanwhile.
  const std::int64_t latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  folder.settled = latest + TickOf(st) <= Nanoseconds(now) ||
                   (found != folders_->folders.end() && HostFolders::Stands(found->second, st) && found->second.ownTimes);

  Fd fd(OpenChild(directory.Back(), ".", O_RDONLY | O_DIRECTORY));
  if (!fd.Valid()) {
    if (errno == EIO) ThrowDeviceError(errno, root_ + "/" + directory.Relative());
    folders_->Forget(key);
    return nullptr;
  }
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd.Get()));
  if (!dir) return nullptr;
  fd.Release();
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno == EIO) ThrowDeviceError(errno, root_ + "/" + directory.Relative());
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || IsTemporaryName(name)) continue;
    HostFolder::Item item;
    switch (entry->d_type) {
      case DT_DIR:
        item.directory = true;
        break;
      case DT_REG:
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // Only these are looked at: where they lead, or what they are.
        Entry described;
        described.hostName = name;
        if (!Describe(directory, described)) {
          folder.unlisted.insert(name);
          continue;
        }
        item.directory = (described.record.attribute & SearchAttributes::Directory) != 0;
        item.link = described.link;
        break;
      }
      default:
        folder.unlisted.insert(name);
        continue;  // fifos, sockets, devices are never listed
    }
    folder.Insert(name, std::move(item));
  }
  if (found != folders_->folders.end()) folders_->Keep(key, found->second);
  HostFolder& kept = folders_->folders[key] = std::move(folder);
  folders_->Name(key, kept);
  return &kept;
}

bool HostDrive::Lookup(const Chain& directory, const std::string& dosName, std::optional<Entry>& found) {
  found.reset();
  const DirectoryKey key = directory.links.back().identity;
  for (int attempt = 0; attempt < 2; ++attempt) {
    HostFolder* folder = Use(directory, attempt > 0);
    const std::string* noted = folders_->Noted(key, dosName);
    bool given = noted != nullptr;
    std::string hostName;
    if (noted != nullptr) {
      hostName = *noted;
    } else if (folder != nullptr) {
      const auto named = folder->hostOf.find(dosName);
      if (named == folder->hostOf.end()) return true;
      hostName = named->second;
      given = folder->items.at(hostName).given;
    } else if (IsShortName(dosName) && UpperAscii(dosName) == dosName && dosName.find('~') == std::string::npos) {
      // A directory that may be searched but not read: a DOS name is tried
      // as it stands.
      hostName = dosName;
    } else {
      return false;
    }
    Entry entry;
    entry.hostName = hostName;
    if (Describe(directory, entry)) {
      entry.record.name = dosName;
      if (folder != nullptr) HostFolders::Give(*folder, hostName);
      found = std::move(entry);
      return true;
    }
    // Gone since. A name given keeps it; another is looked for again in the
    // directory as it now stands.
    if (given) return true;
    if (folder == nullptr) return false;
  }
  return true;
}

std::optional<HostDrive::Chain> HostDrive::Descend(const std::vector<std::string>& names, bool byHostName,
                                                   DosPath* dosPath) {
  Chain chain = OpenRoot();
  if (chain.links.empty()) return std::nullopt;
  for (const std::string& name : names) {
    const DirectoryKey key = chain.links.back().identity;
    HostFolder* folder = Use(chain);
    std::string hostName, dosName;
    bool link = true;  // unless the folder tells
    if (byHostName) {
      if (folder == nullptr) return std::nullopt;
      hostName = name;
    } else {
      if (const std::string* known = folders_->HostNameOf(key, folder, name)) {
        hostName = *known;
      } else if (folder != nullptr) {
        return std::nullopt;
      } else if (IsShortName(name) && UpperAscii(name) == name && name.find('~') == std::string::npos) {
        hostName = name;  // searched, not read: tried as it stands
      } else {
        return std::nullopt;
      }
    }
    dosName = name;
    if (folder != nullptr) {
      const auto item = folder->items.find(hostName);
      if (item == folder->items.end() || !item->second.directory) return std::nullopt;
      dosName = item->second.dosName;
      link = item->second.link;
      HostFolders::Give(*folder, hostName);
    }
    if (dosPath) dosPath->push_back(dosName);
    int links = 0;
    if (link && !FollowLinks(chain, hostName, links)) return std::nullopt;
    // A directory swapped for a link meanwhile is not entered.
    if (!chain.Enter(hostName)) return std::nullopt;
  }
  return chain;
}

std::optional<HostDrive::Located> HostDrive::Locate(const DosPath& file) {
  if (file.empty()) return std::nullopt;
  const DosPath parent(file.begin(), file.end() - 1);
  std::optional<Chain> directory = Descend(parent, false, nullptr);
  if (!directory) return std::nullopt;
  Located located{std::move(*directory), std::nullopt};
  if (!Lookup(located.directory, file.back(), located.entry)) return std::nullopt;
  return located;
}

bool HostDrive::Target(const Located& located, Chain& directory, std::string& name) const {
  directory = located.directory;
  name = located.entry->hostName;
  // Followed even when it was no link when listed: it may be one now.
  int links = 0;
  return FollowLinks(directory, name, links);
}

bool HostDrive::OfTheListing(const DosPath& directory, const std::string& name) const {
  return name.empty() || name.front() == '.' || !IsShortName(name) || name.find_first_of("*?") != std::string::npos ||
         (directory.empty() && options_.label && WithoutTrailingBlanks(*options_.label) == name);
}

std::optional<std::vector<DirRecord>> HostDrive::Select(const DosPath& directory, const SearchNames* patterns,
                                                        bool directoriesOnly,
                                                        std::optional<DirectoryIdentity>* identity) {
  std::optional<Chain> chain = Descend(directory, false, nullptr);
  if (!chain) return std::nullopt;
  HostFolder* folder = Use(*chain);
  if (folder == nullptr) return std::nullopt;
  if (identity) *identity = DirectoryIdentity{chain->links.back().identity.first, chain->links.back().identity.second};
  // An entry is found by its DOS name, which a lookup of that name would
  // give it too (a name given out stays its entry's), or by a pattern. The
  // listing's own entries only by patterns, as the label's name is one.
  std::optional<std::string> label;
  if (options_.label) label = WithoutTrailingBlanks(*options_.label);
  const auto wanted = [&](const std::string& name) {
    if (patterns == nullptr) return true;
    if (label && name == *label && patterns->names.count(name) != 0) return true;
    return std::any_of(patterns->patterns.begin(), patterns->patterns.end(),
                       [&](const std::string& pattern) { return MatchesPattern(name, pattern); });
  };
  const auto wantedEntry = [&](const std::string& dosName) {
    return patterns == nullptr || patterns->Finds(dosName);
  };
  std::vector<DirRecord> records;
  if (!directoriesOnly) {
    // The listing's own entries, dated as the directory.
    const DosTime stamp = times_->DosTimeOf(chain->links.back().opened.st_mtim.tv_sec);
    if (directory.empty()) {
      if (options_.label) {
        const std::string label = WithoutTrailingBlanks(*options_.label);
        if (wanted(label)) records.push_back({label, std::uint8_t{SearchAttributes::VolumeLabel}, 0, stamp});
      }
    } else {
      for (const char* own : {".", ".."}) {
        if (wanted(own)) records.push_back({own, std::uint8_t{SearchAttributes::Directory}, 0, stamp});
      }
    }
  }
  for (auto* listed : folder->InOrder()) {
    const std::string& hostName = listed->first;
    HostFolder::Item& item = listed->second;
    if ((directoriesOnly && !item.directory) || !wantedEntry(item.dosName)) continue;
    Entry entry;
    entry.hostName = hostName;
    if (directoriesOnly && !item.link) {
      // The directory told its kind: nothing to look at.
      entry.record.attribute = SearchAttributes::Directory;
      if (hostName.front() == '.') entry.record.attribute |= SearchAttributes::Hidden;
    } else if (!Describe(*chain, entry) ||
               (directoriesOnly && !(entry.record.attribute & SearchAttributes::Directory))) {
      continue;  // gone meanwhile, or no longer what it was
    }
    entry.record.name = item.dosName;
    item.given = true;
    records.push_back(std::move(entry.record));
  }
  return records;
}

std::optional<std::vector<DirRecord>> HostDrive::ListDirectory(const DosPath& directory) {
  return Select(directory, nullptr, false);
}

std::optional<std::vector<DirRecord>> HostDrive::ListSubdirectories(const DosPath& directory) {
  return Select(directory, nullptr, true);
}

std::optional<std::vector<DirRecord>> HostDrive::ListSubdirectories(const DosPath& directory,
                                                                    std::optional<DirectoryIdentity>& identity) {
  return Select(directory, nullptr, true, &identity);
}

std::optional<std::vector<DirRecord>> HostDrive::ListEntries(const DosPath& directory, const SearchNames& names) {
  return Select(directory, &names, false);
}

std::optional<std::vector<DirRecord>> HostDrive::ListEntry(const DosPath& directory, const std::string& name) {
  if (OfTheListing(directory, name)) {
    SearchNames names;
    names.patterns.push_back(name);
    return Select(directory, &names, false);
  }
  DosPath file = directory;
  file.push_back(name);
  std::optional<Located> located = Locate(file);
  if (!located) return std::nullopt;
  std::vector<DirRecord> records;
  if (located->entry) records.push_back(std::move(located->entry->record));
  return records;
}

std::unique_ptr<FileReader> HostDrive::OpenRead(const DosPath& file) {
  // The host name is the file's own wherever the DOS name shown is not it
  // (a long name, lower or mixed case, an alias of any kind).
  const auto reader = [&](Fd& fd, const std::string& hostName) -> std::unique_ptr<FileReader> {
    // Date, time and identity of the file actually opened.
    struct stat st{};
    // A regular file: its reads ignore the O_NONBLOCK it was opened with.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return std::make_unique<HostFileReader>(fd.Release(), st, times_->DosTimeOf(st.st_mtim.tv_sec),
                                            hostName == file.back() ? std::string() : hostName);
  };
  lastRefusal_ = Refusal::Unknown;
  if (file.empty()) return nullptr;
  std::optional<Chain> parent = Descend(DosPath(file.begin(), file.end() - 1), false, nullptr);
  if (!parent) return nullptr;
  // A plain file the kept folder lists is opened at once: an open that
  // finds no file there now (gone, a link or anything else swapped in) is
  // looked into as below.
  if (HostFolder* folder = Use(*parent)) {
    const std::string* hostName = folders_->HostNameOf(parent->links.back().identity, folder, file.back());
    const auto item = hostName ? folder->items.find(*hostName) : folder->items.end();
    if (item != folder->items.end() && !item->second.directory && !item->second.link) {
      // Non-blocking: a fifo swapped in meanwhile must not hold the open.
      Fd fd(OpenChild(parent->Back(), item->first, O_RDONLY | O_NONBLOCK));
      if (!fd.Valid() && errno == EIO) ThrowDeviceError(errno, "open");
      if (fd.Valid()) {
        if (std::unique_ptr<FileReader> opened = reader(fd, item->first)) {
          item->second.given = true;
          return opened;
        }
      }
    }
  }
  // The chain already walked, looked into as a Locate would.
  Located located{std::move(*parent), std::nullopt};
  if (!Lookup(located.directory, file.back(), located.entry) || !located.entry ||
      (located.entry->record.attribute & SearchAttributes::Directory)) {
    return nullptr;
  }
  Chain directory;
  std::string name;
  if (!Target(located, directory, name)) {
    lastRefusal_ = Refusal::Link;
    return nullptr;
  }
  Fd fd(OpenChild(directory.Back(), name, O_RDONLY | O_NONBLOCK));
  if (!fd.Valid()) {
    if (errno == EIO) ThrowDeviceError(errno, "open");
    if (errno == ELOOP) lastRefusal_ = Refusal::Link;
    return nullptr;
  }
  return reader(fd, located.entry->hostName);
}

std::unique_ptr<FileWriter> HostDrive::Create(const DosPath& file, const FileIdentity* sparing) {
  return MakeWriter(file, sparing, false);
}

std::unique_ptr<FileWriter> HostDrive::MakeWriter(const DosPath& file, const FileIdentity* sparing, bool inPlace) {
  lastRefusal_ = Refusal::Unknown;
  const std::optional<Located> located = Locate(file);
  if (!located) return nullptr;
  Chain directory;
  std::string name;
  mode_t mode = 0666;
  const bool existing = located->entry.has_value();
  if (existing) {
    const int attribute = located->entry->record.attribute;
    if (attribute & (SearchAttributes::Directory | SearchAttributes::ReadOnly)) return nullptr;
    if (!Target(*located, directory, name)) {
      lastRefusal_ = Refusal::Link;
      return nullptr;
    }
    struct stat st{};
    if (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      if (S_ISLNK(st.st_mode)) lastRefusal_ = Refusal::Link;
      return nullptr;
    }
    // The source of a copy is never emptied or replaced by its own copy.
    if (sparing && IdentityOf(st) == *sparing) return nullptr;
    mode = st.st_mode & 0777;  // a replaced file keeps its permissions
  } else {
    // A DOS name of code-page letters (an image's) is no host name: such a
    // copy is written aside and takes only its own name.
    if (!IsShortName(file.back()) && (inPlace || !IsOemShortName(file.back()))) {
      lastRefusal_ = Refusal::Name;
      return nullptr;
    }
    directory = located->directory;
    name = file.back();
    // A host entry the listing does not show (a fifo, a link leading out)
    // is never written through nor replaced. A directory that stands as it
    // was read (a tick after its last change by others) tells it has none
    // of the name.
    const HostFolder* kept = folders_->Current(directory.links.back().identity, directory.links.back().opened);
    struct stat st{};
    if ((kept == nullptr || !kept->settled || kept->items.count(name) != 0 || kept->unlisted.count(name) != 0) &&
        (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)) {
      if (S_ISLNK(st.st_mode)) lastRefusal_ = Refusal::Link;
      return nullptr;
    }
  }
  const DirectoryKey key = directory.links.back().identity;
  WriterPlace place{directory.links.back().fd, directory.Relative(), key, folders_, std::nullopt, temporaries_, times_};
  if (sparing) place.sparing = *sparing;
  if (inPlace) {
    // Exclusive when new, so that nothing come meanwhile is written
    // through; never blocking on a fifo swapped in for an existing file.
    HostFolder* folder = folders_->Current(key, directory.Back());
    Fd fd(existing ? OpenChild(directory.Back(), name, O_WRONLY | O_NONBLOCK)
                   : OpenChild(directory.Back(), name, O_WRONLY | O_CREAT | O_EXCL, mode));
    if (!fd.Valid()) {
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "create");
      return nullptr;
    }
    if (!existing) folders_->Added(key, directory.Back(), folder, name, false);
    struct stat st{};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    folders_->written.insert({st.st_dev, st.st_ino});
    if (existing && ftruncate(fd.Get(), 0) != 0) {
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "create");
      return nullptr;
    }
    fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<HostFileWriter>(fd.Release(), place, name, std::string(), file.back(), false, !existing,
                                            unflushed_);
  }
  // Many files to store: they go to the disk while the next are written.
  if (!writeBehind_ && unflushed_->files.size() >= ManyFiles) {
    writeBehind_ = std::make_unique<WriteBehind>(directory.Back());
  }
  // Written aside as a file of no name, which Commit names: the directory
  // changes once, as for a file written in place.
  using Unnamed = TemporaryFiles::Unnamed;
  if (temporaries_->unnamed == Unnamed::Untried) {
    HostFolder* folder = folders_->Current(key, directory.Back());
    temporaries_->unnamed = NamesUnnamedFiles(directory.Back(), *temporaries_) ? Unnamed::Yes : Unnamed::No;
    HostFolders::Touched(directory.Back(), folder);
  }
  if (temporaries_->unnamed == Unnamed::Yes) {
    // Else (a file system without such files) under a hidden name.
    Fd fd(OpenUnnamed(directory.Back(), 0666));
    if (fd.Valid()) {
      if (existing) fchmod(fd.Get(), mode);
      return std::make_unique<HostFileWriter>(fd.Release(), place, std::string(), name, file.back(), existing, true,
                                              unflushed_);
    }
  }
  // Else under a hidden name never used before, renamed into place by
  // Commit.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = TemporaryName(*temporaries_);
    HostFolder* folder = folders_->Current(key, directory.Back());
    Fd fd(OpenChild(directory.Back(), temporary, O_WRONLY | O_CREAT | O_EXCL, 0666));
    if (!fd.Valid()) {
      if (errno == EEXIST) continue;
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "create");
      return nullptr;
    }
    HostFolders::Touched(directory.Back(), folder);
    // Under the umask as any new file, or as the file it replaces.
    if (existing) fchmod(fd.Get(), mode);
    return std::make_unique<HostFileWriter>(fd.Release(), place, temporary, name, file.back(), existing, true,
                                            unflushed_);
  }
  return nullptr;
}

std::unique_ptr<FileWriter> HostDrive::CreateKept(const DosPath& file) {
  std::unique_ptr<FileWriter> writer = MakeWriter(file, nullptr, true);
  if (writer) static_cast<HostFileWriter&>(*writer).Keep();
  return writer;
}

bool HostDrive::Delete(const DosPath& file) {
  const std::optional<Located> located = Locate(file);
  if (!located || !located->entry) return false;
  if (located->entry->record.attribute & (SearchAttributes::Directory | SearchAttributes::ReadOnly)) {
    return false;
  }
  // A link goes itself, never what it leads to.
  const Chain& directory = located->directory;
  const DirectoryKey key = directory.links.back().identity;
  HostFolder* folder = folders_->Current(key, directory.Back());
  if (unlinkat(directory.Back(), located->entry->hostName.c_str(), 0) == 0) {
    folders_->Removed(key, directory.Back(), folder, located->entry->hostName);
    unflushed_->directories.insert(directory.Relative());
    return true;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "delete");
  return false;
}

bool HostDrive::RemoveDirectory(const DosPath& directory) {
  const std::optional<Located> located = Locate(directory);
  if (!located || !located->entry || !(located->entry->record.attribute & SearchAttributes::Directory)) return false;
  const Chain& parent = located->directory;
  const DirectoryKey key = parent.links.back().identity;
  HostFolder* folder = folders_->Current(key, parent.Back());
  // The host removes it only while it is empty.
  if (unlinkat(parent.Back(), located->entry->hostName.c_str(), AT_REMOVEDIR) == 0) {
    folders_->Removed(key, parent.Back(), folder, located->entry->hostName);
    unflushed_->directories.insert(parent.Relative());
    return true;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "remove directory");
  return false;
}

bool HostDrive::MakeDirectory(const DosPath& directory) {
  if (directory.empty() || !IsShortName(directory.back())) return false;
  const std::optional<Located> located = Locate(directory);
  if (!located || located->entry) return false;
  const DirectoryKey key = located->directory.links.back().identity;
  HostFolder* folder = folders_->Current(key, located->directory.Back());
  if (mkdirat(located->directory.Back(), directory.back().c_str(), 0777) == 0) {
    folders_->Added(key, located->directory.Back(), folder, directory.back(), true);
    unflushed_->directories.insert(Join(located->directory.Relative(), directory.back()));
    unflushed_->directories.insert(located->directory.Relative());
    return true;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "make directory");
  return false;
}

int HostDrive::SetStamp(const DosPath& file, const DosTime& stamp) {
  const std::optional<Located> located = Locate(file);
  if (!located) return 3;
  if (!located->entry) return 2;
  if (located->entry->record.attribute & SearchAttributes::Directory) return 5;
  Chain directory;
  std::string name;
  if (!Target(*located, directory, name)) return 2;
  const std::array<timespec, 2> times = TimesOf(stamp, *times_);
  if (utimensat(directory.Back(), name.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) == 0) {
    unflushed_->files.insert(Join(directory.Relative(), name));
    return 0;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "set time");
  return errno == ENOENT ? 2 : 5;
}

SpaceFigures HostDrive::Space() {
  struct statvfs fs{};
  if (statvfs(root_.c_str(), &fs) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) CheckRoot();
    ThrowDeviceError(errno, "disk figures");
  }
  const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  // The disk as the user has it: the bytes in use and the bytes free to
  // write; blocks kept back for the superuser count as neither.
  const std::uint64_t used = static_cast<std::uint64_t>(fs.f_blocks - std::min(fs.f_bfree, fs.f_blocks)) * unit;
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * unit;
  return {used + free, free};
}

ClusterFigures HostClusterFigures(const SpaceFigures& space) {
  constexpr std::uint64_t MostClusters = 65535, LargestCluster = 32768;
  const std::uint64_t totalSectors = space.totalBytes / 512;
  const std::uint64_t freeSectors = std::min(space.freeBytes, space.totalBytes) / 512;
  std::uint64_t perCluster = 1;
  while (perCluster < LargestCluster && totalSectors / perCluster > MostClusters) perCluster *= 2;
  std::uint64_t total = totalSectors / perCluster;
  std::uint64_t free = freeSectors / perCluster;
  if (total > MostClusters) {
    free = static_cast<std::uint64_t>(static_cast<long double>(free) * MostClusters / total);
    total = MostClusters;
  }
  return {static_cast<std::uint16_t>(total), static_cast<std::uint16_t>(perCluster), 512,
          static_cast<std::uint16_t>(std::min(free, total))};
}

ClusterFigures HostDrive::Figures() { return HostClusterFigures(Space()); }

std::uint8_t HostDrive::MediaByte() {
  CheckRoot();
  return options_.removable ? 0xF0 : 0xF8;
}

std::optional<std::string> HostDrive::VolumeLabel() {
  CheckRoot();
  if (!options_.label) return std::nullopt;
  std::string label = *options_.label;
  label.resize(11, ' ');
  return label;
}

std::optional<FileIdentity> HostDrive::Identity(const DosPath& file) {
  const std::optional<Located> located = Locate(file);
  if (!located || !located->entry) return std::nullopt;
  Chain directory;
  std::string name;
  if (!Target(*located, directory, name)) return std::nullopt;
  struct stat st{};
  if (fstatat(directory.Back(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return IdentityOf(st);
}

bool HostDrive::SyncPath(const std::string& relative, bool directory, std::set<std::uint64_t>* fileSystems) {
  const Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd fd;
  if (root.Valid()) {
    fd = Fd(OpenBeneath(root.Get(), relative, (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_NONBLOCK));
    if (!fd.Valid() && errno == EACCES && !directory) fd = Fd(OpenBeneath(root.Get(), relative, O_WRONLY | O_NONBLOCK));
  }
  bool wholeFileSystem = false;
  if (!fd.Valid()) {
    const int error = errno;
    // Taken away since (or replaced by a link): nothing of it is left to store.
    if (root.Valid() && (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO)) return true;
    // Closed to us since it was written: the whole file system holding it, then.
    if (!root.Valid()) {
      // The medium went, and what was written to it may have gone with it.
      flushFailure_ = DeviceError(71, root_ + ": gone before its files were stored");
      return false;
    }
    fd = Fd(dup(root.Get()));
    wholeFileSystem = true;
  }
  if (fileSystems && !wholeFileSystem) {
    // One sync of each file system for many files: one journal commit in
    // all instead of one a file.
    struct stat st{};
    if (fstat(fd.Get(), &st) == 0 && !fileSystems->insert(st.st_dev).second) return true;
    wholeFileSystem = true;
  }
  const int result = wholeFileSystem ? syncfs(fd.Get()) : fsync(fd.Get());
  const int error = errno;
  if (result == 0 || error == EINVAL) return true;  // EINVAL: a kind of file that keeps nothing to sync
  NotStored(relative, error);
  return false;
}

void HostDrive::NotStored(const std::string& relative, int error) {
  const int number = error == ENOSPC || error == EDQUOT ? 61 : error == EROFS ? 70 : 25;
  flushFailure_ = DeviceError(number, root_ + "/" + relative + ": not stored: " + std::strerror(error));
}

void HostDrive::Flush() {
  DropRoot();
  // What the syncs made as the files came failed to store stays unstored.
  if (writeBehind_) {
    const int error = writeBehind_->Stop();
    writeBehind_.reset();
    if (error != 0 && !flushFailure_) NotStored(".", error);
  }
  if (!flushFailure_) {
    // Every file's write-back started first, so that the disk takes them
    // all at once rather than one sync after the other (a sync of the file
    // system starts them all itself).
    const Fd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.Valid() && unflushed_->files.size() <= ManyFiles) {
      for (const std::string& relative : unflushed_->files) {
        const Fd fd(OpenBeneath(root.Get(), relative, O_RDONLY | O_NONBLOCK));
        if (fd.Valid()) sync_file_range(fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);  // else the sync below tells
      }
    }
    // Many files: the file systems of their directories, each once, which
    // stores the files and the directories alike.
    if (unflushed_->files.size() > ManyFiles) {
      for (const std::string& relative : unflushed_->files) {
        const std::size_t slash = relative.rfind('/');
        unflushed_->directories.insert(slash == std::string::npos ? "." : relative.substr(0, slash));
      }
      std::set<std::uint64_t> fileSystems;
      std::unordered_set<std::string>& paths = unflushed_->directories;
      while (!paths.empty() && SyncPath(*paths.begin(), true, &fileSystems)) paths.erase(paths.begin());
      if (!flushFailure_) unflushed_->files.clear();
    }
    // The files first, then the directories that name them.
    for (const bool directories : {false, true}) {
      if (flushFailure_) break;
      std::unordered_set<std::string>& paths = directories ? unflushed_->directories : unflushed_->files;
      while (!paths.empty() && SyncPath(*paths.begin(), directories, nullptr)) paths.erase(paths.begin());
    }
  }
  if (flushFailure_) throw *flushFailure_;
}

void HostDrive::NextMedium() {
  // What was written went with the medium taken out, and the names given
  // out were the old medium's.
  DropRoot();
  writeBehind_.reset();
  unflushed_->files.clear();
  unflushed_->directories.clear();
  flushFailure_.reset();
  folders_->folders.clear();
  folders_->given.clear();
  folders_->written.clear();
}

std::optional<DosPath> HostDrive::DosPathOf(const std::vector<std::string>& hostNames) {
  DosPath dosPath;
  if (!Descend(hostNames, true, &dosPath)) return std::nullopt;
  return dosPath;
}
