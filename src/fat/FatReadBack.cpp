/*
 * Turns a file's cluster chain and byte size into extents of the image file, refuses a chain too
 * short for the size, and has the image file read the extents back.
 */
#include "fat/FatVolume.h"

#include <algorithm>

ReadBackResult FatVolume::ReadBackChain(const std::vector<std::uint32_t>& chain, std::uint32_t size,
                                  const ReadProgress& progress) const {
  const std::uint32_t clusterBytes = geometry_.ClusterBytes();
  // Rounds up to whole clusters. With 2048-byte clusters, 5000 bytes need 3, and the last adds
  // only its 904 used bytes to a run. Size 0 needs none and leaves the runs empty.
  const std::size_t needed = (std::size_t{size} + clusterBytes - 1) / clusterBytes;
  if (chain.size() < needed) return ReadBackDigest(progress).Unreadable("the file's cluster chain ends before its size");
  // Adjacent clusters make one run, read in large pieces.
  std::vector<FileExtent> runs;
  std::uint64_t left = size;
  for (std::size_t i = 0; i < needed; ++i) {
    const std::uint64_t offset = geometry_.ClusterOffset(chain[i]);
    const std::uint64_t length = std::min<std::uint64_t>(clusterBytes, left);
    left -= length;
    if (!runs.empty() && runs.back().offset + runs.back().length == offset) runs.back().length += length;
    else runs.push_back({offset, length});
  }
  return file_.ReadStored(runs, progress);
}
