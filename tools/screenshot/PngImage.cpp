/*
 * Turns a grid of palette indices into a PNG file held wholly in memory until it is written. The
 * constructor fixes size and palette and sets every pixel to index 0, and Write may then be called
 * at any time, since it changes nothing in the image. It builds the header, palette and compressed
 * rows as separate strings, and PutChunk frames each one behind the signature in the order PNG
 * requires.
 */
#include "PngImage.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// PNG stores its integers with the highest byte first, so 720 (0x2D0) is written as 00 00 02 D0
// whatever the machine's own byte order.
void PutBe32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Length, type, data and the CRC over type and data.
void PutChunk(std::string& out, std::string_view type, std::string_view data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  // Type and data are joined because the CRC runs over both, while the length written before them
  // counts the data alone.
  const std::string body = std::string(type) + std::string(data);
  out += body;
  PutBe32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

PngImage::PngImage(int width, int height, Palette palette)
    : width_(width), height_(height), palette_(std::move(palette)),
      pixels_(static_cast<std::size_t>(width) * height, 0) {
  if (palette_.empty() || palette_.size() > 256) throw std::invalid_argument("a PNG palette holds 1 to 256 colours");
}

void PngImage::Write(const std::string& path) const {
  std::string header;
  PutBe32(header, static_cast<std::uint32_t>(width_));
  PutBe32(header, static_cast<std::uint32_t>(height_));
  // The braces make a string of exactly five bytes; a string literal would end at the first zero.
  header += std::string{8, 3, 0, 0, 0};  // 8 bits, indexed, deflate, no filter, no interlace

  std::string colours;
  for (const auto& rgb : palette_) colours.append(rgb.begin(), rgb.end());

  // Each row: filter type 0, then its indices.
  std::string raw;
  // One extra byte per row for the filter type: 720 x 400 pixels need 288,400 bytes.
  raw.reserve(pixels_.size() + height_);
  for (int y = 0; y < height_; ++y) {
    raw += '\0';
    raw.append(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_,
               pixels_.begin() + static_cast<std::ptrdiff_t>(y + 1) * width_);
  }
  // The worst-case size for the buffer. compress2 replaces it with the size really used, and the
  // string is cut to that afterwards.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("cannot compress the image");
  packed.resize(packedSize);

  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "PLTE", colours);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // Closing flushes the buffered data, so testing the stream only afterwards also catches a write
  // that fails at the very end, such as on a full disk.
  out.close();
  if (!out) throw std::runtime_error(path + ": cannot write");
}
