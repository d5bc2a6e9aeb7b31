/*
 * Turns the pictures shown into a movie's frames: Start opens an output, Shown adds one frame per
 * new step, and End completes it; a held output_ is what marks a movie as being recorded.
 */
#include "ui/movie_recording.h"

#include <utility>

TFrameTargets TMovieRecording::MovieTargets(const std::string& path, int32_t width, int32_t height) {
  TFrameTargets targets;
  targets.Width = width;
  targets.Height = height;
  targets.MoviePath = path;
  targets.MovieRate = kRate;
  return targets;
}

bool TMovieRecording::Start(const TFrameTargets& targets, bool running, std::string& error) {
  output_.reset();
  auto output = std::make_unique<TFrameOutput>();
  if (!output->Start(targets, error)) return false;
  output_ = std::move(output);
  frames_ = 0;
  lastStep_ = -1;
  sawRun_ = running;
  return true;
}

bool TMovieRecording::Shown(int64_t step, const std::vector<TColor>& picture, std::string& error) {
  if (!WantsFrame(step)) return true;
  // Frames are numbered without gaps whatever the steps: steps 10, 10, 25 give frames 0 and 1.
  if (!output_->Add(frames_, picture)) {
    const std::unique_ptr<TFrameOutput> output = std::move(output_);
    output->Stop();
    error = output->Error();
    return false;
  }
  ++frames_;
  lastStep_ = step;
  return true;
}

bool TMovieRecording::RunChanged(bool running) {
  if (running) {
    // A run starting mid-movie arms the stop below; a movie begun while stopped ignores stops
    // until then.
    sawRun_ = Recording();
    return false;
  }
  return Recording() && sawRun_;
}

bool TMovieRecording::End(int64_t step, const std::function<std::vector<TColor>()>& picture, std::string& error) {
  if (!output_) return true;
  // The last moment, shown or not yet.
  if (picture && WantsFrame(step) && !Shown(step, picture(), error)) return false;
  // Moved out first, so Recording() is false whether or not finishing succeeds.
  const std::unique_ptr<TFrameOutput> output = std::move(output_);
  if (output->Finish()) return true;
  error = output->Error();
  return false;
}
