/*
 * Translates between the 32 raw bytes of a directory entry and names, times and numbers. The
 * readers take the bytes as they are, while the encoders refuse a name that does not fit and
 * SetStamp forces a time into range. Fill clears the entire entry, so cluster and size must be set
 * after it.
 */
#include "fat/FatDirEntry.h"

#include <algorithm>
#include <cstring>

#include "drive/DosName.h"
#include "fat/LittleEndian.h"

namespace FatEntry {
namespace {

// A blank-padded name field as text, upper-cased.
std::string Trimmed(const std::uint8_t* p, std::size_t n) {
  return UpperAscii(WithoutTrailingBlanks(std::string_view(reinterpret_cast<const char*>(p), n)));
}

// A character an entry's name may hold once upper-cased: DOS's own, and,
// unlike the names a host drive makes, the CP437 bytes above 127 too.
bool NameChar(unsigned char c) { return c >= 128 || IsNameCharacter(static_cast<char>(c)); }

}  // namespace

std::string DecodeName(const std::uint8_t* e) {
  std::uint8_t name[8];
  std::memcpy(name, e, 8);
  // A first byte 0xE5 would mark the entry deleted, so a name that begins with that character is
  // stored with 0x05; EncodeName does the reverse.
  if (name[0] == 0x05) name[0] = 0xE5;
  if (Attribute(e) & 0x08) {
    std::uint8_t all[11];
    std::memcpy(all, name, 8);
    std::memcpy(all + 8, e + 8, 3);
    return Trimmed(all, 11);
  }
  std::string base = Trimmed(name, 8);
  std::string ext = Trimmed(e + 8, 3);
  return ext.empty() ? base : base + "." + ext;
}

// The text is split at its first dot and both parts are padded: "readme.txt" becomes "README", two
// blanks, "TXT". A base of 9 characters or an extension of 4 is refused, not cut.
std::optional<ShortName> EncodeName(const std::string& name) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  ShortName out;
  out.fill(' ');
  for (std::size_t i = 0; i < base.size(); ++i) {
    const char c = UpperAscii(base[i]);
    if (!NameChar(static_cast<std::uint8_t>(c))) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(c);
  }
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = UpperAscii(ext[i]);
    if (!NameChar(static_cast<std::uint8_t>(c))) return std::nullopt;
    out[8 + i] = static_cast<std::uint8_t>(c);
  }
  if (out[0] == 0xE5) out[0] = 0x05;
  return out;
}

std::optional<ShortName> EncodeLabel(const std::string& label) {
  // Blanks may stand inside a label but not in front.
  if (label.empty() || label.size() > 11 || label[0] == ' ') return std::nullopt;
  ShortName out;
  out.fill(' ');
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = UpperAscii(label[i]);
    if (c != ' ' && !NameChar(static_cast<std::uint8_t>(c))) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(c);
  }
  return out;
}

std::uint8_t LongNameChecksum(const std::uint8_t* n) {
  std::uint8_t sum = 0;
  // Rotates the sum right by one bit and adds the next byte, modulo 256: a sum of 0x03 turns into
  // 0x81 before the addition.
  for (int i = 0; i < 11; ++i) sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + n[i]);
  return sum;
}

std::uint8_t Attribute(const std::uint8_t* e) { return e[11]; }
bool IsEnd(const std::uint8_t* e) { return e[0] == 0; }
bool IsUnused(const std::uint8_t* e) { return e[0] == 0 || e[0] == Deleted; }
// The two top bits are masked out. A deleted piece still counts here, since the first byte is not
// looked at.
bool IsLongName(const std::uint8_t* e) { return (e[11] & 0x3F) == LongNameAttribute; }
std::uint32_t FirstCluster(const std::uint8_t* e) { return Get16(e + 26); }
std::uint32_t FileSize(const std::uint8_t* e) { return Get32(e + 28); }

// Date 0x5A21 is 45, 1, 1, so 1 January 2025; time 0x6DAF is 13, 45, 15, so 13:45:30. Nothing is
// checked: a date of 0 gives month 0 and day 0.
DosTime Stamp(const std::uint8_t* e) {
  std::uint16_t t = Get16(e + 22), d = Get16(e + 24);
  DosTime s;
  s.year = 1980 + (d >> 9);
  s.month = (d >> 5) & 15;
  s.day = d & 31;
  s.hour = t >> 11;
  s.minute = (t >> 5) & 63;
  s.second = (t & 31) * 2;
  return s;
}

void SetFirstCluster(std::uint8_t* e, std::uint32_t cluster) {
  Put16(e + 26, cluster);
  // This word is the high half of the cluster number on FAT32; FAT12 and FAT16 numbers fit in the
  // low one.
  Put16(e + 20, 0);
}

void SetFileSize(std::uint8_t* e, std::uint32_t size) { Put32(e + 28, size); }

void SetStamp(std::uint8_t* e, const DosTime& s) {
  // Seven bits hold the year, 1980 + 127 = 2107 at most. Seconds are stored halved, so 31 comes
  // back as 30.
  int year = std::clamp(s.year, 1980, 2107);
  Put16(e + 24, static_cast<std::uint32_t>(((year - 1980) << 9) | (std::clamp(s.month, 1, 12) << 5) |
                                           std::clamp(s.day, 1, 31)));
  Put16(e + 22, static_cast<std::uint32_t>((std::clamp(s.hour, 0, 23) << 11) | (std::clamp(s.minute, 0, 59) << 5) |
                                           (std::clamp(s.second, 0, 59) / 2)));
}

void Fill(std::uint8_t* e, const ShortName& name, std::uint8_t attribute, const DosTime& stamp) {
  std::memset(e, 0, Size);
  std::memcpy(e, name.data(), 11);
  e[11] = attribute;
  SetStamp(e, stamp);
}

DirRecord Record(const std::uint8_t* e) {
  DirRecord r;
  r.name = DecodeName(e);
  r.attribute = Attribute(e);
  // Directories and labels report size 0, whatever their entry holds.
  r.size = (r.attribute & 0x18) ? 0 : FileSize(e);
  r.time = Stamp(e);
  return r;
}

}  // namespace FatEntry
