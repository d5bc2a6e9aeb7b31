// Movies of a run (--movie): what a player decodes is exactly the run's
// pictures, frame by frame, in every kind of movie; bad names and files are
// refused before the run, and a movie that fails or is interrupted leaves no
// file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "headless/movie_writer.h"
#include "support/movie_frames.h"
#include "support/png_pixels.h"
#include "support/process.h"
#include "support/test_folder.h"

namespace {

using Names = std::set<std::string>;

TProcessResult Headless(std::vector<std::string> args) {
  args.insert(args.begin(), "--headless");
  return RunProcess({.Args = args});
}

// The picture scaled up by a whole factor, each pixel a scale x scale block.
std::vector<TColor> ScaledUp(const std::vector<TColor>& pixels, int width, int height, int scale) {
  std::vector<TColor> out;
  out.reserve(pixels.size() * scale * scale);
  for (int y = 0; y < height * scale; ++y)
    for (int x = 0; x < width * scale; ++x) out.push_back(pixels[static_cast<size_t>(y / scale) * width + x / scale]);
  return out;
}

// The first pixel where two pictures differ, for a message.
std::string FirstDifference(const std::vector<TColor>& a, const std::vector<TColor>& b, int width) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " pixels against " + std::to_string(b.size());
  const auto at = std::mismatch(a.begin(), a.end(), b.begin());
  if (at.first == a.end()) return "none";
  const size_t n = static_cast<size_t>(at.first - a.begin());
  char text[96];
  std::snprintf(text, sizeof text, "x %zu y %zu: %08x against %08x", n % width, n / width, *at.first, *at.second);
  return text;
}

