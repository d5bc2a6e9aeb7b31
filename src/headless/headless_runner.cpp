#include "platform/exit_status.h"
#include "headless/headless_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstring>

#include "headless/frame_output.h"
#include "headless/options.h"
#include "headless/replay.h"
#include "headless/terminal_line.h"
#include "platform/atomic_file.h"
#include "platform/counted.h"
#include "platform/interrupt.h"
#include "platform/png_writer.h"
#include "simulation/field_threads.h"
#include "simulation/picture.h"
#include "simulation/trace.h"
#include "simulation/world.h"

namespace {

constexpr size_t kTraceFlushBytes = 1 << 20;

bool FlushTrace(std::string& buffer, std::FILE* stream) {
  if (buffer.empty()) return true;
  const bool ok = std::fwrite(buffer.data(), 1, buffer.size(), stream) == buffer.size();
  buffer.clear();
  return ok;
}

// Makes the frames folder when it is missing and proves that frames can be
// written there, leaving no file behind.
bool PrepareFramesFolder(const std::string& folder, std::string& error) {
  struct stat info {};
  bool made = false;
  if (stat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) {
      error = folder + ": is not a folder";
      return false;
    }
  } else if (errno != ENOENT || mkdir(folder.c_str(), 0777) != 0) {
    error = folder + ": " + std::strerror(errno);
    return false;
  } else {
    made = true;
  }
  TAtomicFile probe;
  if (!probe.Open(FramePath(folder, 0), error)) {
    if (made) rmdir(folder.c_str());
    return false;
  }
  return true;
}

// Progress on a terminal line: the step count a few times a second, shown
// only once a run has taken more than a second.
class TStepProgress {
 public:
  TStepProgress(TTerminalLine& line, int64_t total)
      : line_(line), total_(total), next_(std::chrono::steady_clock::now() + std::chrono::seconds(1)) {}

  void Update(int64_t done) {
    if (!line_.Enabled() || done < nextCheck_) return;
    nextCheck_ = done + 256;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(200);
    char text[96];
    std::snprintf(text, sizeof text, "step %" PRId64 " of %" PRId64 " (%d %%)", done, total_,
                  static_cast<int>(100 * done / (total_ > 0 ? total_ : 1)));
    line_.Show(text);
  }

