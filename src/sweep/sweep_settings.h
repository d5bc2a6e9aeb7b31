#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulation/agenten.h"
#include "simulation/setting_values.h"
#include "simulation/settings_table.h"
#include "simulation/world.h"

// What a sweep is asked to do, what one of its runs is, and what a run
// measured; and the one table of the settings a sweep can vary.

// The lists of a sweep's swept settings at first: each its default alone;
// the settings not swept have none.
TPerSetting<std::vector<int32_t>> DefaultSweptLists();

struct TSweepOptions {
  // The values asked for of each swept setting, by its id.
  TPerSetting<std::vector<int32_t>> Lists = DefaultSweptLists();
  // What every run has: agents, runs per combination, steps, and the base
  // seed (none: from the clock).
  TSettingValues Settings;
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
  // The run's settings and its own seed (always given: it derives from
  // BaseSeed).
  TSettingValues Settings;
  uint64_t BaseSeed = 0;  // the sweep's seed, from which the run's seed derives

  uint64_t Seed() const { return Settings.Seed.value_or(0); }
};

struct TSweepResult {
  int64_t VisitedCells = 0;  // cells the lead agent has stood on
  int64_t Cells = 0;
  double FieldMax = 0.0;  // bounds of the last step's field update
  double FieldMin = 0.0;
  int64_t FirstFullCoverageStep = -1;  // -1: never every cell
};

// A setting a sweep can vary: a setting of the settings table (its option,
// CSV column, range, names and help), the lists a sweep takes of it and the
// value one run has (by its id in TSweepOptions::Lists and
// TSweepRun::Settings). The run order, the option parsing, the plot's axes
// and the checks of rows read back all follow from it.
struct TSweptSetting {
  explicit TSweptSetting(TSettingId id);

  TSettingId Id;
  // From the settings table:
  const char* Name;       // CSV column and plot axis name
  const char* Option;     // its command-line option, taking a LIST
  std::string Help;       // its help in --help: "angle thresholds, 0 to 180 (default 157)"
  std::string AxisTitle;  // under or beside its plot axis
  int32_t Min;            // the range of a value
  int32_t Max;
  bool Named;             // values are choices (selection methods), given and shown by name
};

// The settings of the table a sweep varies (SweepOrder), in the order the
// runs nest them: the first slowest.
extern const std::vector<TSweptSetting> kSweptSettings;

// The setting with that name (CSV column) or option; nullptr when none.
const TSweptSetting* SweptSettingNamed(const std::string& nameOrOption);

// A value as the CSV and the plot show it: the number, or the selection's name.
std::string SweptValueText(const TSweptSetting& setting, int32_t value);

// "hill" or "roulette".
const char* SelectionName(int32_t mode);
