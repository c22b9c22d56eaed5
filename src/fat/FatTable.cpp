/*
 * Reads and changes packed 12-bit or 16-bit table entries in place, keeping a count of free
 * clusters and a flag for each changed sector. Set updates both, and TakeDirtyRuns hands the flags
 * over and clears them, so its caller then has to write those sectors.
 */
#include "fat/FatTable.h"

#include "fat/LittleEndian.h"

FatTable::FatTable(int bits, std::uint32_t clusterCount, std::uint32_t bytesPerSector,
                   std::vector<std::uint8_t> bytes)
    : bits_(bits),
      clusterCount_(clusterCount),
      bytesPerSector_(bytesPerSector),
      bytes_(std::move(bytes)),
      dirty_((bytes_.size() + bytesPerSector - 1) / bytesPerSector, false) {
  // Data clusters are numbered from 2, so the last is the count plus 1.
  for (std::uint32_t c = 2; c <= LastCluster(); ++c)
    if (Get(c) == 0) ++free_;
}

std::uint32_t FatTable::Get(std::uint32_t cluster) const {
  if (bits_ == 16) return Get16(&bytes_[cluster * 2]);
  // Two 12-bit entries share three bytes: cluster 5 starts at byte 7 and takes the upper 12 bits
  // of the word there.
  std::uint32_t at = cluster + cluster / 2;
  std::uint32_t v = Get16(&bytes_[at]);
  return cluster & 1 ? v >> 4 : v & 0xFFF;
}

void FatTable::Set(std::uint32_t cluster, std::uint32_t value) {
  std::uint32_t old = Get(cluster);
  // Only a change between zero and nonzero moves the count; relinking a used cluster does not.
  if (IsData(cluster)) {
    if (old == 0 && value != 0) --free_;
    if (old != 0 && value == 0) ++free_;
  }
  if (bits_ == 16) {
    Put16(&bytes_[cluster * 2], value);
    Touch(cluster * 2);
    Touch(cluster * 2 + 1);
    return;
  }
  std::uint32_t at = cluster + cluster / 2;
  value &= 0xFFF;
  if (cluster & 1) {
    bytes_[at] = static_cast<std::uint8_t>((bytes_[at] & 0x0F) | (value << 4));
    bytes_[at + 1] = static_cast<std::uint8_t>(value >> 4);
  } else {
    bytes_[at] = static_cast<std::uint8_t>(value);
    bytes_[at + 1] = static_cast<std::uint8_t>((bytes_[at + 1] & 0xF0) | (value >> 8));
  }
  Touch(at);
  // A 12-bit entry can span two sectors: cluster 341 lies in bytes 511 and 512.
  Touch(at + 1);
}

void FatTable::Touch(std::uint32_t byte) { dirty_[byte / bytesPerSector_] = true; }

std::vector<std::pair<std::uint32_t, std::uint32_t>> FatTable::TakeDirtyRuns() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (std::uint32_t s = 0; s < dirty_.size(); ++s) {
    if (!dirty_[s]) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == s)
      ++runs.back().second;
    else
      runs.emplace_back(s, 1);
    dirty_[s] = false;
  }
  return runs;
}
