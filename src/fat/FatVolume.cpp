#include "fat/FatVolume.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "dos/DeviceError.h"
#include "dos/DosName.h"
#include "dos/StopRequest.h"
#include "fat/FatDirEntry.h"
#include "fat/FatLongName.h"
#include "fat/LittleEndian.h"

namespace {

constexpr std::uint8_t ReadOnlyBit = 0x01;
constexpr std::uint8_t LabelBit = 0x08;
constexpr std::uint8_t DirectoryBit = 0x10;
constexpr std::uint8_t ArchiveBit = 0x20;
// DOS never lets a directory grow past this many entries.
constexpr std::size_t MaxDirectorySlots = 65536;
// Data is written in runs of adjacent clusters of up to this many bytes.
constexpr std::size_t WriteRunBytes = 64 * 1024;

bool IsDotEntry(const std::uint8_t* e) { return e[0] == '.'; }

// An entry that is to hold a new file's content in place of the old one's.
void TakeForNewContent(std::uint8_t* e) {
  e[11] = ArchiveBit;
  // The case the old name's bits gave is no part of the new file's name.
  e[12] &= static_cast<std::uint8_t>(~0x18);
}

// A partitioned hard-disk image: the first FAT12/FAT16 partition.
std::optional<std::uint64_t> PartitionStart(const std::uint8_t* mbr) {
  if (mbr[510] != 0x55 || mbr[511] != 0xAA) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* p = mbr + 446 + 16 * i;
    std::uint8_t type = p[4];
    std::uint32_t lba = Get32(p + 8);
    if ((type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E) && lba != 0)
      return static_cast<std::uint64_t>(lba) * 512;
  }
  return std::nullopt;
}

}  // namespace

class FatVolume::Reader : public FileReader {
 public:
  Reader(std::shared_ptr<FatVolume> volume, std::vector<std::uint32_t> chain, std::uint32_t size,
         const DosTime& stamp, std::uint64_t entryOffset, std::string longName)
      : volume_(std::move(volume)),
        generation_(volume_->generation_),
        chain_(std::move(chain)),
        size_(size),
        stamp_(stamp),
        entryOffset_(entryOffset),
        longName_(std::move(longName)) {}

  DosTime Stamp() const override { return stamp_; }
  std::string LongName() const override { return longName_; }
  FileIdentity Identity() const override { return volume_->EntryIdentity(entryOffset_); }

  long Read(std::uint8_t* buffer, std::size_t count) override {
    // The chain may hold another file's data once the image was changed.
    volume_->Revalidate();
    if (volume_->generation_ != generation_) throw DeviceError(57, "image changed by another program");
    const FatGeometry& g = volume_->geometry_;
    std::uint32_t cb = g.ClusterBytes();
    std::size_t done = 0;
    count = std::min<std::size_t>(count, size_ - position_);
    while (done < count) {
      std::size_t index = position_ / cb;
      if (index >= chain_.size()) return done > 0 ? static_cast<long>(done) : -1;  // the chain ends early
      std::uint32_t within = position_ % cb;
      std::size_t run = std::min<std::size_t>(count - done, cb - within);
      volume_->file_.ReadAt(g.ClusterOffset(chain_[index]) + within, buffer + done, run);
      done += run;
      position_ += static_cast<std::uint32_t>(run);
    }
    return static_cast<long>(done);
  }

