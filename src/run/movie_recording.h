#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/raster.h"

// Where a movie's frames go, as the front end hands it in (the window's
// writes them through the headless layer's frame output): adds frame
// number `frame` (false when it could not be written), completes the movie
// (false when it could not be), stops it unfinished, and says what went
// wrong.
struct TMovieOutput {
  std::function<bool(int64_t frame, const std::vector<TColor>& picture)> Add;
  std::function<bool()> Finish;
  std::function<void()> Stop;
  std::function<std::string()> Error;
};

// "record movie" without its widgets or files: which picture becomes the
// movie's next frame, and when it ends. A movie takes a frame for each new
// step shown, from its start until the run stops: the run it was started
// in, or the next one when it was started while stopped. The form hands
// over what it shows and whether the run goes, and shows what this
// decides.
class TMovieRecording {
 public:
  // A recorded movie's frames per second: about the screen's refresh.
  static constexpr int32_t kRate = 60;

  // Starts recording into output, the run going or not. Ends any movie
  // before, unfinished.
  void Start(TMovieOutput output, bool running);
  bool Recording() const { return recording_; }
  // The frames taken since the last start, the movie ended or not.
  int64_t Frames() const { return frames_; }
  // Whether a picture of this step would be a new frame.
  bool WantsFrame(int64_t step) const { return recording_ && (frames_ == 0 || step != lastStep_); }

  // The picture shown at step: the next frame, unless the step has one
  // already. False when the frame could not be written: the movie is then
  // discarded and error says why.
  bool Shown(int64_t step, const std::vector<TColor>& picture, std::string& error);
  // The run started (true) or stopped (false); true when that stop ends
  // the movie.
  bool RunChanged(bool running);
  // Ends the movie, completed, with the picture of step as its last frame
  // when that step has none yet (picture is asked only then; null when
  // there is nothing to show). False with error when the movie could not
  // be completed. Nothing happens while none is recorded.
  bool End(int64_t step, const std::function<std::vector<TColor>()>& picture, std::string& error);

 private:
  // Lets go of the output; false with its error when it failed.
  void Drop();

  TMovieOutput output_;
  bool recording_ = false;
  int64_t frames_ = 0;
  int64_t lastStep_ = -1;  // the step of the last frame
  bool sawRun_ = false;    // the run has gone since the movie began
};
