/*
 * Loads a console font into memory and answers whether single pixels of its characters are set.
 * The constructor reads the whole file, takes the layout from either header format, checks it
 * against the file's size, and then fills the glyph bitmaps and the map from character to glyph
 * number. Pixel needs only those two and the cell size, so the file is not touched again.
 */
#include "PsfFont.h"

#include <zlib.h>

#include <stdexcept>

namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  // gzread reads a plain file as it is.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error(path + ": cannot open");
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[65536];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + got);
  // Closed before the error check, so that a failed read does not leak the handle.
  gzclose(file);
  if (got < 0) throw std::runtime_error(path + ": cannot read");
  return data;
}

// Lowest byte first; at + 3 must lie within the data. The top byte is made unsigned before its
// shift, since a value of 0x80 or more would otherwise reach the sign bit of an int.
std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// One UTF-8 sequence at d[i], moving i past it.
char32_t DecodeUtf8(const std::vector<std::uint8_t>& d, std::size_t& i) {
  std::uint8_t lead = d[i++];
  // The lead byte tells how many bytes follow, and the mask drops its length bits. E2 94 80 has
  // two more: E2 & 0F = 2, then 2 << 6 | 14 = 94, then 94 << 6 | 0 = U+2500 (all in hex).
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
  for (; more > 0 && i < d.size() && (d[i] & 0xC0) == 0x80; --more) ch = ch << 6 | (d[i++] & 0x3F);
  return ch;
}

}  // namespace

PsfFont::PsfFont(const std::string& path) {
  const std::vector<std::uint8_t> d = ReadAll(path);
  std::size_t glyphStart = 0, count = 0, glyphBytes = 0;
  bool table = false, psf2 = false;
  // PSF 1 has a four-byte header and no width field, so width_ keeps its default of 8 and a glyph
  // takes one byte per row.
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 1) ? 512 : 256;
    table = (d[2] & 6) != 0;
    height_ = d[3];
    glyphStart = 4;
    glyphBytes = height_;
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572) {
    psf2 = true;
    glyphStart = Le32(d, 8);
    table = (Le32(d, 12) & 1) != 0;
    count = Le32(d, 16);
    glyphBytes = Le32(d, 20);
    height_ = static_cast<int>(Le32(d, 24));
    width_ = static_cast<int>(Le32(d, 28));
  } else {
    throw std::runtime_error(path + ": not a PSF font");
  }
  // Rows are padded to whole bytes: a width of 8 takes one byte, 9 takes two.
  bytesPerRow_ = (width_ + 7) / 8;
  if (width_ < 1 || height_ < 1 || glyphBytes != static_cast<std::size_t>(bytesPerRow_ * height_) ||
      d.size() < glyphStart + count * glyphBytes)
    throw std::runtime_error(path + ": damaged PSF font");
  glyphs_.assign(d.begin() + glyphStart, d.begin() + glyphStart + count * glyphBytes);

  if (!table) {
    // Without a table, the glyph's position is itself the character code.
    for (std::size_t g = 0; g < count; ++g) glyphOf_.emplace(static_cast<char32_t>(g), static_cast<int>(g));
    return;
  }
  // Each glyph's list of characters ends with a terminator; a sequence start
  // introduces combining sequences, which a terminal cell never needs.
  std::size_t i = glyphStart + count * glyphBytes;
  for (std::size_t g = 0; g < count && i < d.size(); ++g) {
    bool inSequence = false;
    while (i < d.size()) {
      if (psf2) {
        if (d[i] == 0xFF) { ++i; break; }
        if (d[i] == 0xFE) { inSequence = true; ++i; continue; }
        const char32_t ch = DecodeUtf8(d, i);
        // emplace keeps an existing entry, so a character listed under several glyphs stays with
        // the first.
        if (!inSequence) glyphOf_.emplace(ch, static_cast<int>(g));
      } else {
        // A lone last byte can't form a 16-bit entry; moving i to the end stops the outer loop as
        // well.
        if (i + 1 >= d.size()) { i = d.size(); break; }
        const char32_t ch = d[i] | d[i + 1] << 8;
        i += 2;
        if (ch == 0xFFFF) break;
        if (ch == 0xFFFE) { inSequence = true; continue; }
        if (!inSequence) glyphOf_.emplace(ch, static_cast<int>(g));
      }
    }
  }
}

bool PsfFont::Pixel(char32_t ch, int x, int y) const {
  auto found = glyphOf_.find(ch);
  if (found == glyphOf_.end()) found = glyphOf_.find(U'\uFFFD');
  // The box is drawn from the cell size. At 8 x 16 its sides are columns 1 and 6 from row 3 to 12,
  // and its top and bottom are rows 3 and 12.
  if (found == glyphOf_.end())
    return (x == 1 || x == width_ - 2) ? (y >= 3 && y <= height_ - 4) : (y == 3 || y == height_ - 4) && x > 0 && x < width_ - 1;
  const std::uint8_t* row = &glyphs_[(static_cast<std::size_t>(found->second) * height_ + y) * bytesPerRow_];
  // The leftmost pixel is the highest bit, so x = 10 reads bit 5 of the row's second byte. The
  // caller keeps x and y inside the glyph.
  return (row[x / 8] >> (7 - x % 8)) & 1;
}
