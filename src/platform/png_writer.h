#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/raster.h"

// PNG bytes (8-bit RGB, no interlace) of a width x height image of
// 0xFFRRGGBB pixels, row by row.
std::string EncodePng(int width, int height, const std::vector<TColor>& pixels);

// Encodes and writes atomically; false with a reason in error on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<TColor>& pixels,
              std::string& error);
