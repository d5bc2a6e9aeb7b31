#pragma once
#include <string>
#include <vector>

#include "platform/raster.h"

// A movie file decoded with libavformat and libavcodec, every frame as
// 0xFFRRGGBB pixels row by row: what a player would show.
struct TMovieFrames {
  std::string Error;  // empty when the whole file decoded
  std::string Codec;  // the decoder's name: "h264", "ffv1", "vp9"
  int Width = 0;
  int Height = 0;
  double FramesPerSecond = 0;
  std::vector<std::vector<TColor>> Frames;
};

TMovieFrames DecodeMovie(const std::string& path);
