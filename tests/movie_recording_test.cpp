// "record movie" without widgets or files: which pictures become frames,
// when a movie ends with the run, and a movie whose output fails. The
// frames go to an output in memory here, which notes what it was handed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "run/movie_recording.h"

namespace {

// A picture that tells its step: every pixel holds it.
std::vector<TColor> PictureOf(int64_t step) { return std::vector<TColor>(6, static_cast<TColor>(step)); }

// What an output in memory was handed: the steps of its frames in order,
// and how it ended.
struct TWritten {
  std::vector<int64_t> Frames;
  bool Finished = false;
  bool Stopped = false;
  int64_t FailAtFrame = -1;  // Add refuses this frame
  bool FailFinish = false;
};

TMovieOutput OutputInto(const std::shared_ptr<TWritten>& written) {
  TMovieOutput output;
  output.Add = [written](int64_t frame, const std::vector<TColor>& picture) {
    if (frame == written->FailAtFrame) return false;
    EXPECT_EQ(frame, static_cast<int64_t>(written->Frames.size())) << "frames out of order";
    written->Frames.push_back(static_cast<int64_t>(picture.at(0)));
    return true;
  };
  output.Finish = [written] {
    written->Finished = true;
    return !written->FailFinish;
  };
  output.Stop = [written] { written->Stopped = true; };
  output.Error = [] { return std::string("the disk is full"); };
  return output;
}

TEST(MovieRecordingTest, EachNewStepShownIsAFrameAndTheEndTakesTheLastMoment) {
  struct TCase {
    const char* name;
    std::vector<int64_t> shown;  // the steps of the pictures the screen shows
    int64_t endStep;
    bool world;  // a world to show at the end
    std::vector<int64_t> frames;
    int asked;  // times the last picture is made
  };
  const TCase cases[] = {
      {"a step shown twice is one frame; the end adds its step", {4, 4, 5, 6, 6}, 9, true, {4, 5, 6, 9}, 1},
      {"ended at the step last shown: no picture made", {4, 5}, 5, true, {4, 5}, 0},
      {"back to an earlier step: a new frame", {4, 6, 4}, 4, true, {4, 6, 4}, 0},
      {"nothing shown: the end is the one frame", {}, 3, true, {3}, 1},
      {"no world at the end: nothing added", {4}, 8, false, {4}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = std::make_shared<TWritten>();
    TMovieRecording movie;
    std::string error;
    movie.Start(OutputInto(written), false);
    EXPECT_TRUE(movie.Recording());
    for (const int64_t step : c.shown) EXPECT_TRUE(movie.Shown(step, PictureOf(step), error)) << error;
    int asked = 0;
    std::function<std::vector<TColor>()> picture;
    if (c.world) picture = [&] {
      ++asked;
      return PictureOf(c.endStep);
    };
    EXPECT_TRUE(movie.End(c.endStep, picture, error)) << error;
    EXPECT_FALSE(movie.Recording());
    EXPECT_TRUE(written->Finished);
    EXPECT_FALSE(written->Stopped);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(movie.Frames(), static_cast<int64_t>(c.frames.size())) << "the count stays after the end";
    EXPECT_EQ(written->Frames, c.frames);
    // Ended, it takes nothing more.
    EXPECT_TRUE(movie.Shown(c.endStep + 1, PictureOf(c.endStep + 1), error));
    EXPECT_EQ(written->Frames, c.frames);
  }
}

TEST(MovieRecordingTest, AMovieEndsWhenTheRunItSawStops) {
  struct TChange {
    bool running;
    bool ends;
  };
  struct TCase {
    const char* name;
    bool runningAtStart;
    std::vector<TChange> changes;
  };
  const TCase cases[] = {
      {"started while stopped: the next run's stop ends it", false, {{false, false}, {true, false}, {false, true}}},
      {"started while running: that run's stop ends it", true, {{true, false}, {false, true}}},
      {"started while running: a stop at once ends it", true, {{false, true}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMovieRecording movie;
    std::string error;
    movie.Start(OutputInto(std::make_shared<TWritten>()), c.runningAtStart);
    for (size_t n = 0; n < c.changes.size(); ++n)
      EXPECT_EQ(movie.RunChanged(c.changes[n].running), c.changes[n].ends) << "change " << n;
    ASSERT_TRUE(movie.End(0, nullptr, error)) << error;
    EXPECT_FALSE(movie.RunChanged(false)) << "no movie, nothing to end";
  }
  // A new movie starts afresh: the run the last one saw does not count.
  TMovieRecording movie;
  std::string error;
  movie.Start(OutputInto(std::make_shared<TWritten>()), true);
  ASSERT_TRUE(movie.End(0, nullptr, error));
  movie.Start(OutputInto(std::make_shared<TWritten>()), false);
  EXPECT_FALSE(movie.RunChanged(false));
  EXPECT_EQ(movie.Frames(), 0);
}

TEST(MovieRecordingTest, AnOutputThatFailsEndsTheMovieWithItsError) {
  struct TCase {
    const char* name;
    int64_t failAtFrame;
    bool failFinish;
    bool shownOk, endOk;
    bool stopped;  // let go unfinished
    std::vector<int64_t> frames;
  };
  const TCase cases[] = {
      {"the second frame refused: dropped at once", 1, false, false, true, true, {1}},
      {"the end refused: the movie is not complete", -1, true, true, false, false, {1, 2}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = std::make_shared<TWritten>();
    written->FailAtFrame = c.failAtFrame;
    written->FailFinish = c.failFinish;
    TMovieRecording movie;
    std::string error;
    movie.Start(OutputInto(written), true);
    bool shown = movie.Shown(1, PictureOf(1), error);
    shown = shown && movie.Shown(2, PictureOf(2), error);
    EXPECT_EQ(shown, c.shownOk);
    EXPECT_EQ(movie.End(2, nullptr, error), c.endOk);
    EXPECT_EQ(error, "the disk is full");
    EXPECT_FALSE(movie.Recording());
    EXPECT_EQ(written->Stopped, c.stopped);
    EXPECT_EQ(written->Frames, c.frames);
    // Nothing more goes to it.
    EXPECT_TRUE(movie.Shown(3, PictureOf(3), error));
    EXPECT_EQ(written->Frames, c.frames);
  }
  // A movie started over another stops the first unfinished.
  auto first = std::make_shared<TWritten>();
  auto second = std::make_shared<TWritten>();
  TMovieRecording movie;
  movie.Start(OutputInto(first), false);
  movie.Start(OutputInto(second), false);
  EXPECT_TRUE(first->Stopped);
  EXPECT_FALSE(first->Finished);
  EXPECT_TRUE(movie.Recording());
}

}  // namespace
