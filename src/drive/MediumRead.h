#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "drive/Fd.h"
#include "drive/Sha256.h"

// Told the bytes read back so far, after each read (each takes at most
// about 50 ms, on a slow medium too); false stops the read-back. It may
// throw (a stop request): the read-back holds nothing that leaks.
using ReadProgress = std::function<bool(std::uint64_t bytesRead)>;

// What reading a file back from its medium found. A mismatch is no outcome
// of its own: the caller compares digest with the digest of what it wrote.
struct ReadBackResult {
  enum class Outcome {
    Read,        // digest holds the SHA-256 of every byte read back
    Vanished,    // the file is gone (or is no ordinary file any more)
    Unreadable,  // the medium did not give the bytes: a read or sync failed, or the data ends early
    Stopped,     // the progress callback said stop; digest is empty
  };
  Outcome outcome = Outcome::Vanished;
  std::string digest;       // 64 lower-case hex digits, for Read
  std::uint64_t bytes = 0;  // bytes read back (up to the failure or the stop)
  std::string why;          // for Unreadable: what failed
};

// A read-back's result as its bytes come: their digest and count, the
// progress told after each piece.
class ReadBackDigest {
 public:
  explicit ReadBackDigest(const ReadProgress& progress) : progress_(progress) {}
  // False once the progress said stop.
  bool Take(const std::uint8_t* bytes, std::size_t count);
  ReadBackResult Read();
  ReadBackResult Stopped() { return Ended(ReadBackResult::Outcome::Stopped); }
  ReadBackResult Unreadable(std::string why);

 private:
  ReadBackResult Ended(ReadBackResult::Outcome outcome);

  const ReadProgress& progress_;
  Sha256 sha_;
  std::uint64_t bytes_ = 0;
};

// A run of bytes of an open file; a length of ToEnd reads to its end.
struct FileExtent {
  static constexpr std::uint64_t ToEnd = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t offset = 0;
  std::uint64_t length = ToEnd;
};

// Reads the extents of an open file (or block device), in order, as the
// medium holds them: what the file has unwritten in the kernel's cache is
// written first, then the bytes are read with direct I/O through a
// descriptor of its own, or, where the file system refuses direct I/O, the
// extents' cached pages are dropped and read again. Reads are large and
// sequential; their size follows the medium's speed so that progress is
// told often. A bounded extent the file ends inside is Unreadable. Never
// Vanished. What it learns of the file (its direct descriptor, the size of
// read the medium takes) it keeps for the next call on the same descriptor.
class MediumReader {
 public:
  ReadBackResult Read(int fd, const std::vector<FileExtent>& extents, const ReadProgress& progress);

 private:
  // One pass over the extents, directly or through the cache; refused is
  // set (and nothing else) when the file system will not read it directly.
  ReadBackResult Pass(int fd, bool direct, const std::vector<FileExtent>& extents, const ReadProgress& progress,
                      bool& refused);

  struct Free {
    void operator()(std::uint8_t* buffer) const noexcept;
  };

  int of_ = -1;           // the descriptor the rest was learnt of
  Fd direct_;             // of the same file, for direct I/O
  bool refused_ = false;  // the file system refuses direct I/O
  std::size_t pace_ = 0;  // the size of the next read; 0 before the first
  std::unique_ptr<std::uint8_t, Free> buffer_;  // aligned for direct I/O
};

// The same, learning nothing for later.
ReadBackResult ReadFromMedium(int fd, const std::vector<FileExtent>& extents, const ReadProgress& progress);
