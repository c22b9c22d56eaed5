/*
 * Makes a subdirectory with an optional long name, and looks up the long name of an existing one.
 * MakeNamedDirectory settles everything that can refuse the request first: names, a holder of the
 * same name, a run of slots in the parent and a free cluster. Only then does it write the new
 * directory's body, the table and the parent's entries, in that order.
 */
#include <algorithm>
#include <cstring>

#include "drive/DosName.h"
#include "fat/FatLongName.h"
#include "fat/FatVolume.h"

// Returns the DOS name the directory really has, which may differ from dosName. An ownName that
// cannot be encoded is dropped and the directory gets its DOS name alone.
std::optional<std::string> FatVolume::MakeNamedDirectory(const DosPath& parent, const std::string& dosName,
                                                         const std::string& ownName, const DosTime& now) {
  CheckMedium();
  const std::optional<FatEntry::ShortName> name = FatEntry::EncodeName(UpperAscii(dosName));
  if (!name) return std::nullopt;
  std::vector<std::uint16_t> wanted;
  if (!ownName.empty()) {
    if (std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(ownName)) wanted = std::move(*units);
  }
  std::shared_ptr<Directory> d = OpenDirectory(parent, parent.size());
  if (!d) return std::nullopt;
  // One made before (by this run on this medium, an earlier run or another
  // program) serves; a file of the name leaves no room for it.
  std::uint8_t plain[FatEntry::Size] = {};
  std::memcpy(plain, name->data(), name->size());
  const std::vector<std::uint16_t> folded =
      FatLongName::Folded(wanted.empty() ? FatLongName::ShortUnits(plain, codePage_, false) : wanted);
  // The first holder decides: a directory is reused, anything else refuses.
  for (const std::size_t slot : Holders(*d, d->Slots(), folded)) {
    const std::uint8_t* entry = d->Slot(slot);
    if (!(FatEntry::Attribute(entry) & FatEntry::DirectoryBit)) return std::nullopt;
    return FatEntry::DecodeName(entry);
  }
  // Asked only now, so that an existing directory is still found on a write-locked medium.
  RequireWritable();
  const Naming naming = ChooseNames(*d, d->Slots(), *name, wanted, false);
  // The long name's pieces and the short entry: 14 units need 2 + 1 = 3 slots.
  const std::size_t count = naming.units.empty() ? 1 : FatLongName::EntryCount(naming.units.size()) + 1;
  // A run of free entries for it and its long name, as a file's takes one.
  std::optional<std::size_t> start;
  // The held slots are asked for afresh after each Grow, and the search ends with a run or a
  // parent that cannot grow.
  for (std::vector<std::size_t> held = HeldSlots(*d);; held = HeldSlots(*d)) {
    const std::optional<std::size_t> slot = d->FirstFree(held);
    if (slot && (start = d->PlaceRun(*slot, 0, count, held))) break;
    if (!Grow(*d)) return std::nullopt;
  }
  const std::optional<std::uint32_t> cluster = Reserve();
  if (!cluster) return std::nullopt;

  // Its body first, then the table, then its entries: a kill between them
  // leaves at worst a cluster no entry owns.
  std::vector<std::uint8_t> body(geometry_.ClusterBytes(), 0);
  FatEntry::ShortName dot, dotdot;
  dot.fill(' ');
  dotdot.fill(' ');
  dot[0] = dotdot[0] = dotdot[1] = '.';
  FatEntry::Fill(body.data(), dot, FatEntry::DirectoryBit, now);
  FatEntry::SetFirstCluster(body.data(), *cluster);
  FatEntry::Fill(body.data() + 32, dotdot, FatEntry::DirectoryBit, now);
  FatEntry::SetFirstCluster(body.data() + 32, d->cluster);
  Store(geometry_.ClusterOffset(*cluster), body.data(), body.size());
  fat_.Set(*cluster, fat_.EndMark());
  Release(*cluster);
  FlushFat(nullptr, 0, true);

  std::uint8_t entry[FatEntry::Size] = {};
  FatEntry::Fill(entry, naming.shortName, FatEntry::DirectoryBit, now);
  FatEntry::SetFirstCluster(entry, *cluster);
  entry[12] = naming.caseBits;
  const std::size_t last = *start + count - 1;
  bool pastEnd = false;
  // Notes whether the run covers the slot that ended the directory so far.
  for (std::size_t i = *start; i <= last; ++i) pastEnd = pastEnd || FatEntry::IsEnd(d->Slot(i));
  if (count > 1) {
    const std::vector<std::uint8_t> pieces = FatLongName::Entries(naming.units, entry);
    std::memcpy(d->Slot(*start), pieces.data(), pieces.size());
  }
  std::memcpy(d->Slot(last), entry, FatEntry::Size);
  std::size_t high = last;
  // Taking the end mark: whatever lies after it must stay unseen.
  if (pastEnd && last + 1 < d->Slots() && !FatEntry::IsEnd(d->Slot(last + 1))) {
    // With a run over slots 5 to 7 and the old end at 5, stale bytes in slot 8 would turn into
    // entries; it is zeroed and written along.
    std::fill_n(d->Slot(last + 1), FatEntry::Size, 0);
    high = last + 1;
  }
  WriteSlots(*d, d->bytes.data(), *start, high, true);
  committedSinceFlush_ = true;
  return FatEntry::DecodeName(entry);
}

// Empty for the root, for anything that is not a directory found there, and where the long name
// equals the DOS name.
std::string FatVolume::DirectoryOwnName(const DosPath& directory) {
  CheckMedium();
  if (directory.empty()) return {};
  const std::shared_ptr<Directory> d = OpenDirectory(directory, directory.size() - 1);
  if (!d) return {};
  const std::optional<std::size_t> slot = d->Find(directory.back());
  if (!slot || !(FatEntry::Attribute(d->Slot(*slot)) & FatEntry::DirectoryBit)) return {};
  std::string own = FatLongName::Read(d->bytes.data(), *slot);
  if (own.empty()) own = FatLongName::CaseName(d->Slot(*slot), codePage_);
  return own == directory.back() ? std::string() : own;
}
