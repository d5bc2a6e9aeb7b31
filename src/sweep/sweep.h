#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "sweep/sweep_csv.h"
#include "sweep/sweep_csv_sink.h"
#include "sweep/sweep_jobs.h"
#include "sweep/sweep_options.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_runs.h"
#include "sweep/sweep_settings.h"
#include "sweep/sweep_summary.h"

// Parameter sweeps: every combination of the listed settings, several seeded
// runs each, one CSV row per run. Runs are independent (each on its own
// world), so they spread over threads and over machines (shards). The parts
// have files of their own: the settings a sweep varies (sweep_settings), its
// command line (sweep_options), a run and its seed (sweep_runs), the runs to
// do with the rows written before (sweep_plan), the runs on threads
// (sweep_jobs), the CSV (sweep_csv) and its ordered way out (sweep_csv_sink),
// and the summary for plots (sweep_summary); here RunSweep wires them.

// Paints the summary as a width x height PNG and returns the file's bytes.
using TSweepPlotPainter = std::string (*)(const TSweepSummary& summary, int width, int height);
constexpr int kSweepPlotWidth = 800;
constexpr int kSweepPlotHeight = 500;

// Runs the sweep as the options say; rows go to the CSV file or to out in
// run order, the seed and progress to err. plotPainter may be null (then
// --plot is refused). Returns the exit status (platform/exit_status.h):
// done, a file could not be completed (or no thread could be started), bad
// input, interrupted. An interrupted sweep never replaces the CSV file: its
// finished runs, in run order, go to the CSV's name with ".partial"
// appended (to standard output or a device they have gone already), and err
// says so; --resume with that file runs only the others. The threads
// start with startThread (empty: std::thread).
int RunSweep(const TSweepOptions& options, std::FILE* out, std::FILE* err, TSweepPlotPainter plotPainter,
             const TThreadStarter& startThread = {});

// Parses the arguments that follow --sweep and runs them.
int SweepMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
              TSweepPlotPainter plotPainter, const TThreadStarter& startThread = {});
