/*
 * Follows, frees and reserves cluster chains in the table held in memory, and writes that table to
 * the medium. A reservation lives beside the table, whose entry stays 0 until the chain is set, so
 * a search must check both. FlushFat is the step that makes table changes lasting, after comparing
 * the medium with what was last stored unless the caller has looked already.
 */
#include "fat/FatAllocation.h"

#include <cstring>

#include "drive/DeviceError.h"
#include "fat/FatVolume.h"

// Stopping at the limit is no failure: for 5, 6, 7, 8 and limit 3 it gives 5, 6, 7 without looking
// at where 7 leads. A free cluster holds 0, which is no data cluster, so the next turn gives
// nullopt.
std::optional<std::vector<std::uint32_t>> ClusterChain(const FatTable& fat, std::uint32_t first, std::uint32_t limit) {
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(fat.LastCluster() + 1, false);
  std::uint32_t c = first;
  while (chain.size() < limit) {
    if (!fat.IsData(c) || seen[c]) return std::nullopt;
    seen[c] = true;
    chain.push_back(c);
    std::uint32_t next = fat.Get(c);
    if (fat.IsEnd(next)) break;
    c = next;
  }
  return chain;
}

void FreeChain(FatTable& fat, std::uint32_t first) {
  std::uint32_t c = first;
  for (std::uint32_t n = 0; n < fat.ClusterCount() && fat.IsData(c); ++n) {
    // Read before the entry is cleared, or the rest of the chain would be lost. In a loop the walk
    // meets an entry it has already set to 0 and stops.
    std::uint32_t next = fat.Get(c);
    if (next == 0) break;
    fat.Set(c, 0);
    if (fat.IsEnd(next)) break;
    c = next;
  }
}

void ClusterReservations::Reset(std::uint32_t clusterCount) {
  reserved_.assign(clusterCount + 2, false);
  count_ = 0;
  nextFree_ = 2;
}

std::optional<std::uint32_t> ClusterReservations::Reserve(const FatTable& fat) {
  std::uint32_t last = fat.LastCluster();
  if (nextFree_ < 2 || nextFree_ > last) nextFree_ = 2;
  // Goes round once from the last position: with last 10 and a start at 9 it tries 9, 10, 2, 3 and
  // so on to 8.
  for (std::uint32_t n = 0, c = nextFree_; n < fat.ClusterCount(); ++n, c = c == last ? 2 : c + 1) {
    if (fat.Get(c) == 0 && !reserved_[c]) {
      reserved_[c] = true;
      ++count_;
      nextFree_ = c == last ? 2 : c + 1;
      return c;
    }
  }
  return std::nullopt;
}

void ClusterReservations::Release(const FatTable& fat, std::uint32_t cluster) {
  if (fat.IsData(cluster) && reserved_[cluster]) {
    reserved_[cluster] = false;
    --count_;
  }
}

bool FatVolume::FlushFat(const std::uint8_t* entry, std::uint64_t entryOffset, bool looked, std::size_t entryBytes) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs = fat_.TakeDirtyRuns();
  if (fatsDiffer_) runs.assign(1, {0, geometry_.sectorsPerFat});
  if (runs.empty()) return false;
  // A table changed on the medium by another program since we last wrote it
  // would be overwritten with ours.
  if (!looked) {
    std::vector<std::uint8_t> onMedium(storedFat_.size());
    file_.ReadAt(geometry_.FatOffset(0), onMedium.data(), onMedium.size());
    if (onMedium != storedFat_) {
      Reload();
      throw DeviceError(DosError::DeviceIoError, "allocation table changed by another program");
    }
  }
  // Every copy in one write, from the first changed sector of the first copy
  // to the last changed sector of the last: a process killed between two
  // writes cannot leave the copies unequal. An entry of the root, which
  // follows the last copy, goes in the same write, after the table.
  const std::uint32_t bps = geometry_.bytesPerSector;
  // With 512-byte sectors, 9 per table, two copies and changed sectors 2 and 5 to 6, from is 1024
  // and to is 3584: the first copy gives bytes 1024 to 4608, the second 0 to 3584.
  const std::size_t from = static_cast<std::size_t>(runs.front().first) * bps;
  const std::uint8_t* bytes = fat_.Bytes().data();
  const std::size_t size = fat_.Bytes().size();
  const std::uint64_t root = geometry_.RootOffset();
  const bool withEntry = entry != nullptr && entryOffset >= root &&
                         entryOffset + entryBytes <= root + static_cast<std::uint64_t>(geometry_.rootEntries) * 32;
  const std::size_t to = withEntry ? size : static_cast<std::size_t>(runs.back().first + runs.back().second) * bps;
  std::vector<std::pair<const void*, std::size_t>> pieces;
  for (int k = 0; k < geometry_.fatCount; ++k) {
    const std::size_t start = k == 0 ? from : 0, end = k + 1 == geometry_.fatCount ? to : size;
    pieces.emplace_back(bytes + start, end - start);
  }
  std::vector<std::uint8_t> rootBytes;
  if (withEntry) {
    // The write must have no gap, so the root's bytes before the entry are read and written back
    // unchanged: an entry at offset 96 makes 128 bytes, 96 of them read.
    rootBytes.resize(static_cast<std::size_t>(entryOffset - root) + entryBytes);
    file_.ReadAt(root, rootBytes.data(), rootBytes.size() - entryBytes);
    std::memcpy(rootBytes.data() + rootBytes.size() - entryBytes, entry, entryBytes);
    pieces.emplace_back(rootBytes.data(), rootBytes.size());
  }
  Store(geometry_.FatOffset(0) + from, pieces, !looked);
  storedFat_ = fat_.Bytes();
  fatsDiffer_ = false;
  return withEntry;
}
