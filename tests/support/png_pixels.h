#pragma once
#include <string>
#include <vector>

#include "platform/raster.h"

// The pixels of a PNG as the program writes them (8-bit RGB, no
// interlace), undoing any of PNG's five row filters; empty when the bytes
// are not such a PNG or do not unpack.
std::vector<TColor> DecodePng(const std::string& png, int& width, int& height);