 private:
  std::shared_ptr<FatVolume> volume_;
  std::uint64_t generation_;
  std::vector<std::uint32_t> chain_;
  std::uint32_t size_;
  std::uint32_t position_ = 0;
  DosTime stamp_;
  std::uint64_t entryOffset_;
  std::string longName_;
};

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
    std::memcpy(fresh_, fresh, FatEntry::Size);
  }

  ~Writer() override {
    volume_->EndHold(hold_);
    if (finished_) return;
    try {
      Abandon();
    } catch (...) {
      // At worst clusters no entry owns stay behind (and a shown file's
      // empty entry).
    }
  }

  long Write(const std::uint8_t* buffer, std::size_t count) override {
    if (finished_) return -1;
    RequireSameMedium(false);
    try {
      return Append(buffer, count);
    } catch (const DeviceError&) {
      if (volume_->generation_ != generation_) finished_ = true;
      throw;
    }
  }

  bool SetLongName(const std::string& name) override {
    if (finished_) return false;
    std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(name);
    if (!units) return false;
    RequireSameMedium(false);
    return Name(*units);
  }

  std::optional<StoredNames> Renamed() const override {
    if (!committed_ || !renamed_) return std::nullopt;
    std::uint8_t plain[FatEntry::Size] = {};
    std::memcpy(plain, stored_.data(), stored_.size());
    plain[12] = caseBits_;
    const std::optional<std::string> own =
        FatLongName::Utf8(units_.empty() ? FatLongName::ShortUnits(plain, volume_->codePage_) : units_);
    return StoredNames{FatEntry::DecodeName(plain), own.value_or(FatEntry::DecodeName(plain))};
  }

  bool Commit(const DosTime& stamp) override {
    if (finished_) return false;
    RequireSameMedium(true);
    std::uint32_t replaced = 0;
    try {
      if (!named_) Name({});
      if (homeless_) {
        // No free entry for it beside the file that has its short name.
        Abandon();
        return false;
      }
      Flush();
      FatTable& fat = volume_->fat_;
      for (std::size_t i = 0; i < chain_.size(); ++i) {
        fat.Set(chain_[i], i + 1 < chain_.size() ? chain_[i + 1] : fat.EndMark());
        volume_->Release(chain_[i]);
      }
      committedChain_ = true;
      if (frontPieces_ || !units_.empty() || stored_ != name_) {
        replaced = CommitWithName(stamp);
      } else {
        std::uint8_t entry[FatEntry::Size];
        volume_->file_.ReadAt(slotOffset_, entry, FatEntry::Size);
        replaced = Final(entry, stamp);
        if (!volume_->FlushFat(entry, slotOffset_)) volume_->Store(slotOffset_, entry, FatEntry::Size);
      }
      Committed();
    } catch (const DeviceError& error) {
      try {
        Abandon();
      } catch (...) {
      }
      // The medium changed or the host disk is full: the user must hear of it.
      if (volume_->generation_ != generation_ || error.number == 61) throw;
      return false;
    }
    volume_->EndHold(hold_);
    if (replaced != 0) {
      try {
        volume_->FreeChain(replaced);
        volume_->FlushFat();
      } catch (const DeviceError&) {
        // The new file stands whole; the old chain stays lost at worst.
      }
    }
    return true;
  }

 private:
  // Chooses the names the file is stored under and holds the slots for its
  // long name; false when the directory has none, and the file keeps its
  // short name alone (which no other entry holds either). An older copy it
  // is to replace stays whole until Commit writes this file in its place.
  bool Name(const std::vector<std::uint16_t>& wanted) {
    named_ = true;
    units_.clear();
    caseBits_ = 0;
    std::optional<Directory> d = volume_->ReadDirectory(directory_);
    if (!d || slot_ >= d->Slots() || !Ours(d->Slot(slot_))) return false;
    // An entry that only shares the short name is another file: it stays,
    // and holds that name against this one.
    const bool aside = kind_ == Kind::Replacing && !SameFile(*d, wanted);
    // A file that takes an entry's place already replaces no second one.
    Naming naming = volume_->ChooseNames(*d, aside ? d->Slots() : slot_, name_, wanted, kind_ == Kind::New || aside);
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
    const std::size_t front = Front(*d), count = FatLongName::EntryCount(naming.units.size()) + 1;
    std::optional<std::size_t> start;
    while (!(start = PlaceRun(*d, slot_, front, count, volume_->HeldSlots(*d, hold_))))
      if (!volume_->Grow(*d)) return false;
    if (hold_ != 0) {
      std::vector<std::size_t> slots{slot_};
      for (std::size_t i = *start; i < *start + count; ++i) slots.push_back(i);
      volume_->SetHold(hold_, std::move(slots));
      volume_->MoveEndPast(*d, *start + count - 1);
    }
    units_ = std::move(naming.units);
    return true;
  }

  // The entry at the slot is the file of the long name wanted: it has no
  // long name, or one equal in either case. Without one wanted the file is
  // known by its short name alone, as on DOS.
  bool SameFile(Directory& d, const std::vector<std::uint16_t>& wanted) const {
    const std::string own = wanted.empty() ? std::string() : FatLongName::Read(d.bytes.data(), slot_);
    if (own.empty()) return true;
    const std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(own);
    return units && FatLongName::Folded(*units) == FatLongName::Folded(wanted);
  }

  // The file gets a free slot of its own, held, its entry fresh.
  bool MoveAside(Directory& d) {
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

  // The new file goes into the older copy's entry instead of its own slot.
  void TakePlaceOf(Directory& d, std::size_t slot) {
    kind_ = Kind::Replacing;
    slot_ = slot;
    slotOffset_ = d.SlotOffset(slot);
    std::memcpy(name_.data(), d.Slot(slot), name_.size());
    frontPieces_ = FrontPieces(d, slot) > 0;
    volume_->SetHold(hold_, {slot});
  }

  // The short name and its case bits as chosen go into the entry.
  void SetCase(std::uint8_t* entry) const {
    std::memcpy(entry, stored_.data(), stored_.size());
    entry[12] = static_cast<std::uint8_t>((entry[12] & ~0x18) | caseBits_);
  }

  void Committed() {
    volume_->committedSinceFlush_ = true;
    volume_->written_.insert(slotOffset_);
    finished_ = true;
    committed_ = true;
  }

  long Append(const std::uint8_t* buffer, std::size_t count) {
    std::uint32_t cb = volume_->geometry_.ClusterBytes();
    const std::uint32_t sizeBefore = size_;
    const std::size_t clustersBefore = chain_.size();
    std::size_t stored = 0;
    while (stored < count && size_ < 0xFFFFFFFFu) {
      std::uint32_t within = size_ % cb;
      if (within == 0 && size_ / cb == chain_.size()) {
        std::optional<std::uint32_t> cluster = volume_->Reserve();
        if (!cluster) break;
        if (!chain_.empty() && (*cluster != chain_.back() + 1 || pending_.size() >= WriteRunBytes)) {
          try {
            Flush();
          } catch (const DeviceError&) {
            volume_->Release(*cluster);
            throw;
          }
        }
        if (pending_.empty()) pendingFirst_ = chain_.size();
        chain_.push_back(*cluster);
        pending_.resize(pending_.size() + cb, 0);
      }
      std::size_t n = std::min<std::size_t>({count - stored, cb - within, 0xFFFFFFFFu - size_});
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

  // A write that does not fit leaves nothing of itself (a log keeps whole
  // lines): its clusters go back to the free ones.
  void TakeBack(std::uint32_t size, std::size_t clusters) {
    for (std::size_t i = clusters; i < chain_.size(); ++i) volume_->Release(chain_[i]);
    chain_.resize(clusters);
    if (pending_.empty() || pendingFirst_ >= clusters) {
      pending_.clear();
    } else {
      pending_.resize((clusters - pendingFirst_) * volume_->geometry_.ClusterBytes());
    }
    size_ = size;
  }

  // Once the volume was read afresh the clusters reserved for this file may
  // be another's: nothing more of it is written. The file is looked at when
  // asked (every write of data looks at it too).
  void RequireSameMedium(bool lookAtFile) {
    try {
      if (lookAtFile || volume_->retired_) volume_->Revalidate();
    } catch (const DeviceError&) {
      finished_ = true;
      throw;
    }
    if (volume_->generation_ != generation_) {
      finished_ = true;
      throw DeviceError(57, "image changed by another program while a file was written");
    }
  }

  void Flush() {
    if (pending_.empty()) return;
    const FatGeometry& g = volume_->geometry_;
    // Clusters another program took meanwhile hold its data now.
    volume_->RequireTableUnchanged(chain_[pendingFirst_], chain_.back());
    volume_->Store(g.ClusterOffset(chain_[pendingFirst_]), pending_.data(), pending_.size());
    pending_.clear();
  }

  // The slot holds what this writer left there: no entry (a new file), or
  // the entry under its name.
  bool Ours(const std::uint8_t* entry) const {
    return kind_ == Kind::New ? FatEntry::IsUnused(entry) : std::memcmp(entry, name_.data(), 11) == 0;
  }
  // Pieces in front of a free slot belong to no entry: they go with the
  // slot when the file's entry takes it.
  std::size_t Front(Directory& d) const { return FrontPieces(d, slot_); }

  // Turns the slot's entry as the medium holds it into the file's final
  // one; the first cluster of the chain it lets go of (0 for none).
  std::uint32_t Final(std::uint8_t* entry, const DosTime& stamp) const {
    if (!Ours(entry)) throw DeviceError(57, "directory entry moved");
    std::uint32_t replaced = 0;
    if (kind_ == Kind::New) {
      std::memcpy(entry, fresh_, FatEntry::Size);
    } else {
      replaced = FatEntry::FirstCluster(entry);
      if (kind_ == Kind::Replacing) TakeForNewContent(entry);
    }
    FatEntry::SetFirstCluster(entry, chain_.empty() ? 0 : chain_.front());
    FatEntry::SetFileSize(entry, size_);
    FatEntry::SetStamp(entry, stamp);
    entry[11] |= ArchiveBit;
    SetCase(entry);
    return replaced;
  }

  void Abandon() {
    finished_ = true;
    volume_->EndHold(hold_);
    if (volume_->generation_ != generation_ || volume_->retired_) return;
    if (!committedChain_)
      for (std::uint32_t c : chain_) volume_->Release(c);
    // An entry of this file on the medium goes before its chain: a shown
    // one, or one a failed Commit wrote. A replaced file's stays.
    const std::uint32_t first = chain_.empty() ? 0 : chain_.front();
    std::optional<Directory> dir = volume_->ReadDirectory(directory_);
    if (dir && slot_ < dir->Slots() && std::memcmp(dir->Slot(slot_), name_.data(), 11) == 0 &&
        (kind_ != Kind::Replacing || (first != 0 && FatEntry::FirstCluster(dir->Slot(slot_)) == first))) {
      volume_->RemoveSlot(*dir, slot_);
    }
    if (committedChain_) {
      volume_->FreeChain(first);
      volume_->FlushFat();
    }
  }

  // The entry takes its long name, or loses the pieces in front of it: the
  // long-name entries and the short entry go to one run of slots, in one
  // write where the run and the old entry lie in one cluster (the root:
  // with the table), else the old entry goes first and the run's short
  // entry is written before its pieces, so that no piece is left without it.
  // Returns the first cluster of the chain the entry lets go of.
  std::uint32_t CommitWithName(const DosTime& stamp) {
    std::optional<Directory> found = volume_->ReadDirectory(directory_);
    if (!found || slot_ >= found->Slots()) throw DeviceError(57, "directory entry moved");
    Directory& d = *found;
    std::uint8_t entry[FatEntry::Size];
    std::memcpy(entry, d.Slot(slot_), FatEntry::Size);
    const std::uint32_t replaced = Final(entry, stamp);
    const std::size_t front = Front(d);
    std::size_t count = units_.empty() ? 1 : FatLongName::EntryCount(units_.size()) + 1;
    std::optional<std::size_t> start = count == 1 ? std::optional<std::size_t>(slot_)
                                                  : PlaceRun(d, slot_, front, count, volume_->HeldSlots(d, hold_));
    if (!start) {
      // Room taken meanwhile: the short entry alone.
      count = 1;
      start = slot_;
    }

    std::size_t endSlot = d.Slots();
    for (std::size_t i = 0; i < d.Slots(); ++i)
      if (FatEntry::IsEnd(d.Slot(i))) {
        endSlot = i;
        break;
      }
    for (std::size_t i = slot_ - front; i <= slot_; ++i) d.Slot(i)[0] = FatEntry::Deleted;
    const std::vector<std::uint8_t> cleared = d.bytes;
    const std::size_t last = *start + count - 1;
    if (count > 1) {
      std::vector<std::uint8_t> pieces = FatLongName::Entries(units_, entry);
      std::memcpy(d.Slot(*start), pieces.data(), pieces.size());
    }
    std::memcpy(d.Slot(last), entry, FatEntry::Size);
    std::size_t high = std::max(last, slot_);
    // A run past the end mark keeps what lies after it unseen.
    if (last >= endSlot && last + 1 < d.Slots() && !FatEntry::IsEnd(d.Slot(last + 1))) {
      std::fill_n(d.Slot(last + 1), FatEntry::Size, 0);
      high = last + 1;
    }
    const std::size_t low = std::min(*start, slot_ - front);
    if (d.cluster == 0) {
      if (!volume_->FlushFat(d.Slot(low), d.SlotOffset(low), false, (high - low + 1) * FatEntry::Size))
        volume_->WriteSlots(d, d.bytes.data(), low, high);
    } else {
      volume_->FlushFat();
      if (d.Unit(low) == d.Unit(high)) {
        volume_->WriteSlots(d, d.bytes.data(), low, high);
      } else {
        volume_->WriteSlots(d, cleared.data(), slot_ - front, slot_);
        volume_->WriteSlots(d, d.bytes.data(), *start, high, true);
      }
    }
    slot_ = last;
    slotOffset_ = d.SlotOffset(last);
    return replaced;
  }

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

FatVolume::Medium FatVolume::ReadMedium(const FatImageFile& file) {
  std::uint64_t size = file.Size();
  std::uint8_t sector[512];
  if (size < 512) throw DeviceError(72, "image smaller than one sector");
  file.ReadAt(0, sector, 512);
  std::string why;
  std::optional<FatGeometry> g = ParseBootSector(sector, 512, why);
  if (!g) {
    std::optional<std::uint64_t> start = PartitionStart(sector);
    if (start && *start + 512 <= size) {
      std::uint8_t boot[512];
      file.ReadAt(*start, boot, 512);
      std::string partitionWhy;
      g = ParseBootSector(boot, 512, partitionWhy);
      if (g) g->imageOffset = *start;
    }
  }
  if (!g) throw DeviceError(72, why);
  if (size < g->imageOffset + g->VolumeBytes()) throw DeviceError(72, "image truncated");

  Medium medium;
  medium.geometry = *g;
  medium.head = ReadHead(file, *g);
  medium.fat.resize(g->FatBytes());
  file.ReadAt(g->FatOffset(0), medium.fat.data(), medium.fat.size());
  std::vector<std::uint8_t> copy(medium.fat.size());
  for (int k = 1; k < g->fatCount; ++k) {
    file.ReadAt(g->FatOffset(k), copy.data(), copy.size());
    medium.fatsDiffer = medium.fatsDiffer || copy != medium.fat;
  }
  return medium;
}

std::vector<std::uint8_t> FatVolume::ReadHead(const FatImageFile& file, const FatGeometry& g) {
  std::vector<std::uint8_t> head(1024);
  file.ReadAt(0, head.data(), 512);
  file.ReadAt(g.imageOffset, head.data() + 512, 512);
  return head;
}

std::shared_ptr<FatVolume> FatVolume::Open(FatImageFile file) {
  Medium medium = ReadMedium(file);
  return std::shared_ptr<FatVolume>(new FatVolume(std::move(file), std::move(medium)));
}

FatVolume::FatVolume(FatImageFile file, Medium medium)
    : file_(std::move(file)),
      geometry_(medium.geometry),
      fat_(geometry_.fatBits, geometry_.clusterCount, geometry_.bytesPerSector, medium.fat),
      fatsDiffer_(medium.fatsDiffer) {
  Take(std::move(medium));
}

void FatVolume::Take(Medium medium) {
  geometry_ = medium.geometry;
  fat_ = FatTable(geometry_.fatBits, geometry_.clusterCount, geometry_.bytesPerSector, medium.fat);
  storedFat_ = std::move(medium.fat);
  head_ = std::move(medium.head);
  fatsDiffer_ = medium.fatsDiffer;
  reserved_.assign(geometry_.clusterCount + 2, false);
  reservedCount_ = 0;
  nextFree_ = 2;
  holds_.clear();
  damage_.reset();
}

void FatVolume::TakeWritableFile(FatImageFile file) {
  // Whatever changed before the new descriptor was opened is still to be read.
  if (file_.ChangedByOthers()) reloadDue_ = true;
  file_ = std::move(file);
}

void FatVolume::Reload() {
  reloadDue_ = false;
  ++generation_;
  // Our committed changes may be gone with what the other program wrote.
  if (committedSinceFlush_) lost_ = true;
  committedSinceFlush_ = false;
  file_.Acknowledge();
  try {
    Take(ReadMedium(file_));
    broken_.clear();
  } catch (const DeviceError& error) {
    broken_ = error.what();
    brokenNumber_ = error.number;
    throw;
  }
}

void FatVolume::Revalidate() {
  if (retired_) throw DeviceError(57, "another medium is in the drive");
  if (reloadDue_ || file_.ChangedByOthers()) {
    Reload();
    return;
  }
  if (!broken_.empty()) throw DeviceError(brokenNumber_, broken_);
}

void FatVolume::CheckMedium() {
  Revalidate();
  const std::uint64_t fatOffset = geometry_.FatOffset(0);
  bool same;
  if (geometry_.imageOffset == 0 && fatOffset <= 64 * 1024) {
    // Boot sector, reserved sectors and the first table in one read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fatOffset) + storedFat_.size());
    file_.ReadAt(0, bytes.data(), bytes.size());
    same = std::equal(bytes.begin(), bytes.begin() + 512, head_.begin()) &&
           std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(fatOffset), bytes.end(), storedFat_.begin());
  } else {
    std::vector<std::uint8_t> fat(storedFat_.size());
    file_.ReadAt(fatOffset, fat.data(), fat.size());
    same = fat == storedFat_ && ReadHead(file_, geometry_) == head_;
  }
  if (!same) Reload();
}

void FatVolume::RequireTableUnchanged(std::uint32_t first, std::uint32_t last) {
  const std::size_t from = geometry_.fatBits == 12 ? first + first / 2 : static_cast<std::size_t>(first) * 2;
  const std::size_t to =
      std::min(storedFat_.size(), geometry_.fatBits == 12 ? last + last / 2 + 2 : static_cast<std::size_t>(last) * 2 + 2);
  std::vector<std::uint8_t> onMedium(to - from);
  file_.ReadAt(geometry_.FatOffset(0) + from, onMedium.data(), onMedium.size());
  if (!std::equal(onMedium.begin(), onMedium.end(), storedFat_.begin() + static_cast<std::ptrdiff_t>(from))) {
    Reload();
    throw DeviceError(57, "allocation table changed by another program");
  }
}

void FatVolume::Store(std::uint64_t offset, const std::vector<std::pair<const void*, std::size_t>>& pieces,
                      bool look) {
  if (retired_) throw DeviceError(57, "another medium is in the drive");
  if (look && file_.ChangedByOthers()) {
    Reload();
    throw DeviceError(57, "image changed by another program");
  }
  file_.WriteAt(offset, pieces);
}

void FatVolume::Flush() {
  CheckMedium();
  if (lost_) throw DeviceError(57, "image changed by another program before our changes were stored");
  file_.Sync();
  committedSinceFlush_ = false;
}

std::optional<std::vector<std::uint32_t>> FatVolume::Chain(std::uint32_t first, std::uint32_t limit) {
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(fat_.LastCluster() + 1, false);
  std::uint32_t c = first;
  while (chain.size() < limit) {
    if (!fat_.IsData(c) || seen[c]) return std::nullopt;
    seen[c] = true;
    chain.push_back(c);
    std::uint32_t next = fat_.Get(c);
    if (fat_.IsEnd(next)) break;
    c = next;
  }
  return chain;
}

std::optional<FatVolume::Directory> FatVolume::ReadDirectory(std::uint32_t cluster) {
  Directory d;
  d.cluster = cluster;
  if (cluster == 0) {
    d.unitBytes = static_cast<std::uint32_t>(geometry_.rootEntries) * 32;
    d.bytes.resize(d.unitBytes);
    d.unitOffsets.push_back(geometry_.RootOffset());
    file_.ReadAt(geometry_.RootOffset(), d.bytes.data(), d.bytes.size());
    return d;
  }
  d.unitBytes = geometry_.ClusterBytes();
  std::uint32_t limit = static_cast<std::uint32_t>(std::max<std::size_t>(1, MaxDirectorySlots * 32 / d.unitBytes));
  std::optional<std::vector<std::uint32_t>> chain = Chain(cluster, limit + 1);
  if (!chain || chain->size() > limit) return std::nullopt;
  d.bytes.resize(chain->size() * d.unitBytes);
  for (std::size_t i = 0; i < chain->size(); ++i) {
    d.unitOffsets.push_back(geometry_.ClusterOffset((*chain)[i]));
    file_.ReadAt(d.unitOffsets.back(), d.bytes.data() + i * d.unitBytes, d.unitBytes);
  }
  return d;
}

std::optional<std::size_t> FatVolume::Find(Directory& d, const std::string& name) {
  std::string wanted = UpperAscii(name);
  for (std::size_t i = 0; i < d.Slots(); ++i) {
    const std::uint8_t* e = d.Slot(i);
    if (FatEntry::IsEnd(e)) break;
    if (e[0] == FatEntry::Deleted || FatEntry::IsLongName(e) || (FatEntry::Attribute(e) & LabelBit)) continue;
    if (FatEntry::DecodeName(e) == wanted) return i;
  }
  return std::nullopt;
}

std::optional<FatVolume::Directory> FatVolume::OpenDirectory(const DosPath& path, std::size_t parts) {
  std::optional<Directory> d = ReadDirectory(0);
  std::vector<std::uint32_t> entered{0};
  for (std::size_t i = 0; i < parts && d; ++i) {
    std::optional<std::size_t> slot = Find(*d, path[i]);
    if (!slot) return std::nullopt;
    const std::uint8_t* e = d->Slot(*slot);
    if (!(FatEntry::Attribute(e) & DirectoryBit)) return std::nullopt;
    std::uint32_t cluster = FatEntry::FirstCluster(e);
    if (cluster == 0 && !(IsDotEntry(e) && e[1] == '.')) return std::nullopt;
    // "." and ".." go back where the path has been; any other entry that
    // does is a loop, and what lies behind it is the tree already seen.
    if (!IsDotEntry(e)) {
      if (std::find(entered.begin(), entered.end(), cluster) != entered.end()) return std::nullopt;
      entered.push_back(cluster);
    } else if (e[1] == '.' && entered.size() > 1) {
      entered.pop_back();
    }
    d = ReadDirectory(cluster);
  }
  return d;
}

std::optional<std::vector<DirRecord>> FatVolume::ListDirectory(const DosPath& directory, std::uint32_t* cluster) {
  Revalidate();
  std::optional<Directory> d = OpenDirectory(directory, directory.size());
  if (!d) return std::nullopt;
  if (cluster) *cluster = d->cluster;
  std::vector<DirRecord> records;
  for (std::size_t i = 0; i < d->Slots(); ++i) {
    const std::uint8_t* e = d->Slot(i);
    if (FatEntry::IsEnd(e)) break;
    if (e[0] == FatEntry::Deleted || FatEntry::IsLongName(e)) continue;
    records.push_back(FatEntry::Record(e));
  }
  return records;
}

std::unique_ptr<FileReader> FatVolume::OpenRead(const DosPath& file) {
  Revalidate();
  if (file.empty()) return nullptr;
  std::optional<Directory> d = OpenDirectory(file, file.size() - 1);
  if (!d) return nullptr;
  std::optional<std::size_t> slot = Find(*d, file.back());
  if (!slot) return nullptr;
  const std::uint8_t* e = d->Slot(*slot);
  if (FatEntry::Attribute(e) & (DirectoryBit | LabelBit)) return nullptr;
  std::uint32_t size = FatEntry::FileSize(e);
  std::uint32_t cb = geometry_.ClusterBytes();
  std::uint32_t needed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + cb - 1) / cb);
  // Keep the readable part of a broken chain: the reader fails where it ends.
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(fat_.LastCluster() + 1, false);
  for (std::uint32_t c = FatEntry::FirstCluster(e); chain.size() < needed && fat_.IsData(c) && !seen[c];) {
    seen[c] = true;
    chain.push_back(c);
    std::uint32_t next = fat_.Get(c);
    if (fat_.IsEnd(next)) break;
    c = next;
  }
  std::string longName = FatLongName::Read(d->bytes.data(), *slot);
  if (longName.empty()) longName = FatLongName::CaseName(e, codePage_);
  return std::make_unique<Reader>(shared_from_this(), std::move(chain), size, FatEntry::Record(e).time,
                                  d->SlotOffset(*slot), std::move(longName));
}

