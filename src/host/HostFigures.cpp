// A host drive's figures: its space as DOS would count it, its media byte and label.
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "host/HostDrive.h"
#include "host/HostError.h"

SpaceFigures HostDrive::Space() {
  struct statvfs fs{};
  if (statvfs(root_.c_str(), &fs) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) CheckRoot();
    ThrowDeviceError(errno, "disk figures");
  }
  const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  // The disk as the user has it: the bytes in use and the bytes free to
  // write; blocks kept back for the superuser count as neither.
  const std::uint64_t used = static_cast<std::uint64_t>(fs.f_blocks - std::min(fs.f_bfree, fs.f_blocks)) * unit;
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * unit;
  return {used + free, free};
}

ClusterFigures HostClusterFigures(const SpaceFigures& space) {
  constexpr std::uint64_t MostClusters = 65535, LargestCluster = 32768;
  const std::uint64_t totalSectors = space.totalBytes / 512;
  const std::uint64_t freeSectors = std::min(space.freeBytes, space.totalBytes) / 512;
  std::uint64_t perCluster = 1;
  while (perCluster < LargestCluster && totalSectors / perCluster > MostClusters) perCluster *= 2;
  std::uint64_t total = totalSectors / perCluster;
  std::uint64_t free = freeSectors / perCluster;
  if (total > MostClusters) {
    free = static_cast<std::uint64_t>(static_cast<long double>(free) * MostClusters / total);
    total = MostClusters;
  }
  return {static_cast<std::uint16_t>(total), static_cast<std::uint16_t>(perCluster), 512,
          static_cast<std::uint16_t>(std::min(free, total))};
}

ClusterFigures HostDrive::Figures() { return HostClusterFigures(Space()); }

std::uint8_t HostDrive::MediaByte() {
  CheckRoot();
  return options_.removable ? 0xF0 : 0xF8;
}

std::optional<std::string> HostDrive::VolumeLabel() {
  CheckRoot();
  if (!options_.label) return std::nullopt;
  std::string label = *options_.label;
  label.resize(11, ' ');
  return label;
}
