#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "drive/OemCodePage.h"
#include "fat/FatDirectories.h"

// The directories of a volume as they were read, kept while the medium is
// the one read: a lookup reads nothing of the image. Every write of ours
// that falls on a kept directory goes into it too, so that it stays what
// the medium holds; whoever reads the medium afresh clears it.
class FatDirectoryCache {
 public:
  std::shared_ptr<FatDirectory> Find(std::uint32_t cluster) const;
  // Keeps a directory just read, its index built with short names read in
  // the page. A kept one that claims one of its clusters (a damaged tree)
  // is let go, and so are all the others once they hold more than
  // MostSlots: a walk of a whole tree keeps no more than eight of the
  // largest folders' worth (16 MiB of entries), and a tree of thousands of
  // small folders stays read once.
  void Keep(const std::shared_ptr<FatDirectory>& directory, OemCodePage page);
  // The directory grew by its last cluster, zeros on the medium.
  void Grew(FatDirectory& directory);
  void Forget(std::uint32_t cluster);
  void Clear();
  // We wrote count bytes at the image offset.
  void Wrote(std::uint64_t offset, const std::uint8_t* data, std::size_t count);

 private:
  static constexpr std::size_t MostSlots = 8 * FatDirectory::MaxSlots;
  struct Unit {
    FatDirectory* directory;
    std::size_t index;
  };
  std::unordered_map<std::uint32_t, std::shared_ptr<FatDirectory>> byCluster_;
  std::map<std::uint64_t, Unit> units_;  // by where the cluster (or the root) lies
  std::size_t slots_ = 0;                // of all the kept directories
};
