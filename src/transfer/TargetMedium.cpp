#include "transfer/TargetMedium.h"

#include <algorithm>

#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "transfer/TransferRun.h"

namespace {

// On a fixed drive the figures read are used again while they leave room to
// spare: each file written since counted with what its blocks and entry may
// take beyond its size, room for the next file with a margin, and a fresh
// reading every few hundred files whatever they say.
constexpr std::uint64_t FileSlack = 64 * 1024, SpaceMargin = 16 << 20;
constexpr int ReadSpaceEvery = 256;

}  // namespace

std::optional<SpaceFigures> TargetMedium::Space(long long size, bool afresh) {
  const std::uint64_t wanted = static_cast<std::uint64_t>(std::max(size, 0LL));
  if (!afresh && !settings_.DisketteTarget && space_ && uses_ < ReadSpaceEvery &&
      space_->freeBytes >= taken_ + wanted + SpaceMargin) {
    ++uses_;
    return SpaceFigures{space_->totalBytes, space_->freeBytes - taken_};
  }
  Drive* drive = state_.Dos.Drives().Find(settings_.TargetLetter);
  space_.reset();
  if (drive == nullptr) return std::nullopt;
  space_ = Trapped(state_, [&] { return drive->Space(); });
  taken_ = 0;
  uses_ = 0;
  return space_;
}

void TargetMedium::Took(long long size) { taken_ += static_cast<std::uint64_t>(std::max(size, 0LL)) + FileSlack; }

std::uint64_t TargetMedium::ClusterBytes() {
  if (clusterBytes_ == 0) {
    if (Drive* drive = state_.Dos.Drives().Find(settings_.TargetLetter)) {
      const ClusterFigures f = Trapped(state_, [&] { return drive->Figures(); });
      clusterBytes_ = std::uint64_t{f.sectorsPerCluster} * f.bytesPerSector;
    }
    if (clusterBytes_ == 0) clusterBytes_ = 512;
  }
  return clusterBytes_;
}

bool TargetMedium::DirectoryFull(const std::string& path, const std::string& ownName) {
  const std::optional<ResolvedPath> directory = state_.Dos.Drives().Resolve(path);
  Drive* drive = directory ? state_.Dos.Drives().Find(directory->letter) : nullptr;
  if (drive == nullptr) return false;
  return Trapped(state_, [&] { return drive->DirectoryFull(directory->path, ownName); });
}

bool TargetMedium::EntryGrows(const std::string& directory, const std::string& ownName) {
  const std::optional<ResolvedPath> resolved = state_.Dos.Drives().Resolve(directory);
  Drive* drive = resolved ? state_.Dos.Drives().Find(resolved->letter) : nullptr;
  if (drive == nullptr) return false;
  return Trapped(state_, [&] { return drive->EntryGrowsDirectory(resolved->path, ownName); });
}

void TargetMedium::Flush() {
  const std::string drive(1, settings_.TargetLetter);
  Trapped(state_, [&] { state_.Dos.FlushDrive(drive); });
}
