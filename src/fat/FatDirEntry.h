#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "drive/Drive.h"

// One 32-byte directory entry of a FAT volume, read and written in place.
namespace FatEntry {
constexpr std::size_t Size = 32;
constexpr std::uint8_t LongNameAttribute = 0x0F;
constexpr std::uint8_t Deleted = 0xE5;
constexpr std::uint8_t ReadOnlyBit = 0x01;
constexpr std::uint8_t LabelBit = 0x08;
constexpr std::uint8_t DirectoryBit = 0x10;
constexpr std::uint8_t ArchiveBit = 0x20;

using ShortName = std::array<std::uint8_t, 11>;

// The 8.3 name in the entry as "NAME.EXT", upper case; a label's 11 characters
// without the dot.
std::string DecodeName(const std::uint8_t* entry);
// The blank-padded 11 bytes for "NAME.EXT"; nullopt when it is no valid DOS name.
std::optional<ShortName> EncodeName(const std::string& name);
// The volume label's 11 bytes (upper case, blank-padded); nullopt when invalid.
std::optional<ShortName> EncodeLabel(const std::string& label);
// The check byte that long-name entries carry for their short name.
std::uint8_t LongNameChecksum(const std::uint8_t* shortName);

std::uint8_t Attribute(const std::uint8_t* entry);
bool IsEnd(const std::uint8_t* entry);     // first byte 0: no entries follow
bool IsUnused(const std::uint8_t* entry);  // deleted or end
bool IsLongName(const std::uint8_t* entry);
std::uint32_t FirstCluster(const std::uint8_t* entry);
std::uint32_t FileSize(const std::uint8_t* entry);
DosTime Stamp(const std::uint8_t* entry);

void SetFirstCluster(std::uint8_t* entry, std::uint32_t cluster);
void SetFileSize(std::uint8_t* entry, std::uint32_t size);
void SetStamp(std::uint8_t* entry, const DosTime& stamp);
// A fresh entry: name, attribute, stamp, no clusters.
void Fill(std::uint8_t* entry, const ShortName& name, std::uint8_t attribute, const DosTime& stamp);

DirRecord Record(const std::uint8_t* entry);
}  // namespace FatEntry
