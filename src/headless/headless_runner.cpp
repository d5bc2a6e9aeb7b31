#include "platform/exit_status.h"
#include "headless/headless_runner.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <optional>

#include "headless/frame_output.h"
#include "headless/headless_outputs.h"
#include "headless/options.h"
#include "headless/replay.h"
#include "headless/terminal_line.h"
#include "platform/counted.h"
#include "platform/interrupt.h"
#include "simulation/field_threads.h"
#include "simulation/picture.h"
#include "simulation/world.h"

namespace {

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

// A headless run as it steps: the world, its picture and what it writes.
struct THeadlessRun {
  THeadlessRun(const THeadlessOptions& options, THeadlessOutputs& outputs, std::FILE* err)
      : Options(options), Outputs(outputs), Err(err) {}

  const THeadlessOptions& Options;
  THeadlessOutputs& Outputs;
  std::FILE* Err;
  TWorld World;
  TPicture Picture;  // of the frames and the snapshot
};

// Claims every output the options ask for, by the rows in their order,
// before any step runs: an unwritable one is refused up front and nothing
// under the final names is touched until the end. False after one line on
// err.
bool ClaimHeadlessOutputs(const THeadlessOptions& options, THeadlessOutputs& outputs, std::FILE* err) {
  for (const THeadlessOutputKind& kind : HeadlessOutputKinds()) {
    if ((options.*kind.Path).empty()) continue;
    std::string error;
    if (!kind.Claim(options, outputs, error)) {
      std::fprintf(err, "path-system: %s: %s\n", kind.Option, error.c_str());
      return false;
    }
  }
  return true;
}

// Frame n shows the world after step n * Every, frame 0 right after setup,
// so the numbers run without gaps as movie tools expect.
bool AddFrame(THeadlessRun& run) {
  Paint(run.World, run.Picture);
  return run.Outputs.Frames.Add(run.World.StepCount / run.Options.Every, run.Picture.Pixels());
}

int StopInterrupted(THeadlessRun& run);

// Says why the frames (or the movie) stopped; the exit status. A write cut
// short by a signal, or refused because the reader of a pipe went away
// (SIGPIPE), is the signal's: the same end as a trace into a closed pipe.
int FramesFailed(THeadlessRun& run) {
  if (InterruptRequested()) return StopInterrupted(run);
  const TFrameOutput& frames = run.Outputs.Frames;
  const char* option = frames.MovieFailed() ? "--movie" : "--frames";
  if (frames.FailedFrame() >= 0)
    std::fprintf(run.Err, "path-system: %s: %s; stopped after step %" PRId64 "\n", option, frames.Error().c_str(),
                 frames.FailedFrame() * run.Options.Every);
  else
    std::fprintf(run.Err, "path-system: %s: %s\n", option, frames.Error().c_str());
  return kExitFailed;
}

// Stopped by an interrupt: the frames written so far stay, no other file is
// written (a trace to standard output has its rows so far). The exit status.
int StopInterrupted(THeadlessRun& run) {
  THeadlessOutputs& outputs = run.Outputs;
  outputs.Frames.Stop();
  const int64_t frames = outputs.Frames.FramesWritten();
  if (frames > 0)
    std::fprintf(run.Err,
                 "path-system: interrupted after %" PRId64 " steps; frames 0 to %" PRId64
                 " are in %s, no other file written\n",
                 run.World.StepCount, frames - 1, run.Options.FramesDir.c_str());
  else
    std::fprintf(run.Err, "path-system: interrupted after %" PRId64 " steps; no file written\n",
                 run.World.StepCount);
  if (run.Options.TracePath == "-") FlushTraceRows(outputs);
  return kExitInterrupted;
}

// Runs the steps, the recorded changes of the settings each at its step,
// writing the trace rows and the frames as they come. The exit status when
// the run stopped early.
std::optional<int> RunSteps(THeadlessRun& run, TTerminalLine& line) {
  const THeadlessOptions& options = run.Options;
  TWorld& world = run.World;
  TStepSettings step = StepSettingsOf(options.Settings);
  const int64_t totalSteps = options.Settings[TSettingId::Steps];
  size_t nextChange = 0;  // in options.Changes
  TStepProgress progress(line, totalSteps);
  const bool tracing = run.Outputs.TraceStream != nullptr;
  // Without a trace the steps between frames (or checks for an interrupt)
  // run in one go, several to a pass over the field; a trace row needs the
  // bounds of every step.
  constexpr int64_t kStepsBetweenChecks = 1024;
  for (int64_t n = 0; n < totalSteps;) {
    if (InterruptRequested()) {
      line.Clear();
      return StopInterrupted(run);
    }
    int64_t now = tracing ? 1 : std::min<int64_t>(totalSteps - n, kStepsBetweenChecks);
    if (run.Outputs.FramesStarted) now = std::min<int64_t>(now, options.Every - world.StepCount % options.Every);
    // A recorded change takes effect at its step: the steps before it run first.
    for (; nextChange < options.Changes.size() && options.Changes[nextChange].Step <= world.StepCount + 1; ++nextChange)
      ApplyChange(step, options.Changes[nextChange]);
    if (nextChange < options.Changes.size())
      now = std::min<int64_t>(now, options.Changes[nextChange].Step - (world.StepCount + 1));
    SimulationStep(world, step, now);
    n += now;
    if (tracing) AddTraceRows(run.Outputs, world);
    if (run.Outputs.FramesStarted && world.StepCount % options.Every == 0 && !AddFrame(run)) {
      line.Clear();
      run.Outputs.Frames.Stop();
      return FramesFailed(run);
    }
    progress.Update(world.StepCount);
  }
  return std::nullopt;
}

// Completes every output, by the rows in their order; one that fails does
// not keep the others back. The exit status.
int FinishHeadlessOutputs(THeadlessRun& run) {
  int status = kExitOk;
  for (const THeadlessOutputKind& kind : HeadlessOutputKinds()) {
    if (!kind.Finish || (run.Options.*kind.Path).empty()) continue;
    std::string error;
    if (!kind.Finish(run.Options, run.Outputs, run.World, run.Picture, error)) {
      std::fprintf(run.Err, "path-system: %s: %s\n", kind.Option, error.c_str());
      status = kExitFailed;
    }
  }
  return status;
}

void PrintHeadlessDone(const TWorld& world, double seconds, std::FILE* err) {
  const TAgent& lead = world.Agents.front();
  std::fprintf(err,
               "done: %s, cell size %d (%d x %d cells), lead agent at column %d row %d, "
               "visited %" PRId64 " of %zu cells, field max %.6g min %.6g, %.2f s\n",
               Counted(world.StepCount, "step").c_str(), world.CellSize, world.Columns, world.Rows, lead.Column,
               lead.Row, world.VisitedCells, world.CellCount(), world.FieldMax, world.FieldMin, seconds);
}

}  // namespace

