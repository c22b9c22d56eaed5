/*
 * Writes one file into a FAT image, its data first and its final directory entry last. Create
 * finds or empties the slot, takes a hold on slot and name, and hands both to a Writer. Write
 * gathers bytes in pending_ over clusters reserved in chain_, and Commit sends the rest, links the
 * chain in the FAT, stores the entry and then frees the chain it replaced. The holds kept in the
 * volume stop two unfinished files from taking the same slots or name. The generation noted at the
 * start tells the writer when the volume was read afresh and it must stop.
 */
#include "fat/FatWriter.h"

#include <algorithm>
#include <cstring>

#include "drive/DeviceError.h"
#include "drive/DosName.h"
#include "fat/FatDirectories.h"
#include "fat/FatLongName.h"

using FatEntry::ArchiveBit;
using FatEntry::DirectoryBit;
using FatEntry::LabelBit;
using FatEntry::ReadOnlyBit;

namespace {

// Data is written in runs of adjacent clusters of up to this many bytes.
constexpr std::size_t WriteRunBytes = 64 * 1024;

}  // namespace

// volume_ is declared ahead of generation_, so the generation is read through the member; the
// parameter has been moved from by then.
FatVolume::Writer::Writer(std::shared_ptr<FatVolume> volume, std::uint32_t directory, std::size_t slot,
                          std::uint64_t slotOffset, const FatEntry::ShortName& name, bool frontPieces, Kind kind,
                          const std::uint8_t* fresh, std::uint64_t hold, bool named)
    : volume_(std::move(volume)),
      generation_(volume_->generation_),
      directory_(directory),
      slot_(slot),
      slotOffset_(slotOffset),
      name_(name),
      named_(named),
      frontPieces_(frontPieces),
      kind_(kind),
      hold_(hold) {
  // Copied because the caller's array ends with Create, while Commit still needs the entry.
  std::memcpy(fresh_, fresh, FatEntry::Size);
}

// A writer that goes away without Commit undoes itself here. The hold ends first and for finished
// writers too, so no path keeps slots or a name taken, and nothing may be thrown out of a
// destructor.
FatVolume::Writer::~Writer() {
  volume_->EndHold(hold_);
  if (finished_) return;
  try {
    Abandon();
  } catch (...) {
    // At worst clusters no entry owns stay behind (and a shown file's
    // empty entry).
  }
}

// Returns the full count, 0 when the data does not fit, or -1 once the writer is finished; a part
// of the buffer is never reported as written.
long FatVolume::Writer::Write(const std::uint8_t* buffer, std::size_t count) {
  if (finished_) return -1;
  RequireSameMedium(false);
  try {
    return Append(buffer, count);
  } catch (const DeviceError&) {
    // After a fresh reading of the volume the reserved clusters may be another file's, so the
    // writer ends. With the generation unchanged it stays open, and Commit or the destructor can
    // still deal with its chain.
    if (volume_->generation_ != generation_) finished_ = true;
    throw;
  }
}

// A name that cannot be encoded is turned down before anything changes, so names chosen earlier
// stand.
bool FatVolume::Writer::SetLongName(const std::string& name) {
  if (finished_) return false;
  std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(name);
  if (!units) return false;
  RequireSameMedium(false);
  return Name(*units);
}

// Answers only after a Commit that had to store other names than those asked for. With no long
// name stored, the file's own name is built from the short one and its case bits.
std::optional<FatVolume::Writer::StoredNames> FatVolume::Writer::Renamed() const {
  if (!committed_ || !renamed_) return std::nullopt;
  std::uint8_t plain[FatEntry::Size] = {};
  std::memcpy(plain, stored_.data(), stored_.size());
  // Byte 12 of an entry holds the lower-case flags: 0x08 for the base name, 0x10 for the
  // extension. With 0x08, README.TXT shows as readme.TXT.
  plain[12] = caseBits_;
  const std::optional<std::string> own =
      FatLongName::Utf8(units_.empty() ? FatLongName::ShortUnits(plain, volume_->codePage_) : units_);
  return StoredNames{FatEntry::DecodeName(plain), own.value_or(FatEntry::DecodeName(plain))};
}

