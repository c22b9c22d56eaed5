#include "dos/HostDrive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <set>

#include "dos/DeviceError.h"
#include "dos/DirEntry.h"
#include "dos/DosName.h"
#include "dos/HostTime.h"

struct UnflushedPaths {
  std::set<std::string> files, directories;
};

namespace {

std::string Join(const std::string& directory, const std::string& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

std::optional<std::string> Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string canonical(resolved);
  std::free(resolved);
  return canonical;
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
std::array<timespec, 2> TimesOf(const DosTime& stamp) {
  const timespec when{static_cast<time_t>(HostSecondsOf(stamp)), 0};
  return {when, when};
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The host layer moves data in large chunks under the callers' small blocks,
// as the disk buffers of a DOS system did: one system call per chunk instead
// of one per 2048-byte block.
constexpr std::size_t ChunkBytes = 128 * 1024;

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}};
}

class HostFileReader : public FileReader {
 public:
  HostFileReader(int fd, const struct stat& st)
      : fd_(fd), chunk_(new std::uint8_t[ChunkBytes]), stamp_(DosTimeOf(st.st_mtim.tv_sec)), identity_(IdentityOf(st)) {}
  ~HostFileReader() override { close(fd_); }
  HostFileReader(const HostFileReader&) = delete;
  HostFileReader& operator=(const HostFileReader&) = delete;

  DosTime Stamp() const override { return stamp_; }
  FileIdentity Identity() const override { return identity_; }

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

 private:
  long ReadChunk() {
    while (true) {
      const ssize_t got = read(fd_, chunk_.get(), ChunkBytes);
      if (got >= 0) {
        next_ = 0;
        filled_ = static_cast<std::size_t>(got);
        return static_cast<long>(got);
      }
      if (errno == EINTR) continue;
      if (errno == EIO) ThrowDeviceError(errno, "read");
      return -1;
    }
  }

  int fd_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t next_ = 0, filled_ = 0;
  DosTime stamp_;
  FileIdentity identity_;
};

class HostFileWriter : public FileWriter {
 public:
  // created: the file is new in its directory, which then changed too.
  HostFileWriter(int fd, std::string directory, std::string path, bool created,
                 std::shared_ptr<UnflushedPaths> unflushed)
      : fd_(fd),
        directory_(std::move(directory)),
        path_(std::move(path)),
        created_(created),
        unflushed_(std::move(unflushed)),
        chunk_(new std::uint8_t[ChunkBytes]) {}
  ~HostFileWriter() override {
    if (fd_ >= 0) {
      close(fd_);
      Remove();
    }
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
      const std::size_t n = std::min(count - taken, ChunkBytes - held_);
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

  // What reaches the file stays there, whatever fails afterwards.
  void Keep() { keep_ = true; }

  bool Commit(const DosTime& stamp) override {
    if (fd_ < 0) return false;
    const bool stored = !failed_ && WriteHeld() == 1;
    const std::array<timespec, 2> times = TimesOf(stamp);
    const bool stamped = stored && futimens(fd_, times.data()) == 0;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (stamped && closed) {
      unflushed_->files.insert(path_);
      if (created_) unflushed_->directories.insert(directory_);
      return true;
    }
    Remove();
    return false;
  }

 private:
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
      failed_ = true;
      if (put == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return 0;
      if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "write");
      return -1;
    }
    held_ = 0;
    return 1;
  }

  void Remove() {
    if (keep_) {
      unflushed_->files.insert(path_);
      return;
    }
    unlink(path_.c_str());
    unflushed_->directories.insert(directory_);
  }

  int fd_;
  std::string directory_, path_;
  bool created_;
  std::shared_ptr<UnflushedPaths> unflushed_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  std::size_t held_ = 0;
  bool failed_ = false;
  bool keep_ = false;
};

}  // namespace

HostDrive::HostDrive(const std::string& root, Options options)
    : root_(Canonical(root).value_or(root)), options_(std::move(options)), unflushed_(std::make_shared<UnflushedPaths>()) {
  if (options_.label) {
    options_.label = UpperAscii(*options_.label).substr(0, 11);
  }
}

HostDrive::~HostDrive() = default;

void HostDrive::CheckRoot() const {
  struct stat st{};
  if (stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // A removable drive whose medium is gone, or a directory taken away.
    throw DeviceError(71, root_ + ": not ready");
  }
}

bool HostDrive::LeadsOut(const std::string& hostDirectory, const std::string& name, CanonicalParent& parent) const {
  const std::optional<std::string> target = Canonical(Join(hostDirectory, name));
  if (!target || !Within(*target, root_)) return true;
  if (!parent.known) {
    parent.path = Canonical(hostDirectory).value_or(hostDirectory);
    parent.known = true;
  }
  // A link to its own directory or above would make the tree endless.
  return Within(parent.path, *target);
}

