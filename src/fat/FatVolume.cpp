/*
 * Loads a FAT volume's boot sectors and first table from an image, answers lookups and file reads
 * from that state, and keeps it in step with an image other programs may write. Revalidate comes
 * first in a touch: on a detected change it reloads, which raises generation_, and open readers
 * compare that number before they use their cluster chain. Store puts bytes into the image and
 * then brings the directory cache and the read-ahead up to date. Flush syncs only after checking
 * that no committed change may have been lost.
 */
#include "fat/FatVolume.h"

#include <algorithm>

#include "drive/DeviceError.h"
#include "fat/FatDirEntry.h"
#include "fat/FatDirectories.h"
#include "fat/FatLongName.h"
#include "fat/LittleEndian.h"

using FatEntry::DirectoryBit;
using FatEntry::LabelBit;

namespace {

// A partitioned hard-disk image: the first FAT12/FAT16 partition.
std::optional<std::uint64_t> PartitionStart(const std::uint8_t* mbr) {
  // The four 16-byte entries start at byte 446, so the third lies at 478, with its type at 482 and
  // its start sector at 486. A start of 0 would point back at this sector and is passed over.
  // Sector 63 gives byte offset 32256.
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

// Reads one file in sequence from the chain collected when it was opened. It shares ownership of
// the volume, so the volume outlives its readers, and the generation it notes at opening ties the
// chain to that reading of the table.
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

  // Returns the bytes delivered, or 0 at the end of the file. A chain that ends early first gives
  // what could be read, and the next call gives -1. position_ never passes size_, so the
  // subtraction below cannot wrap.
  long Read(std::uint8_t* buffer, std::size_t count) override {
    // The chain may hold another file's data once the image was changed.
    volume_->Revalidate();
    if (volume_->generation_ != generation_) throw DeviceError(DosError::DeviceIoError, "image changed by another program");
    const FatGeometry& g = volume_->geometry_;
    std::uint32_t cb = g.ClusterBytes();
    std::size_t done = 0;
    count = std::min<std::size_t>(count, size_ - position_);
    while (done < count) {
      std::size_t index = position_ / cb;
      if (index >= chain_.size()) return done > 0 ? static_cast<long>(done) : -1;  // the chain ends early
      std::uint32_t within = position_ % cb;
      // Consecutive clusters in one read.
      std::size_t last = index;
      // The run grows while clusters are adjacent and the request is not yet covered. With
      // 2048-byte clusters 5, 6, 9 and 5000 bytes wanted from the start, the first read takes 4096
      // bytes and the second 904 from cluster 9.
      while (last + 1 < chain_.size() && chain_[last + 1] == chain_[last] + 1 &&
             (last + 1 - index) * cb - within < count - done)
        ++last;
      std::size_t run = std::min<std::size_t>(count - done, (last + 1 - index) * cb - within);
      // Clusters are numbered from 2, so clusterCount + 2 is one past the last, and its offset is
      // the end of the data area.
      volume_->readAhead_.Read(volume_->file_, g.ClusterOffset(chain_[index]) + within, buffer + done, run,
                               g.ClusterOffset(g.clusterCount + 2));
      done += run;
      position_ += static_cast<std::uint32_t>(run);
    }
    return static_cast<long>(done);
  }

  // Covers the whole file whatever Read has delivered so far, and leaves position_ as it was.
  ReadBackResult ReadBackFromMedium(const ReadProgress& progress) override {
    volume_->Revalidate();
    if (volume_->generation_ != generation_) throw DeviceError(DosError::DeviceIoError, "image changed by another program");
    return volume_->ReadBackChain(chain_, size_, progress);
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

FatVolume::Medium FatVolume::ReadMedium(const FatImageFile& file) {
  std::uint64_t size = file.Size();
  std::uint8_t sector[512];
  if (size < 512) throw DeviceError(DosError::DiskMediaError, "image smaller than one sector");
  file.ReadAt(0, sector, 512);
  std::string why;
  // Sector 0 is tried as a boot sector before it is taken for a partition table. When both fail,
  // the error gives the reason found for sector 0, not the partition's.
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
  if (!g) throw DeviceError(DosError::DiskMediaError, why);
  // Checked before the tables are loaded, so an image cut short is refused without anything being
  // kept of it.
  if (size < g->imageOffset + g->VolumeBytes()) throw DeviceError(DosError::DiskMediaError, "image truncated");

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

// Where the volume starts at offset 0, both halves hold the same sector.
std::vector<std::uint8_t> FatVolume::ReadHead(const FatImageFile& file, const FatGeometry& g) {
  std::vector<std::uint8_t> head(1024);
  file.ReadAt(0, head.data(), 512);
  file.ReadAt(g.imageOffset, head.data() + 512, 512);
  return head;
}

// The constructor is private, so make_shared cannot reach it. Shared ownership is required because
// OpenRead calls shared_from_this.
std::shared_ptr<FatVolume> FatVolume::Open(FatImageFile file) {
  Medium medium = ReadMedium(file);
  return std::shared_ptr<FatVolume>(new FatVolume(std::move(file), std::move(medium)));
}

// FatTable has no default constructor, so one is built here and again in Take. The medium may be
// moved only in the body, after the initializers have read it.
FatVolume::FatVolume(FatImageFile file, Medium medium)
    : file_(std::move(file)),
      geometry_(medium.geometry),
      fat_(geometry_.fatBits, geometry_.clusterCount, geometry_.bytesPerSector, medium.fat),
      fatsDiffer_(medium.fatsDiffer) {
  Take(std::move(medium));
}

// Replaces everything derived from the medium, including the writers' reservations and holds. The
// table must be built from medium.fat before the next line moves those bytes into storedFat_.
void FatVolume::Take(Medium medium) {
  geometry_ = medium.geometry;
  fat_ = FatTable(geometry_.fatBits, geometry_.clusterCount, geometry_.bytesPerSector, medium.fat);
  storedFat_ = std::move(medium.fat);
  head_ = std::move(medium.head);
  fatsDiffer_ = medium.fatsDiffer;
  reservations_.Reset(geometry_.clusterCount);
  holds_.clear();
  damage_.reset();
  directories_.Clear();
  readAhead_.Drop();
}

void FatVolume::UseCodePage(OemCodePage page) {
  // The names are indexed as they read in the page.
  if (page != codePage_) directories_.Clear();
  codePage_ = page;
}

void FatVolume::TakeWritableFile(FatImageFile file) {
  // Whatever changed before the new descriptor was opened is still to be read.
  if (file_.ChangedByOthers()) reloadDue_ = true;
  file_ = std::move(file);
}

// The generation rises before the reading, so readers opened earlier fail even when the new
// reading throws.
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
    // Kept so that Revalidate throws the same error at later touches, until another change to the
    // file leads to a reading that succeeds.
    broken_ = error.what();
    brokenError_ = error.error;
    throw;
  }
}

// Only an unchanged result is reused. While looks are held, a clean look at 0 ms also answers a
// touch at 15 ms, but one at 25 ms looks again.
bool FatVolume::ChangedByOthers() {
  const auto now = std::chrono::steady_clock::now();
  if (looksHeld_ > 0 && lookedInHold_ && now - lookedAt_ < HeldLook) return false;
  const bool changed = file_.ChangedByOthers();
  lookedInHold_ = looksHeld_ > 0 && !changed;
  lookedAt_ = now;
  return changed;
}

// The kept error comes last, so an image that has been changed since is read again before the
// volume is given up as broken.
void FatVolume::Revalidate(bool fresh) {
  if (retired_) throw DeviceError(DosError::DeviceIoError, "another medium is in the drive");
  if (reloadDue_ || (fresh ? file_.ChangedByOthers() : ChangedByOthers())) {
    Reload();
    return;
  }
  if (!broken_.empty()) throw DeviceError(brokenError_, broken_);
}

// Compares contents, so it also finds changes that the file's size and times do not show.
void FatVolume::CheckMedium() {
  Revalidate();
  const std::uint64_t fatOffset = geometry_.FatOffset(0);
  bool same;
  if (geometry_.imageOffset == 0 && fatOffset <= 64 * 1024) {
    // Boot sector, reserved sectors and the first table in one read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(fatOffset) + storedFat_.size());
    file_.ReadAt(0, bytes.data(), bytes.size());
    // Comparing the first half of head_ is enough here, since at image offset 0 the second half is
    // the same sector.
    same = std::equal(bytes.begin(), bytes.begin() + 512, head_.begin()) &&
           std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(fatOffset), bytes.end(), storedFat_.begin());
  } else {
    std::vector<std::uint8_t> fat(storedFat_.size());
    file_.ReadAt(fatOffset, fat.data(), fat.size());
    same = fat == storedFat_ && ReadHead(file_, geometry_) == head_;
  }
  if (!same) Reload();
}

// Needs first <= last. The range ends before byte to. A FAT12 entry takes one and a half bytes, so
// clusters 5 to 6 span bytes 7 to 10, while in FAT16 they span 10 to 13.
void FatVolume::RequireTableUnchanged(std::uint32_t first, std::uint32_t last) {
  const std::size_t from = geometry_.fatBits == 12 ? first + first / 2 : static_cast<std::size_t>(first) * 2;
  const std::size_t to =
      std::min(storedFat_.size(), geometry_.fatBits == 12 ? last + last / 2 + 2 : static_cast<std::size_t>(last) * 2 + 2);
  std::vector<std::uint8_t> onMedium(to - from);
  file_.ReadAt(geometry_.FatOffset(0) + from, onMedium.data(), onMedium.size());
  if (!std::equal(onMedium.begin(), onMedium.end(), storedFat_.begin() + static_cast<std::ptrdiff_t>(from))) {
    Reload();
    throw DeviceError(DosError::DeviceIoError, "allocation table changed by another program");
  }
}

void FatVolume::Store(std::uint64_t offset, const std::vector<std::pair<const void*, std::size_t>>& pieces,
                      bool look) {
  if (retired_) throw DeviceError(DosError::DeviceIoError, "another medium is in the drive");
  // The bytes to write were prepared from the old state, so after the reload the write is refused
  // rather than carried out.
  if (look && file_.ChangedByOthers()) {
    Reload();
    throw DeviceError(DosError::DeviceIoError, "image changed by another program");
  }
  try {
    file_.WriteAt(offset, pieces);
  } catch (...) {
    // What reached the medium of a failed write is not known.
    directories_.Clear();
    readAhead_.Drop();
    throw;
  }
  // Reached only when the write succeeded. The pieces lie back to back: at offset 1000, a 32-byte
  // piece is followed by one at 1032.
  for (auto [data, count] : pieces) {
    directories_.Wrote(offset, static_cast<const std::uint8_t*>(data), count);
    readAhead_.Wrote(offset, count);
    offset += count;
  }
}

// CheckMedium may reload and thereby set lost_, so lost_ is tested after it. A Sync that throws
// leaves the changes marked as unflushed.
void FatVolume::Flush() {
  CheckMedium();
  if (lost_) throw DeviceError(DosError::DeviceIoError, "image changed by another program before our changes were stored");
  file_.Sync();
  committedSinceFlush_ = false;
}

// Gives null for an empty path, a missing entry, a directory or a volume label. The chain is
// followed here, once, and not during reading.
std::unique_ptr<FileReader> FatVolume::OpenRead(const DosPath& file) {
  Revalidate();
  if (file.empty()) return nullptr;
  std::shared_ptr<Directory> d = OpenDirectory(file, file.size() - 1);
  if (!d) return nullptr;
  std::optional<std::size_t> slot = d->Find(file.back());
  if (!slot) return nullptr;
  const std::uint8_t* e = d->Slot(*slot);
  if (FatEntry::Attribute(e) & (DirectoryBit | LabelBit)) return nullptr;
  std::uint32_t size = FatEntry::FileSize(e);
  std::uint32_t cb = geometry_.ClusterBytes();
  std::uint32_t needed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + cb - 1) / cb);
  // Keep the readable part of a broken chain: the reader fails where it ends.
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(fat_.LastCluster() + 1, false);
  // Stops at the needed count, a value that is no data cluster, or a cluster already seen. For
  // 5000 bytes in 2048-byte clusters, a chain 5, 6, 5 keeps two, and the reader delivers 4096
  // bytes before it fails.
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

