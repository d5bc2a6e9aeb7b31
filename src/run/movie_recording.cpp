/*
 * Feeds shown pictures to a movie output as consecutively numbered frames, at most one in a row
 * for the same step, until the movie is ended, replaced or fails.
 */
#include "run/movie_recording.h"

#include <utility>

void TMovieRecording::Start(TMovieOutput output, bool running) {
  if (recording_) output_.Stop();
  output_ = std::move(output);
  recording_ = true;
  frames_ = 0;
  lastStep_ = -1;
  sawRun_ = running;
}

void TMovieRecording::Drop() {
  output_ = TMovieOutput();
  recording_ = false;
}

bool TMovieRecording::Shown(int64_t step, const std::vector<TColor>& picture, std::string& error) {
  if (!WantsFrame(step)) return true;
  if (!output_.Add(frames_, picture)) {
    output_.Stop();
    // The error is read before Drop, which replaces the output and its functions with empty ones.
    error = output_.Error();
    Drop();
    return false;
  }
  ++frames_;
  lastStep_ = step;
  return true;
}

bool TMovieRecording::RunChanged(bool running) {
  if (running) {
    // A run that starts while nothing is recorded does not count for a later movie.
    sawRun_ = recording_;
    return false;
  }
  return recording_ && sawRun_;
}

bool TMovieRecording::End(int64_t step, const std::function<std::vector<TColor>()>& picture, std::string& error) {
  if (!recording_) return true;
  // The last moment, shown or not yet.
  if (picture && WantsFrame(step) && !Shown(step, picture(), error)) return false;
  // Finish comes after the last frame is added.
  const bool finished = output_.Finish();
  if (!finished) error = output_.Error();
  Drop();
  return finished;
}
