#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "headless/movie_writer.h"
#include "platform/raster.h"

// Where a run's frames go: numbered PNGs in a folder (FramePath), a movie,
// or both.
struct TFrameTargets {
  int32_t Width = 0;  // of every picture
  int32_t Height = 0;
  std::string Folder;     // empty: no PNGs
  std::string MoviePath;  // empty: no movie
  int32_t MovieScale = 1;
  int32_t MovieRate = kDefaultMovieRate;
};

// Writes a run's frames on a thread of its own while the run goes on: the
// run hands over each picture and steps on; PNG packing, the files and the
// movie's encoder take the second core. At most a few pictures wait, so a
// slow disk holds the run back instead of filling memory. Frames are
// written in the order given; each PNG whole under its final name.
class TFrameOutput {
 public:
  TFrameOutput() = default;
  ~TFrameOutput();  // stops the thread; an unfinished movie is discarded
  TFrameOutput(const TFrameOutput&) = delete;
  TFrameOutput& operator=(const TFrameOutput&) = delete;

  // Creates the movie's file and starts the thread (the folder must exist);
  // false with one line in error when the movie cannot be started. Throws
  // std::system_error when no thread can start.
  bool Start(const TFrameTargets& targets, std::string& error);
  // Hands over frame `frame` (PNG frame-NNNNNN by that number; the movie's
  // next frame). False once a frame could not be written: Error() says
  // why and FailedFrame() which.
  bool Add(int64_t frame, const std::vector<TColor>& pixels);
  // Writes every frame handed over and completes the movie; false as Add.
  bool Finish();
  // Writes the frames handed over, then stops; the movie is discarded.
  void Stop();

  // The PNG frames complete in the folder, counted from frame 0.
  int64_t FramesWritten() const;
  const std::string& Error() const { return error_; }
  // The frame that failed; -1 when the movie could not be completed.
  int64_t FailedFrame() const { return failedFrame_; }
  // Whether the failure was the movie's (else a PNG's).
  bool MovieFailed() const { return movieFailed_; }

 private:
  struct TJob {
    int64_t Frame = 0;
    std::vector<TColor> Pixels;
  };
  void Run();

  TFrameTargets targets_;
  TMovieWriter movie_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TJob> queue_;
  std::vector<std::vector<TColor>> spare_;  // buffers of written frames, for the next ones
  bool closing_ = false;
  bool failed_ = false;
  int64_t written_ = 0;
  std::string error_;
  int64_t failedFrame_ = -1;
  bool movieFailed_ = false;
};