void FatVolume::RequireWritable() {
  // Tested first, so a locked image is refused without its tree being checked for damage.
  if (writeLocked_ || !file_.Writable()) throw DeviceError(DosError::WriteLocked, "image is write-locked");
  const std::string& damage = CurrentDamage();
  if (!damage.empty()) throw DeviceError(DosError::DiskMediaError, "damaged volume: " + damage);
}

ClusterFigures FatVolume::Figures() {
  Revalidate();
  ClusterFigures f;
  f.totalClusters = static_cast<std::uint16_t>(geometry_.clusterCount);
  f.sectorsPerCluster = geometry_.sectorsPerCluster;
  f.bytesPerSector = geometry_.bytesPerSector;
  // Clusters reserved for files being written are taken off the table's free count.
  f.freeClusters = static_cast<std::uint16_t>(fat_.FreeCount() - reservations_.Count());
  return f;
}

// A label entry in the root directory wins over the one in the boot sector. Either is returned as
// 11 characters, padding included.
std::optional<std::string> FatVolume::VolumeLabel() {
  Revalidate();
  const std::shared_ptr<Directory> root = ReadDirectory(0);
  const std::vector<std::size_t> labels = root ? root->index.Labels() : std::vector<std::size_t>{};
  if (!labels.empty()) {
    const std::uint8_t* e = root->Slot(labels.front());
    std::string label(reinterpret_cast<const char*>(e), 11);
    // 0xE5 as a first byte marks a deleted entry, so a name that really starts with it is stored
    // with 0x05.
    if (e[0] == 0x05) label[0] = static_cast<char>(0xE5);
    return label;
  }
  const std::string& boot = geometry_.label;
  if (boot.size() == 11 && boot != "NO NAME    " && boot != std::string(11, ' ')) return boot;
  return std::nullopt;
}

std::optional<std::uint64_t> FatVolume::EntryOffset(const DosPath& path) {
  Revalidate();
  // No entry can lie at offset 0, which belongs to the image's first sector, so 0 is free to stand
  // for the root.
  if (path.empty()) return 0;
  std::shared_ptr<Directory> d = OpenDirectory(path, path.size() - 1);
  if (!d) return std::nullopt;
  std::optional<std::size_t> slot = d->Find(path.back());
  if (!slot) return std::nullopt;
  return d->SlotOffset(*slot);
}

// Files in one image share its device and inode, so the offset of the directory entry tells them
// apart.
FileIdentity FatVolume::EntryIdentity(std::uint64_t offset) const {
  return FileIdentity{file_.Device(), file_.Inode(), "fat:" + std::to_string(offset)};
}
