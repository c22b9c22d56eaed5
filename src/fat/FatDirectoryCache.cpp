/*
 * Holds directories by first cluster and maps image offsets back to them, so that a write to the
 * image can be carried into the held bytes and their index. byCluster_ shares ownership of the
 * directories while units_ has only bare pointers, so both maps and slots_ must change together.
 * Keep enters a directory, Wrote and Grew follow its changes, Forget and Clear take it out.
 */
#include "fat/FatDirectoryCache.h"

#include <algorithm>
#include <cstring>

#include "fat/FatDirEntry.h"

std::shared_ptr<FatDirectory> FatDirectoryCache::Find(std::uint32_t cluster) const {
  const auto found = byCluster_.find(cluster);
  return found == byCluster_.end() ? nullptr : found->second;
}

void FatDirectoryCache::Keep(const std::shared_ptr<FatDirectory>& d, OemCodePage page) {
  d->index.Build(d->bytes.data(), d->Slots(), page);
  // Forgotten first, so that a directory read again does not count twice against the limit.
  Forget(d->cluster);
  if (slots_ + d->Slots() > MostSlots) Clear();
  for (std::uint64_t offset : d->unitOffsets) {
    const auto taken = units_.find(offset);
    if (taken != units_.end()) Forget(taken->second.directory->cluster);
  }
  for (std::size_t i = 0; i < d->unitOffsets.size(); ++i) units_[d->unitOffsets[i]] = Unit{d.get(), i};
  byCluster_[d->cluster] = d;
  slots_ += d->Slots();
}

void FatDirectoryCache::Grew(FatDirectory& d) {
  const std::size_t added = d.unitBytes / FatEntry::Size;
  d.index.Update(d.bytes.data(), d.Slots(), d.Slots() - added, d.Slots() - 1);
  if (Find(d.cluster).get() != &d) return;
  // Added before the Forget below, which subtracts all of Slots(), the new cluster's included.
  slots_ += added;
  const std::uint64_t offset = d.unitOffsets.back();
  const auto taken = units_.find(offset);
  if (taken != units_.end()) {
    Forget(taken->second.directory->cluster);
    // If the offset was already one of d's own, Forget has just dropped d, and a unit entered now
    // would point at a directory no longer kept.
    if (Find(d.cluster).get() != &d) return;
  }
  units_[offset] = Unit{&d, d.unitOffsets.size() - 1};
}

void FatDirectoryCache::Forget(std::uint32_t cluster) {
  const auto found = byCluster_.find(cluster);
  if (found == byCluster_.end()) return;
  for (std::uint64_t offset : found->second->unitOffsets) {
    const auto unit = units_.find(offset);
    if (unit != units_.end() && unit->second.directory == found->second.get()) units_.erase(unit);
  }
  slots_ -= found->second->Slots();
  byCluster_.erase(found);
}

void FatDirectoryCache::Clear() {
  units_.clear();
  byCluster_.clear();
  slots_ = 0;
}

void FatDirectoryCache::Wrote(std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
  const std::uint64_t end = offset + count;
  // This finds the first unit starting behind offset; the one before it may still hold the start
  // of the write.
  auto unit = units_.upper_bound(offset);
  if (unit != units_.begin()) --unit;
  for (; unit != units_.end() && unit->first < end; ++unit) {
    FatDirectory& d = *unit->second.directory;
    const std::uint64_t from = std::max(offset, unit->first), to = std::min(end, unit->first + d.unitBytes);
    if (from >= to) continue;
    // With 1024-byte units, a write 64 bytes into unit 2 lands at 2112, which is slot 66.
    const std::size_t at = unit->second.index * d.unitBytes + static_cast<std::size_t>(from - unit->first);
    const std::size_t length = static_cast<std::size_t>(to - from);
    std::uint8_t* held = d.bytes.data() + at;
    const std::uint8_t* written = data + (from - offset);
    if (held != written) std::memmove(held, written, length);
    const std::size_t first = at / FatEntry::Size, last = (at + length - 1) / FatEntry::Size;
    d.index.Update(d.bytes.data(), d.Slots(), first, last);
  }
}
