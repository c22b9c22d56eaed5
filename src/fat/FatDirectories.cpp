/*
 * Finds, lists, creates and removes directory entries on a FAT volume. An operation opens its
 * directory part by part from the root, gets a shared copy in memory, edits slots there and then
 * stores the changed bytes on the medium. The order of the stores carries the design: new clusters
 * are written and linked before an entry names them, and an entry goes before its clusters are
 * freed, so an interruption costs unused clusters and not a broken file. Methods that change
 * entries call CheckMedium before they look anything up and RequireWritable before the first
 * change.
 */
#include "fat/FatDirectories.h"

#include <algorithm>
#include <cstring>

#include "drive/DosName.h"
#include "fat/FatLongName.h"
#include "fat/FatVolume.h"

using FatEntry::ArchiveBit;
using FatEntry::DirectoryBit;
using FatEntry::LabelBit;
using FatEntry::ReadOnlyBit;

bool IsDotEntry(const std::uint8_t* e) { return e[0] == '.'; }

void TakeForNewContent(std::uint8_t* e) {
  // Replaces the whole attribute, so read-only, hidden and system bits of the old file go too.
  e[11] = ArchiveBit;
  // The case the old name's bits gave is no part of the new file's name.
  e[12] &= static_cast<std::uint8_t>(~0x18);
}

std::optional<std::size_t> FatDirectory::Find(const std::string& name) const { return index.Find(UpperAscii(name)); }

// Counts back from the entry over live long-name pieces: with pieces in slots 3 and 4 and the
// entry in 5 it gives 2. A deleted slot or an ordinary entry ends the count, and so does the start
// of the directory. Whether the pieces belong to this entry is not checked.
std::size_t FatDirectory::FrontPieces(std::size_t slot) const {
  std::size_t n = 0;
  while (n < slot && FatEntry::IsLongName(Slot(slot - n - 1)) && !FatEntry::IsUnused(Slot(slot - n - 1))) ++n;
  return n;
}

// Gives the lowest unused slot that is not held; held must be sorted for the binary search, here
// and in PlaceRun.
std::optional<std::size_t> FatDirectory::FirstFree(const std::vector<std::size_t>& held) const {
  for (std::size_t i : index.Unused())
    if (!std::binary_search(held.begin(), held.end(), i)) return i;
  return std::nullopt;
}

// Looks for count free slots in a row for an entry now at slot with front pieces before it; those
// slots count as free, since the entry may move over itself. First choice is a run that shares one
// cluster with the old slots, then one within a single cluster, then the first that fits. Nullopt
// means that the directory as it stands has no room.
std::optional<std::size_t> FatDirectory::PlaceRun(std::size_t slot, std::size_t front, std::size_t count,
                                                  const std::vector<std::size_t>& held) const {
  const std::size_t endSlot = EndSlot();
  const std::set<std::size_t>& unused = index.Unused();
  // Written as a sum because slot - front - 1 style tests wrap at 0: slot 7 with front 2 owns 5, 6
  // and 7.
  auto own = [&](std::size_t i) { return i + front >= slot && i <= slot; };
  auto free = [&](std::size_t i) {
    if (std::binary_search(held.begin(), held.end(), i)) return false;
    return i >= endSlot || own(i) || unused.count(i) > 0;
  };
  // The first slot from i on that may be free: an unused one, the entry's
  // own, or one past the end mark.
  auto nextFree = [&](std::size_t i) {
    if (i >= endSlot) return i;
    std::size_t next = endSlot;
    if (const auto found = unused.lower_bound(i); found != unused.end()) next = std::min(next, *found);
    // The entry's own slots are in use and so missing from unused; they are offered here. Held
    // slots may be offered too, but free turns them down.
    if (i <= slot) next = std::min(next, std::max(i, slot - front));
    return next;
  };
  std::optional<std::size_t> inOneCluster, anywhere;
  // A run starting past the end mark would stay unseen behind it.
  for (std::size_t s = nextFree(0); s <= endSlot && s + count <= Slots(); s = nextFree(s + 1)) {
    std::size_t i = s;
    while (i < s + count && free(i)) ++i;
    if (i < s + count) {
      // No run starts before the slot that is not free.
      s = i;
      continue;
    }
    // The span over old and new slots together. With 16 slots to a cluster, old slot 14 and a run
    // at 12 to 14 stay in the first cluster, while a run at 15 to 17 crosses into the second and
    // is kept as a last resort.
    const std::size_t low = std::min(s, slot - front), high = std::max(s + count - 1, slot);
    if (cluster == 0 || Unit(low) == Unit(high)) return s;
    if (!inOneCluster && Unit(s) == Unit(s + count - 1)) inOneCluster = s;
    if (!anywhere) anywhere = s;
  }
  return inOneCluster ? inOneCluster : anywhere;
}

