/*
 * Sorts each slot of a directory into sets and maps by what it holds, and answers lookups from
 * those. Build and Update both go through Index, which first undoes the slot's old entries with
 * Unindex and then files it anew. seen_ keeps the bytes as last indexed, so Update can tell which
 * slots really changed. The end mark is applied only when a lookup is made, so moving it needs no
 * indexing of the slots behind it.
 */
#include "fat/FatDirectoryIndex.h"

#include <cstring>

#include "fat/FatDirEntry.h"
#include "fat/FatDirectories.h"
#include "fat/FatLongName.h"

namespace {

// The standard library hashes a u16string but not a vector of units, so the map is keyed by the
// former.
std::u16string Key(const std::vector<std::uint16_t>& units) { return std::u16string(units.begin(), units.end()); }

}  // namespace

void FatDirectoryIndex::Build(const std::uint8_t* slots, std::size_t count, OemCodePage page) {
  page_ = page;
  count_ = count;
  seen_.assign(slots, slots + count * FatEntry::Size);
  unused_.clear();
  ends_.clear();
  labels_.clear();
  byName_.clear();
  byFolded_.clear();
  keys_.clear();
  for (std::size_t s = 0; s < count; ++s) Index(slots, s);
}

void FatDirectoryIndex::Update(const std::uint8_t* slots, std::size_t count, std::size_t first, std::size_t last) {
  if (count > count_) {
    const std::size_t before = count_;
    seen_.resize(count * FatEntry::Size);
    count_ = count;
    // New slots are indexed without comparing: resize filled seen_ with zeros, so a new slot of
    // zeros would look unchanged below and never reach ends_ or unused_.
    for (std::size_t s = before; s < count; ++s) Index(slots, s);
  }
  // A piece that changed, or a slot that was one, belongs to the first
  // short entry after it: that entry's long name is read again.
  bool pending = false;
  std::size_t s = first;
  for (; s <= last && s < count_; ++s) {
    const std::uint8_t* now = slots + s * FatEntry::Size;
    const bool piece = FatEntry::IsLongName(now);
    if (std::memcmp(now, seen_.data() + s * FatEntry::Size, FatEntry::Size) != 0) {
      const bool wasPiece = FatEntry::IsLongName(seen_.data() + s * FatEntry::Size);
      Index(slots, s);
      pending = piece || wasPiece;
    } else if (!piece) {
      // Unchanged pieces leave pending set, so a change in the first of three pieces still reaches
      // the short entry behind the third.
      if (pending) Index(slots, s);
      pending = false;
    }
  }
  // The range may stop amid a long name, so the search goes on past last, at most as many slots as
  // the longest name takes.
  for (; pending && s < count_ && s <= last + FatLongName::EntryCount(FatLongName::MaxUnits); ++s) {
    if (FatEntry::IsLongName(slots + s * FatEntry::Size)) continue;
    Index(slots, s);
    break;
  }
}

void FatDirectoryIndex::Index(const std::uint8_t* slots, std::size_t s) {
  // Must come first: it finds the old keys through keys_, and the emplace at the end would not
  // replace an entry still there.
  Unindex(s);
  const std::uint8_t* e = slots + s * FatEntry::Size;
  std::memcpy(seen_.data() + s * FatEntry::Size, e, FatEntry::Size);
  if (FatEntry::IsEnd(e)) {
    ends_.insert(s);
    unused_.insert(s);
    return;
  }
  if (e[0] == FatEntry::Deleted) {
    unused_.insert(s);
    return;
  }
  if (FatEntry::IsLongName(e)) return;
  // Tested after long-name pieces, whose attribute has the label bit set too.
  if (FatEntry::Attribute(e) & FatEntry::LabelBit) {
    labels_.insert(s);
    return;
  }
  Keys keys{FatEntry::DecodeName(e), {}};
  byName_[keys.name].insert(s);
  if (!IsDotEntry(e)) {
    keys.folded.push_back(Key(FatLongName::FoldedShortName(e, page_)));
    const std::optional<std::vector<std::uint16_t>> units = FatLongName::Encode(FatLongName::Read(slots, s));
    if (units) {
      // Looked up as a name of its length is: so many pieces, the first marked last.
      const std::size_t pieces = FatLongName::EntryCount(units->size());
      // The long name counts only if its pieces fill exactly the slots before the entry. A name of
      // 20 units takes 2 pieces, so the slot two before must begin with 0x42.
      if (s >= pieces && FatEntry::IsLongName(e - FatEntry::Size) &&
          slots[(s - pieces) * FatEntry::Size] == (0x40 | pieces)) {
        std::u16string folded = Key(FatLongName::Folded(*units));
        if (folded != keys.folded.front()) keys.folded.push_back(std::move(folded));
      }
    }
    for (const std::u16string& key : keys.folded) byFolded_[key].insert(s);
  }
  keys_.emplace(s, std::move(keys));
}

void FatDirectoryIndex::Unindex(std::size_t s) {
  unused_.erase(s);
  ends_.erase(s);
  labels_.erase(s);
  const auto found = keys_.find(s);
  if (found == keys_.end()) return;
  auto drop = [s](auto& map, const auto& key) {
    const auto at = map.find(key);
    if (at == map.end()) return;
    at->second.erase(s);
    // Emptied sets are removed, so a set found in either map has a first element, which Find
    // relies on.
    if (at->second.empty()) map.erase(at);
  };
  drop(byName_, found->second.name);
  for (const std::u16string& key : found->second.folded) drop(byFolded_, key);
  keys_.erase(found);
}

// The set is in slot order, so the walk can stop at the end mark. Callers with no slot to leave
// out pass count_, which no indexed slot equals.
std::vector<std::size_t> FatDirectoryIndex::Visible(const std::set<std::size_t>& found, std::size_t own) const {
  const std::size_t end = EndSlot();
  std::vector<std::size_t> slots;
  for (std::size_t s : found) {
    if (s >= end) break;
    if (s != own) slots.push_back(s);
  }
  return slots;
}

std::optional<std::size_t> FatDirectoryIndex::Find(const std::string& name) const {
  const auto found = byName_.find(name);
  if (found == byName_.end() || *found->second.begin() >= EndSlot()) return std::nullopt;
  return *found->second.begin();
}

std::vector<std::size_t> FatDirectoryIndex::Named(const std::string& name) const {
  const auto found = byName_.find(name);
  return found == byName_.end() ? std::vector<std::size_t>{} : Visible(found->second, count_);
}

std::vector<std::size_t> FatDirectoryIndex::Holders(const std::vector<std::uint16_t>& folded, std::size_t own) const {
  const auto found = byFolded_.find(Key(folded));
  return found == byFolded_.end() ? std::vector<std::size_t>{} : Visible(found->second, own);
}

std::vector<std::size_t> FatDirectoryIndex::Labels() const { return Visible(labels_, count_); }