const std::string& FatVolume::Damage() {
  Revalidate();
  return CurrentDamage();
}

const std::string& FatVolume::CurrentDamage() {
  if (damage_) return *damage_;
  damage_ = TableDamage();
  if (damage_->empty()) damage_ = TreeDamage();
  return *damage_;
}

std::string FatVolume::TableDamage() const {
  const std::uint32_t last = fat_.LastCluster();
  const std::uint32_t bad = fat_.EndMark() - 8;
  auto allocated = [&](std::uint32_t c) { return fat_.Get(c) != 0 && fat_.Get(c) != bad; };
  std::vector<bool> pointedTo(last + 1, false);
  for (std::uint32_t c = 2; c <= last; ++c) {
    std::uint32_t next = fat_.Get(c);
    if (next == 0 || next == bad || fat_.IsEnd(next)) continue;
    const std::string at = "cluster " + std::to_string(c);
    if (!fat_.IsData(next)) return at + " points out of the volume";
    if (fat_.Get(next) == 0) return at + " points to free cluster " + std::to_string(next);
    if (fat_.Get(next) == bad) return at + " points to bad cluster " + std::to_string(next);
    if (pointedTo[next]) return "cross-linked cluster " + std::to_string(next);
    pointedTo[next] = true;
  }
  // Every entry points to one cluster at most, and each cluster is pointed to
  // at most once: what the chains from the first clusters miss is a loop.
  std::vector<bool> reached(last + 1, false);
  for (std::uint32_t c = 2; c <= last; ++c) {
    if (!allocated(c) || pointedTo[c]) continue;
    for (std::uint32_t at = c; fat_.IsData(at) && !reached[at]; at = fat_.Get(at)) reached[at] = true;
  }
  for (std::uint32_t c = 2; c <= last; ++c)
    if (allocated(c) && !reached[c]) return "cluster chain loops at cluster " + std::to_string(c);
  return {};
}