TEST(Movie, DecodedFramesAreThePngFramesOfTheSameRun) {
  struct Case {
    const char* name;
    const char* file;
    const char* codec;
    int scale;
    int rate;
  };
  const Case cases[] = {
      {"H.264 in mp4", "walk.mp4", "h264", 1, 30},
      {"FFV1 in mkv", "walk.mkv", "ffv1", 1, 30},
      {"VP9 in webm", "walk.webm", "vp9", 1, 30},
      {"H.264 scaled up twice, 12 frames a second", "walk.mp4", "h264", 2, 12},
      {"VP9 scaled up three times", "walk.webm", "vp9", 3, 30},
      {"FFV1 scaled up twice", "walk.mkv", "ffv1", 2, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestFolder folder;
    const std::string movie = folder.File(c.file), frames = folder.File("frames");
    // Cell size 3 and two agents: every colour of the picture, the agents'
    // red discs and green strokes on grey squares of many shades.
    std::vector<std::string> args = {"--seed", "5", "--cell-size", "3", "--agents", "2", "--steps", "60",
                                     "--every", "20", "--frames", frames, "--movie", movie};
    if (c.scale != 1) args.insert(args.end(), {"--movie-scale", std::to_string(c.scale)});
    if (c.rate != 30) args.insert(args.end(), {"--movie-rate", std::to_string(c.rate)});
    const TProcessResult run = Headless(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(folder.Names(), (Names{"frames", c.file}));

    const TMovieFrames decoded = DecodeMovie(movie);
    ASSERT_EQ(decoded.Error, "");
    EXPECT_EQ(decoded.Codec, c.codec);
    EXPECT_EQ(decoded.Width, 404 * c.scale);
    EXPECT_EQ(decoded.Height, 404 * c.scale);
    EXPECT_DOUBLE_EQ(decoded.FramesPerSecond, c.rate);
    ASSERT_EQ(decoded.Frames.size(), 4u);
    for (int frame = 0; frame < 4; ++frame) {
      int width = 0, height = 0;
      const std::vector<TColor> png =
          DecodePng(ReadWholeFile(frames + "/frame-00000" + std::to_string(frame) + ".png"), width, height);
      ASSERT_EQ(width, 404);
      ASSERT_EQ(height, 404);
      const std::vector<TColor> expected = ScaledUp(png, width, height, c.scale);
      EXPECT_TRUE(decoded.Frames[frame] == expected)
          << "frame " << frame << " differs at " << FirstDifference(decoded.Frames[frame], expected, width * c.scale);
    }
    EXPECT_NE(decoded.Frames[1], decoded.Frames[2]);
  }
}

// Every channel of every pixel arrives where it was put, at sizes no grid
// has (odd widths and heights), in each kind of movie.
TEST(Movie, EveryKindKeepsEveryChannelAtAnySize) {
  struct Case {
    const char* file;
    int width, height, scale;
  };
  const Case cases[] = {
      {"odd.mp4", 7, 5, 1}, {"odd.mkv", 7, 5, 1}, {"odd.webm", 7, 5, 1},
      {"wide.mp4", 33, 2, 3}, {"wide.mkv", 33, 2, 3}, {"wide.webm", 33, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TTestFolder folder;
    TMovieWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(folder.File(c.file), {c.width, c.height, c.scale, 10}, error)) << error;
    std::vector<std::vector<TColor>> pictures;
    for (uint32_t frame = 0; frame < 3; ++frame) {
      std::vector<TColor> pixels;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          pixels.push_back(RGB((37 * x + 11 * frame) & 0xFF, (53 * y + 101 * frame) & 0xFF, (x * y + 7 * frame) & 0xFF));
      ASSERT_TRUE(writer.Add(pixels, error)) << error;
      pictures.push_back(ScaledUp(pixels, c.width, c.height, c.scale));
    }
    // Not there under its name until it is finished.
    EXPECT_FALSE(std::filesystem::exists(folder.File(c.file)));
    ASSERT_TRUE(writer.Finish(error)) << error;
    EXPECT_EQ(folder.Names(), Names{c.file});
    const TMovieFrames decoded = DecodeMovie(folder.File(c.file));
    ASSERT_EQ(decoded.Error, "");
    ASSERT_EQ(decoded.Frames.size(), 3u);
    for (size_t frame = 0; frame < 3; ++frame)
      EXPECT_TRUE(decoded.Frames[frame] == pictures[frame])
          << "frame " << frame << ": " << FirstDifference(decoded.Frames[frame], pictures[frame], c.width * c.scale);
  }
}

TEST(Movie, PictureOfAnotherSizeIsRefused) {
  TTestFolder folder;
  TMovieWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(folder.File("m.mkv"), {4, 4, 1, 30}, error)) << error;
  EXPECT_FALSE(writer.Add(std::vector<TColor>(15, clWhite), error));
  EXPECT_EQ(error, folder.File("m.mkv") + ": a picture of 15 pixels, not 4 x 4");
  writer.Discard();
  EXPECT_EQ(folder.Names(), Names{});
}

TEST(Movie, BadMovieOptionsAreRefusedBeforeTheRun) {
  TTestFolder folder;
  const std::string record = folder.File("record.mp4");
  WriteWholeFile(record,
                 "path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 10\nangle 157\nwiggle 0\n"
                 "selection hill\nend\n");
  const std::string p = folder.Path();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--movie", p + "/walk.avi"}, "--movie: " + p + "/walk.avi: not a movie name (the name ends in .mp4, .mkv or .webm)"},
      {{"--movie", p + "/mp4"}, "--movie: " + p + "/mp4: not a movie name"},
      {{"--movie", p + "/.mp4/"}, "--movie: " + p + "/.mp4/: not a movie name"},
      {{"--movie", ""}, "--movie: missing file name"},
      {{"--movie", "-"}, "--movie: '-' is not a file name (a movie goes to a file)"},
      {{"--movie", p + "/no/such/walk.mp4"}, "--movie: " + p + "/no/such/walk.mp4: No such file or directory"},
      {{"--movie", p + "/m.mp4", "--movie-scale", "0"}, "--movie-scale: 0 is out of range (1 to 8)"},
      {{"--movie", p + "/m.mp4", "--movie-scale", "9"}, "--movie-scale: 9 is out of range (1 to 8)"},
      {{"--movie", p + "/m.mp4", "--movie-rate", "0"}, "--movie-rate: 0 is out of range (1 to 120)"},
      {{"--movie-scale", "2"}, "--movie-scale: only means something with --movie FILE"},
      {{"--movie-rate", "10"}, "--movie-rate: only means something with --movie FILE"},
      {{"--every", "2"}, "--every: only means something with --frames DIR or --movie FILE"},
      {{"--movie", p + "/m.mkv", "--trace", p + "/./m.mkv"}, "--movie: " + p + "/m.mkv is also the --trace file"},
      {{"--movie", p + "/m.webm", "--snapshot", p + "/m.webm"}, "--movie: " + p + "/m.webm is also the --snapshot file"},
      {{"--movie", p + "/m.mp4", "--frames", p + "/m.mp4"}, "--movie: " + p + "/m.mp4 is also the --frames folder"},
      {{"--replay", record, "--movie", record}, "--movie: " + record + " is the --replay record"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const TProcessResult run = Headless(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err.rfind("path-system: " + message, 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(folder.Names(), Names{"record.mp4"});
  }
}

// A movie that cannot be completed (the disk full from its first frame on)
// ends the run with status 1 and one line, and a folder of frames written
// beside it keeps the frames that were complete.
TEST(Movie, MovieThatCannotBeWrittenEndsTheRunWithStatusOne) {
  for (const char* name : {"full.mp4", "full.mkv", "full.webm"}) {
    SCOPED_TRACE(name);
    TTestFolder folder;
    const std::string movie = folder.File(name);
    ASSERT_EQ(symlink("/dev/full", movie.c_str()), 0);
    const TProcessResult run = Headless({"--seed", "3", "--steps", "40", "--movie", movie});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_EQ(run.Err.find("seed 3\n"), 0u) << run.Err;
    EXPECT_NE(run.Err.find("path-system: --movie: " + movie + ": No space left on device"), std::string::npos)
        << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 2) << run.Err;
    EXPECT_EQ(run.Err.find("done:"), std::string::npos) << run.Err;
  }
}

// A movie written straight into a device or pipe cannot seek back to its
// start: it is written as a stream (mp4 in fragments) and still decodes.
TEST(Movie, MovieIntoAPipeIsWholeForItsReader) {
  for (const char* name : {"pipe.mp4", "pipe.mkv", "pipe.webm"}) {
    SCOPED_TRACE(name);
    TTestFolder folder;
    const std::string fifo = folder.File(name);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader copies what comes through the pipe into a plain file.
    TChildProcess reader({.Args = {"-c", "cat \"$0\" > \"$0.copy\"", fifo}, .Binary = "/bin/sh"});
    ASSERT_TRUE(reader.Started());
    const TProcessResult run = Headless({"--seed", "3", "--steps", "6", "--every", "3", "--movie", fifo});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const int status = reader.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const TMovieFrames decoded = DecodeMovie(fifo + ".copy");
    EXPECT_EQ(decoded.Error, "");
    EXPECT_EQ(decoded.Frames.size(), 3u);
  }
}

// A movie into a pipe whose reader goes away early (it reads a little and
// quits): SIGPIPE ends the run as it ends a trace into a closed pipe, with
// status 130, whatever the kind.
TEST(Movie, MovieIntoAPipeWhoseReaderQuitsEndsLikeCtrlC) {
  for (const char* name : {"pipe.mp4", "pipe.mkv", "pipe.webm"}) {
    SCOPED_TRACE(name);
    TTestFolder folder;
    const std::string fifo = folder.File(name);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TChildProcess reader({.Args = {"-c", "head -c 100 \"$0\" > /dev/null", fifo}, .Binary = "/bin/sh"});
    ASSERT_TRUE(reader.Started());
    TChildProcess program({.Args = {"--headless", "--seed", "3", "--steps", "2000000000", "--every", "1",
                                    "--movie", fifo},
                           .Out = TStreamTo::Null});
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(ExitText(program.Wait()), "exit status 130") << program.Err();
    EXPECT_NE(program.Err().find("interrupted after"), std::string::npos) << program.Err();
    EXPECT_EQ(ExitText(reader.Wait()), "exit status 0");
    EXPECT_EQ(folder.Names(), Names{name});
  }
}

// Ctrl-C while a movie is being written: the frames so far are not a
// movie, and no file is left under its name or a temporary one.
TEST(Movie, InterruptedRunLeavesNoMovie) {
  TTestFolder folder;
  TChildProcess program({.Args = {"--headless", "--seed", "7", "--steps", "2000000000", "--every", "50", "--movie",
                                  folder.File("walk.mp4")},
                         .Out = TStreamTo::Null});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForErr("seed 7\n", std::chrono::seconds(30))) << program.Err();
  // The temporary file is there while the run goes on.
  ASSERT_EQ(folder.Names().size(), 1u);
  program.Signal(SIGINT);
  const int status = program.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << program.Err();
  EXPECT_NE(program.Err().find("interrupted after"), std::string::npos) << program.Err();
  EXPECT_EQ(folder.Names(), Names{});
}

}  // namespace
