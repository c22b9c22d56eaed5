/*
 * Converts long names between UTF-8, UTF-16 units and the 32-byte entries that store them, and
 * derives comparable names from short entries. Encode checks a name and yields the units that
 * Entries lays out; Read walks back from a short entry, and its result passes the same Allowed
 * test before Utf8. CaseName and CaseBits both build on ShortUnits, so the bits chosen for a name
 * read back as that name. Folded and FoldedShortName give upper-cased units to compare with each
 * other. Nothing here keeps state, and entry pointers come without a length, so the caller answers
 * for their size.
 */
#include "fat/FatLongName.h"

#include <cstring>

#include "drive/DosName.h"
#include "fat/FatDirEntry.h"
#include "fat/LittleEndian.h"

namespace FatLongName {
namespace {

// Where an entry keeps its 13 units.
constexpr std::size_t UnitOffsets[UnitsPerEntry] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// Set in the sequence byte of the piece that ends the name; the low six bits hold the piece's
// number, so a third and last piece starts with 0x43.
constexpr std::uint8_t LastPiece = 0x40;

// The order of the tests matters: strchr would find its terminator for 0, and would cut a larger
// value down to a char, taking 0x15C for the backslash 0x5C.
bool Forbidden(std::uint32_t c) {
  return c < 0x20 || (c < 0x80 && std::strchr("\\/:*?\"<>|", static_cast<int>(c)) != nullptr);
}

// The limit counts units, not characters: one beyond 0xFFFF takes two of them.
bool Allowed(const std::vector<std::uint16_t>& units) {
  if (units.empty() || units.size() > MaxUnits) return false;
  if ((units.size() == 1 && units[0] == '.') || (units.size() == 2 && units[0] == '.' && units[1] == '.'))
    return false;
  for (std::uint16_t u : units)
    if (Forbidden(u)) return false;
  return true;
}

// The lead byte tells the length and each further byte carries six bits: 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::optional<std::string> Utf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t c = units[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
      // Each half of the pair gives ten bits: 0xD83D 0xDE00 is 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The increment steps over the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::optional<std::vector<std::uint16_t>> Encode(const std::string& utf8) {
  std::vector<std::uint16_t> units;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    std::uint32_t c = p[i];
    // The number of bytes that follow the lead byte; 9 marks a byte that cannot start a character,
    // such as a stray 0x80.
    std::size_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (more == 9 || i + more >= n) return std::nullopt;
    // Keeps the lead byte's payload: five, four or three bits for one, two or three further bytes.
    c &= more == 0 ? 0x7F : (0x3F >> more);
    for (std::size_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (p[i + k] & 0x3F);
    }
    // The least value that needs each length. A longer form than needed is refused: 0xC0 0xAF
    // would decode to 0x2F, below 0x80.
    static constexpr std::uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (c < Least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    if (c >= 0x10000) {
      units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(c));
    }
    i += more + 1;
  }
  if (!Allowed(units)) return std::nullopt;
  return units;
}

// Rounds up: 13 units take one entry, 14 take two and 255 take 20.
std::size_t EntryCount(std::size_t units) { return (units + UnitsPerEntry - 1) / UnitsPerEntry; }

// The checksum ties the pieces to the 11 bytes of shortName, which must be final by now. For 14
// units, the first entry stored is marked 0x42 and holds unit 13, a 0 and eleven 0xFFFF; the
// second is marked 0x01 and holds units 0 to 12. A name of exactly 13 units has no closing 0.
std::vector<std::uint8_t> Entries(const std::vector<std::uint16_t>& units, const std::uint8_t* shortName) {
  const std::size_t count = EntryCount(units.size());
  const std::uint8_t sum = FatEntry::LongNameChecksum(shortName);
  std::vector<std::uint8_t> out(count * FatEntry::Size, 0);
  for (std::size_t piece = 0; piece < count; ++piece) {
    // Stored last piece first.
    std::uint8_t* e = out.data() + (count - 1 - piece) * FatEntry::Size;
    e[0] = static_cast<std::uint8_t>((piece + 1) | (piece + 1 == count ? LastPiece : 0));
    e[11] = FatEntry::LongNameAttribute;
    e[13] = sum;
    for (std::size_t k = 0; k < UnitsPerEntry; ++k) {
      const std::size_t at = piece * UnitsPerEntry + k;
      // The name ends with one 0 unit where it leaves room, then 0xFFFF.
      const std::uint16_t u = at < units.size() ? units[at] : at == units.size() ? 0 : 0xFFFF;
      Put16(e + UnitOffsets[k], u);
    }
  }
  return out;
}

