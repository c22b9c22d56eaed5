/*
 * Wraps one descriptor of an image file and does all transfers at explicit offsets, so no shared
 * file position matters. The object owns the descriptor: -1 marks one that holds none, and moving
 * leaves the source in that state. WriteAt marks the file as unsynced and Sync clears the mark, or
 * records a failure that then stays with the open file. Host error numbers are translated into
 * DeviceError numbers where they occur.
 */
#include "dos/FatImageFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/DeviceError.h"

FatImageFile::FatImageFile(int fd, bool writable) : fd_(fd), writable_(writable) {
  // Device and inode stay 0 when there is no descriptor or fstat fails.
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
  }
}

FatImageFile::~FatImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

FatImageFile::FatImageFile(FatImageFile&& other) noexcept
    : fd_(other.fd_),
      writable_(other.writable_),
      unsynced_(other.unsynced_),
      syncFailure_(other.syncFailure_),
      device_(other.device_),
      inode_(other.inode_) {
  // Without this the destructor of the source would close the descriptor now owned here.
  other.fd_ = -1;
  other.unsynced_ = false;
}

FatImageFile& FatImageFile::operator=(FatImageFile&& other) noexcept {
  // On self-assignment the descriptor would otherwise be closed and then kept.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    writable_ = other.writable_;
    unsynced_ = other.unsynced_;
    syncFailure_ = other.syncFailure_;
    device_ = other.device_;
    inode_ = other.inode_;
    other.fd_ = -1;
    other.unsynced_ = false;
  }
  return *this;
}

FatImageFile FatImageFile::Open(const std::string& path, bool readOnly) {
  if (!readOnly) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return FatImageFile(fd, true);
    // These four errors mean that the host refuses writing, so reading alone is tried next.
    // Others, such as a missing file, are reported at once.
    if (errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY)
      throw DeviceError(71, path + ": " + std::strerror(errno));
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw DeviceError(71, path + ": " + std::strerror(errno));
  return FatImageFile(fd, false);
}

std::uint64_t FatImageFile::Size() const {
  // lseek rather than fstat: a block device reports no size in its stat.
  off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0) throw DeviceError(57, std::strerror(errno));
  return static_cast<std::uint64_t>(end);
}


void FatImageFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    // pread may deliver less than asked, so the loop goes on from where it stopped. A read of 512
    // bytes with 200 left in the file gets 200, then 0, and ends in error 72.
    ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw DeviceError(57, std::strerror(errno));
    }
    if (n == 0) throw DeviceError(72, "image ends early");
    out += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

void FatImageFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  if (!writable_) throw DeviceError(70, "image is write-locked");
  auto* in = static_cast<const char*>(buffer);
  // Set before the first write, so that a transfer failing halfway still counts as something to
  // sync.
  unsynced_ = true;
  while (count > 0) {
    ssize_t n = ::pwrite(fd_, in, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw DeviceError(errno == EROFS || errno == EACCES || errno == EPERM ? 70 : 25,
                        std::strerror(errno));
    }
    in += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

void FatImageFile::Sync() {
  if (syncFailure_ == 0 && unsynced_) {
    // The image's size never changes: its data is all there is to make durable.
    if (::fdatasync(fd_) == 0 || errno == EINVAL) {
      // EINVAL is what fdatasync gives for a file that does not support syncing; it counts as
      // done.
      unsynced_ = false;
      return;
    }
    syncFailure_ = errno;
  }
  if (syncFailure_ != 0) {
    // A full disk or quota becomes 61, a read-only file system 70, anything else 25.
    const int number = syncFailure_ == ENOSPC || syncFailure_ == EDQUOT ? 61 : syncFailure_ == EROFS ? 70 : 25;
    throw DeviceError(number, std::string("image not stored: ") + std::strerror(syncFailure_));
  }
}