// The order is data, table, entry, and last the freeing of the old chain, so the entry never names
// clusters whose data or links are still to come. Ordinary device errors give false after an
// Abandon; a changed medium or a full host disk is thrown on.
bool FatVolume::Writer::Commit(const DosTime& stamp) {
  if (finished_) return false;
  RequireSameMedium(true);
  std::uint32_t replaced = 0;
  try {
    // Create found another entry holding the short name and no long name was given since, so names
    // are chosen now, with the empty list asking for no particular long one.
    if (!named_) Name({});
    if (homeless_) {
      // No free entry for it beside the file that has its short name.
      Abandon();
      return false;
    }
    Flush();
    FatTable& fat = volume_->fat_;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
      // Each cluster points to the next and the last takes the end mark: a chain of 5, 6, 9 is
      // stored as 5 to 6, 6 to 9, 9 to end. With its table entry set a cluster no longer needs its
      // reservation. An empty file skips the loop.
      fat.Set(chain_[i], i + 1 < chain_.size() ? chain_[i + 1] : fat.EndMark());
      volume_->Release(chain_[i]);
    }
    // From here on Abandon has to free the chain in the table instead of releasing reservations.
    committedChain_ = true;
    // Long-name pieces to remove or write, or a changed short name, concern more than the one
    // entry. A change of case bits alone does not, as Final sets them in place.
    if (frontPieces_ || !units_.empty() || stored_ != name_) {
      replaced = CommitWithName(stamp);
    } else {
      std::uint8_t entry[FatEntry::Size];
      // Read from the medium, not from a kept copy, so that Final can check that the slot still
      // holds what this writer expects.
      volume_->file_.ReadAt(slotOffset_, entry, FatEntry::Size);
      replaced = Final(entry, stamp);
      // The entry is offered to FlushFat to go out with the table; when that returns false it is
      // stored by itself, after the table.
      if (!volume_->FlushFat(entry, slotOffset_)) volume_->Store(slotOffset_, entry, FatEntry::Size);
    }
    Committed();
  } catch (const DeviceError& error) {
    try {
      Abandon();
    } catch (...) {
    }
    // The medium changed or the host disk is full: the user must hear of it.
    if (volume_->generation_ != generation_ || error.error == DosError::DiskFull) throw;
    return false;
  }
  volume_->EndHold(hold_);
  if (replaced != 0) {
    try {
      // Freed only now that no entry points to it. Stopping before this point costs lost clusters,
      // while freeing earlier could leave the old entry on clusters given to others.
      FreeChain(volume_->fat_, replaced);
      volume_->FlushFat();
    } catch (const DeviceError&) {
      // The new file stands whole; the old chain stays lost at worst.
    }
  }
  return true;
}

// Settles the short name, the slot and the run for the long name, in that order, since the run is
// searched around the slot. named_ is set at once, so Commit does not choose again even when this
// fails.
bool FatVolume::Writer::Name(const std::vector<std::uint16_t>& wanted) {
  named_ = true;
  units_.clear();
  caseBits_ = 0;
  std::shared_ptr<Directory> d = volume_->ReadDirectory(directory_);
  if (!d || slot_ >= d->Slots() || !Ours(d->Slot(slot_))) return false;
  // An entry that only shares the short name is another file: it stays,
  // and holds that name against this one.
  const bool aside = kind_ == Kind::Replacing && !SameFile(*d, wanted);
  // A file that takes an entry's place already replaces no second one.
  Naming naming = volume_->ChooseNames(*d, aside ? d->Slots() : slot_, name_, wanted, kind_ == Kind::New || aside);
  // An older copy to replace gives up its slot to this file. Failing that, a file whose slot
  // turned out to be another's needs a free one; without it homeless_ makes Commit give up rather
  // than overwrite that file.
  if (naming.replaces) {
    TakePlaceOf(*d, *naming.replaces);
  } else if (aside && !MoveAside(*d)) {
    homeless_ = true;
    return false;
  }
  stored_ = naming.shortName;
  caseBits_ = naming.caseBits;
  renamed_ = naming.renamed;
  if (naming.units.empty()) return true;
  // The run holds the long-name pieces and the short entry behind them. A piece takes 13 UTF-16
  // units, so a name of 20 units needs 2 pieces and 3 slots in all.
  const std::size_t front = Front(*d), count = FatLongName::EntryCount(naming.units.size()) + 1;
  std::optional<std::size_t> start;
  // The directory grows until the run fits or Grow refuses. This writer's own hold is left out, as
  // its slots are free for its own run.
  while (!(start = d->PlaceRun(slot_, front, count, volume_->HeldSlots(*d, hold_))))
    if (!volume_->Grow(*d)) return false;
  if (hold_ != 0) {
    // The present slot stays held beside the run, because Commit still checks and reads the entry
    // there before it writes the run.
    std::vector<std::size_t> slots{slot_};
    for (std::size_t i = *start; i < *start + count; ++i) slots.push_back(i);
    volume_->SetHold(hold_, std::move(slots));
    volume_->MoveEndPast(*d, *start + count - 1);
  }
  // Set last: units_ being filled is what tells Commit to write a long name, so it stays empty if
  // no run was found.
  units_ = std::move(naming.units);
  return true;
}

