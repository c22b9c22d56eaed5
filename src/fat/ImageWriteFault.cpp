/*
 * Tells whether a write covers the one chosen byte, and counts such writes up to a limit.
 */
#include "fat/ImageWriteFault.h"

std::optional<std::uint64_t> ImageWriteFault::Strike(std::uint64_t offset, std::uint64_t count) {
  if (offset_ < offset || offset_ - offset >= count) return std::nullopt;
  if (times_ != 0 && struck_ >= times_) return std::nullopt;
  ++struck_;
  return offset_ - offset;
}