// Callers share the kept object, so an edit made through one pointer is seen by later readers.
// Null stands for a chain that is broken or too long.
std::shared_ptr<FatVolume::Directory> FatVolume::ReadDirectory(std::uint32_t cluster) {
  if (std::shared_ptr<Directory> kept = directories_.Find(cluster)) return kept;
  std::optional<Directory> read = ReadDirectoryFromMedium(cluster);
  if (!read) return nullptr;
  auto d = std::make_shared<Directory>(std::move(*read));
  directories_.Keep(d, codePage_);
  return d;
}

std::optional<FatVolume::Directory> FatVolume::ReadDirectoryFromMedium(std::uint32_t cluster) const {
  Directory d;
  d.cluster = cluster;
  if (cluster == 0) {
    // The root is one contiguous area outside the clusters, so it is treated as a single unit of
    // its full size.
    d.unitBytes = static_cast<std::uint32_t>(geometry_.rootEntries) * 32;
    d.bytes.resize(d.unitBytes);
    d.unitOffsets.push_back(geometry_.RootOffset());
    file_.ReadAt(geometry_.RootOffset(), d.bytes.data(), d.bytes.size());
    return d;
  }
  d.unitBytes = geometry_.ClusterBytes();
  std::uint32_t limit = static_cast<std::uint32_t>(std::max<std::size_t>(1, FatDirectory::MaxSlots * 32 / d.unitBytes));
  // One more than the limit is asked for, because ClusterChain stops at its limit without failing:
  // a result longer than limit is then known to be too long.
  std::optional<std::vector<std::uint32_t>> chain = ClusterChain(fat_, cluster, limit + 1);
  if (!chain || chain->size() > limit) return std::nullopt;
  d.bytes.resize(chain->size() * d.unitBytes);
  for (std::size_t i = 0; i < chain->size(); ++i) {
    d.unitOffsets.push_back(geometry_.ClusterOffset((*chain)[i]));
    file_.ReadAt(d.unitOffsets.back(), d.bytes.data() + i * d.unitBytes, d.unitBytes);
  }
  return d;
}

