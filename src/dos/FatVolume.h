#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/Drive.h"
#include "dos/FatBootSector.h"
#include "dos/FatImageFile.h"
#include "dos/FatTable.h"

// A FAT12 or FAT16 volume in an open image file. The first FAT is kept in
// memory; directories are read when needed. Every change is written in an
// order that leaves the image consistent if the process dies between two
// writes: data, then every FAT copy, then the directory entry. Changes reach
// the medium on Flush. Before the first change the whole tree is checked
// once, and a damaged volume is never written.
class FatVolume : public std::enable_shared_from_this<FatVolume> {
 public:
  // Throws DeviceError 72 when the file holds no FAT12 or FAT16 volume.
  static std::shared_ptr<FatVolume> Open(FatImageFile file);

  const FatGeometry& Geometry() const { return geometry_; }
  const FatImageFile& File() const { return file_; }

  std::optional<std::vector<DirRecord>> ListDirectory(const DosPath& directory);
  std::unique_ptr<FileReader> OpenRead(const DosPath& file);
  // Null also when the existing file is the one sparing names.
  std::unique_ptr<FileWriter> Create(const DosPath& file, const DosTime& now, const FileIdentity* sparing = nullptr);
  bool Delete(const DosPath& file);
  bool MakeDirectory(const DosPath& directory, const DosTime& now);
  // No free entry, and no way to grow: the root, or no free cluster.
  bool DirectoryFull(const DosPath& directory);
  int SetStamp(const DosPath& file, const DosTime& stamp);
  // Makes every change so far durable in the image file.
  void Flush() { file_.Sync(); }

  ClusterFigures Figures() const;
  std::uint8_t MediaByte() const { return geometry_.media; }
  std::optional<std::string> VolumeLabel();
  // Where the path's directory entry lies in the image (0 for the root).
  std::optional<std::uint64_t> EntryOffset(const DosPath& path);
  // The identity of the file whose directory entry lies at the offset.
  FileIdentity EntryIdentity(std::uint64_t offset) const;

  // Empty when the tree is sound, else what is wrong with it (a chain that
  // leaves the volume, loops, ends early, runs into a free cluster, or shares
  // clusters with another chain). Computed once per opened volume.
  const std::string& Damage();

 private:
  class Reader;
  class Writer;

  // A directory read whole: the fixed root, or a subdirectory's chain.
  struct Directory {
    std::uint32_t cluster = 0;  // 0 for the root
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> unitOffsets;  // where each cluster (or the root) lies
    std::uint32_t unitBytes = 0;
    std::size_t Slots() const { return bytes.size() / 32; }
    std::uint8_t* Slot(std::size_t i) { return bytes.data() + i * 32; }
    std::uint64_t SlotOffset(std::size_t i) const {
      return unitOffsets[i * 32 / unitBytes] + (i * 32) % unitBytes;
    }
  };

  explicit FatVolume(FatImageFile file, const FatGeometry& geometry, FatTable fat, bool fatsDiffer);

  std::optional<Directory> ReadDirectory(std::uint32_t cluster);
  std::optional<Directory> OpenDirectory(const DosPath& path, std::size_t parts);
  std::optional<std::size_t> Find(Directory& directory, const std::string& name);
  // The clusters of a chain up to its end mark (or the first limit ones);
  // nullopt when it leaves the volume, loops, or runs into a free cluster.
  std::optional<std::vector<std::uint32_t>> Chain(std::uint32_t first, std::uint32_t limit);

  void RequireWritable();
  std::optional<std::uint32_t> Reserve();
  void Release(std::uint32_t cluster);
  void FlushFat();
  void FreeChain(std::uint32_t first);
  void WriteSlot(Directory& directory, std::size_t slot);
  void RemoveSlot(Directory& directory, std::size_t slot);
  std::optional<std::size_t> FreeSlot(Directory& directory);

  FatImageFile file_;
  FatGeometry geometry_;
  FatTable fat_;
  bool fatsDiffer_;
  std::vector<bool> reserved_;
  std::uint32_t reservedCount_ = 0;
  std::uint32_t nextFree_ = 2;
  std::optional<std::string> damage_;
};
