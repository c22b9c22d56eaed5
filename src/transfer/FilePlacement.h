#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "dos/FileServices.h"
#include "shell/ProgramState.h"

class TargetMedium;
class TargetTree;
struct TransferRun;

// One file to transfer. The source is the row's name as the table holds
// it, trailing blanks and all, which is also how the log names it.
struct Pair {
  std::string source;
  std::string target;
  long long size = 0;  // as the table gives it
  // Of a branch: the source's directory up to the branch's parent, and the
  // path below it that the target keeps ("DOCS\SUB\"); placed once every
  // level of that path stands in the target directory of this medium.
  std::string base, kept;
  bool placed = true;
  std::size_t row = 0;  // in the table
  // A part of a file too large for a diskette: its bytes, its number (from
  // 1; 0 for a whole file) and the sum of the whole file as its parts go.
  CopyRange range;
  int part = 0;
};

// A row the run has still to write.
inline bool ToDo(const FileRow& row) { return !row.Done && !row.Directory; }

// Where the files of a run go on the medium in the target drive, and
// whether they fit there: each one's target path (under the folders of its
// branch as they stand on this medium), the room it takes beyond its bytes,
// and whether the folder it goes into takes its entry.
class FilePlacement {
 public:
  FilePlacement(ProgramState& state, TransferRun& run, TargetTree& tree, TargetMedium& medium, std::string targetPath)
      : state_(state), run_(run), tree_(tree), medium_(medium), targetPath_(std::move(targetPath)) {}

  Pair PairOf(std::size_t index) const;
  // Whether the file fits into free bytes: with what it takes beyond its
  // bytes, and on a diskette filled to its last cluster the one its
  // directory may need to grow for the file's entries (else the file would
  // lose its long name there).
  bool Fits(const Pair& pair, long long free);
  // What a file takes of the medium beyond its bytes: its row of the
  // catalogue, and a cluster for each directory level it still needs there.
  long long RoomNeeded(const Pair& pair);
  // The first row from p on that is still to do and fits into free bytes
  // (on a diskette, with its name into its directory).
  std::optional<int> FirstFit(int p, long long free);
  // A diskette whose target directory takes no further entry is as full as
  // one without free bytes: every file needs an entry, and one whose own
  // name does not fit beside its short entry would lose it. Given no pair:
  // whether a short entry alone still fits. A file of a branch goes into a
  // folder of its own: that folder's room counts, or, where it is still to
  // be made, the room for it in the folder it goes into.
  bool TargetDirectoryFull(const Pair* pair);
  // A file larger than the whole medium (on a FAT one, every file of 4 GiB
  // or more) can never be written there: it is no sign of a full drive.
  static bool TooLargeForTarget(const FileRow& row, const SpaceFigures& space);
  // The size of the medium in the drive, once read there.
  std::uint64_t MediumBytes();
  // Another medium is in the drive.
  void NextMedium() { mediumBytes_ = 0; }

 private:
  ProgramState& state_;
  TransferRun& run_;
  TargetTree& tree_;
  TargetMedium& medium_;
  std::string targetPath_;
  std::uint64_t mediumBytes_ = 0;
};
