/*
 * Reads and writes byte ranges of one open image through its descriptor and turns host error
 * numbers into DeviceError. A write marks the image unsynced, starts write-back once enough bytes
 * have gathered, and ends by recording the file's identity, size and times; ChangedByOthers
 * compares the file with that record. Sync clears the mark, or keeps the failure for good.
 * ReadStored looks past the kernel's cache, so a Sync has to come before it. An injected fault
 * alters a byte on its way to the host, while the caller's buffer stays as it was.
 */
#include "fat/FatImageFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "drive/DeviceError.h"

namespace {

constexpr std::uint64_t WriteBackStep = 4 << 20;

// A quota that has run out counts as a full disk, and a refusal of rights as a write lock; any
// other error number becomes a device fault.
DosError WriteFailure(int error) {
  if (error == ENOSPC || error == EDQUOT) return DosError::DiskFull;
  if (error == EROFS || error == EACCES || error == EPERM) return DosError::WriteLocked;
  return DosError::DeviceFault;
}

// The write as the lying medium stores it: the piece it changes is copied
// into lie, changed there.
void LetFaultStrike(ImageWriteFault& fault, std::uint64_t offset, std::vector<iovec>& pieces, std::vector<std::uint8_t>& lie) {
  // The fault picks its byte by position in the whole write, so the pieces are walked to find it:
  // with pieces of 32 and 512 bytes, position 40 is byte 8 of the second.
  std::uint64_t count = 0;
  for (const iovec& piece : pieces) count += piece.iov_len;
  std::optional<std::uint64_t> at = fault.Strike(offset, count);
  for (iovec& piece : pieces) {
    if (!at) return;
    if (*at < piece.iov_len) {
      const auto* bytes = static_cast<const std::uint8_t*>(piece.iov_base);
      lie.assign(bytes, bytes + piece.iov_len);
      lie[*at] = static_cast<std::uint8_t>(~lie[*at]);
      // The piece now points into lie, which must therefore live until the write is done.
      piece.iov_base = lie.data();
      return;
    }
    *at -= piece.iov_len;
  }
}

}  // namespace

// The state at opening is the first baseline for ChangedByOthers.
FatImageFile::FatImageFile(int fd, bool writable) : fd_(fd), writable_(writable) { known_ = Current(); }

FatImageFile::~FatImageFile() = default;

FatImageFile::FatImageFile(FatImageFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      writable_(other.writable_),
      unsynced_(other.unsynced_),
      syncFailure_(other.syncFailure_),
      known_(other.known_),
      fault_(std::move(other.fault_)),
      medium_(std::move(other.medium_)) {
  // The duty to sync went over with the descriptor.
  other.unsynced_ = false;
}

FatImageFile& FatImageFile::operator=(FatImageFile&& other) noexcept {
  // Without this test a self-assignment would clear its own unsynced_ below, and the next Sync
  // would skip data still to be stored.
  if (this != &other) {
    fd_ = std::move(other.fd_);
    writable_ = other.writable_;
    unsynced_ = other.unsynced_;
    syncFailure_ = other.syncFailure_;
    known_ = other.known_;
    fault_ = std::move(other.fault_);
    medium_ = std::move(other.medium_);
    other.unsynced_ = false;
  }
  return *this;
}

FatImageFile FatImageFile::Open(const std::string& path, bool readOnly) {
  if (!readOnly) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return FatImageFile(fd, true);
    // These four errors mean only that writing is refused, so the read-only open below gets its
    // try; any other, such as a missing file, ends here.
    if (errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY)
      throw DeviceError(DosError::DiskNotReady, path + ": " + std::strerror(errno));
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw DeviceError(DosError::DiskNotReady, path + ": " + std::strerror(errno));
  return FatImageFile(fd, false);
}

// A closed descriptor or a failing fstat gives the all-zero status. The access time is left out,
// so that mere reading never looks like a change.
FatImageFile::Status FatImageFile::Current() const {
  Status status;
  struct stat st {};
  if (!fd_.Valid() || ::fstat(fd_.Get(), &st) != 0) return status;
  status.device = static_cast<std::uint64_t>(st.st_dev);
  status.inode = static_cast<std::uint64_t>(st.st_ino);
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  status.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return status;
}

bool FatImageFile::ChangedByOthers() const { return fd_.Valid() && Current() != known_; }

// This moves the file position, which disturbs nothing here: reads and writes pass their own
// offsets.
std::uint64_t FatImageFile::Size() const {
  // lseek rather than fstat: a block device reports no size in its stat.
  off_t end = ::lseek(fd_.Get(), 0, SEEK_END);
  if (end < 0) throw DeviceError(DosError::DeviceIoError, std::strerror(errno));
  return static_cast<std::uint64_t>(end);
}

// The host may return fewer bytes than asked, so this loops until count is reached. When it
// throws, the front of the buffer may already be overwritten.
void FatImageFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t n = ::pread(fd_.Get(), out, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw DeviceError(DosError::DeviceIoError, std::strerror(errno));
    }
    if (n == 0) throw DeviceError(DosError::DiskMediaError, "image ends early");
    out += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

void FatImageFile::WriteFailed(int error) { throw DeviceError(WriteFailure(error), std::strerror(error)); }

void FatImageFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  WriteAt(offset, {{buffer, count}});
}

