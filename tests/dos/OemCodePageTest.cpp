// DOS code pages against Unicode, and the letter case names are compared in.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

#include "drive/OemCodePage.h"

namespace {

// What the C library's converter makes of one byte; 0 when it fails.
char32_t Converted(const char* page, std::uint8_t code) {
  // The target encoding comes first. Naming the byte order keeps iconv from writing a byte order
  // mark, which would fill the four bytes of room by itself.
  iconv_t cd = iconv_open("UTF-32LE", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in[1] = {static_cast<char>(code)};
  unsigned char out[4] = {};
  char* from = in;
  char* to = reinterpret_cast<char*>(out);
  std::size_t left = 1, room = sizeof out;
  // iconv moves the pointers it is given, so the result is read from the start of out, not through
  // to. The descriptor is closed before the result is tested, which covers the failing path too.
  const std::size_t done = iconv(cd, &from, &left, &to, &room);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return 0;
  // Puts the little-endian bytes together whatever the host's order: 0x82 in CP437 gives E9 00 00
  // 00, which is U+00E9.
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
}

}  // namespace

TEST(OemCodePageTest, EveryByteReadsAsTheSystemsConverterReadsIt) {
  for (const auto& [page, name] : {std::pair{OemCodePage::Cp437, "CP437"}, std::pair{OemCodePage::Cp850, "CP850"}}) {
    SCOPED_TRACE(name);
    // Codes below 0x20 and 0x7F are left out: they are control codes to the converter but also
    // have graphic characters in the DOS pages.
    for (int code = 0x20; code <= 0xFF; ++code) {
      if (code == 0x7F) continue;
      const char32_t expected = Converted(name, static_cast<std::uint8_t>(code));
      // Zero can only mean failure here, since none of the tested codes stands for U+0000.
      ASSERT_NE(expected, 0u) << "no converter for " << name;
      EXPECT_EQ(OemToUnicode(page, static_cast<std::uint8_t>(code)), expected) << std::hex << code;
    }
  }
  EXPECT_EQ(ParseCodePage("437"), OemCodePage::Cp437);
  EXPECT_EQ(ParseCodePage("850"), OemCodePage::Cp850);
  // The whole text must match: a page number that is not supported, a prefix or a trailing space
  // is refused.
  for (const char* other : {"", "852", "cp850", "850 "}) EXPECT_EQ(ParseCodePage(other), std::nullopt) << other;
}

TEST(OemCodePageTest, LettersChangeCaseBothWaysAndEverythingElseStays) {
  // Upper-case letter, lower-case letter.
  const std::pair<char32_t, char32_t> letters[] = {
      {'A', 'a'},       {'Z', 'z'},       {0x00C9, 0x00E9}, {0x00DE, 0x00FE}, {0x00D8, 0x00F8},
      {0x0178, 0x00FF}, {0x0100, 0x0101}, {0x0139, 0x013A}, {0x017D, 0x017E}, {0x0391, 0x03B1},
      {0x03A3, 0x03C3}, {0x0386, 0x03AC}, {0x0388, 0x03AD}, {0x038F, 0x03CE}, {0x0410, 0x0430},
      {0x042F, 0x044F}, {0x0400, 0x0450}, {0x0460, 0x0461}, {0xFF21, 0xFF41},
  };
  // The distance between the cases varies, so no single offset would do: 32 for U+00C9, 1 for
  // U+0139, 38 for U+0386, 37 for U+0388, 80 for U+0400, and 121 downwards for U+0178.
  for (const auto& [upper, lower] : letters) {
    EXPECT_EQ(UpperLetter(lower), upper) << std::hex << static_cast<std::uint32_t>(lower);
    EXPECT_EQ(LowerLetter(upper), lower) << std::hex << static_cast<std::uint32_t>(upper);
    EXPECT_EQ(UpperLetter(upper), upper) << std::hex << static_cast<std::uint32_t>(upper);
    EXPECT_EQ(LowerLetter(lower), lower) << std::hex << static_cast<std::uint32_t>(lower);
  }
  // Two lower-case sigmas share one capital, so this pair does not work both ways and is kept out
  // of the table.
  EXPECT_EQ(UpperLetter(0x03C2), 0x03A3u);  // the final sigma
  // U+00D7 and U+00F7 are signs lying 32 apart among the Latin letters, so a plain range rule
  // would turn one into the other.
  for (const char32_t other : {U'1', U'_', U'\u00D7', U'\u00F7', U'\u00DF', U'\u2591', U'\u65E5'}) {
    EXPECT_EQ(UpperLetter(other), other) << std::hex << static_cast<std::uint32_t>(other);
    EXPECT_EQ(LowerLetter(other), other) << std::hex << static_cast<std::uint32_t>(other);
  }
}