bool HostDrive::Describe(int directoryFd, const std::string& hostDirectory, Entry& entry,
                         CanonicalParent& parent) const {
  const std::string& name = entry.hostName;
  DirRecord& record = entry.record;
  struct stat st{};
  if (fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;  // gone meanwhile
  if (S_ISLNK(st.st_mode)) {
    if (LeadsOut(hostDirectory, name, parent)) return false;
    if (fstatat(directoryFd, name.c_str(), &st, 0) != 0) return false;
  }
  const bool isDirectory = S_ISDIR(st.st_mode);
  if (!isDirectory && !S_ISREG(st.st_mode)) return false;  // sockets, fifos, devices

  record.size = 0;
  if (isDirectory) {
    record.attribute = SearchAttributes::Directory;
  } else {
    record.attribute = SearchAttributes::Archive;
    // No write bit at all reads as read-only even for a user who could write anyway.
    if ((st.st_mode & 0222) == 0 || faccessat(directoryFd, name.c_str(), W_OK, AT_EACCESS) != 0) {
      record.attribute |= SearchAttributes::ReadOnly;
    }
    record.size = static_cast<std::uint64_t>(st.st_size);
  }
  if (name.front() == '.') record.attribute |= SearchAttributes::Hidden;
  record.time = DosTimeOf(st.st_mtim.tv_sec);
  entry.described = true;
  return true;
}

std::optional<HostDrive::Listing> HostDrive::Scan(const std::string& hostDirectory, Detail detail,
                                                  const std::string* only) {
  const int fd = open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (hostDirectory == root_) CheckRoot();
    if (error == EIO) ThrowDeviceError(error, hostDirectory);
    return std::nullopt;
  }
  Listing listing;
  CanonicalParent parent;
  // A DOS name without '~' is no alias: it is the name of the first, in
  // sorted order, of the listed host names that upper-case to it, and no
  // other entry can change that.
  const bool noAlias = only && only->find('~') == std::string::npos;
  if (noAlias && IsShortName(*only) && UpperAscii(*only) == *only) {
    // Of those names the upper-case one sorts first: when it is there and
    // listed, it is the entry, and the directory need not be read.
    Entry entry;
    entry.hostName = *only;
    if (Describe(fd, hostDirectory, entry, parent)) {
      close(fd);
      entry.record.name = *only;
      listing.entries.push_back(std::move(entry));
      return listing;
    }
  }
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    close(fd);
    return std::nullopt;
  }
  struct stat self{};
  if (detail == Detail::Full && fstat(fd, &self) == 0) listing.stamp = DosTimeOf(self.st_mtim.tv_sec);

  while (true) {
    errno = 0;
    const dirent* found = readdir(dir.get());
    if (found == nullptr) {
      if (errno == EIO) ThrowDeviceError(errno, hostDirectory);
      break;
    }
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    if (noAlias && (name.size() != only->size() || UpperAscii(name) != *only)) continue;
    Entry entry;
    entry.hostName = name;
    if (detail == Detail::Names && (found->d_type == DT_DIR || found->d_type == DT_REG)) {
      // The kind from the directory alone: enough to name and find entries.
      // Links and kinds the directory does not tell are looked at below, so
      // that both details list the same entries and give the same aliases.
      entry.record.attribute = found->d_type == DT_DIR ? SearchAttributes::Directory : SearchAttributes::Archive;
      if (name.front() == '.') entry.record.attribute |= SearchAttributes::Hidden;
      listing.entries.push_back(std::move(entry));
      continue;
    }
    if (Describe(fd, hostDirectory, entry, parent)) listing.entries.push_back(std::move(entry));
  }
  NameEntries(listing.entries);
  if (only) {
    const auto match = std::find_if(listing.entries.begin(), listing.entries.end(),
                                    [&](const Entry& e) { return e.record.name == *only; });
    std::vector<Entry> kept;
    if (match != listing.entries.end() && (match->described || Describe(fd, hostDirectory, *match, parent))) {
      kept.push_back(std::move(*match));
    }
    listing.entries = std::move(kept);
  }
  return listing;
}

void HostDrive::NameEntries(std::vector<Entry>& entries) const {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return entries[a].hostName < entries[b].hostName; });

  // DOS names first, the first of names differing only in case keeping it;
  // then aliases for the rest, each the lowest free number of its basis.
  std::set<std::string> taken;
  std::vector<std::size_t> needAlias;
  for (std::size_t i : order) {
    std::string upper = UpperAscii(entries[i].hostName);
    if (IsShortName(entries[i].hostName) && taken.insert(upper).second) {
      entries[i].record.name = std::move(upper);
    } else {
      needAlias.push_back(i);
    }
  }
  std::map<std::string, int> nextNumber;
  for (std::size_t i : needAlias) {
    const AliasBasis basis = AliasBasisOf(entries[i].hostName);
    int& number = nextNumber.try_emplace(basis.name + "." + basis.extension, 1).first->second;
    std::string alias = AliasName(basis, number);
    while (!taken.insert(alias).second) alias = AliasName(basis, ++number);
    entries[i].record.name = std::move(alias);
  }
}