// Opens the first parts names of the path; callers pass size() - 1 to get the parent of the last
// name. A missing name, a file on the way or an unreadable directory gives null.
std::shared_ptr<FatVolume::Directory> FatVolume::OpenDirectory(const DosPath& path, std::size_t parts) {
  std::shared_ptr<Directory> d = ReadDirectory(0);
  std::vector<std::uint32_t> entered{0};
  for (std::size_t i = 0; i < parts && d; ++i) {
    std::optional<std::size_t> slot = d->Find(path[i]);
    if (!slot) return nullptr;
    const std::uint8_t* e = d->Slot(*slot);
    if (!(FatEntry::Attribute(e) & DirectoryBit)) return nullptr;
    std::uint32_t cluster = FatEntry::FirstCluster(e);
    // Cluster 0 stands for the root, and "..\" of a first-level directory is the one place where
    // an entry may say so.
    if (cluster == 0 && !(IsDotEntry(e) && e[1] == '.')) return nullptr;
    // "." and ".." go back where the path has been; any other entry that
    // does is a loop, and what lies behind it is the tree already seen.
    if (!IsDotEntry(e)) {
      if (std::find(entered.begin(), entered.end(), cluster) != entered.end()) return nullptr;
      // For A\..\B the list goes from {0} to {0, A}, back to {0}, then to {0, B}, so coming back
      // through ".." is not taken for a loop.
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
  std::shared_ptr<Directory> d = OpenDirectory(directory, directory.size());
  if (!d) return std::nullopt;
  if (cluster) *cluster = d->cluster;
  std::vector<DirRecord> records;
  // Stops at the end mark, as bytes behind it are no entries. Labels and dot entries are listed.
  for (std::size_t i = 0; i < d->EndSlot(); ++i) {
    const std::uint8_t* e = d->Slot(i);
    if (e[0] == FatEntry::Deleted || FatEntry::IsLongName(e)) continue;
    records.push_back(FatEntry::Record(e));
  }
  return records;
}

std::optional<std::vector<DirRecord>> FatVolume::ListEntry(const DosPath& directory, const std::string& name) {
  Revalidate();
  std::shared_ptr<Directory> d = OpenDirectory(directory, directory.size());
  if (!d) return std::nullopt;
  std::vector<std::size_t> slots = d->index.Named(UpperAscii(name));
  const std::vector<std::size_t> labels = d->index.Labels();
  slots.insert(slots.end(), labels.begin(), labels.end());
  // Back into slot order, so the records come in the order ListDirectory gives them. Labels were
  // added whatever their text; the pattern test below drops those that do not match.
  std::sort(slots.begin(), slots.end());
  std::vector<DirRecord> records;
  for (std::size_t slot : slots) {
    DirRecord record = FatEntry::Record(d->Slot(slot));
    if (MatchesPattern(record.name, name)) records.push_back(std::move(record));
  }
  return records;
}

void FatVolume::WriteSlot(Directory& d, std::size_t slot) {
  Store(d.SlotOffset(slot), d.Slot(slot), 32);
}

// Stores slots first to last, both included, from bytes, which starts at slot 0 of the directory
// and not at first. Clusters next to each other in the directory may lie apart on the medium, so
// each gets its own store: with 16 slots to a cluster, 14 to 18 go as 14 to 15 and 16 to 18, or
// the other way round with lastFirst.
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

void FatVolume::RemoveSlot(Directory& d, std::size_t slot) {
  // Long-name pieces in front go too, whole or broken (as fsck.fat would
  // have them), and before the entry: a short entry without them is still a
  // whole file.
  const std::size_t front = d.FrontPieces(slot);
  for (std::size_t i = slot - front; i <= slot; ++i) d.Slot(i)[0] = FatEntry::Deleted;
  WriteSlots(d, d.bytes.data(), slot - front, slot);
}

std::optional<std::size_t> FatVolume::FreeSlot(Directory& d) {
  if (const std::optional<std::size_t> i = d.FirstFree(HeldSlots(d))) {
    // Taking the end mark: whatever lies after it must stay unseen.
    if (FatEntry::IsEnd(d.Slot(*i)) && *i + 1 < d.Slots() && !FatEntry::IsEnd(d.Slot(*i + 1))) {
      std::fill_n(d.Slot(*i + 1), 32, 0);
      WriteSlot(d, *i + 1);
    }
    return i;
  }
  // The old slot count is the number of the first slot in the cluster that Grow adds.
  std::size_t first = d.Slots();
  if (!Grow(d)) return std::nullopt;
  return first;
}

// Adds one cluster to a directory; the root has a fixed size and cannot grow. The cluster is
// zeroed on the medium before the table links it, because old file contents there would otherwise
// be read as entries. The copy in memory grows last, once the table is stored.
bool FatVolume::Grow(Directory& d) {
  if (d.cluster == 0 || d.Slots() >= FatDirectory::MaxSlots) return false;
  std::optional<std::uint32_t> cluster = Reserve();
  if (!cluster) return false;
  std::vector<std::uint8_t> zeros(d.unitBytes, 0);
  std::uint64_t offset = geometry_.ClusterOffset(*cluster);
  Store(offset, zeros.data(), zeros.size());
  std::optional<std::vector<std::uint32_t>> chain = ClusterChain(fat_, d.cluster, fat_.ClusterCount());
  fat_.Set(chain->back(), *cluster);
  fat_.Set(*cluster, fat_.EndMark());
  // The table entry now holds the end mark, so a search passes the cluster over without the
  // reservation.
  Release(*cluster);
  FlushFat(nullptr, 0, true);
  d.bytes.resize(d.bytes.size() + d.unitBytes, 0);
  d.unitOffsets.push_back(offset);
  directories_.Grew(d);
  return true;
}

// Turns the slots from the end mark up to last into deleted entries, so that a run may be written
// there. With the mark at 10 and last 13, slot 14 is cleared first if it is not an end mark
// already, then 11 to 13 are stored, then 10. Until that last store a reader still stops at 10.
void FatVolume::MoveEndPast(Directory& d, std::size_t last) {
  const std::size_t endSlot = d.EndSlot();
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

FileResult FatVolume::Delete(const DosPath& file) { return RemoveEntry(file, false); }

FileResult FatVolume::RemoveDirectory(const DosPath& directory) {
  CheckMedium();
  if (directory.empty()) return FileResult::AccessDenied;
  const std::shared_ptr<Directory> inner = OpenDirectory(directory, directory.size());
  if (!inner) {
    // Opening failed: if the parent opens, the last name is missing or is no directory; if not,
    // the path to it is wrong.
    return OpenDirectory(directory, directory.size() - 1) ? FileResult::FileNotFound : FileResult::PathNotFound;
  }
  // Its first two entries are "." and "..".
  for (std::size_t i = 2; i < inner->EndSlot(); ++i)
    if (inner->Slot(i)[0] != FatEntry::Deleted) return FileResult::AccessDenied;
  // Reached when all slots behind the dot entries are deleted; a leftover long-name piece counts
  // as content too.
  return RemoveEntry(directory, true);
}

// The common start of removing and stamping: checks the medium, opens the parent and finds the
// last name in it. The shared pointer in the result keeps the directory alive while the caller
// works on the slot.
FatVolume::FoundEntry FatVolume::FindEntry(const DosPath& file) {
  CheckMedium();
  if (file.empty()) return {FileResult::AccessDenied, nullptr, 0};
  std::shared_ptr<Directory> d = OpenDirectory(file, file.size() - 1);
  if (!d) return {FileResult::PathNotFound, nullptr, 0};
  const std::optional<std::size_t> slot = d->Find(file.back());
  if (!slot) return {FileResult::FileNotFound, nullptr, 0};
  return {FileResult::Done, std::move(d), *slot};
}

FileResult FatVolume::RemoveEntry(const DosPath& file, bool directory) {
  const FoundEntry found = FindEntry(file);
  if (found.result != FileResult::Done) return found.result;
  const std::uint8_t* e = found.directory->Slot(found.slot);
  const std::uint8_t attribute = FatEntry::Attribute(e);
  // The entry must be of the kind the caller asked for, so Delete cannot take a directory, nor
  // RemoveDirectory a file.
  if (((attribute & DirectoryBit) != 0) != directory || (attribute & (LabelBit | ReadOnlyBit))) {
    return FileResult::AccessDenied;
  }
  RequireWritable();
  // A directory removed leaves its clusters to others.
  if (directory) directories_.Forget(FatEntry::FirstCluster(e));
  DeleteEntry(*found.directory, found.slot);
  return FileResult::Done;
}

void FatVolume::DeleteEntry(Directory& d, std::size_t slot) {
  const std::uint32_t first = FatEntry::FirstCluster(d.Slot(slot));
  // The entry goes before its chain is freed. The other way round, an interruption would leave a
  // file whose clusters another file could take. An empty file has first cluster 0 and needs no
  // change to the table.
  RemoveSlot(d, slot);
  committedSinceFlush_ = true;
  if (first != 0) {
    FreeChain(fat_, first);
    FlushFat(nullptr, 0, true);
  }
}

std::vector<std::size_t> FatVolume::Holders(Directory& d, std::size_t own,
                                            const std::vector<std::uint16_t>& folded) const {
  return d.index.Holders(folded, own);
}

// Chooses the short name, and the case bits or long name, under which an entry can be stored
// without clashing with others in the directory. If both names are unheld they are taken as they
// are; otherwise a numbered long name is sought and, where the short name is held, a numbered
// alias. own is the slot of the entry being named. Nothing is written here; the caller gets the
// choice, and in replaces the older entry that has to give way.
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
    // Case bits save the long-name pieces where they can spell the name, as for "readme.txt";
    // mixed case such as "Readme.txt" needs the pieces.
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
    // An older copy may be replaced if it is the one holder, an ordinary file without the
    // read-only bit, not recorded in written_, and spelt exactly alike. Holders are found by
    // folded name, so "README.TXT" clashes with "Readme.txt" but is not taken for its older copy.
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
      // An alias held by the entry to be replaced is free for use, since that entry gives way.
      if (holders.empty() || (holders.size() == 1 && holders[0] == naming.replaces)) {
        naming.shortName = *alias;
        break;
      }
    }
  }
  return naming;
}

