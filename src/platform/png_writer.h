#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"

// PNG bytes (8-bit RGB, no interlace) of a width x height image of
// 0xFFRRGGBB pixels, row by row. Throws std::bad_alloc when zlib runs out
// of memory (and std::runtime_error on any other zlib failure).
std::string EncodePng(int width, int height, const std::vector<TColor>& pixels);

// Encodes and writes atomically; false with a reason in error on failure,
// a failed compression included.
bool WritePng(const std::string& path, int width, int height, const std::vector<TColor>& pixels,
              std::string& error);