std::string FatVolume::TreeDamage() {
  const std::uint32_t last = fat_.LastCluster();
  std::vector<bool> pointedTo(last + 1, false);
  for (std::uint32_t c = 2; c <= last; ++c)
    if (fat_.IsData(fat_.Get(c))) pointedTo[fat_.Get(c)] = true;
  std::vector<bool> owned(last + 1, false);
  std::string damage;
  // The table is sound: a chain from a first cluster ends at an end mark.
  auto claim = [&](std::uint32_t first, std::optional<std::uint32_t> length, const std::string& name) -> bool {
    if (!fat_.IsData(first) || fat_.Get(first) == 0 || fat_.Get(first) == fat_.EndMark() - 8) {
      damage = "cluster chain of " + name + " starts at a free, bad or no cluster";
      return false;
    }
    if (pointedTo[first] || owned[first]) {
      damage = "cluster chain of " + name + " starts inside another chain";
      return false;
    }
    std::uint32_t count = 0;
    for (std::uint32_t c = first; fat_.IsData(c); c = fat_.Get(c)) {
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
  std::uint32_t cb = geometry_.ClusterBytes();
  // Every directory claims its first cluster before it is queued: one that
  // an entry leads to again (a loop) is damage, and each is read once.
  while (!queue.empty()) {
    // A large tree takes a while: the screen keeps up, a signal ends it.
    CheckStop();
    auto [cluster, where] = queue.front();
    queue.pop_front();
    std::optional<Directory> d = ReadDirectory(cluster);
    if (!d) return "unreadable directory " + where;
    for (std::size_t i = 0; i < d->Slots(); ++i) {
      const std::uint8_t* e = d->Slot(i);
      if (FatEntry::IsEnd(e)) break;
      std::uint8_t attribute = FatEntry::Attribute(e);
      if (e[0] == FatEntry::Deleted || FatEntry::IsLongName(e) || (attribute & LabelBit) || IsDotEntry(e))
        continue;
      std::string name = where + (where.size() > 1 ? "\\" : "") + FatEntry::DecodeName(e);
      std::uint32_t first = FatEntry::FirstCluster(e);
      if (attribute & DirectoryBit) {
        if (!claim(first, std::nullopt, name)) return damage;
        queue.emplace_back(first, name);
      } else {
        std::uint32_t size = FatEntry::FileSize(e);
        std::uint32_t needed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + cb - 1) / cb);
        if (first == 0 && needed == 0) continue;
        if (!claim(first, needed, name)) return damage;
      }
    }
  }
  return {};
}