// Creates a directory of one cluster. The body with its dot entries is stored first, then the
// table, and the parent's entry last, so the name appears when all it leads to is in place.
FileResult FatVolume::MakeDirectory(const DosPath& directory, const DosTime& now) {
  CheckMedium();
  if (directory.empty()) return FileResult::AccessDenied;
  std::optional<FatEntry::ShortName> name = FatEntry::EncodeName(UpperAscii(directory.back()));
  if (!name) return FileResult::AccessDenied;
  std::shared_ptr<Directory> parent = OpenDirectory(directory, directory.size() - 1);
  if (!parent) return FileResult::PathNotFound;
  if (parent->Find(directory.back())) return FileResult::AccessDenied;
  RequireWritable();
  // Reserved before FreeSlot, which may itself take a cluster to grow the parent; the reservation
  // keeps the two apart.
  std::optional<std::uint32_t> cluster = Reserve();
  if (!cluster) return FileResult::AccessDenied;
  std::optional<std::size_t> slot = FreeSlot(*parent);
  if (!slot) {
    Release(*cluster);
    return FileResult::AccessDenied;
  }
  std::vector<std::uint8_t> body(geometry_.ClusterBytes(), 0);
  FatEntry::ShortName dot, dotdot;
  dot.fill(' ');
  dotdot.fill(' ');
  dot[0] = dotdot[0] = dotdot[1] = '.';
  FatEntry::Fill(body.data(), dot, DirectoryBit, now);
  FatEntry::SetFirstCluster(body.data(), *cluster);
  FatEntry::Fill(body.data() + 32, dotdot, DirectoryBit, now);
  // For a parent that is the root this stores 0, the value OpenDirectory accepts in "..".
  FatEntry::SetFirstCluster(body.data() + 32, parent->cluster);
  Store(geometry_.ClusterOffset(*cluster), body.data(), body.size());
  fat_.Set(*cluster, fat_.EndMark());
  Release(*cluster);
  FlushFat(nullptr, 0, true);
  // Fetched after FreeSlot, because growing the parent resizes its bytes and would leave an
  // earlier pointer dangling.
  std::uint8_t* e = parent->Slot(*slot);
  FatEntry::Fill(e, *name, DirectoryBit, now);
  FatEntry::SetFirstCluster(e, *cluster);
  WriteSlot(*parent, *slot);
  committedSinceFlush_ = true;
  return FileResult::Done;
}

