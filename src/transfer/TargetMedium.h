#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "drive/Drive.h"

struct ProgramState;
struct TransferSettings;

// The medium in a transfer's target drive as the run sees it: its space
// figures, read afresh only as often as they may mislead, its cluster size,
// whether its target directory takes a further entry, and its flush.
class TargetMedium {
 public:
  TargetMedium(ProgramState& state, const TransferSettings& settings) : state_(state), settings_(settings) {}

  // The figures as they bear on a file of the size: on a diskette always as
  // read now, for its files fill it to the last byte; afresh after a file
  // in the way was deleted. nullopt without a drive.
  std::optional<SpaceFigures> Space(long long size, bool afresh = false);
  // A file of the size was written since the figures were read.
  void Took(long long size);
  std::uint64_t ClusterBytes();
  // Whether the directory (drive and path) takes no further entry (for a
  // file of that own name, where given).
  bool DirectoryFull(const std::string& directory, const std::string& ownName);
  // Whether a file of the own name in the directory (drive and path) takes
  // a further cluster of it for its entries.
  bool EntryGrows(const std::string& directory, const std::string& ownName);
  // Makes everything written so far durable on the medium.
  void Flush();
  // Another medium is in the drive.
  void NextMedium() { clusterBytes_ = 0; }

 private:
  ProgramState& state_;
  const TransferSettings& settings_;
  std::optional<SpaceFigures> space_;
  std::uint64_t taken_ = 0;  // what may have gone since the figures were read
  int uses_ = 0;             // how often they served
  std::uint64_t clusterBytes_ = 0;
};
