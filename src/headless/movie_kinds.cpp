#include <cstring>

#include "headless/movie_writer.h"

// The kinds of movie as the command lines and messages name them; which
// encoder makes each is movie_writer.cpp's business, so a program built
// without FFmpeg still reads and checks the same options.
namespace {

// Constant-initialised: other files' tables of options read it while they
// are made, before any dynamic initialisation.
const TMovieKind kMovieKinds[] = {
    {".mp4", "H.264", "MP4"},
    {".mkv", "FFV1", "Matroska"},
    {".webm", "VP9", "WebM"},
};

}  // namespace

std::span<const TMovieKind> MovieKinds() { return kMovieKinds; }

const TMovieKind* MovieKindOf(const std::string& path) {
  for (const TMovieKind& kind : kMovieKinds) {
    const size_t length = std::strlen(kind.Extension);
    if (path.size() > length && path.compare(path.size() - length, length, kind.Extension) == 0 &&
        path[path.size() - length - 1] != '/')
      return &kind;
  }
  return nullptr;
}

std::string MovieExtensionsText() {
  const std::span<const TMovieKind> kinds = MovieKinds();
  std::string text;
  for (size_t n = 0; n < kinds.size(); ++n)
    text += (n == 0 ? "" : n + 1 == kinds.size() ? " or " : ", ") + std::string(kinds[n].Extension);
  return text;
}

bool CheckMovieName(const std::string& path, std::string& error) {
  if (MovieKindOf(path)) return true;
  error = path + ": not a movie name (the name ends in " + MovieExtensionsText() + ")";
  return false;
}