std::string Read(const std::uint8_t* slots, std::size_t at) {
  const std::uint8_t* shortEntry = slots + at * FatEntry::Size;
  const std::uint8_t sum = FatEntry::LongNameChecksum(shortEntry);
  std::vector<std::uint16_t> units;
  for (std::size_t sequence = 1; sequence <= EntryCount(MaxUnits); ++sequence) {
    // The pieces would have to begin before slot 0.
    if (sequence > at) return {};
    const std::uint8_t* e = slots + (at - sequence) * FatEntry::Size;
    if (!FatEntry::IsLongName(e) || FatEntry::IsUnused(e) || e[13] != sum || (e[0] & 0x3F) != sequence ||
        FatEntry::FirstCluster(e) != 0)
      return {};
    const bool last = e[0] & LastPiece;
    for (std::size_t k = 0; k < UnitsPerEntry; ++k) {
      const std::uint16_t u = Get16(e + UnitOffsets[k]);
      if (u == 0) {
        // Only the last piece may end early.
        if (!last) return {};
        break;
      }
      units.push_back(u);
    }
    if (last) {
      // A name in the slots may come from any program, so it has to pass the same rules as one
      // from Encode.
      if (!Allowed(units)) return {};
      std::optional<std::string> name = Utf8(units);
      return name ? *name : std::string();
    }
  }
  return {};
}

std::vector<std::uint16_t> ShortUnits(const std::uint8_t* entry, OemCodePage page, bool withCase) {
  constexpr std::uint8_t LowerBase = 0x08, LowerExtension = 0x10;
  // A volume label's entry has attribute 0x08, and its case bits are not looked at.
  const std::uint8_t bits = withCase && !(FatEntry::Attribute(entry) & 0x08) ? entry[12] : 0;
  const std::string name = FatEntry::DecodeName(entry);
  const std::size_t dot = name.find('.');
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t c = OemToUnicode(page, static_cast<std::uint8_t>(name[i]));
    // Without a dot, dot is npos and every index lies before it, so the whole name follows the
    // base bit.
    if (i < dot ? (bits & LowerBase) : i > dot && (bits & LowerExtension)) c = LowerLetter(c);
    units.push_back(static_cast<std::uint16_t>(c));
  }
  return units;
}

// For README.TXT with both bits set this gives "readme.txt"; with neither it gives an empty
// string, as the DOS name already says it all.
std::string CaseName(const std::uint8_t* entry, OemCodePage page) {
  if (FatEntry::Attribute(entry) & 0x08) return {};
  const std::string plain = FatEntry::DecodeName(entry);
  if (!FatEntry::EncodeName(plain)) return {};
  const std::optional<std::string> name = Utf8(ShortUnits(entry, page));
  return name && *name != plain ? *name : std::string();
}

std::optional<std::uint8_t> CaseBits(const std::uint8_t* shortName, OemCodePage page,
                                     const std::vector<std::uint16_t>& units) {
  std::uint8_t entry[FatEntry::Size] = {};
  std::memcpy(entry, shortName, 11);
  // Plain upper case is tried first, so a name without letters, such as "123", gets 0. Mixed case
  // within the stem, as in "ReadMe", matches none.
  for (const std::uint8_t bits : {0x00, 0x08, 0x10, 0x18}) {
    entry[12] = bits;
    if (ShortUnits(entry, page) == units) return bits;
  }
  return std::nullopt;
}

std::vector<std::uint16_t> Folded(std::vector<std::uint16_t> units) {
  // Half of a surrogate pair is no letter by itself and stays as it is.
  for (std::uint16_t& u : units)
    if (u < 0xD800 || u > 0xDFFF) u = static_cast<std::uint16_t>(UpperLetter(u));
  return units;
}

std::vector<std::uint16_t> FoldedShortName(const std::uint8_t* entry, OemCodePage page) {
  std::vector<std::uint16_t> units;
  auto field = [&](std::size_t from, std::size_t width) {
    std::size_t end = from + width;
    while (end > from && entry[end - 1] == ' ') --end;
    for (std::size_t i = from; i < end; ++i) {
      // A first byte of 0x05 stands for the character whose code is also the mark of a deleted
      // entry.
      const std::uint8_t byte = i == 0 && entry[0] == 0x05 ? FatEntry::Deleted : entry[i];
      units.push_back(static_cast<std::uint16_t>(UpperLetter(OemToUnicode(page, byte))));
    }
  };
  field(0, 8);
  if (entry[8] != ' ' || entry[9] != ' ' || entry[10] != ' ') {
    units.push_back('.');
    field(8, 3);
  }
  return units;
}

std::vector<std::uint16_t> Numbered(const std::vector<std::uint16_t>& units, int number) {
  std::size_t dot = units.size();
  // Stops before index 0, so a leading dot belongs to the stem: ".profile" becomes ".profile (2)".
  for (std::size_t i = units.size(); i-- > 1;)
    if (units[i] == '.') {
      dot = i;
      break;
    }
  std::vector<std::uint16_t> stem(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(dot));
  std::vector<std::uint16_t> tail;
  for (char c : " (" + std::to_string(number) + ")") tail.push_back(static_cast<std::uint8_t>(c));
  tail.insert(tail.end(), units.begin() + static_cast<std::ptrdiff_t>(dot), units.end());
  while (!stem.empty() && stem.size() + tail.size() > MaxUnits) {
    stem.pop_back();
    // Never half a surrogate pair.
    if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
  }
  stem.insert(stem.end(), tail.begin(), tail.end());
  // Takes effect only when the number and extension alone pass the limit and the stem is already
  // used up.
  if (stem.size() > MaxUnits) stem.resize(MaxUnits);
  return stem;
}

}  // namespace FatLongName