bool FatVolume::Writer::SameFile(Directory& d, const std::vector<std::uint16_t>& wanted) const {
  const std::string own = wanted.empty() ? std::string() : FatLongName::Read(d.bytes.data(), slot_);
  if (own.empty()) return true;
  // Both names are folded before comparing, so "Sales Report.txt" equals "SALES REPORT.TXT". A
  // stored name that cannot be encoded matches nothing.
  const std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(own);
  return units && FatLongName::Folded(*units) == FatLongName::Folded(wanted);
}

// Becoming New makes Final start from fresh_ and report no replaced chain, so the other file keeps
// its entry and its clusters.
bool FatVolume::Writer::MoveAside(Directory& d) {
  const std::optional<std::size_t> slot = volume_->FreeSlot(d);
  if (!slot) return false;
  kind_ = Kind::New;
  slot_ = *slot;
  slotOffset_ = d.SlotOffset(*slot);
  frontPieces_ = false;
  volume_->SetHold(hold_, {*slot});
  volume_->MoveEndPast(d, *slot);
  return true;
}

void FatVolume::Writer::TakePlaceOf(Directory& d, std::size_t slot) {
  kind_ = Kind::Replacing;
  slot_ = slot;
  slotOffset_ = d.SlotOffset(slot);
  // name_ turns into the older copy's short name because Ours and Abandon recognise the entry by
  // it; the name to be stored is kept apart in stored_.
  std::memcpy(name_.data(), d.Slot(slot), name_.size());
  frontPieces_ = d.FrontPieces(slot) > 0;
  volume_->SetHold(hold_, {slot});
}

void FatVolume::Writer::SetCase(std::uint8_t* entry) const {
  std::memcpy(entry, stored_.data(), stored_.size());
  // Only the two case bits change: a byte of 0x19 with case bits 0x08 becomes 0x09.
  entry[12] = static_cast<std::uint8_t>((entry[12] & ~0x18) | caseBits_);
}

// Called once the entry stands, when CommitWithName may have moved slotOffset_ to the new slot.
// finished_ keeps the destructor from abandoning the stored file.
void FatVolume::Writer::Committed() {
  volume_->committedSinceFlush_ = true;
  volume_->written_.insert(slotOffset_);
  finished_ = true;
  committed_ = true;
}

// Takes the whole buffer or nothing. With 4096-byte clusters and 6000 bytes written, the next byte
// goes to offset 1904 of the second cluster, which has room for 2192 more. The size stops at
// 0xFFFFFFFF, the largest the entry's 32-bit field can hold.
long FatVolume::Writer::Append(const std::uint8_t* buffer, std::size_t count) {
  std::uint32_t cb = volume_->geometry_.ClusterBytes();
  const std::uint32_t sizeBefore = size_;
  const std::size_t clustersBefore = chain_.size();
  std::size_t stored = 0;
  while (stored < count && size_ < 0xFFFFFFFFu) {
    std::uint32_t within = size_ % cb;
    // A cluster is reserved only when there is a byte to put in it and the chain is full, so a
    // file of zero bytes gets none.
    if (within == 0 && size_ / cb == chain_.size()) {
      std::optional<std::uint32_t> cluster = volume_->Reserve();
      if (!cluster) break;
      // One store covers one run of adjacent clusters, so the run goes out when the new cluster
      // does not follow the last or 64K has gathered, which is 16 clusters of 4096 bytes.
      if (!chain_.empty() && (*cluster != chain_.back() + 1 || pending_.size() >= WriteRunBytes)) {
        try {
          Flush();
        } catch (const DeviceError&) {
          // This cluster is not in chain_ yet, so neither Abandon nor TakeBack would give it back.
          volume_->Release(*cluster);
          throw;
        }
      }
      if (pending_.empty()) pendingFirst_ = chain_.size();
      chain_.push_back(*cluster);
      // Filled with zeros, so the part of the last cluster past the file's end carries no stale
      // bytes.
      pending_.resize(pending_.size() + cb, 0);
    }
    std::size_t n = std::min<std::size_t>({count - stored, cb - within, 0xFFFFFFFFu - size_});
    // Finds the last cluster's place in the run: with 4 clusters in the chain, the run starting at
    // index 2, 4096-byte clusters and within 100, that is 4096 + 100 = 4196.
    std::size_t at = (chain_.size() - 1 - pendingFirst_) * cb + within;
    std::memcpy(pending_.data() + at, buffer + stored, n);
    stored += n;
    size_ += static_cast<std::uint32_t>(n);
  }
  if (stored < count) {
    TakeBack(sizeBefore, clustersBefore);
    return 0;
  }
  return static_cast<long>(stored);
}

