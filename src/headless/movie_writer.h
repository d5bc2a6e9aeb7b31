#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/raster.h"

// A movie of pictures, through libavformat and libavcodec (movie_writer.cpp;
// a program built without them links movie_absent.cpp, whose writer says
// which package makes movies). Every kind is
// lossless: a decoded frame has exactly the pixels it was given, scaled up
// by a whole factor (each pixel a Scale x Scale block). The kind follows the
// file name's extension (MovieKinds: H.264 in RGB with x264's lossless
// mode in MP4, FFV1 in Matroska, lossless VP9 in RGB in WebM).
// The file is written under a temporary name and renamed into place by
// Finish, as every output of the program is; an unfinished movie leaves no
// file. The encoders run on the calling thread with one thread each, so
// the same pictures give the same file with the same libraries.

// A kind of movie as its user names it: the file name's extension, the
// codec and the container the file holds.
struct TMovieKind {
  const char* Extension;  // ".mp4"
  const char* Codec;      // "H.264"
  const char* Container;  // "MP4"
};
// The kinds, the one a proposed movie name takes first.
std::span<const TMovieKind> MovieKinds();
// The kind a file name asks for (by its extension), nullptr for none.
const TMovieKind* MovieKindOf(const std::string& path);
// The extensions, for messages: ".mp4, .mkv or .webm".
std::string MovieExtensionsText();
// Whether path names a movie of a kind above; false with one line in error
// (without the option's name) otherwise.
bool CheckMovieName(const std::string& path, std::string& error);

constexpr int32_t kMaxMovieScale = 8;
constexpr int32_t kMaxMovieRate = 120;
constexpr int32_t kDefaultMovieRate = 30;

struct TMovieSettings {
  int32_t Width = 0;   // of the pictures given
  int32_t Height = 0;
  int32_t Scale = 1;   // 1 to kMaxMovieScale
  int32_t FramesPerSecond = kDefaultMovieRate;
};

class TMovieWriter {
 public:
  TMovieWriter();
  ~TMovieWriter();  // discards an unfinished movie
  TMovieWriter(const TMovieWriter&) = delete;
  TMovieWriter& operator=(const TMovieWriter&) = delete;

  // Creates the file (under a temporary name) and starts the encoder; false
  // with one line in error (naming the file) when either fails.
  bool Open(const std::string& path, const TMovieSettings& settings, std::string& error);
  bool IsOpen() const;
  // One frame: Width x Height pixels, row by row.
  bool Add(const std::vector<TColor>& pixels, std::string& error);
  // Flushes the encoder, completes the file and renames it into place.
  bool Finish(std::string& error);
  // Stops and removes the temporary file.
  void Discard();
  int64_t Frames() const { return frames_; }
  const std::string& Path() const { return path_; }

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  std::string path_;
  int64_t frames_ = 0;
};
