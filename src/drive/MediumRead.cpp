#include "drive/MediumRead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <unistd.h>

#include "drive/Fd.h"

namespace {

// Direct I/O wants buffers, offsets and sizes in whole logical blocks: 512
// bytes on most devices, 4096 on some; 4096 serves both.
constexpr std::size_t Block = 4096;
constexpr std::size_t SmallestRead = Block, LargestRead = std::size_t{1} << 20;

using Clock = std::chrono::steady_clock;

// The size of the next read grows while reads are quick and shrinks on a
// slow medium (a real diskette gives about 30 KB/s), so that progress is
// told within 100 ms there too.
std::size_t NextPace(std::size_t pace, Clock::duration took) {
  if (took < std::chrono::milliseconds(12)) return std::min(pace * 2, LargestRead);
  if (took > std::chrono::milliseconds(50)) return std::max(pace / 2, SmallestRead);
  return pace;
}

std::string Failure(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

void MediumReader::Free::operator()(std::uint8_t* buffer) const noexcept { std::free(buffer); }

ReadBackResult MediumReader::Pass(int fd, bool direct, const std::vector<FileExtent>& extents,
                                  const ReadProgress& progress, bool& refused) {
  if (!buffer_) {
    buffer_.reset(static_cast<std::uint8_t*>(std::aligned_alloc(Block, LargestRead)));
    if (!buffer_) throw std::bad_alloc();
  }
  std::uint8_t* const buffer = buffer_.get();
  ReadBackDigest digest(progress);
  for (const FileExtent& extent : extents) {
    const bool toEnd = extent.length == FileExtent::ToEnd;
    const std::uint64_t end = toEnd ? FileExtent::ToEnd : extent.offset + extent.length;
    for (std::uint64_t position = extent.offset; position < end;) {
      const std::uint64_t start = direct ? position - position % Block : position;
      const std::size_t skip = static_cast<std::size_t>(position - start);
      std::size_t want = pace_;
      if (!toEnd) {
        std::uint64_t left = end - start;
        if (direct) left = (left + Block - 1) / Block * Block;
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, left));
      }
      const Clock::time_point began = Clock::now();
      const ssize_t n = ::pread(fd, buffer, want, static_cast<off_t>(start));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (direct && errno == EINVAL) {
          refused = true;
          return {};
        }
        return digest.Unreadable(Failure("read", errno));
      }
      pace_ = NextPace(pace_, Clock::now() - began);
      if (static_cast<std::size_t>(n) <= skip) {
        if (toEnd) break;
        return digest.Unreadable("the medium ends before the file does");
      }
      const std::size_t usable =
          static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::size_t>(n) - skip, end - position));
      position += usable;
      if (!digest.Take(buffer + skip, usable)) return digest.Stopped();
    }
  }
  return digest.Read();
}

bool ReadBackDigest::Take(const std::uint8_t* bytes, std::size_t count) {
  sha_.Update(bytes, count);
  bytes_ += count;
  return !progress_ || progress_(bytes_);
}

ReadBackResult ReadBackDigest::Ended(ReadBackResult::Outcome outcome) {
  ReadBackResult result;
  result.outcome = outcome;
  result.bytes = bytes_;
  return result;
}

ReadBackResult ReadBackDigest::Read() {
  ReadBackResult result = Ended(ReadBackResult::Outcome::Read);
  result.digest = sha_.FinalHex();
  return result;
}

ReadBackResult ReadBackDigest::Unreadable(std::string why) {
  ReadBackResult result = Ended(ReadBackResult::Outcome::Unreadable);
  result.why = std::move(why);
  return result;
}

ReadBackResult MediumReader::Read(int fd, const std::vector<FileExtent>& extents, const ReadProgress& progress) {
  if (fd != of_) {
    direct_ = Fd();
    refused_ = false;
    pace_ = SmallestRead;
    of_ = fd;
  }
  // Pages still unwritten would be read as they were written, not as
  // stored. Written, not synced: making them durable is the drive's Flush.
  if (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) != 0 &&
      errno != ESPIPE && errno != EINVAL)
    return ReadBackDigest(progress).Unreadable(Failure("write-back", errno));
  bool refused = refused_;
  if (!refused && !direct_.Valid()) {
    // A descriptor of its own: the direct flag must not change how the
    // owner's descriptor reads.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    direct_ = Fd(::open(self.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
    refused = !direct_.Valid();
  }
  if (!refused) {
    ReadBackResult result = Pass(direct_.Get(), true, extents, progress, refused);
    if (!refused) return result;
  }
  refused_ = true;
  direct_ = Fd();
  // Without direct I/O: the written pages are clean, so dropping them makes
  // the next reads come from the medium. The kernel keeps a page the range
  // covers only in part: the range is widened to whole pages.
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  for (const FileExtent& extent : extents) {
    const std::uint64_t start = extent.offset - extent.offset % page;
    const std::uint64_t length =
        extent.length == FileExtent::ToEnd ? 0 : (extent.offset + extent.length - start + page - 1) / page * page;
    ::posix_fadvise(fd, static_cast<off_t>(start), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
  }
  return Pass(fd, false, extents, progress, refused);
}

ReadBackResult ReadFromMedium(int fd, const std::vector<FileExtent>& extents, const ReadProgress& progress) {
  MediumReader reader;
  return reader.Read(fd, extents, progress);
}
