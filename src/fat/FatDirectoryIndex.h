#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "drive/OemCodePage.h"

// What the slots of a directory read whole hold, for lookups that cost the
// same however many entries it has: the entries by short name, by every
// name (short and long) in either letter case, the free slots and the end
// marks. It is told of every change of the slots; entries behind the first
// end mark are held too but never found.
class FatDirectoryIndex {
 public:
  // Every slot afresh; short names are read in the code page.
  void Build(const std::uint8_t* slots, std::size_t count, OemCodePage page);
  // Slots first..last may have changed, or were added (count is the
  // directory's slots now): those that differ from what was indexed are
  // indexed again, and with changed pieces the entry they name.
  void Update(const std::uint8_t* slots, std::size_t count, std::size_t first, std::size_t last);

  // The first slot marked end, or the count of slots.
  std::size_t EndSlot() const { return ends_.empty() ? count_ : *ends_.begin(); }
  // The first file or directory (dot entries too) of the short name, upper case.
  std::optional<std::size_t> Find(const std::string& name) const;
  // Every entry of that short name, in slot order.
  std::vector<std::size_t> Named(const std::string& name) const;
  // The entries other than own, dot entries left out, with a name (long or
  // short) whose units, every letter upper-cased, are the ones given.
  std::vector<std::size_t> Holders(const std::vector<std::uint16_t>& folded, std::size_t own) const;
  // Volume labels in front of the end mark.
  std::vector<std::size_t> Labels() const;
  // Deleted and end slots, in order.
  const std::set<std::size_t>& Unused() const { return unused_; }

 private:
  struct Keys {
    std::string name;
    std::vector<std::u16string> folded;
  };
  void Index(const std::uint8_t* slots, std::size_t slot);
  void Unindex(std::size_t slot);
  std::vector<std::size_t> Visible(const std::set<std::size_t>& found, std::size_t own) const;

  OemCodePage page_ = OemCodePage::Cp850;
  std::size_t count_ = 0;
  std::vector<std::uint8_t> seen_;  // each slot as it was indexed
  std::set<std::size_t> unused_, ends_, labels_;
  std::unordered_map<std::string, std::set<std::size_t>> byName_;
  std::unordered_map<std::u16string, std::set<std::size_t>> byFolded_;
  std::unordered_map<std::size_t, Keys> keys_;
};
