#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// VFAT long names: UTF-16 pieces of 13 units in entries of attribute 0x0F,
// stored last piece first right before the short entry they name.
namespace FatLongName {
constexpr std::size_t UnitsPerEntry = 13;
constexpr std::size_t MaxUnits = 255;

// The name as UTF-16 units; nullopt when it is no valid UTF-8, empty, "." or
// "..", longer than 255 units or holds a character VFAT forbids.
std::optional<std::vector<std::uint16_t>> Encode(const std::string& utf8);
// How many entries the name takes.
std::size_t EntryCount(std::size_t units);
// The entries for the name, in the order they are stored (the last piece,
// marked 0x40, first), each 32 bytes, checksummed against the short name.
std::vector<std::uint8_t> Entries(const std::vector<std::uint16_t>& units, const std::uint8_t* shortName);
// The long name the entries right before slot `at` give the short entry
// there, UTF-8; empty when there are none or they do not belong to it
// (checksum, sequence, UTF-16 or characters wrong).
std::string Read(const std::uint8_t* slots, std::size_t at);
// The name as the short entry's case bits show it (mtools writes lower-case
// 8.3 names that way); empty when they show none.
std::string CaseName(const std::uint8_t* entry);
}  // namespace FatLongName
