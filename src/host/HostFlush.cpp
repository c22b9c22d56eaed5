#include "host/HostFlush.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>

#include "drive/Fd.h"
#include "host/ConfinedPath.h"

namespace {

// Makes one written file or directory (from the root) durable; false when
// it failed (noted in failure). With fileSystems: syncs the whole file
// system holding it, unless it is one of those already synced.
bool SyncPath(const std::string& rootPath, std::optional<DeviceError>& failure, const std::string& relative,
              bool directory, std::set<std::uint64_t>* fileSystems) {
  const Fd root(open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
      failure = DeviceError(DosError::DiskNotReady, rootPath + ": gone before its files were stored");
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
  failure = NotStored(rootPath, relative, error);
  return false;
}

// The directory of a path from the root.
std::string DirectoryOf(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  return slash == std::string::npos ? "." : relative.substr(0, slash);
}

}  // namespace

void UnflushedPaths::File(const std::string& relative) {
  if (many) {
    directories.insert(DirectoryOf(relative));
    return;
  }
  files.insert(relative);
  if (files.size() <= ManyFiles) return;
  many = true;
  for (const std::string& file : files) directories.insert(DirectoryOf(file));
  files.clear();
}

void UnflushedPaths::Clear() {
  files.clear();
  directories.clear();
  many = false;
}

DeviceError NotStored(const std::string& rootPath, const std::string& relative, int error) {
  const DosError failure = error == ENOSPC || error == EDQUOT ? DosError::DiskFull
                           : error == EROFS                    ? DosError::WriteLocked
                                                               : DosError::DeviceFault;
  return DeviceError(failure, rootPath + "/" + relative + ": not stored: " + std::strerror(error));
}

void StorePaths(const std::string& rootPath, UnflushedPaths& unflushed, std::optional<DeviceError>& failure) {
  // Every file's write-back started first, so that the disk takes them
  // all at once rather than one sync after the other (a sync of the file
  // system starts them all itself).
  const Fd root(open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Valid() && !unflushed.many) {
    for (const std::string& relative : unflushed.files) {
      const Fd fd(OpenBeneath(root.Get(), relative, O_RDONLY | O_NONBLOCK));
      if (fd.Valid()) sync_file_range(fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);  // else the sync below tells
    }
  }
  // Many files: the file systems of their directories, each once, which
  // stores the files and the directories alike.
  if (unflushed.many) {
    std::set<std::uint64_t> fileSystems;
    std::unordered_set<std::string>& paths = unflushed.directories;
    while (!paths.empty() && SyncPath(rootPath, failure, *paths.begin(), true, &fileSystems)) {
      paths.erase(paths.begin());
    }
    if (!failure) unflushed.many = false;
  }
  // The files first, then the directories that name them.
  for (const bool directories : {false, true}) {
    if (failure) break;
    std::unordered_set<std::string>& paths = directories ? unflushed.directories : unflushed.files;
    while (!paths.empty() && SyncPath(rootPath, failure, *paths.begin(), directories, nullptr)) {
      paths.erase(paths.begin());
    }
  }
}