void FatVolume::RequireWritable() {
  if (writeLocked_ || !file_.Writable()) throw DeviceError(70, "image is write-locked");
  const std::string& damage = CurrentDamage();
  if (!damage.empty()) throw DeviceError(72, "damaged volume: " + damage);
}

std::optional<std::uint32_t> FatVolume::Reserve() {
  std::uint32_t last = fat_.LastCluster();
  if (nextFree_ < 2 || nextFree_ > last) nextFree_ = 2;
  for (std::uint32_t n = 0, c = nextFree_; n < fat_.ClusterCount(); ++n, c = c == last ? 2 : c + 1) {
    if (fat_.Get(c) == 0 && !reserved_[c]) {
      reserved_[c] = true;
      ++reservedCount_;
      nextFree_ = c == last ? 2 : c + 1;
      return c;
    }
  }
  return std::nullopt;
}

void FatVolume::Release(std::uint32_t cluster) {
  if (fat_.IsData(cluster) && reserved_[cluster]) {
    reserved_[cluster] = false;
    --reservedCount_;
  }
}

bool FatVolume::FlushFat(const std::uint8_t* entry, std::uint64_t entryOffset, bool looked, std::size_t entryBytes) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs = fat_.TakeDirtyRuns();
  if (fatsDiffer_) runs.assign(1, {0, geometry_.sectorsPerFat});
  if (runs.empty()) return false;
  // A table changed on the medium by another program since we last wrote it
  // would be overwritten with ours.
  if (!looked) {
    std::vector<std::uint8_t> onMedium(storedFat_.size());
    file_.ReadAt(geometry_.FatOffset(0), onMedium.data(), onMedium.size());
    if (onMedium != storedFat_) {
      Reload();
      throw DeviceError(57, "allocation table changed by another program");
    }
  }
  // Every copy in one write, from the first changed sector of the first copy
  // to the last changed sector of the last: a process killed between two
  // writes cannot leave the copies unequal. An entry of the root, which
  // follows the last copy, goes in the same write, after the table.
  const std::uint32_t bps = geometry_.bytesPerSector;
  const std::size_t from = static_cast<std::size_t>(runs.front().first) * bps;
  const std::uint8_t* bytes = fat_.Bytes().data();
  const std::size_t size = fat_.Bytes().size();
  const std::uint64_t root = geometry_.RootOffset();
  const bool withEntry = entry != nullptr && entryOffset >= root &&
                         entryOffset + entryBytes <= root + static_cast<std::uint64_t>(geometry_.rootEntries) * 32;
  const std::size_t to = withEntry ? size : static_cast<std::size_t>(runs.back().first + runs.back().second) * bps;
  std::vector<std::pair<const void*, std::size_t>> pieces;
  for (int k = 0; k < geometry_.fatCount; ++k) {
    const std::size_t start = k == 0 ? from : 0, end = k + 1 == geometry_.fatCount ? to : size;
    pieces.emplace_back(bytes + start, end - start);
  }
  std::vector<std::uint8_t> rootBytes;
  if (withEntry) {
    rootBytes.resize(static_cast<std::size_t>(entryOffset - root) + entryBytes);
    file_.ReadAt(root, rootBytes.data(), rootBytes.size() - entryBytes);
    std::memcpy(rootBytes.data() + rootBytes.size() - entryBytes, entry, entryBytes);
    pieces.emplace_back(rootBytes.data(), rootBytes.size());
  }
  Store(geometry_.FatOffset(0) + from, pieces, !looked);
  storedFat_ = fat_.Bytes();
  fatsDiffer_ = false;
  return withEntry;
}