std::optional<std::string> HostDrive::Descend(const std::vector<std::string>& names, bool byHostName,
                                              DosPath* dosPath) {
  std::string path = root_;
  for (const std::string& name : names) {
    const std::optional<Listing> listing = Scan(path, Detail::Names, byHostName ? nullptr : &name);
    if (!listing) return std::nullopt;
    const auto it = std::find_if(listing->entries.begin(), listing->entries.end(), [&](const Entry& e) {
      return (byHostName ? e.hostName : e.record.name) == name && (e.record.attribute & SearchAttributes::Directory);
    });
    if (it == listing->entries.end()) return std::nullopt;
    if (dosPath) dosPath->push_back(it->record.name);
    path = Join(path, it->hostName);
  }
  return path;
}

std::optional<std::string> HostDrive::HostDirectory(const DosPath& directory) {
  return Descend(directory, false, nullptr);
}

std::optional<HostDrive::Located> HostDrive::Locate(const DosPath& file) {
  if (file.empty()) return std::nullopt;
  const DosPath parent(file.begin(), file.end() - 1);
  const std::optional<std::string> directory = HostDirectory(parent);
  if (!directory) return std::nullopt;
  std::optional<Listing> listing = Scan(*directory, Detail::Names, &file.back());
  if (!listing) return std::nullopt;
  Located located{*directory, std::nullopt};
  if (!listing->entries.empty()) located.entry = std::move(listing->entries.front());
  return located;
}

std::optional<std::vector<DirRecord>> HostDrive::ListDirectory(const DosPath& directory) {
  std::optional<std::string> path = HostDirectory(directory);
  if (!path) return std::nullopt;
  std::optional<Listing> listing = Scan(*path, Detail::Full);
  if (!listing) return std::nullopt;
  std::vector<DirRecord> records;
  records.reserve(listing->entries.size() + 2);
  if (directory.empty()) {
    if (options_.label) {
      std::string label = *options_.label;
      label.erase(label.find_last_not_of(' ') + 1);
      records.push_back({label, std::uint8_t{SearchAttributes::VolumeLabel}, 0, listing->stamp});
    }
  } else {
    records.push_back({".", std::uint8_t{SearchAttributes::Directory}, 0, listing->stamp});
    records.push_back({"..", std::uint8_t{SearchAttributes::Directory}, 0, listing->stamp});
  }
  for (Entry& entry : listing->entries) records.push_back(std::move(entry.record));
  return records;
}

std::optional<std::vector<DirRecord>> HostDrive::ListEntry(const DosPath& directory, const std::string& name) {
  // "." and ".." and the label are the listing's own, not host entries.
  const bool ofTheListing =
      name.empty() || name.front() == '.' ||
      (directory.empty() && options_.label && options_.label->substr(0, options_.label->find_last_not_of(' ') + 1) == name);
  if (ofTheListing) return Drive::ListEntry(directory, name);
  DosPath file = directory;
  file.push_back(name);
  std::optional<Located> located = Locate(file);
  if (!located) return std::nullopt;
  std::vector<DirRecord> records;
  if (located->entry) records.push_back(std::move(located->entry->record));
  return records;
}

std::unique_ptr<FileReader> HostDrive::OpenRead(const DosPath& file) {
  const std::optional<Located> located = Locate(file);
  if (!located || !located->entry || (located->entry->record.attribute & SearchAttributes::Directory)) {
    return nullptr;
  }
  const int fd = open(Join(located->directory, located->entry->hostName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EIO) ThrowDeviceError(errno, "open");
    return nullptr;
  }
  // Date, time and identity of the file actually opened.
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<HostFileReader>(fd, st);
}

std::unique_ptr<FileWriter> HostDrive::Create(const DosPath& file, const FileIdentity* sparing) {
  const std::optional<Located> located = Locate(file);
  if (!located) return nullptr;
  std::string path;
  int fd = -1;
  const bool created = !located->entry;
  if (located->entry) {
    const int attribute = located->entry->record.attribute;
    if (attribute & (SearchAttributes::Directory | SearchAttributes::ReadOnly)) return nullptr;
    path = Join(located->directory, located->entry->hostName);
    // Emptied only once it is known not to be the file spared.
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      struct stat st{};
      const bool spared = sparing && fstat(fd, &st) == 0 && IdentityOf(st) == *sparing;
      if (spared || ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        if (!spared && IsDeviceFailure(error)) ThrowDeviceError(error, "create");
        return nullptr;
      }
    }
  } else {
    if (!IsShortName(file.back())) return nullptr;
    path = Join(located->directory, file.back());
    // Exclusive: a host entry the listing does not show (a fifo, a link
    // leading out) is never written through.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "create");
    return nullptr;
  }
  return std::make_unique<HostFileWriter>(fd, located->directory, std::move(path), created, unflushed_);
}