void FatImageFile::WriteAt(std::uint64_t offset, const std::vector<std::pair<const void*, std::size_t>>& pieces) {
  if (!writable_) throw DeviceError(DosError::WriteLocked, "image is write-locked");
  std::vector<iovec> left;
  for (auto [data, count] : pieces)
    if (count > 0) left.push_back({const_cast<void*>(data), count});
  std::vector<std::uint8_t> lie;
  if (fault_) LetFaultStrike(*fault_, offset, left, lie);
  // Set before the first call, since even a write that fails may have stored a part that needs
  // syncing.
  unsynced_ = true;
  std::size_t first = 0;
  while (first < left.size()) {
    // The host refuses more than IOV_MAX pieces in one call; the rest goes out in the next round.
    int pieceCount = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    ssize_t n = ::pwritev(fd_.Get(), left.data() + first, pieceCount, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A part of it may have been stored: that changed the times too.
      int error = errno;
      known_ = Current();
      WriteFailed(error);
    }
    if (n == 0) WriteFailed(ENOSPC);  // the end of a device
    offset += static_cast<std::uint64_t>(n);
    // Skips what was stored: of pieces of 10 and 20 bytes with 15 written, the first is done and
    // the second goes on at its byte 5 with 15 left.
    for (auto done = static_cast<std::size_t>(n); done > 0 && first < left.size();) {
      std::size_t step = std::min(done, left[first].iov_len);
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + step;
      left[first].iov_len -= step;
      done -= step;
      if (left[first].iov_len == 0) ++first;
    }
  }
  // Write-back starts as the data comes, so that a flush (the one at a
  // signal's exit above all) never has a large file's worth left to wait for.
  for (const auto& piece : pieces) unstarted_ += piece.second;
  // A length of 0 means up to the end of the file. The call only starts the writing and makes
  // nothing durable, so its result is ignored and unsynced_ stays set.
  if (unstarted_ >= WriteBackStep) {
    ::sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    unstarted_ = 0;
  }
  // What we wrote is no change by others.
  known_ = Current();
}

ReadBackResult FatImageFile::ReadStored(const std::vector<FileExtent>& extents, const ReadProgress& progress) const {
  return medium_.Read(fd_.Get(), extents, progress);
}

void FatImageFile::Sync() {
  if (syncFailure_ == 0 && unsynced_) {
    // The image's size never changes: its data is all there is to make durable.
    if (::fdatasync(fd_.Get()) == 0 || errno == EINVAL) {
      unsynced_ = false;
      return;
    }
    // Never reset by Sync, so later calls skip fdatasync and throw this same error.
    syncFailure_ = errno;
  }
  if (syncFailure_ != 0)
    throw DeviceError(WriteFailure(syncFailure_), std::string("image not stored: ") + std::strerror(syncFailure_));
}
