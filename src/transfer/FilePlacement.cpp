/*
 * Works out where each table row goes on the medium in the drive and whether it fits there. PairOf
 * builds the target path, RoomNeeded adds the catalogue and missing folders to the size, and Fits
 * compares that with the free bytes. FirstFit joins these with the directory check to pick the
 * next row. The medium's size is cached, so NextMedium must be called when another goes in.
 */
#include "transfer/FilePlacement.h"

#include <algorithm>

#include "shell/ErrorTrap.h"
#include "shell/ProgramState.h"
#include "transfer/RunCatalogue.h"
#include "transfer/TargetMedium.h"
#include "transfer/TargetTree.h"
#include "transfer/TransferRun.h"

Pair FilePlacement::PairOf(std::size_t index) const {
  const FileRow& row = state_.Command.FileTable[index];
  const std::size_t slash = row.Name.rfind('\\');
  const std::string namePart = slash == std::string::npos ? row.Name : row.Name.substr(slash + 1);
  Pair pair;
  pair.source = row.Name;
  pair.target = targetPath_ + namePart;
  pair.size = row.Size;
  pair.row = index;
  // Such a row keeps no folders: its file goes straight into the target directory, and the pair
  // stays placed.
  if (row.KeptFrom == 0 || row.KeptFrom > row.Name.size()) return pair;
  pair.base = row.Name.substr(0, row.KeptFrom);
  // With KeptFrom 8, "C:\WORK\DOCS\SUB\A.TXT" splits into the base "C:\WORK\" and the kept path
  // "DOCS\SUB\".
  pair.kept = slash == std::string::npos || slash < row.KeptFrom ? std::string()
                                                                   : row.Name.substr(row.KeptFrom, slash + 1 - row.KeptFrom);
  if (pair.kept.empty()) return pair;
  // Until its directories stand on this medium the name is only where it
  // will go: nothing of that name is there yet.
  const std::string* made = tree_.Made(pair.kept);
  pair.placed = made != nullptr;
  pair.target = (pair.placed ? *made : targetPath_ + pair.kept) + namePart;
  return pair;
}

bool FilePlacement::Fits(const Pair& pair, long long free) {
  const long long need = RoomNeeded(pair);
  if (free < need) return false;
  const long long cluster = static_cast<long long>(medium_.ClusterBytes());
  // With clusters of 1024, 5000 bytes free and 4500 needed, only 500 remain, so a growing
  // directory would find no cluster. A pair not yet placed passes, its missing folders being
  // counted in RoomNeeded.
  if (!run_.Transfer.DisketteTarget || !pair.placed || free - need >= cluster) return true;
  const std::string directory = pair.target.substr(0, pair.target.rfind('\\') + 1);
  return !medium_.EntryGrows(directory, Trapped(state_, [&] { return state_.Dos.OwnName(pair.source); }));
}

long long FilePlacement::RoomNeeded(const Pair& pair) {
  long long room = std::max(pair.size, 0LL);
  // This is the room for the whole catalogue with the new row in it, not for that row alone.
  if (run_.Catalogued)
    room += static_cast<long long>(
        CatalogueRoom(run_, RowBytesBound(pair.source.size()), medium_.ClusterBytes(), MediumBytes()));
  if (pair.placed) return room;
  return room + static_cast<long long>(tree_.Missing(pair.kept) * medium_.ClusterBytes());
}

std::optional<int> FilePlacement::FirstFit(int p, long long free) {
  for (int q = p; q < static_cast<int>(state_.Command.FileTable.size()); ++q) {
    const FileRow& row = state_.Command.FileTable[static_cast<std::size_t>(q)];
    // The bare size rules out most misfits before a pair is built. A later small file may be
    // chosen ahead of a larger one: with 1000 bytes free, a row of 5000 is passed over for one of
    // 300.
    if (!ToDo(row) || row.Size > free) continue;
    const Pair pair = PairOf(static_cast<std::size_t>(q));
    if (!Fits(pair, free)) continue;
    if (!run_.Transfer.DisketteTarget || !TargetDirectoryFull(&pair)) return q;
  }
  return std::nullopt;
}

bool FilePlacement::TooLargeForTarget(const FileRow& row, const SpaceFigures& space) {
  // Without the clamp a negative size would turn into a huge unsigned number and count as too
  // large.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(row.Size, 0)) > space.totalBytes;
}

bool FilePlacement::TargetDirectoryFull(const Pair* pair) {
  if (pair && !pair->kept.empty()) {
    if (pair->placed) {
      const std::string folder = pair->target.substr(0, pair->target.rfind('\\') + 1);
      return medium_.DirectoryFull(folder, Trapped(state_, [&] { return state_.Dos.OwnName(pair->source); }));
    }
    const std::optional<std::pair<std::string, std::string>> next = tree_.NextToMake(pair->base, pair->kept);
    if (next) return medium_.DirectoryFull(next->first, next->second);
  }
  return medium_.DirectoryFull(run_.Transfer.TargetPath,
                                pair ? Trapped(state_, [&] { return state_.Dos.OwnName(pair->source); }) : std::string());
}

std::uint64_t FilePlacement::MediumBytes() {
  // Zero means not yet read. A failed reading leaves it zero, so the next call asks again, and
  // meanwhile CatalogueOfTheWholeSet answers false.
  if (mediumBytes_ == 0) {
    const std::optional<SpaceFigures> space = medium_.Space(0);
    mediumBytes_ = space ? space->totalBytes : 0;
  }
  return mediumBytes_;
}
