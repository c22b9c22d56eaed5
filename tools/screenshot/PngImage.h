#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// An image of palette indices, written as an 8-bit indexed PNG.
class PngImage {
 public:
  using Palette = std::vector<std::array<std::uint8_t, 3>>;  // at most 256 colours

  PngImage(int width, int height, Palette palette);
  void Set(int x, int y, std::uint8_t index) { pixels_[static_cast<std::size_t>(y) * width_ + x] = index; }
  // Throws std::runtime_error when the file cannot be written.
  void Write(const std::string& path) const;

 private:
  int width_, height_;
  Palette palette_;
  std::vector<std::uint8_t> pixels_;
};