void FatVolume::FreeChain(std::uint32_t first) {
  std::uint32_t c = first;
  for (std::uint32_t n = 0; n < fat_.ClusterCount() && fat_.IsData(c); ++n) {
    std::uint32_t next = fat_.Get(c);
    if (next == 0) break;
    fat_.Set(c, 0);
    if (fat_.IsEnd(next)) break;
    c = next;
  }
}

void FatVolume::WriteSlot(Directory& d, std::size_t slot) {
  Store(d.SlotOffset(slot), d.Slot(slot), 32);
}

void FatVolume::WriteSlots(const Directory& d, const std::uint8_t* bytes, std::size_t first, std::size_t last,
                           bool lastFirst) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = first; i <= last;) {
    std::size_t end = i;
    while (end < last && d.Unit(end + 1) == d.Unit(i)) ++end;
    runs.emplace_back(i, end);
    i = end + 1;
  }
  if (lastFirst) std::reverse(runs.begin(), runs.end());
  for (auto [from, to] : runs) Store(d.SlotOffset(from), bytes + from * 32, (to - from + 1) * 32);
}

std::size_t FatVolume::FrontPieces(Directory& d, std::size_t slot) {
  std::size_t n = 0;
  while (n < slot && FatEntry::IsLongName(d.Slot(slot - n - 1)) && !FatEntry::IsUnused(d.Slot(slot - n - 1))) ++n;
  return n;
}

void FatVolume::RemoveSlot(Directory& d, std::size_t slot) {
  // Long-name pieces in front go too, whole or broken (as fsck.fat would
  // have them), and before the entry: a short entry without them is still a
  // whole file.
  const std::size_t front = FrontPieces(d, slot);
  for (std::size_t i = slot - front; i <= slot; ++i) d.Slot(i)[0] = FatEntry::Deleted;
  WriteSlots(d, d.bytes.data(), slot - front, slot);
}

std::optional<std::size_t> FatVolume::PlaceRun(Directory& d, std::size_t slot, std::size_t front,
                                               std::size_t count, const std::vector<bool>& held) {
  std::size_t endSlot = d.Slots();
  for (std::size_t i = 0; i < d.Slots(); ++i)
    if (FatEntry::IsEnd(d.Slot(i))) {
      endSlot = i;
      break;
    }
  auto free = [&](std::size_t i) {
    if (i < held.size() && held[i]) return false;
    return i >= endSlot || FatEntry::IsUnused(d.Slot(i)) || (i + front >= slot && i <= slot);
  };
  std::optional<std::size_t> inOneCluster, anywhere;
  // A run starting past the end mark would stay unseen behind it.
  for (std::size_t s = 0; s <= endSlot && s + count <= d.Slots(); ++s) {
    bool fits = true;
    for (std::size_t i = s; i < s + count && fits; ++i) fits = free(i);
    if (!fits) continue;
    const std::size_t low = std::min(s, slot - front), high = std::max(s + count - 1, slot);
    if (d.cluster == 0 || d.Unit(low) == d.Unit(high)) return s;
    if (!inOneCluster && d.Unit(s) == d.Unit(s + count - 1)) inOneCluster = s;
    if (!anywhere) anywhere = s;
  }
  return inOneCluster ? inOneCluster : anywhere;
}

std::optional<std::size_t> FatVolume::FreeSlot(Directory& d) {
  const std::vector<bool> held = HeldSlots(d);
  for (std::size_t i = 0; i < d.Slots(); ++i) {
    if (!FatEntry::IsUnused(d.Slot(i)) || held[i]) continue;
    // Taking the end mark: whatever lies after it must stay unseen.
    if (FatEntry::IsEnd(d.Slot(i)) && i + 1 < d.Slots() && !FatEntry::IsEnd(d.Slot(i + 1))) {
      std::fill_n(d.Slot(i + 1), 32, 0);
      WriteSlot(d, i + 1);
    }
    return i;
  }
  std::size_t first = d.Slots();
  if (!Grow(d)) return std::nullopt;
  return first;
}

bool FatVolume::Grow(Directory& d) {
  if (d.cluster == 0 || d.Slots() >= MaxDirectorySlots) return false;
  std::optional<std::uint32_t> cluster = Reserve();
  if (!cluster) return false;
  std::vector<std::uint8_t> zeros(d.unitBytes, 0);
  std::uint64_t offset = geometry_.ClusterOffset(*cluster);
  Store(offset, zeros.data(), zeros.size());
  std::optional<std::vector<std::uint32_t>> chain = Chain(d.cluster, fat_.ClusterCount());
  fat_.Set(chain->back(), *cluster);
  fat_.Set(*cluster, fat_.EndMark());
  Release(*cluster);
  FlushFat(nullptr, 0, true);
  d.bytes.resize(d.bytes.size() + d.unitBytes, 0);
  d.unitOffsets.push_back(offset);
  return true;
}

