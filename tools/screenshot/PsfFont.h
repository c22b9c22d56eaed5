#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A Linux console font (PSF 1 or 2, gzipped or not) with its Unicode table.
class PsfFont {
 public:
  // Throws std::runtime_error when the file cannot be read or is no PSF font.
  explicit PsfFont(const std::string& path);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Has(char32_t ch) const { return glyphOf_.count(ch) != 0; }
  // Whether pixel (x, y) of ch's glyph is set; a character the font lacks
  // shows as its replacement glyph, or as an empty box.
  bool Pixel(char32_t ch, int x, int y) const;

 private:
  int width_ = 8, height_ = 16;
  int bytesPerRow_ = 1;
  std::vector<std::uint8_t> glyphs_;  // count * height_ * bytesPerRow_
  std::map<char32_t, int> glyphOf_;
};
