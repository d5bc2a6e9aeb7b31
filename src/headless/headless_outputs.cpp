/*
 * Opens the destinations a headless run asks for and completes the trace and snapshot after the
 * last step, through a table that pairs a claim function with an optional finish function. Claims
 * leave their streams, files and frame thread in THeadlessOutputs, which the finish functions read
 * later. Trace rows gather there in memory and go out in large blocks, with TraceOk carrying a
 * failed write through to the end.
 */
#include "headless/headless_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/png_writer.h"
#include "simulation/trace.h"

namespace {

constexpr size_t kTraceFlushBytes = 1 << 20;

bool ClaimTrace(const THeadlessOptions& options, THeadlessOutputs& outputs, std::string& error) {
  if (options.TracePath == "-") {
    outputs.TraceStream = outputs.Out;
  } else {
    if (!outputs.TraceFile.Open(options.TracePath, error)) return false;
    outputs.TraceStream = outputs.TraceFile.Stream();
  }
  // The header waits in the buffer as its first bytes, so a run of zero steps still writes it when
  // the trace is finished.
  outputs.Trace = TraceHeader();
  return true;
}

bool FinishTrace(const THeadlessOptions& options, THeadlessOutputs& outputs, const TWorld&, TPicture&,
                 std::string& error) {
  // The flush stands left of && so that it runs even after an earlier failure, while that failure
  // still keeps TraceOk false.
  outputs.TraceOk = FlushTraceRows(outputs) && outputs.TraceOk;
  if (options.TracePath == "-") {
    // fwrite may only have filled the stream's buffer; a full disk can first show at fflush.
    if (outputs.TraceOk && std::fflush(outputs.Out) == 0) return true;
    error = "could not write to standard output";
    return false;
  }
  if (outputs.TraceOk && outputs.TraceFile.Commit(error)) return true;
  if (!outputs.TraceOk) error = options.TracePath + ": write failed";
  outputs.TraceFile.Discard();
  return false;
}

bool ClaimSnapshot(const THeadlessOptions& options, THeadlessOutputs& outputs, std::string& error) {
  return outputs.SnapshotFile.Open(options.SnapshotPath, error);
}

bool FinishSnapshot(const THeadlessOptions& options, THeadlessOutputs& outputs, const TWorld& world,
                    TPicture& picture, std::string& error) {
  // The picture may still hold an earlier frame, or none, so the final world is painted anew.
  Paint(world, picture);
  const std::string png = EncodePng(picture.Width(), picture.Height(), picture.Pixels());
  const bool written = std::fwrite(png.data(), 1, png.size(), outputs.SnapshotFile.Stream()) == png.size();
  if (written && outputs.SnapshotFile.Commit(error)) return true;
  if (!written) error = options.SnapshotPath + ": write failed";
  return false;
}

// The frames are packed and written on a second thread, which also makes
// the movie; its file is made here, so that one that cannot be written
// stops the run before its first step.
bool StartFrames(const THeadlessOptions& options, THeadlessOutputs& outputs, std::string& error) {
  // With both --movie and --frames the movie's row has already started the thread with both
  // targets; assigning a second thread over a running one would end the process.
  if (outputs.FramesStarted) return true;
  TFrameTargets targets;
  targets.Width = outputs.PictureWidth;
  targets.Height = outputs.PictureHeight;
  targets.Folder = options.FramesDir;
  targets.MoviePath = options.MoviePath;
  targets.MovieScale = options.MovieScale;
  targets.MovieRate = options.MovieRate;
  if (!outputs.Frames.Start(targets, error)) return false;
  outputs.FramesStarted = true;
  return true;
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
    // errno is stat's, or mkdir's when the folder was missing; mkdir makes one level only, so a/b
    // without a fails here.
    error = folder + ": " + std::strerror(errno);
    return false;
  } else {
    made = true;
  }
  TAtomicFile probe;
  if (!probe.Open(FramePath(folder, 0), error)) {
    // Only a folder made by this call is removed again.
    if (made) rmdir(folder.c_str());
    return false;
  }
  return true;
}

bool ClaimFramesFolder(const THeadlessOptions& options, THeadlessOutputs& outputs, std::string& error) {
  return StartFrames(options, outputs, error) && PrepareFramesFolder(options.FramesDir, error);
}

using O = THeadlessOptions;
using P = THeadlessOutputPlace;
// The movie comes before the frames, so a movie that cannot be opened is refused before a frames
// folder is made.
const std::vector<THeadlessOutputKind> kHeadlessOutputKinds = {
    {"--trace", &O::TracePath, P::FileOrStandardOutput, ClaimTrace, FinishTrace},
    {"--snapshot", &O::SnapshotPath, P::File, ClaimSnapshot, FinishSnapshot},
    {"--movie", &O::MoviePath, P::File, StartFrames, nullptr},
    {"--frames", &O::FramesDir, P::Folder, ClaimFramesFolder, nullptr},
};

}  // namespace

const std::vector<THeadlessOutputKind>& HeadlessOutputKinds() { return kHeadlessOutputKinds; }

// The rows are dropped even when the write fails, so a caller that needs the result later must
// keep it.
bool FlushTraceRows(THeadlessOutputs& outputs) {
  std::string& rows = outputs.Trace;
  if (rows.empty()) return true;
  const bool ok = std::fwrite(rows.data(), 1, rows.size(), outputs.TraceStream) == rows.size();
  rows.clear();
  return ok;
}

void AddTraceRows(THeadlessOutputs& outputs, const TWorld& world) {
  AppendTraceRows(outputs.Trace, world);
  if (outputs.Trace.size() >= kTraceFlushBytes) outputs.TraceOk = FlushTraceRows(outputs) && outputs.TraceOk;
}
