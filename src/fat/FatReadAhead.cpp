/*
 * Answers reads from a held stretch of the image where it can, and reads further ahead the longer
 * reads follow one another. Wrote has to be told of each write, or Read would return stale bytes;
 * Drop forgets everything.
 */
#include "fat/FatReadAhead.h"

#include <algorithm>
#include <cstring>

#include "fat/FatImageFile.h"

void FatReadAhead::Read(const FatImageFile& file, std::uint64_t offset, void* buffer, std::size_t count,
                        std::uint64_t end) {
  if (offset >= start_ && offset + count <= start_ + held_.size()) {
    std::memcpy(buffer, held_.data() + (offset - start_), count);
    lastEnd_ = offset + count;
    return;
  }
  const bool follows = lastEnd_ != 0 && offset >= lastEnd_ && offset - lastEnd_ <= Follows;
  // Doubles with each following read that misses the held stretch; a jump resets it to 0.
  ahead_ = follows ? std::min(std::max(ahead_ * 2, FirstAhead), MaxAhead) : 0;
  const std::uint64_t room = end > offset ? end - offset : 0;
  // Never reaches past end; where that leaves no more than count, the read goes straight to the
  // caller's buffer.
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, ahead_), room));
  lastEnd_ = offset + count;
  if (wanted <= count) {
    held_.clear();
    file.ReadAt(offset, buffer, count);
    return;
  }
  held_.resize(wanted);
  try {
    file.ReadAt(offset, held_.data(), wanted);
  } catch (...) {
    // Reading ahead may fail where the read asked for would not (an image
    // cut short): that read alone tells.
    held_.clear();
    file.ReadAt(offset, buffer, count);
    return;
  }
  start_ = offset;
  std::memcpy(buffer, held_.data(), count);
}

void FatReadAhead::Wrote(std::uint64_t offset, std::size_t count) {
  if (!held_.empty() && offset < start_ + held_.size() && start_ < offset + count) held_.clear();
}

void FatReadAhead::Drop() {
  held_.clear();
  lastEnd_ = 0;
  ahead_ = 0;
}
