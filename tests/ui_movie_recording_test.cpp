// "record movie" without widgets: which pictures become frames, when a
// movie ends with the run, and a movie that cannot be written. The frames
// go to a folder of PNGs here, which the tests read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "headless/options.h"
#include "support/png_pixels.h"
#include "support/test_folder.h"
#include "ui/movie_recording.h"

namespace {

constexpr int32_t kWidth = 3;
constexpr int32_t kHeight = 2;

// A picture that tells its step: every pixel holds it.
std::vector<TColor> PictureOf(int64_t step) {
  return std::vector<TColor>(kWidth * kHeight, RGB(static_cast<uint32_t>(step), 7, 200));
}

TFrameTargets FramesInto(const std::string& folder) {
  TFrameTargets targets;
  targets.Width = kWidth;
  targets.Height = kHeight;
  targets.Folder = folder;
  return targets;
}

// The steps of the frames in the folder, in order: the first pixel's red.
std::vector<int64_t> FrameSteps(const TTestFolder& folder) {
  std::vector<int64_t> steps;
  for (int64_t frame = 0;; ++frame) {
    const std::string path = FramePath(folder.Path(), frame);
    if (!std::filesystem::exists(path)) break;
    int width = 0, height = 0;
    const std::vector<TColor> pixels = DecodePng(ReadWholeFile(path), width, height);
    EXPECT_EQ(width, kWidth) << path;
    EXPECT_EQ(height, kHeight) << path;
    if (pixels.empty()) break;
    steps.push_back((pixels[0] >> 16) & 0xFF);
  }
  EXPECT_EQ(NamesIn(folder.Path()).size(), steps.size()) << "files besides the frames";
  return steps;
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
    TTestFolder folder;
    TMovieRecording movie;
    std::string error;
    ASSERT_TRUE(movie.Start(FramesInto(folder.Path()), false, error)) << error;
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
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(movie.Frames(), static_cast<int64_t>(c.frames.size())) << "the count stays after the end";
    EXPECT_EQ(FrameSteps(folder), c.frames);
    // Ended, it takes nothing more.
    EXPECT_TRUE(movie.Shown(c.endStep + 1, PictureOf(c.endStep + 1), error));
    EXPECT_EQ(FrameSteps(folder), c.frames);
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
    TTestFolder folder;
    TMovieRecording movie;
    std::string error;
    ASSERT_TRUE(movie.Start(FramesInto(folder.Path()), c.runningAtStart, error)) << error;
    for (size_t n = 0; n < c.changes.size(); ++n)
      EXPECT_EQ(movie.RunChanged(c.changes[n].running), c.changes[n].ends) << "change " << n;
    ASSERT_TRUE(movie.End(0, nullptr, error)) << error;
    EXPECT_FALSE(movie.RunChanged(false)) << "no movie, nothing to end";
  }
  // A new movie starts afresh: the run the last one saw does not count.
  TTestFolder folder;
  TMovieRecording movie;
  std::string error;
  ASSERT_TRUE(movie.Start(FramesInto(folder.Path()), true, error));
  ASSERT_TRUE(movie.End(0, nullptr, error));
  ASSERT_TRUE(movie.Start(FramesInto(folder.Path()), false, error));
  EXPECT_FALSE(movie.RunChanged(false));
  EXPECT_EQ(movie.Frames(), 0);
}

TEST(MovieRecordingTest, AMovieThatCannotBeWrittenEndsWithItsError) {
  TTestFolder folder;
  TMovieRecording movie;
  std::string error;
  EXPECT_FALSE(movie.Start(TMovieRecording::MovieTargets(folder.File("walk.avi"), kWidth, kHeight), false, error));
  EXPECT_NE(error.find("not a movie name"), std::string::npos) << error;
  EXPECT_FALSE(movie.Recording());

  // Frames into a folder that is gone: the end says so and nothing is left
  // recording.
  error.clear();
  const std::string gone = folder.File("gone");
  ASSERT_TRUE(movie.Start(FramesInto(gone), false, error)) << error;
  EXPECT_TRUE(movie.Shown(1, PictureOf(1), error)) << "handed over; written later";
  EXPECT_FALSE(movie.End(1, nullptr, error));
  EXPECT_NE(error.find(gone), std::string::npos) << error;
  EXPECT_FALSE(movie.Recording());
  EXPECT_TRUE(movie.Shown(2, PictureOf(2), error));
  EXPECT_EQ(NamesIn(folder.Path()).size(), 0u);
}

}  // namespace