void FatVolume::Writer::TakeBack(std::uint32_t size, std::size_t clusters) {
  for (std::size_t i = clusters; i < chain_.size(); ++i) volume_->Release(chain_[i]);
  chain_.resize(clusters);
  if (pending_.empty() || pendingFirst_ >= clusters) {
    pending_.clear();
  } else {
    pending_.resize((clusters - pendingFirst_) * volume_->geometry_.ClusterBytes());
  }
  size_ = size;
}

void FatVolume::Writer::RequireSameMedium(bool lookAtFile) {
  try {
    if (lookAtFile || volume_->retired_) volume_->Revalidate(lookAtFile);
  } catch (const DeviceError&) {
    // Set before either throw, so the destructor does not release clusters or remove an entry on a
    // medium that may have changed.
    finished_ = true;
    throw;
  }
  if (volume_->generation_ != generation_) {
    finished_ = true;
    throw DeviceError(DosError::DeviceIoError, "image changed by another program while a file was written");
  }
}

void FatVolume::Writer::Flush() {
  if (pending_.empty()) return;
  const FatGeometry& g = volume_->geometry_;
  // Clusters another program took meanwhile hold its data now.
  volume_->RequireTableUnchanged(chain_[pendingFirst_], chain_.back());
  // The run's clusters are adjacent, so the offset of the first one places all of it. It is
  // forgotten only after the store went through.
  volume_->Store(g.ClusterOffset(chain_[pendingFirst_]), pending_.data(), pending_.size());
  pending_.clear();
}

bool FatVolume::Writer::Ours(const std::uint8_t* entry) const {
  return kind_ == Kind::New ? FatEntry::IsUnused(entry) : std::memcmp(entry, name_.data(), 11) == 0;
}

// Works on the caller's copy and writes nothing itself. A new file starts from fresh_ and gives up
// no chain; otherwise the entry is kept and its old first cluster is handed back for freeing.
std::uint32_t FatVolume::Writer::Final(std::uint8_t* entry, const DosTime& stamp) const {
  if (!Ours(entry)) throw DeviceError(DosError::DeviceIoError, "directory entry moved");
  std::uint32_t replaced = 0;
  if (kind_ == Kind::New) {
    std::memcpy(entry, fresh_, FatEntry::Size);
  } else {
    replaced = FatEntry::FirstCluster(entry);
    if (kind_ == Kind::Replacing) TakeForNewContent(entry);
  }
  // An entry without data has first cluster 0 on FAT.
  FatEntry::SetFirstCluster(entry, chain_.empty() ? 0 : chain_.front());
  FatEntry::SetFileSize(entry, size_);
  FatEntry::SetStamp(entry, stamp);
  entry[11] |= ArchiveBit;
  SetCase(entry);
  return replaced;
}

void FatVolume::Writer::Abandon() {
  // Set first, so an error further down does not make the destructor start over.
  finished_ = true;
  volume_->EndHold(hold_);
  if (volume_->generation_ != generation_ || volume_->retired_) return;
  if (!committedChain_)
    for (std::uint32_t c : chain_) volume_->Release(c);
  // An entry of this file on the medium goes before its chain: a shown
  // one, or one a failed Commit wrote. A replaced file's stays.
  const std::uint32_t first = chain_.empty() ? 0 : chain_.front();
  std::shared_ptr<Directory> dir = volume_->ReadDirectory(directory_);
  // For a new or shown file the matching name is enough. For a replaced one the first cluster
  // decides: if the entry still says 12 while this chain begins at 40, it is the old file and
  // stays.
  if (dir && slot_ < dir->Slots() && std::memcmp(dir->Slot(slot_), name_.data(), 11) == 0 &&
      (kind_ != Kind::Replacing || (first != 0 && FatEntry::FirstCluster(dir->Slot(slot_)) == first))) {
    volume_->RemoveSlot(*dir, slot_);
  }
  if (committedChain_) {
    FreeChain(volume_->fat_, first);
    volume_->FlushFat();
  }
}

