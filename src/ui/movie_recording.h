#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "headless/frame_output.h"
#include "platform/raster.h"

// "record movie" without its widgets: the movie being recorded, which
// picture becomes its next frame, and when it ends. A movie takes a frame
// for each new step shown, from its start until the run stops: the run it
// was started in, or the next one when it was started while stopped. The
// form hands over what it shows and whether the run goes, and shows what
// this decides.
class TMovieRecording {
 public:
  // A recorded movie's frames per second: about the screen's refresh.
  static constexpr int32_t kRate = 60;

  // A movie of width x height pictures into the file at path, at kRate.
  static TFrameTargets MovieTargets(const std::string& path, int32_t width, int32_t height);

  // Starts recording into targets, the run going or not; false with one
  // line in error (nothing is recorded then). Ends any movie before.
  bool Start(const TFrameTargets& targets, bool running, std::string& error);
  bool Recording() const { return output_ != nullptr; }
  // The frames taken since the last start, the movie ended or not.
  int64_t Frames() const { return frames_; }
  // Whether a picture of this step would be a new frame.
  bool WantsFrame(int64_t step) const { return output_ && (frames_ == 0 || step != lastStep_); }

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
  std::unique_ptr<TFrameOutput> output_;  // packed on a thread of its own; null while none is recorded
  int64_t frames_ = 0;
  int64_t lastStep_ = -1;  // the step of the last frame
  bool sawRun_ = false;    // the run has gone since the movie began
};
