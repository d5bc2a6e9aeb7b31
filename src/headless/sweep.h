#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "simulation/agenten.h"
#include "simulation/world.h"

// Parameter sweeps: every combination of the listed settings, several seeded
// runs each, one CSV row per run. Runs are independent (each on its own
// world), so they spread over threads and over machines (shards).

// An integer list option: comma-separated items, each a value or an
// inclusive range A:B:STEP (A:B steps by 1), e.g. "0:180:20,45". Every value
// must lie in [min, max]; A <= B and STEP >= 1; no value may appear twice.
// False with a one-line error naming the option on bad input.
bool ParseIntList(const std::string& option, const std::string& text, int32_t min, int32_t max,
                  std::vector<int32_t>& out, std::string& error);
// A comma list of "hill" and "roulette" to selection modes.
bool ParseSelectionList(const std::string& option, const std::string& text, std::vector<int32_t>& out,
                        std::string& error);
// "I/N" with 0 <= I < N.
bool ParseShard(const std::string& option, const std::string& text, int32_t& index, int32_t& count,
                std::string& error);

struct TSweepOptions {
  std::vector<int32_t> Angles{157};
  std::vector<int32_t> Wiggles{0};
  std::vector<int32_t> CellSizes{4};
  std::vector<int32_t> Selections{kHillClimbing};
  int32_t Agents = 1;
  int32_t Runs = 10;  // seeded runs per combination
  int32_t Steps = 1000;
  std::optional<uint64_t> Seed;
  int32_t Jobs = 0;  // threads; 0: one per core this process may use
  int32_t ShardIndex = 0;
  int32_t ShardCount = 1;
  std::string CsvPath;  // empty or "-": standard output
  std::string PlotPath;
  std::string FromCsvPath;  // plot this finished sweep's CSV ("-": standard input) instead of running
  std::string ResumePath;   // rows of an interrupted run of this sweep: run only the others
  bool Help = false;
};

// Parses the options that follow --sweep. A repeated option takes its last
// value. Also refuses combinations that cannot run (too many runs, a plot
// with nothing swept, the CSV and the plot at one path).
bool ParseSweepOptions(const std::vector<std::string>& args, TSweepOptions& options, std::string& error);
std::string SweepUsage();

// Runs in the whole sweep: combinations times runs per combination.
int64_t SweepRunCount(const TSweepOptions& options);

// The seed of run `index` of a sweep started with base seed S: the
// (index+1)-th number of the SplitMix64 sequence that starts at S, that is
// the SplitMix64 mix of S + (index+1) * 0x9E3779B97F4A7C15 (mod 2^64).
uint64_t SweepRunSeed(uint64_t baseSeed, int64_t index);
// The base seed S that gives run `index` the seed runSeed: the SplitMix64
// mix is invertible, so every row tells which sweep it belongs to.
uint64_t SweepBaseSeed(uint64_t runSeed, int64_t index);

struct TSweepRun {
  int64_t Index = 0;  // position in the whole sweep
  int32_t Angle = 0;
  int32_t Wiggle = 0;
  int32_t CellSize = 0;
  int32_t SelectionMode = 0;
  int32_t Agents = 0;
  int32_t Steps = 0;
  uint64_t Seed = 0;
  uint64_t BaseSeed = 0;  // the sweep's seed, from which Seed derives
};

// Run `index` of the sweep. The runs of one combination are consecutive;
// the combinations go through the angles slowest, then wiggles, cell sizes
// and selections.
TSweepRun SweepRunAt(const TSweepOptions& options, uint64_t baseSeed, int64_t index);

struct TSweepResult {
  int64_t VisitedCells = 0;  // cells the lead agent has stood on
  int64_t Cells = 0;
  double FieldMax = 0.0;  // bounds of the last step's field update
  double FieldMin = 0.0;
  int64_t FirstFullCoverageStep = -1;  // -1: never every cell
};

