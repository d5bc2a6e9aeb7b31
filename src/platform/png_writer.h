#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/raster.h"

struct z_stream_s;

// Packs pictures as PNG (8-bit RGB, no interlace), keeping its buffers and
// its zlib stream from one picture to the next, as the frames of a run
// need. Each row is stored as its difference from the row above (PNG's
// "up" filter: the squares of a picture repeat down the rows) and deflated
// at a low level, which packs these pictures about as small as a high
// level without the filter, in a third of the time.
class TPngEncoder {
 public:
  TPngEncoder();
  ~TPngEncoder();
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;

  // The PNG of a width x height image of 0xFFRRGGBB pixels, row by row,
  // valid until the next call. Throws std::bad_alloc when zlib runs out of
  // memory (and std::runtime_error on any other zlib failure).
  std::string_view Encode(int width, int height, const std::vector<TColor>& pixels);

 private:
  std::unique_ptr<z_stream_s> stream_;
  bool started_ = false;
  std::vector<unsigned char> rows_[2];  // this row and the one above, as RGB bytes
  std::vector<unsigned char> filtered_;  // the filter's byte, then the row less the one above
  std::vector<unsigned char> packed_;
  std::string png_;
};

// The PNG bytes of one picture (a TPngEncoder of its own).
std::string EncodePng(int width, int height, const std::vector<TColor>& pixels);

// Encodes and writes atomically; false with a reason in error on failure,
// a failed compression included.
bool WritePng(const std::string& path, int width, int height, const std::vector<TColor>& pixels,
              std::string& error);
// The same through the given encoder.
bool WritePng(TPngEncoder& encoder, const std::string& path, int width, int height,
              const std::vector<TColor>& pixels, std::string& error);