std::uint32_t FatVolume::Writer::CommitWithName(const DosTime& stamp) {
  std::shared_ptr<Directory> found = volume_->ReadDirectory(directory_);
  if (!found || slot_ >= found->Slots()) throw DeviceError(DosError::DeviceIoError, "directory entry moved");
  Directory& d = *found;
  std::uint8_t entry[FatEntry::Size];
  // Taken as a copy because the slot itself is marked deleted before the entry is written again.
  std::memcpy(entry, d.Slot(slot_), FatEntry::Size);
  const std::uint32_t replaced = Final(entry, stamp);
  const std::size_t front = Front(d);
  std::size_t count = units_.empty() ? 1 : FatLongName::EntryCount(units_.size()) + 1;
  std::optional<std::size_t> start = count == 1 ? std::optional<std::size_t>(slot_)
                                                : d.PlaceRun(slot_, front, count, volume_->HeldSlots(d, hold_));
  if (!start) {
    // Room taken meanwhile: the short entry alone.
    count = 1;
    start = slot_;
  }

  const std::size_t endSlot = d.EndSlot();
  const std::size_t last = *start + count - 1;
  std::size_t high = std::max(last, slot_);
  // A run past the end mark keeps what lies after it unseen.
  const bool hideRest = last >= endSlot && last + 1 < d.Slots() && !FatEntry::IsEnd(d.Slot(last + 1));
  if (hideRest) high = last + 1;
  // The range from low to high covers the old entry with its pieces and the new run: slot 10 with
  // 2 pieces in front and a run of 3 from slot 20 give 8 to 22.
  const std::size_t low = std::min(*start, slot_ - front);
  const bool oneWrite = d.cluster == 0 || d.Unit(low) == d.Unit(high);
  // In a subdirectory the table goes out ahead of the entry that relies on it; the root's slots go
  // with the table further down.
  if (d.cluster != 0) volume_->FlushFat();
  // The slots change in the kept directory and then on the medium: should
  // the writes fail between, the directory is read again.
  try {
    for (std::size_t i = slot_ - front; i <= slot_; ++i) d.Slot(i)[0] = FatEntry::Deleted;
    // The old entry goes first, before the run takes the directory's slots.
    if (!oneWrite) volume_->WriteSlots(d, d.bytes.data(), slot_ - front, slot_);
    if (count > 1) {
      // The pieces carry a checksum of the short name, so they are built from the finished entry.
      std::vector<std::uint8_t> pieces = FatLongName::Entries(units_, entry);
      std::memcpy(d.Slot(*start), pieces.data(), pieces.size());
    }
    std::memcpy(d.Slot(last), entry, FatEntry::Size);
    // A slot of zeros is the end mark, behind which a directory is not read.
    if (hideRest) std::fill_n(d.Slot(last + 1), FatEntry::Size, 0);
    if (d.cluster == 0) {
      if (!volume_->FlushFat(d.Slot(low), d.SlotOffset(low), false, (high - low + 1) * FatEntry::Size))
        volume_->WriteSlots(d, d.bytes.data(), low, high);
    } else if (oneWrite) {
      volume_->WriteSlots(d, d.bytes.data(), low, high);
    } else {
      volume_->WriteSlots(d, d.bytes.data(), *start, high, true);
    }
  } catch (...) {
    volume_->directories_.Clear();
    volume_->readAhead_.Drop();
    throw;
  }
  slot_ = last;
  slotOffset_ = d.SlotOffset(last);
  return replaced;
}

