/*
 * Looks for damage in two stages and describes the first found as text. TableDamage checks the
 * links of the table by themselves; TreeDamage then walks the directories breadth first and lets
 * each file or directory claim its chain. The order matters, as the tree walk follows chains
 * without a guard against loops. The volume keeps the result, and Damage revalidates before asking
 * for it.
 */
#include "fat/FatDamage.h"

#include <deque>

#include "drive/StopRequest.h"
#include "fat/FatDirEntry.h"
#include "fat/FatVolume.h"

using FatEntry::DirectoryBit;
using FatEntry::LabelBit;

std::string TableDamage(const FatTable& fat) {
  const std::uint32_t last = fat.LastCluster();
  // The bad-cluster mark lies 8 below the end mark, on FAT12 0xFFF - 8 = 0xFF7.
  const std::uint32_t bad = fat.EndMark() - 8;
  auto allocated = [&](std::uint32_t c) { return fat.Get(c) != 0 && fat.Get(c) != bad; };
  std::vector<bool> pointedTo(last + 1, false);
  for (std::uint32_t c = 2; c <= last; ++c) {
    std::uint32_t next = fat.Get(c);
    if (next == 0 || next == bad || fat.IsEnd(next)) continue;
    const std::string at = "cluster " + std::to_string(c);
    if (!fat.IsData(next)) return at + " points out of the volume";
    if (fat.Get(next) == 0) return at + " points to free cluster " + std::to_string(next);
    if (fat.Get(next) == bad) return at + " points to bad cluster " + std::to_string(next);
    if (pointedTo[next]) return "cross-linked cluster " + std::to_string(next);
    pointedTo[next] = true;
  }
  // Every entry points to one cluster at most, and each cluster is pointed to
  // at most once: what the chains from the first clusters miss is a loop.
  std::vector<bool> reached(last + 1, false);
  for (std::uint32_t c = 2; c <= last; ++c) {
    // Starts from clusters nothing points to. With 2 to 3 to end and 5 to 6 to 5, the walk from 2
    // reaches 2 and 3; 5 and 6 are both pointed to, so no walk enters them and the loop is
    // reported at 5.
    if (!allocated(c) || pointedTo[c]) continue;
    for (std::uint32_t at = c; fat.IsData(at) && !reached[at]; at = fat.Get(at)) reached[at] = true;
  }
  for (std::uint32_t c = 2; c <= last; ++c)
    if (allocated(c) && !reached[c]) return "cluster chain loops at cluster " + std::to_string(c);
  return {};
}

// Allocated clusters that no entry leads to are not reported: owned serves to find chains claimed
// twice, not chains left over.
std::string TreeDamage(const FatTable& fat, std::uint32_t clusterBytes,
                       const std::function<std::optional<FatDirectory>(std::uint32_t)>& readDirectory) {
  const std::uint32_t last = fat.LastCluster();
  std::vector<bool> pointedTo(last + 1, false);
  for (std::uint32_t c = 2; c <= last; ++c)
    if (fat.IsData(fat.Get(c))) pointedTo[fat.Get(c)] = true;
  std::vector<bool> owned(last + 1, false);
  std::string damage;
  // The table is sound: a chain from a first cluster ends at an end mark.
  auto claim = [&](std::uint32_t first, std::optional<std::uint32_t> length, const std::string& name) -> bool {
    if (!fat.IsData(first) || fat.Get(first) == 0 || fat.Get(first) == fat.EndMark() - 8) {
      damage = "cluster chain of " + name + " starts at a free, bad or no cluster";
      return false;
    }
    // A first cluster must be the head of its chain. Being pointed to means the entry starts
    // midway; being owned means another entry has claimed the same chain.
    if (pointedTo[first] || owned[first]) {
      damage = "cluster chain of " + name + " starts inside another chain";
      return false;
    }
    std::uint32_t count = 0;
    for (std::uint32_t c = first; fat.IsData(c); c = fat.Get(c)) {
      owned[c] = true;
      ++count;
    }
    if (length && count != *length) {
      damage = "size of " + name + " differs from its cluster chain";
      return false;
    }
    return true;
  };
  std::deque<std::pair<std::uint32_t, std::string>> queue{{0, "\\"}};
  const std::uint32_t cb = clusterBytes;
  // Every directory claims its first cluster before it is queued: one that
  // an entry leads to again (a loop) is damage, and each is read once.
  while (!queue.empty()) {
    // A large tree takes a while: the screen keeps up, a signal ends it.
    CheckStop();
    auto [cluster, where] = queue.front();
    queue.pop_front();
    std::optional<FatDirectory> d = readDirectory(cluster);
    if (!d) return "unreadable directory " + where;
    for (std::size_t i = 0; i < d->Slots(); ++i) {
      const std::uint8_t* e = d->Slot(i);
      if (FatEntry::IsEnd(e)) break;
      std::uint8_t attribute = FatEntry::Attribute(e);
      // Dot entries lead back to directories already claimed, so following them would report a
      // sound tree as damaged.
      if (e[0] == FatEntry::Deleted || FatEntry::IsLongName(e) || (attribute & LabelBit) || IsDotEntry(e))
        continue;
      std::string name = where + (where.size() > 1 ? "\\" : "") + FatEntry::DecodeName(e);
      std::uint32_t first = FatEntry::FirstCluster(e);
      if (attribute & DirectoryBit) {
        if (!claim(first, std::nullopt, name)) return damage;
        queue.emplace_back(first, name);
      } else {
        std::uint32_t size = FatEntry::FileSize(e);
        // Rounds up, in 64 bits because size + cb - 1 can pass 32: with 1024-byte clusters 2049
        // bytes need 3.
        std::uint32_t needed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + cb - 1) / cb);
        // An empty file has no chain. One that names a cluster all the same goes on to claim,
        // where a count of at least 1 differs from the 0 needed.
        if (first == 0 && needed == 0) continue;
        if (!claim(first, needed, name)) return damage;
      }
    }
  }
  return {};
}

const std::string& FatVolume::Damage() {
  Revalidate();
  return CurrentDamage();
}

const std::string& FatVolume::CurrentDamage() {
  if (damage_) return *damage_;
  damage_ = TableDamage(fat_);
  if (damage_->empty())
    damage_ = TreeDamage(fat_, geometry_.ClusterBytes(),
                         [this](std::uint32_t cluster) { return ReadDirectoryFromMedium(cluster); });
  return *damage_;
}
