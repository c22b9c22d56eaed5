/*
 * Checks the translation between code page 437 bytes, Unicode and an ASCII fallback. The upper
 * half is compared with glibc's converter, and the control range, which is shown as glyphs, with a
 * table of samples. Further tests require that each glyph takes one terminal cell, that typed
 * characters map back to their byte, and that the fallback yields printable ASCII or a known
 * line-drawing letter.
 */
#include "console/Cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace {

// glibc's own CP437 converter, as an independent reference for 0x80..0xFF.
char32_t GlibcCp437(unsigned char code) {
  // UTF-32LE fixes the byte order and writes no byte order mark, which would otherwise take up the
  // four bytes of output.
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(code)};
  unsigned char out[4] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = 4;
  iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  // Byte 0x82 comes out as E9 00 00 00, which makes U+00E9.
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
}

TEST(Cp437Test, UpperHalfMatchesGlibc) {
  for (int code = 0x80; code <= 0xFF; ++code)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), GlibcCp437(static_cast<unsigned char>(code)))
        << "code " << code;
}

TEST(Cp437Test, ControlRangeShowsGlyphs) {
  struct { std::uint8_t code; char32_t glyph; } cases[] = {
      {0, U' '}, {1, U'☺'}, {8, U'◘'}, {9, U'○'}, {13, U'♪'}, {18, U'↕'},
      {24, U'↑'}, {25, U'↓'}, {26, U'→'}, {27, U'←'}, {31, U'▼'}, {127, U'⌂'},
  };
  for (auto c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << "code " << static_cast<int>(c.code);
  for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), char32_t(code));
}

TEST(Cp437Test, EveryGlyphIsOneCellWide) {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  // The string setlocale returns may be overwritten by the next call, so it is copied. wcwidth
  // depends on LC_CTYPE and needs the UTF-8 locale to know these glyphs.
  std::string saved = old ? old : "C";
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  for (int code = 0; code <= 0xFF; ++code)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(code)))), 1) << "code " << code;
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(Cp437Test, TypedCharactersMapBack) {
  for (int code = 0x20; code <= 0xFF; ++code) {
    if (code == 0x7F) continue;
    EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code) << "code " << code;
  }
  // Control-range glyphs would become control keys; others are not there.
  for (char32_t ch : {U'☺', U'↑', U'⌂', U'€', U'\0', U'\x85', U'\x7f'}) EXPECT_EQ(Cp437FromUnicode(ch), -1);
}

TEST(Cp437Test, AsciiFallback) {
  // With lineDrawing set, ch is a letter of the terminal's line-drawing set, not text: 0xCD, a
  // double horizontal line, becomes 'q'. Otherwise it is a plain look-alike, such as 'e' for é at
  // 0x82.
  struct { std::uint8_t code; bool lineDrawing; char ch; } cases[] = {
      {'A', false, 'A'}, {0x82, false, 'e'}, {0x80, false, 'C'}, {0x18, false, '^'}, {0xFF, false, ' '},
      {0xC9, true, 'l'}, {0xBB, true, 'k'}, {0xC8, true, 'm'}, {0xBC, true, 'j'}, {0xCD, true, 'q'},
      {0xBA, true, 'x'}, {0xCC, true, 't'}, {0xB9, true, 'u'}, {0xC5, true, 'n'}, {0xDB, true, '0'},
  };
  for (auto c : cases) {
    Cp437Fallback f = Cp437ToAscii(c.code);
    EXPECT_EQ(f.lineDrawing, c.lineDrawing) << "code " << static_cast<int>(c.code);
    EXPECT_EQ(f.ch, c.ch) << "code " << static_cast<int>(c.code);
  }
  // Everything else is printable ASCII; every line character is one ncurses knows.
  const std::string acs = "lkmjqxtuwvna0";
  for (int code = 0; code <= 0xFF; ++code) {
    Cp437Fallback f = Cp437ToAscii(static_cast<std::uint8_t>(code));
    if (f.lineDrawing)
      EXPECT_NE(acs.find(f.ch), std::string::npos) << "code " << code;
    else
      EXPECT_TRUE(f.ch >= 0x20 && f.ch < 0x7F) << "code " << code;
  }
}

}  // namespace
