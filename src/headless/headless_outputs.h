#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "headless/frame_output.h"
#include "headless/options.h"
#include "platform/atomic_file.h"
#include "simulation/picture.h"
#include "simulation/world.h"

// What a headless run writes, one row per kind of output: its option, where
// the options hold its name, how it is claimed before the first step and
// completed after the last. The runner claims and completes the outputs by
// the rows, in their order; the option check (CheckHeadlessOutputs) reads
// the same rows to keep the outputs apart.

// The outputs of one run once claimed, and the trace's rows on their way.
struct THeadlessOutputs {
  std::FILE* Out = nullptr;  // standard output, for a trace of "-"
  int32_t PictureWidth = 0;  // of the frames and the movie
  int32_t PictureHeight = 0;
  TAtomicFile TraceFile;
  std::FILE* TraceStream = nullptr;  // TraceFile's or Out; null without a trace
  std::string Trace;                 // rows not written yet
  bool TraceOk = true;               // every write of the rows so far went through
  TAtomicFile SnapshotFile;
  TFrameOutput Frames;  // the frames folder's pictures and the movie, on a thread
  bool FramesStarted = false;
};

// Where an output's name leads.
enum class THeadlessOutputPlace { File, FileOrStandardOutput, Folder };

struct THeadlessOutputKind {
  const char* Option;                   // "--trace"
  std::string THeadlessOptions::*Path;  // empty: the run does not write it
  THeadlessOutputPlace Place;
  // Makes it ready before the first step; false with the reason.
  bool (*Claim)(const THeadlessOptions& options, THeadlessOutputs& outputs, std::string& error);
  // Completes it after the last step; false with the reason. Null for the
  // frames and the movie, which the frames' thread completes as the steps
  // end, before any other output.
  bool (*Finish)(const THeadlessOptions& options, THeadlessOutputs& outputs, const TWorld& world, TPicture& picture,
                 std::string& error);
};

// The rows, in the order the outputs are claimed and completed.
const std::vector<THeadlessOutputKind>& HeadlessOutputKinds();

// Adds the trace rows of the steps just run and writes them out once
// enough have gathered.
void AddTraceRows(THeadlessOutputs& outputs, const TWorld& world);
// Writes the trace rows gathered so far; false when a write failed.
bool FlushTraceRows(THeadlessOutputs& outputs);