FileResult FatVolume::SetStamp(const DosPath& file, const DosTime& stamp) {
  const FoundEntry found = FindEntry(file);
  if (found.result != FileResult::Done) return found.result;
  std::uint8_t* e = found.directory->Slot(found.slot);
  if (FatEntry::Attribute(e) & DirectoryBit) return FileResult::AccessDenied;
  RequireWritable();
  FatEntry::SetStamp(e, stamp);
  WriteSlot(*found.directory, found.slot);
  committedSinceFlush_ = true;
  return FileResult::Done;
}

// Tells whether an entry of this name finds room without growing the directory. "README.TXT" needs
// one slot; "Readme.txt" needs a long-name piece as well, so two slots in a row.
bool FatVolume::EntryFits(const Directory& d, const std::string& ownName) const {
  const std::vector<std::size_t> held = HeldSlots(d);
  const std::optional<std::size_t> slot = d.FirstFree(held);
  if (!slot) return false;
  // A name its short entry spells in full needs no pieces; one that cannot
  // be stored goes without them.
  const std::optional<FatEntry::ShortName> plain = FatEntry::EncodeName(UpperAscii(ownName));
  std::uint8_t spelt[FatEntry::Size] = {};
  if (plain) std::memcpy(spelt, plain->data(), plain->size());
  const std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(ownName);
  if (ownName.empty() || (plain && FatEntry::DecodeName(spelt) == ownName) || !units) return true;
  return d.PlaceRun(*slot, 0, FatLongName::EntryCount(units->size()) + 1, held).has_value();
}

bool FatVolume::DirectoryFull(const DosPath& directory, const std::string& ownName) {
  std::shared_ptr<Directory> d = OpenDirectory(directory, directory.size());
  if (!d || EntryFits(*d, ownName)) return false;
  // The table's free count still includes reserved clusters: with 5 free and 5 reserved none is
  // left to grow into. A directory that cannot be opened is not called full.
  return !(d->cluster != 0 && d->Slots() < FatDirectory::MaxSlots && fat_.FreeCount() > reservations_.Count());
}

bool FatVolume::EntryGrowsDirectory(const DosPath& directory, const std::string& ownName) {
  std::shared_ptr<Directory> d = OpenDirectory(directory, directory.size());
  // True when the entry would need another cluster, whether or not one is free; the root never
  // grows.
  return d && d->cluster != 0 && !EntryFits(*d, ownName);
}
