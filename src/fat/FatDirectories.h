#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fat/FatDirectoryIndex.h"

// A directory read whole: the fixed root, or a subdirectory's chain. The
// volume keeps it while the medium stays as it was read, its index told of
// every write to its slots.
struct FatDirectory {
  // DOS never lets a directory grow past this many entries.
  static constexpr std::size_t MaxSlots = 65536;

  std::uint32_t cluster = 0;  // 0 for the root
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> unitOffsets;  // where each cluster (or the root) lies
  std::uint32_t unitBytes = 0;
  FatDirectoryIndex index;
  std::size_t Slots() const { return bytes.size() / 32; }
  std::uint8_t* Slot(std::size_t i) { return bytes.data() + i * 32; }
  const std::uint8_t* Slot(std::size_t i) const { return bytes.data() + i * 32; }
  std::uint64_t SlotOffset(std::size_t i) const { return unitOffsets[i * 32 / unitBytes] + (i * 32) % unitBytes; }
  std::size_t Unit(std::size_t i) const { return i * 32 / unitBytes; }
  std::size_t EndSlot() const { return index.EndSlot(); }

  // The slot of the file or directory of the short name (any case).
  std::optional<std::size_t> Find(const std::string& name) const;
  // How many long-name pieces (whole or broken) stand right before the slot.
  std::size_t FrontPieces(std::size_t slot) const;
  // The first slot of a run of count slots for a short entry and its long
  // name, given the entry at slot with front pieces before it that may be
  // taken; nullopt when the directory holds no such run. Held: the slots
  // other writers hold, in order (empty for none).
  std::optional<std::size_t> PlaceRun(std::size_t slot, std::size_t front, std::size_t count,
                                      const std::vector<std::size_t>& held = {}) const;
  // The first free slot no writer holds.
  std::optional<std::size_t> FirstFree(const std::vector<std::size_t>& held) const;
};

// "." or "..".
bool IsDotEntry(const std::uint8_t* entry);
// An entry that is to hold a new file's content in place of the old one's.
void TakeForNewContent(std::uint8_t* entry);
