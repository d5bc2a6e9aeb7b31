/*
 * Unpacks a PNG held in memory into one colour per pixel. DecodePng walks the chunks, takes the
 * size from IHDR, joins the IDAT data into one zlib stream, inflates it and then undoes the row
 * filters from top to bottom, because a row may be predicted from the one above it.
 */
#include "support/png_pixels.h"

#include <zlib.h>

#include <cstdlib>

std::vector<TColor> DecodePng(const std::string& png, int& width, int& height) {
  std::vector<TColor> pixels;
  if (png.size() < 8 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return pixels;
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  std::string idat;
  width = height = 0;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so it takes 12
  // bytes more than its length. The checksum is skipped, not compared.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = u32(at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      width = static_cast<int>(u32(at + 8));
      height = static_cast<int>(u32(at + 12));
      if (png.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0) return pixels;
    }
    if (type == "IDAT") idat += png.substr(at + 8, length);
    at += 12 + length;
  }
  // Each row has one filter byte and three bytes per pixel: a width of 2 gives 7.
  const size_t stride = 1 + 3 * static_cast<size_t>(width);
  std::string raw(stride * height, '\0');
  uLongf rawSize = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      rawSize != raw.size())
    return pixels;
  std::vector<unsigned char> above(stride - 1, 0), row(stride - 1);
  for (int y = 0; y < height; ++y) {
    const auto* in = reinterpret_cast<const unsigned char*>(&raw[y * stride]);
    const int filter = in[0];
    for (size_t n = 0; n + 1 < stride; ++n) {
      // The bytes to the left, above and above left, already unfiltered; left of the first pixel
      // and above the first row they count as 0.
      const int a = n >= 3 ? row[n - 3] : 0, b = above[n], c = n >= 3 ? above[n - 3] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: return {};
      }
      // The sum wraps modulo 256, as the filters require: 200 + 100 gives 44.
      row[n] = static_cast<unsigned char>(in[1 + n] + predicted);
    }
    for (int x = 0; x < width; ++x) pixels.push_back(RGB(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    above.swap(row);
  }
  return pixels;
}