// Null means the file is refused: a name that is no DOS name, a missing directory, a name already
// held, a read-only file, label or directory in its place, the spared file, or no free slot.
std::unique_ptr<FileWriter> FatVolume::Create(const DosPath& file, const DosTime& now, const FileIdentity* sparing,
                                             bool shown) {
  CheckMedium();
  if (file.empty()) return nullptr;
  std::optional<FatEntry::ShortName> name = FatEntry::EncodeName(UpperAscii(file.back()));
  if (!name) return nullptr;
  std::shared_ptr<Directory> d = OpenDirectory(file, file.size() - 1);
  if (!d) return nullptr;
  const std::string held(name->begin(), name->end());
  // Two files in the making under one name would leave two entries of it.
  if (NameHeld(d->cluster, held)) return nullptr;
  std::optional<std::size_t> slot = d->Find(file.back());
  std::uint8_t fresh[FatEntry::Size] = {};
  Writer::Kind kind = Writer::Kind::Replacing;
  if (slot) {
    std::uint8_t* e = d->Slot(*slot);
    if (FatEntry::Attribute(e) & (DirectoryBit | LabelBit | ReadOnlyBit)) return nullptr;
    if (sparing && *sparing == EntryIdentity(d->SlotOffset(*slot))) return nullptr;
    RequireWritable();
    // Filled for a replacing file as well, which needs it if it later moves to a slot of its own.
    FatEntry::Fill(fresh, *name, ArchiveBit, now);
    if (shown) {
      // Emptied as DOS does: the entry lets go of the chain before it is freed.
      kind = Writer::Kind::Shown;
      std::uint32_t old = FatEntry::FirstCluster(e);
      FatEntry::SetFirstCluster(e, 0);
      FatEntry::SetFileSize(e, 0);
      FatEntry::SetStamp(e, now);
      TakeForNewContent(e);
      WriteSlot(*d, *slot);
      committedSinceFlush_ = true;
      if (old != 0) {
        FreeChain(fat_, old);
        FlushFat(nullptr, 0, true);
      }
    }
  } else {
    RequireWritable();
    slot = FreeSlot(*d);
    if (!slot) return nullptr;
    if (shown) {
      kind = Writer::Kind::Shown;
      FatEntry::Fill(d->Slot(*slot), *name, ArchiveBit, now);
      WriteSlot(*d, *slot);
    } else {
      kind = Writer::Kind::New;
      FatEntry::Fill(fresh, *name, ArchiveBit, now);
    }
  }
  // A shown file's entry already stands on the medium and guards slot and name itself, so it takes
  // no hold.
  const std::uint64_t hold = shown ? 0 : TakeHold(Hold{d->cluster, {*slot}, held});
  if (kind == Writer::Kind::New) {
    try {
      MoveEndPast(*d, *slot);
    } catch (...) {
      // No Writer exists yet whose destructor would end the hold.
      EndHold(hold);
      throw;
    }
  }
  std::uint8_t plain[FatEntry::Size] = {};
  std::memcpy(plain, name->data(), name->size());
  // If another entry already holds this name, named stays false and Commit has Name choose before
  // storing.
  const bool named = Holders(*d, *slot, FatLongName::Folded(FatLongName::ShortUnits(plain, codePage_))).empty();
  return std::make_unique<Writer>(shared_from_this(), d->cluster, *slot, d->SlotOffset(*slot), *name,
                                  d->FrontPieces(*slot) > 0, kind, fresh, hold, named);
}

std::uint64_t FatVolume::TakeHold(Hold hold) {
  const std::uint64_t id = nextHold_++;
  holds_.emplace(id, std::move(hold));
  return id;
}

// An id without a hold is passed over, so a shown file, whose hold_ is 0, can come through here as
// well.
void FatVolume::SetHold(std::uint64_t id, std::vector<std::size_t> slots) {
  const auto found = holds_.find(id);
  if (found != holds_.end()) found->second.slots = std::move(slots);
}

std::vector<std::size_t> FatVolume::HeldSlots(const Directory& d, std::uint64_t except) const {
  std::vector<std::size_t> held;
  for (const auto& [id, hold] : holds_)
    if (id != except && hold.directory == d.cluster) held.insert(held.end(), hold.slots.begin(), hold.slots.end());
  // Each hold adds its slots in a block, so the joined list is put in order here.
  std::sort(held.begin(), held.end());
  return held;
}

// The directory is part of the match: the same name may be in the making in two directories at
// once.
bool FatVolume::NameHeld(std::uint32_t directory, const std::string& name) const {
  return std::any_of(holds_.begin(), holds_.end(), [&](const auto& entry) {
    return entry.second.directory == directory && entry.second.name == name;
  });
}