// The phases of a run: claim the outputs, set up the world, run the steps,
// complete the outputs.
int RunHeadless(const THeadlessOptions& options, std::FILE* out, std::FILE* err) {
  // Catch Ctrl-C, SIGTERM, SIGHUP and SIGPIPE before any temporary file
  // exists, so an interrupt at any point (even during a long setup) still
  // runs the destructors that remove them. The handlers go when the run ends.
  const TInterruptScope interruptScope;
  const TSetup setup = SetupOf(options.Settings);
  THeadlessOutputs outputs;
  outputs.Out = out;
  outputs.PictureWidth = setup.PanelWidth;
  outputs.PictureHeight = setup.PanelHeight;
  if (!ClaimHeadlessOutputs(options, outputs, err)) return kExitBadInput;

  const uint64_t seed = GivenOrClockSeed(options.Settings.Seed);
  std::fprintf(err, "seed %" PRIu64 "\n", seed);
  THeadlessRun run{options, outputs, err};
  SetupWorld(run.World, setup, seed);
  const TFieldPassThreads threads(options.Threads);
  if (outputs.FramesStarted && !AddFrame(run)) {
    outputs.Frames.Stop();
    return FramesFailed(run);
  }

  TTerminalLine line(err);
  if (const std::optional<int> stopped = RunSteps(run, line)) return *stopped;
  line.Clear();
  // The frames are complete before any other output: a run whose frames
  // fail writes nothing else. A signal wins over what is left to do, also
  // while the movie's last frames are encoded (which can take seconds; the
  // movie looks once more just before its rename): every file it would
  // replace stays.
  if (InterruptRequested()) return StopInterrupted(run);
  if (outputs.FramesStarted && !outputs.Frames.Finish()) return FramesFailed(run);
  if (InterruptRequested()) return StopInterrupted(run);
  const int status = FinishHeadlessOutputs(run);
  PrintHeadlessDone(run.World, line.Seconds(), err);
  return status;
}

int HeadlessMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  return ParseAndRun(args, ParseHeadlessOptions, "--headless", HeadlessUsage, out, err,
                     [&](const THeadlessOptions& options) {
                       return options.ReplayPath.empty() ? RunHeadless(options, out, err)
                                                         : ReplayMain(options, out, err);
                     });
}
