#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drive/OemCodePage.h"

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
// The UTF-8 of UTF-16 units; nullopt for a lone surrogate.
std::optional<std::string> Utf8(const std::vector<std::uint16_t>& units);

// The short entry's 8.3 name as UTF-16, its bytes of 0x80 and up read in the
// code page, in the case the entry's bits give (0x08 a lower-case name, 0x10
// a lower-case extension: mtools and Windows write lower-case 8.3 names so)
// where withCase.
std::vector<std::uint16_t> ShortUnits(const std::uint8_t* entry, OemCodePage page, bool withCase = true);
// The name as the short entry shows it in the code page and its case bits,
// UTF-8; empty where that is the DOS name as it stands (ASCII, upper case).
std::string CaseName(const std::uint8_t* entry, OemCodePage page);
// The case bits with which the 11 bytes of a short name read as the units;
// nullopt where none do.
std::optional<std::uint8_t> CaseBits(const std::uint8_t* shortName, OemCodePage page,
                                     const std::vector<std::uint16_t>& units);
// The units with every letter upper-cased: names equal so are one name to
// every FAT reader.
std::vector<std::uint16_t> Folded(std::vector<std::uint16_t> units);
// The short entry's name read in the code page, every letter upper-cased
// (as Folded gives it), whatever its case bits say.
std::vector<std::uint16_t> FoldedShortName(const std::uint8_t* entry, OemCodePage page);
// The name a further file of the same name takes: the stem, a blank and the
// number in brackets before the extension ("readme (2).txt", "Makefile (2)"),
// the stem shortened where the whole would pass 255 units.
std::vector<std::uint16_t> Numbered(const std::vector<std::uint16_t>& units, int number);
}  // namespace FatLongName
