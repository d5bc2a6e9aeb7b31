// "record movie" written to files: the frames a movie takes reach them, and
// a movie that cannot be written says why. The frames go to a folder of
// PNGs here, which the tests read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "headless/options.h"
#include "support/png_pixels.h"
#include "support/test_folder.h"
#include "run/movie_recording.h"
#include "ui/movie_file.h"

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

// A movie started on the frame output of files; false with error.
bool StartInto(TMovieRecording& movie, const TFrameTargets& targets, bool running, std::string& error) {
  TMovieOutput output;
  if (!StartMovieOutput(targets, output, error)) return false;
  movie.Start(std::move(output), running);
  return true;
}

// Which steps become frames is the run layer's (movie_recording_test.cpp);
// here the frames it takes reach the files, in order, the last moment too.
TEST(MovieFileTest, TheFramesTakenAreTheFilesWritten) {
  TTestFolder folder;
  TMovieRecording movie;
  std::string error;
  ASSERT_TRUE(StartInto(movie, FramesInto(folder.Path()), false, error)) << error;
  for (const int64_t step : {4, 4, 5, 6}) EXPECT_TRUE(movie.Shown(step, PictureOf(step), error)) << error;
  EXPECT_TRUE(movie.End(9, [] { return PictureOf(9); }, error)) << error;
  EXPECT_EQ(FrameSteps(folder), (std::vector<int64_t>{4, 5, 6, 9}));
  EXPECT_EQ(movie.Frames(), 4);
}

TEST(MovieFileTest, AMovieThatCannotBeWrittenEndsWithItsError) {
  TTestFolder folder;
  TMovieRecording movie;
  std::string error;
  EXPECT_FALSE(StartInto(movie, MovieTargets(folder.File("walk.avi"), kWidth, kHeight), false, error));
  EXPECT_NE(error.find("not a movie name"), std::string::npos) << error;
  EXPECT_FALSE(movie.Recording());

  // Frames into a folder that is gone: the end says so and nothing is left
  // recording.
  error.clear();
  const std::string gone = folder.File("gone");
  ASSERT_TRUE(StartInto(movie, FramesInto(gone), false, error)) << error;
  EXPECT_TRUE(movie.Shown(1, PictureOf(1), error)) << "handed over; written later";
  EXPECT_FALSE(movie.End(1, nullptr, error));
  EXPECT_NE(error.find(gone), std::string::npos) << error;
  EXPECT_FALSE(movie.Recording());
  EXPECT_TRUE(movie.Shown(2, PictureOf(2), error));
  EXPECT_EQ(NamesIn(folder.Path()).size(), 0u);
}

}  // namespace