std::unique_ptr<FileWriter> FatVolume::Create(const DosPath& file, const DosTime& now, const FileIdentity* sparing,
                                             bool shown) {
  CheckMedium();
  if (file.empty()) return nullptr;
  std::optional<FatEntry::ShortName> name = FatEntry::EncodeName(UpperAscii(file.back()));
  if (!name) return nullptr;
  std::optional<Directory> d = OpenDirectory(file, file.size() - 1);
  if (!d) return nullptr;
  const std::string held(name->begin(), name->end());
  // Two files in the making under one name would leave two entries of it.
  if (NameHeld(d->cluster, held)) return nullptr;
  std::optional<std::size_t> slot = Find(*d, file.back());
  std::uint8_t fresh[FatEntry::Size] = {};
  Writer::Kind kind = Writer::Kind::Replacing;
  if (slot) {
    std::uint8_t* e = d->Slot(*slot);
    if (FatEntry::Attribute(e) & (DirectoryBit | LabelBit | ReadOnlyBit)) return nullptr;
    if (sparing && *sparing == EntryIdentity(d->SlotOffset(*slot))) return nullptr;
    RequireWritable();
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
        FreeChain(old);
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
  const std::uint64_t hold = shown ? 0 : TakeHold(Hold{d->cluster, {*slot}, held});
  if (kind == Writer::Kind::New) {
    try {
      MoveEndPast(*d, *slot);
    } catch (...) {
      EndHold(hold);
      throw;
    }
  }
  std::uint8_t plain[FatEntry::Size] = {};
  std::memcpy(plain, name->data(), name->size());
  const bool named = Holders(*d, *slot, FatLongName::Folded(FatLongName::ShortUnits(plain, codePage_))).empty();
  return std::make_unique<Writer>(shared_from_this(), d->cluster, *slot, d->SlotOffset(*slot), *name,
                                  FrontPieces(*d, *slot) > 0, kind, fresh, hold, named);
}

std::uint64_t FatVolume::TakeHold(Hold hold) {
  const std::uint64_t id = nextHold_++;
  holds_.emplace(id, std::move(hold));
  return id;
}

void FatVolume::SetHold(std::uint64_t id, std::vector<std::size_t> slots) {
  const auto found = holds_.find(id);
  if (found != holds_.end()) found->second.slots = std::move(slots);
}

std::vector<bool> FatVolume::HeldSlots(const Directory& d, std::uint64_t except) const {
  std::vector<bool> held(d.Slots(), false);
  for (const auto& [id, hold] : holds_) {
    if (id == except || hold.directory != d.cluster) continue;
    for (std::size_t slot : hold.slots)
      if (slot < held.size()) held[slot] = true;
  }
  return held;
}

bool FatVolume::NameHeld(std::uint32_t directory, const std::string& name) const {
  return std::any_of(holds_.begin(), holds_.end(), [&](const auto& entry) {
    return entry.second.directory == directory && entry.second.name == name;
  });
}

void FatVolume::MoveEndPast(Directory& d, std::size_t last) {
  std::size_t endSlot = d.Slots();
  for (std::size_t i = 0; i <= last && i < d.Slots(); ++i)
    if (FatEntry::IsEnd(d.Slot(i))) {
      endSlot = i;
      break;
    }
  if (endSlot > last) return;
  // Behind the run the end mark first, then the slots past the old mark,
  // the old mark last: whatever lay beyond it stays unseen throughout.
  if (last + 1 < d.Slots() && !FatEntry::IsEnd(d.Slot(last + 1))) {
    std::fill_n(d.Slot(last + 1), FatEntry::Size, 0);
    WriteSlot(d, last + 1);
  }
  for (std::size_t i = endSlot; i <= last; ++i) {
    std::fill_n(d.Slot(i), FatEntry::Size, 0);
    d.Slot(i)[0] = FatEntry::Deleted;
  }
  if (endSlot < last) WriteSlots(d, d.bytes.data(), endSlot + 1, last);
  WriteSlot(d, endSlot);
}

bool FatVolume::Delete(const DosPath& file) { return RemoveEntry(file, false); }

bool FatVolume::RemoveDirectory(const DosPath& directory) {
  CheckMedium();
  if (directory.empty()) return false;
  const std::optional<Directory> inner = OpenDirectory(directory, directory.size());
  if (!inner) return false;
  // Its first two entries are "." and "..".
  for (std::size_t i = 2; i < inner->Slots(); ++i) {
    const std::uint8_t* e = inner->bytes.data() + i * 32;
    if (FatEntry::IsEnd(e)) break;
    if (e[0] != FatEntry::Deleted) return false;
  }
  return RemoveEntry(directory, true);
}

bool FatVolume::RemoveEntry(const DosPath& file, bool directory) {
  CheckMedium();
  if (file.empty()) return false;
  std::optional<Directory> d = OpenDirectory(file, file.size() - 1);
  if (!d) return false;
  std::optional<std::size_t> slot = Find(*d, file.back());
  if (!slot) return false;
  const std::uint8_t* e = d->Slot(*slot);
  const std::uint8_t attribute = FatEntry::Attribute(e);
  if (((attribute & DirectoryBit) != 0) != directory || (attribute & (LabelBit | ReadOnlyBit))) return false;
  RequireWritable();
  DeleteEntry(*d, *slot);
  return true;
}

void FatVolume::DeleteEntry(Directory& d, std::size_t slot) {
  const std::uint32_t first = FatEntry::FirstCluster(d.Slot(slot));
  RemoveSlot(d, slot);
  committedSinceFlush_ = true;
  if (first != 0) {
    FreeChain(first);
    FlushFat(nullptr, 0, true);
  }
}

std::vector<std::size_t> FatVolume::Holders(Directory& d, std::size_t own,
                                            const std::vector<std::uint16_t>& folded) const {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < d.Slots(); ++i) {
    const std::uint8_t* e = d.Slot(i);
    if (FatEntry::IsEnd(e)) break;
    if (i == own || e[0] == FatEntry::Deleted || FatEntry::IsLongName(e) || (FatEntry::Attribute(e) & LabelBit) ||
        IsDotEntry(e))
      continue;
    bool held = FatLongName::ShortNameFoldsTo(e, codePage_, folded);
    // A long name of that length takes so many pieces, the first marked last.
    const std::size_t pieces = FatLongName::EntryCount(folded.size());
    if (!held && i >= pieces && FatEntry::IsLongName(d.Slot(i - 1)) && d.Slot(i - pieces)[0] == (0x40 | pieces)) {
      const std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(FatLongName::Read(d.bytes.data(), i));
      held = units && FatLongName::Folded(*units) == folded;
    }
    if (held) found.push_back(i);
  }
  return found;
}

