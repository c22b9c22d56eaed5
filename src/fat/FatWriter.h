#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/Drive.h"
#include "fat/FatDirEntry.h"
#include "fat/FatVolume.h"

// Keeps the new chain in memory and its clusters reserved: only data reaches
// the image until Commit, which writes the FATs and then the entry, whole
// (its size and first cluster with it). Until then a new file's slots are
// held in memory, and a file it replaces stays as it was; the replaced
// chain is freed once the new entry stands.
class FatVolume::Writer : public FileWriter {
 public:
  // New: the slot is free and held, fresh the entry to write there.
  // Replacing: the entry at the slot is a file's, kept until Commit.
  // Shown: the entry at the slot is this file's, written empty at Create.
  enum class Kind { New, Replacing, Shown };

  // Named: no other entry holds the short name, which stands unless a long
  // name is given.
  Writer(std::shared_ptr<FatVolume> volume, std::uint32_t directory, std::size_t slot,
         std::uint64_t slotOffset, const FatEntry::ShortName& name, bool frontPieces, Kind kind,
         const std::uint8_t* fresh, std::uint64_t hold, bool named);

  ~Writer() override;

  long Write(const std::uint8_t* buffer, std::size_t count) override;
  bool SetLongName(const std::string& name) override;
  std::optional<StoredNames> Renamed() const override;
  bool Commit(const DosTime& stamp) override;

 private:
  // Chooses the names the file is stored under and holds the slots for its
  // long name; false when the directory has none, and the file keeps its
  // short name alone (which no other entry holds either). An older copy it
  // is to replace stays whole until Commit writes this file in its place.
  bool Name(const std::vector<std::uint16_t>& wanted);

  // The entry at the slot is the file of the long name wanted: it has no
  // long name, or one equal in either case. Without one wanted the file is
  // known by its short name alone, as on DOS.
  bool SameFile(Directory& d, const std::vector<std::uint16_t>& wanted) const;

  // The file gets a free slot of its own, held, its entry fresh.
  bool MoveAside(Directory& d);

  // The new file goes into the older copy's entry instead of its own slot.
  void TakePlaceOf(Directory& d, std::size_t slot);

  // The short name and its case bits as chosen go into the entry.
  void SetCase(std::uint8_t* entry) const;

  void Committed();

  long Append(const std::uint8_t* buffer, std::size_t count);

  // A write that does not fit leaves nothing of itself (a log keeps whole
  // lines): its clusters go back to the free ones.
  void TakeBack(std::uint32_t size, std::size_t clusters);

  // Once the volume was read afresh the clusters reserved for this file may
  // be another's: nothing more of it is written. The file is looked at when
  // asked (every write of data looks at it too).
  void RequireSameMedium(bool lookAtFile);

  void Flush();

  // The slot holds what this writer left there: no entry (a new file), or
  // the entry under its name.
  bool Ours(const std::uint8_t* entry) const;
  // Pieces in front of a free slot belong to no entry: they go with the
  // slot when the file's entry takes it.
  std::size_t Front(Directory& d) const { return d.FrontPieces(slot_); }

  // Turns the slot's entry as the medium holds it into the file's final
  // one; the first cluster of the chain it lets go of (0 for none).
  std::uint32_t Final(std::uint8_t* entry, const DosTime& stamp) const;

  void Abandon();

  // The entry takes its long name, or loses the pieces in front of it: the
  // long-name entries and the short entry go to one run of slots, in one
  // write where the run and the old entry lie in one cluster (the root:
  // with the table), else the old entry goes first and the run's short
  // entry is written before its pieces, so that no piece is left without it.
  // Returns the first cluster of the chain the entry lets go of.
  std::uint32_t CommitWithName(const DosTime& stamp);

  std::shared_ptr<FatVolume> volume_;
  std::uint64_t generation_;
  std::uint32_t directory_;
  std::size_t slot_;
  std::uint64_t slotOffset_;
  FatEntry::ShortName name_;
  FatEntry::ShortName stored_ = name_;  // the short name it takes at Commit
  std::uint8_t caseBits_ = 0;
  bool named_ = false;    // the names are chosen
  bool renamed_ = false;  // others than those asked for
  bool committed_ = false;
  bool homeless_ = false;  // the entry at the slot is another file's, and no slot is free
  bool frontPieces_;                  // long-name pieces stood in front of the entry at Create
  Kind kind_;
  std::uint8_t fresh_[FatEntry::Size];
  std::uint64_t hold_;                // 0: no slots held
  std::vector<std::uint16_t> units_;  // the long name to store, UTF-16
  std::vector<std::uint32_t> chain_;
  std::vector<std::uint8_t> pending_;  // data of chain_[pendingFirst_..], adjacent clusters
  std::size_t pendingFirst_ = 0;
  std::uint32_t size_ = 0;
  bool committedChain_ = false;
  bool finished_ = false;
};