 private:
  TTerminalLine& line_;
  int64_t total_;
  int64_t nextCheck_ = 0;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace

// Long: a run's stages in order (claim the outputs, set up, step, make and
// rename the files), one screen each; to be cut into functions of their own.
int RunHeadless(const THeadlessOptions& options, std::FILE* out, std::FILE* err) {
  // Catch Ctrl-C, SIGTERM, SIGHUP and SIGPIPE before any temporary file
  // exists, so an interrupt at any point (even during a long setup) still
  // runs the destructors that remove them. The handlers go when the run ends.
  const TInterruptScope interruptScope;
  // Claim the output files first, so an unwritable one is refused before
  // any step runs and nothing under the final names is touched until the end.
  TAtomicFile traceFile;
  TAtomicFile snapshotFile;
  std::string error;
  const bool traceToStdout = options.TracePath == "-";
  if (!options.TracePath.empty() && !traceToStdout && !traceFile.Open(options.TracePath, error)) {
    std::fprintf(err, "path-system: --trace: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (!options.SnapshotPath.empty() && !snapshotFile.Open(options.SnapshotPath, error)) {
    std::fprintf(err, "path-system: --snapshot: %s\n", error.c_str());
    return kExitBadInput;
  }
  // The frames are packed and written on a second thread; the movie's file
  // and the frames' folder are made here, so that either one that cannot be
  // written stops the run before its first step.
  TFrameOutput frameOutput;
  const bool framesWanted = FramesWanted(options);
  const TSetup setup = SetupOf(options.Settings);
  if (framesWanted) {
    TFrameTargets targets;
    targets.Width = setup.PanelWidth;
    targets.Height = setup.PanelHeight;
    targets.Folder = options.FramesDir;
    targets.MoviePath = options.MoviePath;
    targets.MovieScale = options.MovieScale;
    targets.MovieRate = options.MovieRate;
    if (!frameOutput.Start(targets, error)) {
      std::fprintf(err, "path-system: --movie: %s\n", error.c_str());
      return kExitBadInput;
    }
  }
  if (!options.FramesDir.empty() && !PrepareFramesFolder(options.FramesDir, error)) {
    std::fprintf(err, "path-system: --frames: %s\n", error.c_str());
    return kExitBadInput;
  }

  TStepSettings step = StepSettingsOf(options.Settings);
  const int64_t totalSteps = options.Settings[TSettingId::Steps];
  size_t nextChange = 0;  // in options.Changes
  const uint64_t seed = GivenOrClockSeed(options.Settings.Seed);
  std::fprintf(err, "seed %" PRIu64 "\n", seed);

  TWorld world;
  SetupWorld(world, setup, seed);
  TPicture picture;  // of the frames and the snapshot
  const TFieldPassThreads threads(options.Threads);

  std::FILE* traceStream = traceToStdout ? out : traceFile.Stream();
  std::string trace;
  if (traceStream) trace = TraceHeader();
  bool traceOk = true;
  // A signal wins over whatever is left to do: the frames handed over are
  // written, and every file begun (the movie, the trace, the snapshot) is
  // removed by its destructor, so what was there before stays.
  auto interrupted = [&] {
    frameOutput.Stop();
    const int64_t frames = frameOutput.FramesWritten();
    if (frames > 0)
      std::fprintf(err,
                   "path-system: interrupted after %" PRId64 " steps; frames 0 to %" PRId64
                   " are in %s, no other file written\n",
                   world.StepCount, frames - 1, options.FramesDir.c_str());
    else
      std::fprintf(err, "path-system: interrupted after %" PRId64 " steps; no file written\n", world.StepCount);
    if (traceToStdout) FlushTrace(trace, traceStream);
    return kExitInterrupted;
  };
  // Frame n shows the world after step n * Every, frame 0 right after
  // setup, so the numbers run without gaps as movie tools expect.
  auto frameFailed = [&] {
    // A write cut short by a signal, or refused because the reader of a
    // pipe went away (SIGPIPE), is the signal's: the same end as a trace
    // into a closed pipe.
    if (InterruptRequested()) return interrupted();
    const char* option = frameOutput.MovieFailed() ? "--movie" : "--frames";
    if (frameOutput.FailedFrame() >= 0)
      std::fprintf(err, "path-system: %s: %s; stopped after step %" PRId64 "\n", option,
                   frameOutput.Error().c_str(), frameOutput.FailedFrame() * options.Every);
    else
      std::fprintf(err, "path-system: %s: %s\n", option, frameOutput.Error().c_str());
    return kExitFailed;
  };
  auto addFrame = [&] {
    Paint(world, picture);
    return frameOutput.Add(world.StepCount / options.Every, picture.Pixels());
  };
  if (framesWanted && !addFrame()) {
    frameOutput.Stop();
    return frameFailed();
  }

  TTerminalLine line(err);
  TStepProgress progress(line, totalSteps);
  // Without a trace the steps between frames (or checks for an interrupt)
  // run in one go, several to a pass over the field; a trace row needs the
  // bounds of every step.
  constexpr int64_t kStepsBetweenChecks = 1024;
  for (int64_t n = 0; n < totalSteps;) {
    if (InterruptRequested()) {
      line.Clear();
      return interrupted();
    }
    int64_t now = traceStream ? 1 : std::min<int64_t>(totalSteps - n, kStepsBetweenChecks);
    if (framesWanted) now = std::min<int64_t>(now, options.Every - world.StepCount % options.Every);
    // A recorded change takes effect at its step: the steps before it run first.
    for (; nextChange < options.Changes.size() && options.Changes[nextChange].Step <= world.StepCount + 1; ++nextChange)
      ApplyChange(step, options.Changes[nextChange]);
    if (nextChange < options.Changes.size())
      now = std::min<int64_t>(now, options.Changes[nextChange].Step - (world.StepCount + 1));
    SimulationStep(world, step, now);
    n += now;
    if (traceStream) {
      AppendTraceRows(trace, world);
      if (trace.size() >= kTraceFlushBytes) traceOk = FlushTrace(trace, traceStream) && traceOk;
    }
    if (framesWanted && world.StepCount % options.Every == 0 && !addFrame()) {
      line.Clear();
      frameOutput.Stop();
      return frameFailed();
    }
    progress.Update(world.StepCount);
  }
  line.Clear();
  // Everything is made before anything is renamed into place, so that a
  // signal on the way (the movie's last frames can take seconds) finds
  // every earlier file still there; the movie checks for one once more
  // just before its rename.
  std::string png;
  if (snapshotFile.IsOpen()) {
    Paint(world, picture);
    png = EncodePng(picture.Width(), picture.Height(), picture.Pixels());
  }
  if (traceStream) traceOk = FlushTrace(trace, traceStream) && traceOk;
  if (InterruptRequested()) return interrupted();
  if (framesWanted && !frameOutput.Finish()) return frameFailed();
  if (InterruptRequested()) return interrupted();

  int status = kExitOk;
  if (traceToStdout) {
    if (!traceOk || std::fflush(out) != 0) {
      std::fprintf(err, "path-system: --trace: could not write to standard output\n");
      status = kExitFailed;
    }
  } else if (traceFile.IsOpen() && (!traceOk || !traceFile.Commit(error))) {
    if (!traceOk) error = options.TracePath + ": write failed";
    std::fprintf(err, "path-system: --trace: %s\n", error.c_str());
    traceFile.Discard();
    status = kExitFailed;
  }
  if (snapshotFile.IsOpen()) {
    const bool written = std::fwrite(png.data(), 1, png.size(), snapshotFile.Stream()) == png.size();
    if (!written || !snapshotFile.Commit(error)) {
      if (!written) error = options.SnapshotPath + ": write failed";
      std::fprintf(err, "path-system: --snapshot: %s\n", error.c_str());
      status = kExitFailed;
    }
  }

  const TAgent& lead = world.Agents.front();
  std::fprintf(err,
               "done: %s, cell size %d (%d x %d cells), lead agent at column %d row %d, "
               "visited %" PRId64 " of %zu cells, field max %.6g min %.6g, %.2f s\n",
               Counted(world.StepCount, "step").c_str(), world.CellSize, world.Columns, world.Rows, lead.Column, lead.Row, world.VisitedCells,
               world.CellCount(), world.FieldMax, world.FieldMin, line.Seconds());
  return status;
}

int HeadlessMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  return ParseAndRun(args, ParseHeadlessOptions, "--headless", HeadlessUsage, out, err,
                     [&](const THeadlessOptions& options) {
                       return options.ReplayPath.empty() ? RunHeadless(options, out, err)
                                                         : ReplayMain(options, out, err);
                     });
}
