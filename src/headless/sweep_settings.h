#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulation/agenten.h"
#include "simulation/world.h"

// What a sweep is asked to do, what one of its runs is, and what a run
// measured; and the one table of the settings a sweep can vary.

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
  bool HeatPlot = false;  // --plot-kind heat: the phase diagram of the first two swept settings
  std::string FromCsvPath;  // plot this finished sweep's CSV ("-": standard input) instead of running
  std::string ResumePath;   // rows of an interrupted run of this sweep: run only the others
  std::vector<std::string> MergePaths;  // shards' CSVs to merge into the whole sweep's CSV instead of running
  int32_t Verify = 0;  // with MergePaths: runs chosen at random, run again and compared with their merged rows
  bool Help = false;
};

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

struct TSweepResult {
  int64_t VisitedCells = 0;  // cells the lead agent has stood on
  int64_t Cells = 0;
  double FieldMax = 0.0;  // bounds of the last step's field update
  double FieldMin = 0.0;
  int64_t FirstFullCoverageStep = -1;  // -1: never every cell
};

// A setting a sweep can vary. The table below gives, for each, its option
// and values, its CSV column and plot axis, and how a run applies it; the
// run order, the option parsing, the plot's axes and the checks of rows
// read back all follow from it.
struct TSweptSetting {
  const char* Name;       // CSV column and plot axis name
  const char* Option;     // its command-line option, taking a LIST
  const char* Help;       // its lines in --help
  const char* AxisTitle;  // under or beside its plot axis
  int32_t Min;            // numbers: the range of a value
  int32_t Max;
  bool Named;             // values are selection methods, given and shown by name
  std::vector<int32_t> TSweepOptions::*Values;  // the values asked for
  int32_t TSweepRun::*Field;                    // the value of one run
  // Puts a run's value into the world's setup or its step settings.
  void (*Apply)(int32_t value, TSetup& setup, TStepSettings& step);
};

// In the order the runs nest them: the first slowest.
extern const std::vector<TSweptSetting> kSweptSettings;

// The setting with that name (CSV column) or option; nullptr when none.
const TSweptSetting* SweptSettingNamed(const std::string& nameOrOption);

// A value as the CSV and the plot show it: the number, or the selection's name.
std::string SweptValueText(const TSweptSetting& setting, int32_t value);

// "hill" or "roulette".
const char* SelectionName(int32_t mode);