std::unique_ptr<FileWriter> HostDrive::CreateKept(const DosPath& file) {
  std::unique_ptr<FileWriter> writer = Create(file, nullptr);
  if (writer) static_cast<HostFileWriter&>(*writer).Keep();
  return writer;
}

bool HostDrive::Delete(const DosPath& file) {
  const std::optional<Located> located = Locate(file);
  if (!located || !located->entry) return false;
  if (located->entry->record.attribute & (SearchAttributes::Directory | SearchAttributes::ReadOnly)) {
    return false;
  }
  if (unlink(Join(located->directory, located->entry->hostName).c_str()) == 0) {
    unflushed_->directories.insert(located->directory);
    return true;
  }
  if (IsDeviceFailure(errno)) ThrowDeviceError(errno, "delete");
  return false;
}

bool HostDrive::MakeDirectory(const DosPath& directory) {
  if (directory.empty() || !IsShortName(directory.back())) return false;
  const std::optional<Located> located = Locate(directory);
  if (!located || located->entry) return false;
  const std::string path = Join(located->directory, directory.back());
  if (mkdir(path.c_str(), 0777) == 0) {
    unflushed_->directories.insert(path);
    unflushed_->directories.insert(located->directory);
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
  const std::array<timespec, 2> times = TimesOf(stamp);
  const std::string path = Join(located->directory, located->entry->hostName);
  if (utimensat(AT_FDCWD, path.c_str(), times.data(), 0) == 0) {
    unflushed_->files.insert(path);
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

ClusterFigures HostDrive::Figures() {
  const SpaceFigures space = Space();
  const std::uint64_t totalSectors = space.totalBytes / 512;
  const std::uint64_t freeSectors = space.freeBytes / 512;
  std::uint64_t perCluster = 1;
  while (perCluster < 64 && totalSectors / perCluster > 65535) perCluster *= 2;
  const std::uint64_t total = std::min<std::uint64_t>(totalSectors / perCluster, 65535);
  const std::uint64_t free = std::min<std::uint64_t>(freeSectors / perCluster, total);
  return {static_cast<std::uint16_t>(total), static_cast<std::uint16_t>(perCluster), 512,
          static_cast<std::uint16_t>(free)};
}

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
  struct stat st{};
  if (stat(Join(located->directory, located->entry->hostName).c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

bool HostDrive::SyncPath(const std::string& path, bool directory) {
  int fd = open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0 && errno == EACCES && !directory) fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  bool wholeFileSystem = false;
  if (fd < 0) {
    const int error = errno;
    struct stat st{};
    const bool rootThere = stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // Taken away since: nothing of it is left to store.
    if (rootThere && (error == ENOENT || error == ENOTDIR)) return true;
    // Closed to us since it was written: the whole file system holding it, then.
    if (rootThere) fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // The medium went, and what was written to it may have gone with it.
      flushFailure_ = DeviceError(71, root_ + ": gone before its files were stored");
      return false;
    }
    wholeFileSystem = true;
  }
  const int result = wholeFileSystem ? syncfs(fd) : fsync(fd);
  const int error = errno;
  close(fd);
  if (result == 0 || error == EINVAL) return true;  // EINVAL: a kind of file that keeps nothing to sync
  const int number = error == ENOSPC || error == EDQUOT ? 61 : error == EROFS ? 70 : 25;
  flushFailure_ = DeviceError(number, path + ": not stored: " + std::strerror(error));
  return false;
}

void HostDrive::Flush() {
  if (!flushFailure_) {
    // Every file's write-back started first, so that the disk takes them
    // all at once rather than one sync after the other.
    for (const std::string& path : unflushed_->files) {
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;  // the sync below tells what that means
      sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      close(fd);
    }
    // The files first, then the directories that name them.
    for (const bool directories : {false, true}) {
      std::set<std::string>& paths = directories ? unflushed_->directories : unflushed_->files;
      while (!paths.empty() && SyncPath(*paths.begin(), directories)) paths.erase(paths.begin());
      if (flushFailure_) break;
    }
  }
  if (flushFailure_) throw *flushFailure_;
}

void HostDrive::NextMedium() {
  // What was written went with the medium taken out.
  unflushed_->files.clear();
  unflushed_->directories.clear();
  flushFailure_.reset();
}

std::optional<DosPath> HostDrive::DosPathOf(const std::vector<std::string>& hostNames) {
  DosPath dosPath;
  if (!Descend(hostNames, true, &dosPath)) return std::nullopt;
  return dosPath;
}
