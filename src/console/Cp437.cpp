#include "console/Cp437.h"

#include <array>

#include "drive/OemCodePage.h"

namespace {

// The glyphs of 0x00..0x1F (0 is a blank); those of 0x80..0xFF are the code
// page's characters.
constexpr std::array<char32_t, 32> LowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char32_t HouseGlyph = 0x2302;  // 0x7F

// Nearest ASCII of 0x00..0x1F and 0x7F (the last entry), and of 0x80..0xFF;
// 0xB0..0xDF take the line-drawing set instead (their entries are unused).
constexpr char LowAscii[] = " oov****#o#o+!!*><|!PS-|^v><L-^v^";
constexpr char HighAscii[] =
    "CueaaaaceeeiiiAA"  // 80
    "EaAooouuyOUcLYPf"  // 90
    "aiounNao?--%%!<>"  // A0
    "################"  // B0
    "################"  // C0
    "################"  // D0
    "aBGpSsutFOOd8fen"  // E0
    "=+><()/~o..vn2# ";  // F0

// VT100 line-drawing letters of 0xB0..0xDF: shades are the checker board,
// blocks the solid block, and double lines show as single ones.
constexpr char LineDrawing[] =
    "aaaxuuukkuxkjjjk"  // B0
    "mvwtqnttmlvwtqnv"  // C0
    "vwwmmllnnjl00000";  // D0

static_assert(sizeof LowAscii == 34 && sizeof HighAscii == 129 && sizeof LineDrawing == 49);

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) {
  if (code < 0x20) return LowGlyphs[code];
  if (code < 0x7F) return code;
  if (code == 0x7F) return HouseGlyph;
  return OemToUnicode(OemCodePage::Cp437, code);
}

int Cp437FromUnicode(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
  if (ch < 0x80) return -1;
  for (int i = 0; i < 128; ++i)
    if (OemToUnicode(OemCodePage::Cp437, static_cast<std::uint8_t>(0x80 + i)) == ch) return 0x80 + i;
  return -1;
}

Cp437Fallback Cp437ToAscii(std::uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return {false, static_cast<char>(code)};
  if (code < 0x20) return {false, LowAscii[code]};
  if (code == 0x7F) return {false, LowAscii[32]};
  if (code >= 0xB0 && code <= 0xDF) return {true, LineDrawing[code - 0xB0]};
  return {false, HighAscii[code - 0x80]};
}