FatVolume::Naming FatVolume::ChooseNames(Directory& d, std::size_t own, const FatEntry::ShortName& shortName,
                                         const std::vector<std::uint16_t>& wanted, bool mayReplace) const {
  Naming naming{shortName, {}, 0, false, std::nullopt};
  auto unitsOf = [&](const FatEntry::ShortName& name, std::uint8_t bits) {
    std::uint8_t entry[FatEntry::Size] = {};
    std::memcpy(entry, name.data(), name.size());
    entry[12] = bits;
    return FatLongName::ShortUnits(entry, codePage_);
  };
  const std::vector<std::uint16_t> shortUnits = unitsOf(shortName, 0);
  const std::vector<std::uint16_t>& name = wanted.empty() ? shortUnits : wanted;
  const bool shortHeld = !Holders(d, own, FatLongName::Folded(shortUnits)).empty();
  if (!shortHeld && (wanted.empty() || Holders(d, own, FatLongName::Folded(name)).empty())) {
    if (const std::optional<std::uint8_t> bits = FatLongName::CaseBits(shortName.data(), codePage_, name))
      naming.caseBits = *bits;
    else
      naming.units = name;
    return naming;
  }
  naming.renamed = true;
  // An older file's own name: its long name, else its short name in its case.
  auto ownName = [&](std::size_t slot) {
    const std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(FatLongName::Read(d.bytes.data(), slot));
    return units ? *units : FatLongName::ShortUnits(d.Slot(slot), codePage_);
  };
  // The name itself first, where only the short name is held or the holder
  // is the older copy; every entry holds one number at most: there is a
  // free one.
  for (int number = 1;; ++number) {
    std::vector<std::uint16_t> candidate = number == 1 ? name : FatLongName::Numbered(name, number);
    const std::vector<std::size_t> holders = Holders(d, own, FatLongName::Folded(candidate));
    const bool older = mayReplace && holders.size() == 1 && !(FatEntry::Attribute(d.Slot(holders[0])) &
                                                (DirectoryBit | LabelBit | ReadOnlyBit)) &&
                       written_.count(d.SlotOffset(holders[0])) == 0 && ownName(holders[0]) == candidate;
    if (holders.empty() || older) {
      if (older) naming.replaces = holders[0];
      naming.units = std::move(candidate);
      break;
    }
  }
  if (shortHeld) {
    // An alias of the name itself, as the number would cut it short.
    const AliasBasis basis = AliasBasisOf(FatLongName::Utf8(name).value_or("_"));
    for (int number = 1;; ++number) {
      const std::optional<FatEntry::ShortName> alias = FatEntry::EncodeName(AliasName(basis, number));
      if (!alias) continue;
      const std::vector<std::size_t> holders = Holders(d, own, FatLongName::Folded(unitsOf(*alias, 0)));
      if (holders.empty() || (holders.size() == 1 && holders[0] == naming.replaces)) {
        naming.shortName = *alias;
        break;
      }
    }
  }
  return naming;
}

bool FatVolume::MakeDirectory(const DosPath& directory, const DosTime& now) {
  CheckMedium();
  if (directory.empty()) return false;
  std::optional<FatEntry::ShortName> name = FatEntry::EncodeName(UpperAscii(directory.back()));
  if (!name) return false;
  std::optional<Directory> parent = OpenDirectory(directory, directory.size() - 1);
  if (!parent || Find(*parent, directory.back())) return false;
  RequireWritable();
  std::optional<std::uint32_t> cluster = Reserve();
  if (!cluster) return false;
  std::optional<std::size_t> slot = FreeSlot(*parent);
  if (!slot) {
    Release(*cluster);
    return false;
  }
  std::vector<std::uint8_t> body(geometry_.ClusterBytes(), 0);
  FatEntry::ShortName dot, dotdot;
  dot.fill(' ');
  dotdot.fill(' ');
  dot[0] = dotdot[0] = dotdot[1] = '.';
  FatEntry::Fill(body.data(), dot, DirectoryBit, now);
  FatEntry::SetFirstCluster(body.data(), *cluster);
  FatEntry::Fill(body.data() + 32, dotdot, DirectoryBit, now);
  FatEntry::SetFirstCluster(body.data() + 32, parent->cluster);
  Store(geometry_.ClusterOffset(*cluster), body.data(), body.size());
  fat_.Set(*cluster, fat_.EndMark());
  Release(*cluster);
  FlushFat(nullptr, 0, true);
  std::uint8_t* e = parent->Slot(*slot);
  FatEntry::Fill(e, *name, DirectoryBit, now);
  FatEntry::SetFirstCluster(e, *cluster);
  WriteSlot(*parent, *slot);
  committedSinceFlush_ = true;
  return true;
}

int FatVolume::SetStamp(const DosPath& file, const DosTime& stamp) {
  CheckMedium();
  if (file.empty()) return 5;
  std::optional<Directory> d = OpenDirectory(file, file.size() - 1);
  if (!d) return 3;
  std::optional<std::size_t> slot = Find(*d, file.back());
  if (!slot) return 2;
  std::uint8_t* e = d->Slot(*slot);
  if (FatEntry::Attribute(e) & DirectoryBit) return 5;
  RequireWritable();
  FatEntry::SetStamp(e, stamp);
  WriteSlot(*d, *slot);
  committedSinceFlush_ = true;
  return 0;
}

ClusterFigures FatVolume::Figures() {
  Revalidate();
  ClusterFigures f;
  f.totalClusters = static_cast<std::uint16_t>(geometry_.clusterCount);
  f.sectorsPerCluster = geometry_.sectorsPerCluster;
  f.bytesPerSector = geometry_.bytesPerSector;
  f.freeClusters = static_cast<std::uint16_t>(fat_.FreeCount() - reservedCount_);
  return f;
}

std::optional<std::string> FatVolume::VolumeLabel() {
  Revalidate();
  std::optional<Directory> root = ReadDirectory(0);
  for (std::size_t i = 0; root && i < root->Slots(); ++i) {
    const std::uint8_t* e = root->Slot(i);
    if (FatEntry::IsEnd(e)) break;
    if (e[0] == FatEntry::Deleted || FatEntry::IsLongName(e) || !(FatEntry::Attribute(e) & LabelBit)) continue;
    std::string label(reinterpret_cast<const char*>(e), 11);
    if (e[0] == 0x05) label[0] = static_cast<char>(0xE5);
    return label;
  }
  const std::string& boot = geometry_.label;
  if (boot.size() == 11 && boot != "NO NAME    " && boot != std::string(11, ' ')) return boot;
  return std::nullopt;
}

std::optional<std::uint64_t> FatVolume::EntryOffset(const DosPath& path) {
  Revalidate();
  if (path.empty()) return 0;
  std::optional<Directory> d = OpenDirectory(path, path.size() - 1);
  if (!d) return std::nullopt;
  std::optional<std::size_t> slot = Find(*d, path.back());
  if (!slot) return std::nullopt;
  return d->SlotOffset(*slot);
}

FileIdentity FatVolume::EntryIdentity(std::uint64_t offset) const {
  return FileIdentity{file_.Device(), file_.Inode(), "fat:" + std::to_string(offset)};
}

bool FatVolume::DirectoryFull(const DosPath& directory, const std::string& ownName) {
  std::optional<Directory> d = OpenDirectory(directory, directory.size());
  if (!d) return false;
  const bool canGrow = d->cluster != 0 && d->Slots() < MaxDirectorySlots && fat_.FreeCount() > reservedCount_;
  const std::vector<bool> held = HeldSlots(*d);
  std::optional<std::size_t> slot;
  for (std::size_t i = 0; i < d->Slots() && !slot; ++i)
    if (FatEntry::IsUnused(d->Slot(i)) && !held[i]) slot = i;
  if (!slot) return !canGrow;
  // A name its short entry spells in full needs no pieces; one that cannot
  // be stored goes without them.
  const std::optional<FatEntry::ShortName> plain = FatEntry::EncodeName(UpperAscii(ownName));
  std::uint8_t spelt[FatEntry::Size] = {};
  if (plain) std::memcpy(spelt, plain->data(), plain->size());
  const std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(ownName);
  if (ownName.empty() || (plain && FatEntry::DecodeName(spelt) == ownName) || !units) return false;
  return !canGrow && !PlaceRun(*d, *slot, 0, FatLongName::EntryCount(units->size()) + 1, held);
}
