#include "headless/movie_writer.h"

// The movie writer of a program built without FFmpeg's libraries (the
// command-line package, which a cluster node installs without them): every
// movie is refused, naming the package whose program makes it.

struct TMovieWriter::TState {};

TMovieWriter::TMovieWriter() = default;
TMovieWriter::~TMovieWriter() = default;

bool TMovieWriter::Open(const std::string& path, const TMovieSettings&, std::string& error) {
  path_ = path;
  frames_ = 0;
  if (!CheckMovieName(path, error)) return false;
  error = path + ": this program makes no movies; the package path-system-movie adds them";
  return false;
}

bool TMovieWriter::IsOpen() const { return false; }

bool TMovieWriter::Add(const std::vector<TColor>&, std::string& error) {
  error = path_ + ": not open";
  return false;
}

bool TMovieWriter::Finish(std::string& error) {
  error = path_ + ": not open";
  return false;
}

void TMovieWriter::Discard() {}
