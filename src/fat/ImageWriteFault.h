#pragma once
#include <cstdint>
#include <optional>

// A medium that lies, for tests: the byte at one offset of an image is
// stored inverted by the first writes that cover it, and those writes
// report success. Given to the image files of the volumes a test opens
// (ImageVolumes), it counts its faults across them: a file written again
// onto the next diskette of a set is stored as written.
class ImageWriteFault {
 public:
  // times: how many writes it changes; 0 for every one.
  explicit ImageWriteFault(std::uint64_t offset, int times = 1) : offset_(offset), times_(times) {}

  // For a write of count bytes at offset: where in it the byte to change
  // lies, while faults are left (counted as struck).
  std::optional<std::uint64_t> Strike(std::uint64_t offset, std::uint64_t count);
  // How many writes it changed.
  int Struck() const { return struck_; }

 private:
  std::uint64_t offset_;
  int times_;
  int struck_ = 0;
};