// Steps a set-up world `steps` times with the world's own step and measures
// the walk. Returns false, leaving `result` unfinished, when stop() turns
// true between steps. stop may be null.
bool MeasureRun(TWorld& world, const TStepSettings& settings, int32_t steps, TSweepResult& result,
                bool (*stop)());
// Sets up `world` for the run (a 404 x 404 panel, as the window has) and
// measures it.
bool RunSweepPoint(TWorld& world, const TSweepRun& run, TSweepResult& result, bool (*stop)());

// The CSV's header line and rows. The last column, sweep_seed, came after
// the others; files without it are still read.
std::string SweepCsvHeader();
void AppendSweepRow(std::string& out, const TSweepRun& run, const TSweepResult& result);

// One row of a sweep's CSV as read back, with its line number (from 1).
struct TSweepCsvRow {
  size_t Line = 0;
  TSweepRun Run;
  TSweepResult Result;
};
// Reads the rows of a sweep's CSV text (one process's, the merged rows of
// its shards, or the shards' CSVs concatenated, headers and all), in the
// order they come; no rows is fine. False with "line N: ..." on anything a
// sweep does not write: a field that does not parse or is out of range, a
// bound that is not finite, a coverage that is not visited_cells / cells, a
// row not written exactly as a sweep writes it, and on rows that cannot be
// one sweep's: a run twice, two sweep seeds, two step counts or agent counts.
bool ParseSweepCsv(const std::string& text, std::vector<TSweepCsvRow>& rows, std::string& error);


// Mean, smallest and largest coverage per point of the plot: the x axis is
// the first swept setting with more than one value, one line per value of
// the second; settings swept beyond those two are pooled into each point.
struct TSweepPoint {
  double Mean = 0.0;
  double Min = 0.0;
  double Max = 0.0;
  int64_t Runs = 0;  // 0: no finished run, nothing to draw
};
struct TSweepSummary {
  std::string XName;
  std::vector<double> XValues;      // ascending; selections as 0, 1, ...
  std::vector<std::string> XLabels;
  bool XNumeric = true;             // false: categories (selection)
  std::string SeriesName;           // empty: one line
  std::vector<std::string> SeriesLabels;
  std::vector<std::string> PooledNames;
  std::vector<std::vector<TSweepPoint>> Points;  // [series][x]
  int32_t Steps = 0;
  std::string Title;
};
// Which settings would be plotted: false with an error when none varies.
bool SweepPlotAxes(const TSweepOptions& options, std::string& xName, std::string& seriesName,
                   std::string& error);
TSweepSummary SummarizeSweep(const TSweepOptions& options, const std::vector<TSweepRun>& runs,
                             const std::vector<TSweepResult>& results, const std::vector<bool>& finished);

// Reads a sweep's CSV back for plotting (as ParseSweepCsv): each row's run
// and result in run order, and the settings lists in the order their values
// first appear in run order. False also on a CSV without rows.
bool ReadSweepCsv(const std::string& text, TSweepOptions& options, std::vector<TSweepRun>& runs,
                  std::vector<TSweepResult>& results, std::string& error);

// Draws the summary into a width x height picture of 0xFFRRGGBB pixels.
using TSweepPlotPainter = std::vector<TColor> (*)(const TSweepSummary& summary, int width, int height);
constexpr int kSweepPlotWidth = 800;
constexpr int kSweepPlotHeight = 500;

// Runs the sweep as the options say; rows go to the CSV file or to out in
// run order, the seed and progress to err. plotPainter may be null (then
// --plot is refused). Returns the exit status: 0 done, 1 a file could not
// be completed (or no thread could be started), 2 bad input, 130
// interrupted. An interrupted sweep never replaces the CSV file: its
// finished runs, in run order, go to the CSV's name with ".partial"
// appended (to standard output or a device they have gone already), and err
// says so; --resume with that file runs only the others.
int RunSweep(const TSweepOptions& options, std::FILE* out, std::FILE* err, TSweepPlotPainter plotPainter);

// Parses the arguments that follow --sweep and runs them.
int SweepMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
              TSweepPlotPainter plotPainter);
