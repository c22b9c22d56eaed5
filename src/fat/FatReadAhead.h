#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class FatImageFile;

// The image's data read ahead of the files that use it: a folder of small
// files copied one after the other lies in consecutive clusters, so one
// read of the host serves many files instead of one read each. A read that
// follows the last one reads further ahead each time (up to MaxAhead); any
// other reads what it asks for. The holder drops it whenever what it holds
// may be stale (the image changed, a new command) and tells it of its own
// writes.
class FatReadAhead {
 public:
  static constexpr std::size_t FirstAhead = 16 * 1024;
  static constexpr std::size_t MaxAhead = 256 * 1024;
  // How far past the last read's end a read still follows it (the rest of
  // a file's last cluster, a lost cluster or two between files).
  static constexpr std::uint64_t Follows = 64 * 1024;

  // count bytes at offset, which lie below end (where reading ahead stops).
  void Read(const FatImageFile& file, std::uint64_t offset, void* buffer, std::size_t count, std::uint64_t end);
  void Wrote(std::uint64_t offset, std::size_t count);
  void Drop();

 private:
  std::uint64_t start_ = 0;          // of what is held
  std::vector<std::uint8_t> held_;
  std::uint64_t lastEnd_ = 0;        // where the last read ended
  std::size_t ahead_ = 0;            // how far the next following read looks
};
