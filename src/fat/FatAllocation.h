#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "fat/FatTable.h"

// The clusters of a chain up to its end mark (or the first limit ones);
// nullopt when it leaves the volume, loops, or runs into a free cluster.
std::optional<std::vector<std::uint32_t>> ClusterChain(const FatTable& fat, std::uint32_t first, std::uint32_t limit);
// Marks the chain's clusters free in the table (up to a free or bad entry).
void FreeChain(FatTable& fat, std::uint32_t first);

// Free clusters taken for files being written: their chains stay in memory
// until Commit, and no other file may take the clusters meanwhile.
class ClusterReservations {
 public:
  // A fresh reading of a table of so many clusters: nothing is reserved.
  void Reset(std::uint32_t clusterCount);
  // The next free cluster not reserved, from where the last search ended.
  std::optional<std::uint32_t> Reserve(const FatTable& fat);
  void Release(const FatTable& fat, std::uint32_t cluster);
  std::uint32_t Count() const { return count_; }

 private:
  std::vector<bool> reserved_;
  std::uint32_t count_ = 0;
  std::uint32_t nextFree_ = 2;
};
