#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The layout of a FAT12 or FAT16 volume, from its boot sector's BPB.
struct FatGeometry {
  std::uint16_t bytesPerSector = 512;
  std::uint8_t sectorsPerCluster = 1;
  std::uint16_t reservedSectors = 1;
  std::uint8_t fatCount = 2;
  std::uint16_t rootEntries = 224;
  std::uint32_t totalSectors = 0;
  std::uint8_t media = 0xF0;
  std::uint16_t sectorsPerFat = 9;
  std::uint16_t sectorsPerTrack = 18;
  std::uint16_t heads = 2;
  std::uint32_t hiddenSectors = 0;
  std::uint8_t driveNumber = 0;
  bool extendedSignature = false;  // 0x29: serial, label and type follow
  std::uint32_t serial = 0;
  std::string label;  // 11 characters as stored; empty without the extended signature

  // Derived by ParseBootSector.
  int fatBits = 12;
  std::uint32_t rootSectors = 0;
  std::uint32_t firstDataSector = 0;
  std::uint32_t clusterCount = 0;  // data clusters, numbered 2..clusterCount+1
  std::uint64_t imageOffset = 0;   // where the volume starts in the image (a partition)

  std::uint32_t ClusterBytes() const { return static_cast<std::uint32_t>(bytesPerSector) * sectorsPerCluster; }
  std::uint32_t FatBytes() const { return static_cast<std::uint32_t>(bytesPerSector) * sectorsPerFat; }
  std::uint64_t FatOffset(int copy) const {
    return imageOffset + static_cast<std::uint64_t>(bytesPerSector) *
                             (reservedSectors + static_cast<std::uint32_t>(copy) * sectorsPerFat);
  }
  // The fixed root directory follows the last copy of the table.
  std::uint64_t RootOffset() const { return FatOffset(fatCount); }
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return imageOffset + static_cast<std::uint64_t>(bytesPerSector) * firstDataSector +
           static_cast<std::uint64_t>(cluster - 2) * ClusterBytes();
  }
  std::uint64_t VolumeBytes() const { return static_cast<std::uint64_t>(bytesPerSector) * totalSectors; }
};

// Reads and checks the BPB of a boot sector (at least 512 bytes). nullopt,
// with the reason in why, when it describes no usable FAT12 or FAT16 volume.
std::optional<FatGeometry> ParseBootSector(const std::uint8_t* sector, std::size_t size, std::string& why);

// A boot sector for the geometry (512 bytes): BPB, extended signature,
// serial, label ("NO NAME" when empty), a stub that says the disk does not boot.
void WriteBootSector(const FatGeometry& geometry, std::uint8_t* sector);
