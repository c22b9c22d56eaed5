#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// One FAT12 or FAT16 allocation table held in memory, with the sectors that
// changed since they were last taken for writing.
class FatTable {
 public:
  FatTable(int bits, std::uint32_t clusterCount, std::uint32_t bytesPerSector, std::vector<std::uint8_t> bytes);

  std::uint32_t ClusterCount() const { return clusterCount_; }
  std::uint32_t LastCluster() const { return clusterCount_ + 1; }
  std::uint32_t Get(std::uint32_t cluster) const;
  void Set(std::uint32_t cluster, std::uint32_t value);

  std::uint32_t EndMark() const { return bits_ == 12 ? 0xFFF : 0xFFFF; }
  bool IsEnd(std::uint32_t value) const { return value >= (bits_ == 12 ? 0xFF8u : 0xFFF8u); }
  bool IsData(std::uint32_t cluster) const { return cluster >= 2 && cluster <= LastCluster(); }
  std::uint32_t FreeCount() const { return free_; }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Runs of changed sectors as (first sector, count), and forgets them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> TakeDirtyRuns();

 private:
  void Touch(std::uint32_t byte);

  int bits_;
  std::uint32_t clusterCount_;
  std::uint32_t bytesPerSector_;
  std::vector<std::uint8_t> bytes_;
  std::vector<bool> dirty_;
  std::uint32_t free_ = 0;
};
