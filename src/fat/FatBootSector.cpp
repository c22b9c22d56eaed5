/*
 * Translates between the raw bytes of a FAT boot sector and a FatGeometry. ParseBootSector first
 * copies the fields, then checks them, and only then derives the root size, data start, cluster
 * count and FAT width, since each derivation relies on values checked before it. WriteBootSector
 * goes the other way and checks nothing, so its geometry must already be consistent, fatBits
 * included.
 */
#include "fat/FatBootSector.h"

#include <cstring>

#include "fat/LittleEndian.h"

namespace {

// v & (v - 1) clears the lowest set bit, which leaves 0 just when there was a single one; 0 itself
// has to be excluded separately.
bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Real-mode code at 0x3E: print the message at 0x7C60 and reboot on a key.
constexpr std::uint8_t BootStub[] = {
    0xFA, 0x31, 0xC0, 0x8E, 0xD8, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB,  // cli; ds=ss=0; sp=7C00; sti
    0x31, 0xDB,                                                         // xor bx, bx (page 0)
    0xBE, 0x60, 0x7C,                                                   // mov si, 7C60h
    0xAC, 0x84, 0xC0, 0x74, 0x06, 0xB4, 0x0E, 0xCD, 0x10, 0xEB, 0xF5,   // print loop
    0x31, 0xC0, 0xCD, 0x16, 0xCD, 0x19,                                 // wait for a key, reboot
};
// The stub must end before the message at offset 0x60, which is address 0x7C60 once the sector is
// loaded at 0x7C00.
static_assert(0x3E + sizeof BootStub <= 0x60);
constexpr char BootMessage[] = "\r\nNon-system disk. Press a key to restart.\r\n";

}  // namespace

std::optional<FatGeometry> ParseBootSector(const std::uint8_t* s, std::size_t size, std::string& why) {
  if (size < 512) {
    why = "image smaller than one sector";
    return std::nullopt;
  }
  FatGeometry g;
  g.bytesPerSector = Get16(s + 11);
  g.sectorsPerCluster = s[13];
  g.reservedSectors = Get16(s + 14);
  g.fatCount = s[16];
  g.rootEntries = Get16(s + 17);
  g.totalSectors = Get16(s + 19);
  g.media = s[21];
  g.sectorsPerFat = Get16(s + 22);
  g.sectorsPerTrack = Get16(s + 24);
  g.heads = Get16(s + 26);
  g.hiddenSectors = Get32(s + 28);
  // The 16-bit count is 0 when the volume has too many sectors for it; the 32-bit field then holds
  // the number.
  if (g.totalSectors == 0) g.totalSectors = Get32(s + 32);
  g.driveNumber = s[36];
  g.extendedSignature = s[38] == 0x29;
  if (g.extendedSignature) {
    g.serial = Get32(s + 39);
    g.label.assign(reinterpret_cast<const char*>(s + 43), 11);
  }

  if (g.bytesPerSector < 128 || g.bytesPerSector > 4096 || !PowerOfTwo(g.bytesPerSector)) {
    why = "bad bytes per sector " + std::to_string(g.bytesPerSector);
    return std::nullopt;
  }
  if (!PowerOfTwo(g.sectorsPerCluster)) {
    why = "bad sectors per cluster " + std::to_string(g.sectorsPerCluster);
    return std::nullopt;
  }
  if (g.reservedSectors == 0 || g.fatCount == 0 || g.fatCount > 4) {
    why = "bad reserved sector or FAT count";
    return std::nullopt;
  }
  if (g.media != 0xF0 && g.media < 0xF8) {
    why = "bad media byte";
    return std::nullopt;
  }
  // FAT32 volumes keep 0 in both of these fields.
  if (g.sectorsPerFat == 0 || g.rootEntries == 0) {
    why = "no FAT12/FAT16 volume (FAT32 or no root directory)";
    return std::nullopt;
  }
  // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, or 14 sectors of 512.
  g.rootSectors = (static_cast<std::uint32_t>(g.rootEntries) * 32 + g.bytesPerSector - 1) / g.bytesPerSector;
  g.firstDataSector = g.reservedSectors + static_cast<std::uint32_t>(g.fatCount) * g.sectorsPerFat + g.rootSectors;
  if (g.totalSectors <= g.firstDataSector) {
    why = "volume too small for its FATs and root directory";
    return std::nullopt;
  }
  // Sectors left over after the last whole cluster are dropped. A 1.44M diskette has (2880 - 33) /
  // 1 = 2847 clusters.
  g.clusterCount = (g.totalSectors - g.firstDataSector) / g.sectorsPerCluster;
  if (g.clusterCount == 0 || g.clusterCount >= 65525) {
    why = "cluster count " + std::to_string(g.clusterCount) + " is no FAT12/FAT16 volume";
    return std::nullopt;
  }
  // The cluster count alone decides the width; the type text in the sector is not consulted.
  g.fatBits = g.clusterCount < 4085 ? 12 : 16;
  // Clusters are numbered from 2, so the table must reach entry clusterCount + 1. With 2847
  // clusters last is 2848, and at one and a half bytes an entry 2848 + 1424 + 2 = 4274 bytes are
  // needed; 9 sectors give 4608.
  std::uint32_t last = g.clusterCount + 1;
  std::uint32_t needed = g.fatBits == 12 ? last + last / 2 + 2 : (last + 1) * 2;
  if (g.FatBytes() < needed) {
    why = "FAT too small for the clusters";
    return std::nullopt;
  }
  return g;
}

void WriteBootSector(const FatGeometry& g, std::uint8_t* s) {
  std::memset(s, 0, 512);
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  std::memcpy(s + 3, "MSDOS5.0", 8);
  Put16(s + 11, g.bytesPerSector);
  s[13] = g.sectorsPerCluster;
  Put16(s + 14, g.reservedSectors);
  s[16] = g.fatCount;
  Put16(s + 17, g.rootEntries);
  // The field not written stays 0 from the memset, which is what ParseBootSector tests to choose
  // between them.
  if (g.totalSectors < 65536)
    Put16(s + 19, g.totalSectors);
  else
    Put32(s + 32, g.totalSectors);
  s[21] = g.media;
  Put16(s + 22, g.sectorsPerFat);
  Put16(s + 24, g.sectorsPerTrack);
  Put16(s + 26, g.heads);
  Put32(s + 28, g.hiddenSectors);
  s[36] = g.driveNumber;
  s[38] = 0x29;
  Put32(s + 39, g.serial);
  std::string label = g.label.empty() ? "NO NAME" : g.label;
  label.resize(11, ' ');
  std::memcpy(s + 43, label.data(), 11);
  std::memcpy(s + 54, g.fatBits == 16 ? "FAT16   " : "FAT12   ", 8);
  std::memcpy(s + 0x3E, BootStub, sizeof BootStub);
  // The copy includes the closing character 0, at which the stub's print loop stops.
  std::memcpy(s + 0x60, BootMessage, sizeof BootMessage);
  s[510] = 0x55;
  s[511] = 0xAA;
}
