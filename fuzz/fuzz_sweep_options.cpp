// The sweep's command line: the input is the argument list, one argument per
// NUL-separated piece. Parsing must either fail with a message or give
// options that a sweep can run; accepted options then drive a tiny sweep
// (lists cut to two values, at most two runs of two steps, the CSV to
// memory, no plot, no --resume file) that must finish with one CSV row per
// run of its shard. Accepted --from-csv options only plot a file and
// --merge options only merge files: they are checked, not run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sweep/sweep.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kMaxArgs = 32;
// A run at cell size 1 (163,216 cells) takes a good part of a second with
// the sanitizers: more than a few would pass libFuzzer's time limit.
constexpr int64_t kMaxTinyRuns = 4;

// Not empty, every value in [min, max], none twice.
void CheckList(const std::vector<int32_t>& list, int32_t min, int32_t max) {
  Check(!list.empty());
  for (int32_t value : list) Check(value >= min && value <= max);
  Check(std::set<int32_t>(list.begin(), list.end()).size() == list.size());
}

void CutList(std::vector<int32_t>& list) {
  if (list.size() > 2) list.resize(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitArgs(data, size, kMaxArgs);
  TSweepOptions options;
  if (!Accepted(ParseSweepOptions, args, options)) return 0;
  if (options.Help) return 0;
  Check(options.MergePaths.empty() ? options.Verify == 0 : options.Verify >= 0);
  // Merging shards reads files and writes the whole CSV; it runs only the
  // runs --verify asks for again. The files' reader has its own target
  // (fuzz_sweep_csv).
  if (!options.MergePaths.empty()) {
    for (const std::string& path : options.MergePaths) Check(path != options.CsvPath);
    return 0;
  }
  // Plotting a finished sweep's CSV reads a file and runs nothing: the
  // reader has its own target (fuzz_sweep_csv).
  if (!options.FromCsvPath.empty()) {
    Check(!options.PlotPath.empty());
    Check(options.FromCsvPath == "-" || options.PlotPath != options.FromCsvPath);
    return 0;
  }
  CheckList(options.Lists[TSettingId::Angle], 0, 180);
  CheckList(options.Lists[TSettingId::Wiggle], 0, 180);
  CheckList(options.Lists[TSettingId::CellSize], kMinCellSize, kMaxCellSize);
  CheckList(options.Lists[TSettingId::Selection], 1, 2);
  Check(options.Settings[TSettingId::Agents] >= 1 && options.Settings[TSettingId::Runs] >= 1 && options.Settings[TSettingId::Steps] >= 0);
  Check(options.Jobs >= 0);
  Check(options.ShardCount >= 1 && options.ShardIndex >= 0 && options.ShardIndex < options.ShardCount);
  // A shard's seed is given, or comes from the rows of the --resume file.
  Check(options.ShardCount == 1 || options.Settings.Seed.has_value() || !options.ResumePath.empty());
  Check(options.PlotPath.empty() || options.PlotPath != options.CsvPath);
  const int64_t combinations = static_cast<int64_t>(options.Lists[TSettingId::Angle].size()) * options.Lists[TSettingId::Wiggle].size() *
                               options.Lists[TSettingId::CellSize].size() * options.Lists[TSettingId::Selection].size();
  Check(SweepRunCount(options) == combinations * options.Settings[TSettingId::Runs]);

  // The tiny sweep.
  CutList(options.Lists[TSettingId::Angle]);
  CutList(options.Lists[TSettingId::Wiggle]);
  CutList(options.Lists[TSettingId::CellSize]);
  CutList(options.Lists[TSettingId::Selection]);
  options.Settings[TSettingId::Runs] = std::min(options.Settings[TSettingId::Runs], 2);
  options.Settings[TSettingId::Steps] = std::min(options.Settings[TSettingId::Steps], 2);
  options.Settings[TSettingId::Agents] = std::min(options.Settings[TSettingId::Agents], 2);
  options.Jobs = options.Jobs > 1 ? 2 : 1;
  if (!options.Settings.Seed) options.Settings.Seed = 1;
  options.CsvPath = "-";
  options.PlotPath.clear();
  options.ResumePath.clear();
  const int64_t total = SweepRunCount(options);
  if (total > kMaxTinyRuns) return 0;
  int64_t shardRuns = 0;
  for (int64_t index = options.ShardIndex; index < total; index += options.ShardCount) ++shardRuns;

  int status = -1;
  const std::string csv =
      OutputOf([&](std::FILE* out, std::FILE* err) { return RunSweep(options, out, err, nullptr); }, status);

  Check(status == 0);
  Check(CountLines(csv) == 1 + static_cast<size_t>(shardRuns));
  Check(csv.rfind(SweepCsvHeader(), 0) == 0);
  return 0;
}
