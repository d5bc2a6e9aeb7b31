/*
 * Runs a grid of settings many times with seeds derived from one base seed, writes a CSV row per
 * run and can plot the coverage. SweepMain parses the arguments for RunSweep, which claims the
 * outputs, lists the shard's runs and lets worker threads fill result slots while the calling
 * thread writes rows in run order. Options, base seed and index fix a run's settings and seed, so
 * shards and resumed sweeps fit together. The CSV reader holds rows to what the writer would
 * produce, and serves --resume and --from-csv alike.
 */
#include "headless/sweep.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "headless/options.h"
#include "headless/terminal_line.h"
#include "platform/atomic_file.h"
#include "platform/int_parse.h"
#include "platform/interrupt.h"
#include "platform/png_writer.h"
#include "simulation/trace.h"

namespace {

constexpr int32_t kIntMax = 2147483647;
// A bound on the runs one process keeps results for; larger sweeps go
// through --shard.
constexpr int64_t kMaxRunsPerProcess = 10000000;
constexpr int32_t kMaxJobs = 1024;
// Used twice: while parsing, and again in RunSweep once the --resume rows have turned out to hold
// no seed.
constexpr const char* kShardNeedsSeed =
    "--shard: needs --seed S, so that every shard derives the same seeds for the same runs";

// Keeps empty parts: "a,,b" gives three and an empty text gives one empty part. The list parsers
// rely on that to refuse an empty item.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string RangeText(int32_t min, int32_t max) {
  char text[40];
  // Two int32_t values take at most 11 characters each, so with brackets and " to " the text needs
  // 28 and fits.
  std::snprintf(text, sizeof text, "(%d to %d)", min, max);
  return text;
}

const char* SelectionName(int32_t mode) { return mode == kRouletteWheel ? "roulette" : "hill"; }

template <typename Int>
void AppendInt(std::string& out, Int value) {
  // 24 bytes hold any 64-bit integer with its sign, so to_chars cannot fail here. It writes no
  // terminator, hence the append up to result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The cores this process may run on (taskset, cgroup cpusets), at least 1.
int32_t UsableCores() {
  cpu_set_t set;
  // The call can fail, for one when the system has more processors than a cpu_set_t covers; the
  // count of the whole machine is then used, which may itself be 0 for unknown.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int32_t>(count) : 1;
}

// The settings a sweep can vary, in the order the runs nest them.
struct TSweptSetting {
  // Doubles as the axis name and the CSV column name; SummarizeSweep looks settings up by it.
  const char* Name;
  // Points into the TSweepOptions passed to SweptSettings, so the list must not outlive those
  // options.
  const std::vector<int32_t>* Values;
};
std::vector<TSweptSetting> SweptSettings(const TSweepOptions& options) {
  // The order decides which varied setting becomes the x axis, and it must stay the reverse of the
  // order in which SweepRunAt takes its digits.
  return {{"angle", &options.Angles},
          {"wiggle", &options.Wiggles},
          {"cell_size", &options.CellSizes},
          {"selection", &options.Selections}};
}

// Runs of the shard: run indexes I, I + N, I + 2N, ... below the total.
int64_t ShardRunCount(int64_t total, int32_t index, int32_t count) {
  // Rounds up: for 10 runs, shard 1 of 4 has runs 1, 5 and 9, and (10 - 1 + 3) / 4 is 3. An index
  // at or past the total has none, as when 2 runs are split into 4 shards.
  return total > index ? (total - index + count - 1) / count : 0;
}

// A progress line on a terminal: runs done of the total, elapsed time and
// an estimate of the time left.
class TSweepProgress {
 public:
  TSweepProgress(std::FILE* err, int64_t total) : line_(err), total_(total) {}

  void Show(int64_t done) {
    if (!line_.Enabled()) return;
    const double elapsed = Seconds();
    constexpr int kWidth = 30;
    // 10 of 40 runs fill 30 * 10 / 40 = 7 places. A total of 0 shows a full bar instead of
    // dividing by zero.
    const int filled = total_ > 0 ? static_cast<int>(kWidth * done / total_) : kWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    char left[48] = "";
    // Scales the time so far to what is left: 20 s for 10 of 40 runs gives about 60 s. Without a
    // finished run there is nothing to scale, so the text stays empty.
    if (done > 0 && done < total_)
      std::snprintf(left, sizeof left, ", about %.0f s left", elapsed / done * (total_ - done));
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %" PRId64 " of %" PRId64 " runs, %.0f s%s", bar.c_str(), done, total_,
                  elapsed, left);
    line_.Show(text);
  }

  void Finish() { line_.Clear(); }
  double Seconds() const { return line_.Seconds(); }

 private:
  TTerminalLine line_;
  int64_t total_;
};

// Where the rows go: a file claimed before the sweep starts, or standard
// output.
struct TCsvSink {
  TAtomicFile File;
  // Borrowed, either from File or from the caller, so the sink does not close it itself.
  std::FILE* Stream = nullptr;
  // Once false it stays false, so one look at the end covers the whole output.
  bool WriteOk = true;

  // Rows to standard output are flushed as they come, so a pipe sees each
  // finished run without waiting for a buffer to fill.
  bool FlushEach = false;

  void Write(std::string& text) {
    if (text.empty()) return;
    // The write stands left of &&, so it is tried even after an earlier failure; the old result is
    // joined in afterwards.
    WriteOk = std::fwrite(text.data(), 1, text.size(), Stream) == text.size() && WriteOk;
    if (FlushEach) WriteOk = std::fflush(Stream) == 0 && WriteOk;
    // Emptied even when the write failed, so the caller can go on filling the same buffer without
    // sending rows twice.
    text.clear();
  }
};

}  // namespace

bool ParseIntList(const std::string& option, const std::string& text, int32_t min, int32_t max,
                  std::vector<int32_t>& out, std::string& error) {
  // Collected apart from out, which therefore changes only when the whole list is good.
  std::vector<int32_t> values;
  if (text.empty()) {
    error = option + ": empty list";
    return false;
  }
  // Both helpers set error themselves, so that the loop below can return false without adding a
  // message.
  auto number = [&](const std::string& part, int32_t& value) {
    const auto parsed = TryStrToInt(part);
    if (!parsed) {
      error = option + ": '" + part + "' is not a valid integer value";
      return false;
    }
    value = *parsed;
    return true;
  };
  auto inRange = [&](int32_t value) {
    if (value >= min && value <= max) return true;
    error = option + ": " + std::to_string(value) + " is out of range " + RangeText(min, max);
    return false;
  };
  for (const std::string& item : SplitAt(text, ',')) {
    if (item.empty()) {
      error = option + ": empty item in '" + text + "'";
      return false;
    }
    const std::vector<std::string> parts = SplitAt(item, ':');
    if (parts.size() == 1) {
      int32_t value = 0;
      if (!number(item, value) || !inRange(value)) return false;
      values.push_back(value);
      continue;
    }
    if (parts.size() > 3) {
      error = option + ": '" + item + "' is not a range (A:B or A:B:STEP)";
      return false;
    }
    int32_t first = 0, last = 0, step = 1;
    if (!number(parts[0], first) || !number(parts[1], last)) return false;
    if (parts.size() == 3 && !number(parts[2], step)) return false;
    // The step has no upper limit here, as it is no value of the setting; a step past the end of
    // the range leaves just A. Zero would make the loop below endless.
    if (step < 1) {
      error = option + ": range '" + item + "' has step " + std::to_string(step) + "; the step must be at least 1";
      return false;
    }
    if (first > last) {
      error = option + ": range '" + item + "' runs backwards; write it A:B:STEP with A <= B";
      return false;
    }
    // Both ends are checked before the range is spelled out, and the values between them then fit
    // as well. This also bounds the list: 0:2000000000 for an angle is refused, not expanded.
    if (!inRange(first) || !inRange(last)) return false;
    // Counts in 64 bits, as last plus step can pass the int32_t limit. B is included only when a
    // step lands on it: 0:180:50 gives 0, 50, 100 and 150.
    for (int64_t value = first; value <= last; value += step) values.push_back(static_cast<int32_t>(value));
  }
  // Sorting a copy brings equal values together, while the original keeps the order given, which
  // fixes the numbering of the runs. The test spans items: 0:20:10,20 has 20 twice.
  std::vector<int32_t> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
  if (twice != sorted.end()) {
    error = option + ": " + std::to_string(*twice) + " appears twice in '" + text + "'";
    return false;
  }
  out = std::move(values);
  return true;
}

bool ParseSelectionList(const std::string& option, const std::string& text, std::vector<int32_t>& out,
                        std::string& error) {
  if (text.empty()) {
    error = option + ": empty list";
    return false;
  }
  std::vector<int32_t> modes;
  for (const std::string& item : SplitAt(text, ',')) {
    if (item.empty()) {
      error = option + ": empty item in '" + text + "'";
      return false;
    }
    int32_t mode = 0;
    if (!ParseSelectionOption(option, item, mode, error)) return false;
    // Compared by mode; a repeated one would add the same combination a second time under other
    // run numbers.
    if (std::find(modes.begin(), modes.end(), mode) != modes.end()) {
      error = option + ": " + item + " appears twice in '" + text + "'";
      return false;
    }
    modes.push_back(mode);
  }
  out = std::move(modes);
  return true;
}

bool ParseShard(const std::string& option, const std::string& text, int32_t& index, int32_t& count,
                std::string& error) {
  const std::vector<std::string> parts = SplitAt(text, '/');
  // Anything but exactly two parts leaves both numbers empty, so "3" and "1/2/3" end in the same
  // message as "a/b".
  const auto i = parts.size() == 2 ? TryStrToInt(parts[0]) : std::nullopt;
  const auto n = parts.size() == 2 ? TryStrToInt(parts[1]) : std::nullopt;
  if (!i || !n) {
    error = option + ": '" + text + "' is not a shard (I/N, e.g. 0/4)";
    return false;
  }
  if (*n < 1) {
    error = option + ": " + text + ": the shard count must be at least 1";
    return false;
  }
  // Shards count from 0: with N = 4 the index runs from 0 to 3. The outputs are set after the last
  // check, so a refused text changes neither.
  if (*i < 0 || *i >= *n) {
    error = option + ": " + text + ": the shard index must be 0 to " + std::to_string(*n - 1);
    return false;
  }
  index = *i;
  count = *n;
  return true;
}

// Stays well inside int64_t for parsed options: the lists hold distinct values, so 181 angles, 181
// wiggles, 10 cell sizes and 2 selections times the largest --runs come to about 1.4e15.
int64_t SweepRunCount(const TSweepOptions& options) {
  int64_t count = options.Runs;
  for (const TSweptSetting& setting : SweptSettings(options)) count *= static_cast<int64_t>(setting.Values->size());
  return count;
}

// The first setting with two or more values becomes the x axis and the second one the series;
// SummarizeSweep pools any further ones. With three angles and both selections, x is angle and
// each selection is a line.
bool SweepPlotAxes(const TSweepOptions& options, std::string& xName, std::string& seriesName,
                   std::string& error) {
  xName.clear();
  seriesName.clear();
  for (const TSweptSetting& setting : SweptSettings(options)) {
    if (setting.Values->size() < 2) continue;
    if (xName.empty())
      xName = setting.Name;
    else if (seriesName.empty())
      seriesName = setting.Name;
  }
  if (xName.empty()) {
    error = "--plot: nothing to plot against: give --angle, --wiggle, --cell-size or --selection "
            "more than one value";
    return false;
  }
  return true;
}

// Options are stored as they are read, so a failure can leave some of them set. Checks that
// involve several options wait until after the loop, because the arguments may come in any order.
bool ParseSweepOptions(const std::vector<std::string>& args, TSweepOptions& options, std::string& error) {
  std::string runOption;  // the first option that only a sweep run takes
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--help" || option == "-h") {
      options.Help = true;
      continue;
    }
    static const char* const kValued[] = {"--angle", "--wiggle", "--cell-size", "--selection", "--agents",
                                          "--runs",  "--steps",  "--seed",      "--jobs",      "--shard",
                                          "--csv",   "--plot",   "--from-csv", "--resume"};
    // Looked up before the value is fetched, so an unknown option at the end is named as unknown
    // and not as lacking a value.
    if (std::find(std::begin(kValued), std::end(kValued), option) == std::end(kValued)) {
      // rfind with position 0 tests whether the argument starts with "--".
      error = option.rfind("--", 0) == 0 ? option + ": unknown option" : "'" + option + "': unexpected argument";
      return false;
    }
    if (i + 1 >= args.size()) {
      error = option + ": missing value";
      return false;
    }
    // Takes the next argument as it is, even if it looks like an option, and moves i past it.
    const std::string& value = args[++i];
    if (option != "--plot" && option != "--from-csv" && runOption.empty()) runOption = option;
    bool ok = true;
    if (option == "--angle") {
      ok = ParseIntList(option, value, 0, 180, options.Angles, error);
    } else if (option == "--wiggle") {
      ok = ParseIntList(option, value, 0, 180, options.Wiggles, error);
    } else if (option == "--cell-size") {
      ok = ParseIntList(option, value, kMinCellSize, kMaxCellSize, options.CellSizes, error);
    } else if (option == "--selection") {
      ok = ParseSelectionList(option, value, options.Selections, error);
    } else if (option == "--agents") {
      ok = ParseIntOption(option, value, 1, kIntMax, options.Agents, error);
    } else if (option == "--runs") {
      ok = ParseIntOption(option, value, 1, kIntMax, options.Runs, error);
    } else if (option == "--steps") {
      ok = ParseIntOption(option, value, 0, kIntMax, options.Steps, error);
    } else if (option == "--seed") {
      // Parsed into a local because options.Seed must stay unset without --seed: RunSweep then
      // takes the seed from the resumed rows or the clock.
      uint64_t seed = 0;
      ok = ParseSeedOption(option, value, seed, error);
      if (ok) options.Seed = seed;
    } else if (option == "--jobs") {
      ok = ParseIntOption(option, value, 1, kMaxJobs, options.Jobs, error);
    } else if (option == "--shard") {
      ok = ParseShard(option, value, options.ShardIndex, options.ShardCount, error);
    } else if (option == "--csv" || option == "--plot" || option == "--from-csv" || option == "--resume") {
      // An empty path means "not given" in the rest of the code, so an empty name on the command
      // line has to be refused here.
      if (value.empty()) {
        error = option + ": missing file name";
        return false;
      }
      if (option == "--plot" && value == "-") {
        error = option + ": '-' is not a file name (a plot goes to a file)";
        return false;
      }
      (option == "--csv"        ? options.CsvPath
       : option == "--plot"     ? options.PlotPath
       : option == "--from-csv" ? options.FromCsvPath
                                : options.ResumePath) = value;
    }
    if (!ok) return false;
  }
  // --help skips the checks between options, but a bad option before or after it has been refused
  // by now.
  if (options.Help) return true;
  // Plotting a finished sweep runs nothing, so this branch returns before the checks on shards and
  // run counts.
  if (!options.FromCsvPath.empty()) {
    if (!runOption.empty()) {
      error = "--from-csv: plots a finished sweep; " + runOption + " does not apply";
      return false;
    }
    if (options.PlotPath.empty()) {
      error = "--from-csv: needs --plot FILE.png";
      return false;
    }
    // The picture would replace the finished sweep it is drawn from.
    if (options.FromCsvPath != "-" && NameTheSameFile(options.PlotPath, options.FromCsvPath)) {
      error = "--plot: " + options.PlotPath + " is also the --from-csv file";
      return false;
    }
    return true;
  }
  // (With --resume the seed may come from the rows kept.)
  if (options.ShardCount > 1 && !options.Seed && options.ResumePath.empty()) {
    error = std::string(kShardNeedsSeed);
    return false;
  }
  // The limit applies to this shard's share and not to the whole sweep: 40 million runs pass when
  // split into 4 shards.
  const int64_t runs = ShardRunCount(SweepRunCount(options), options.ShardIndex, options.ShardCount);
  if (runs > kMaxRunsPerProcess) {
    error = "--runs: " + std::to_string(runs) + " runs in one process; at most " +
            std::to_string(kMaxRunsPerProcess) + " (split the sweep with --shard)";
    return false;
  }
  if (!options.PlotPath.empty()) {
    std::string xName, seriesName;
    // Asked here just for its verdict, so that a sweep with nothing to plot is refused before its
    // runs and not after them.
    if (!SweepPlotAxes(options, xName, seriesName, error)) return false;
    if (options.PlotPath == options.CsvPath ||
        (options.CsvPath != "-" && NameTheSameFile(options.PlotPath, options.CsvPath))) {
      error = "--plot: " + options.PlotPath + " is also the --csv file";
      return false;
    }
    // The picture would replace the rows it is to go on from.
    if (!options.ResumePath.empty() && options.ResumePath != "-" &&
        NameTheSameFile(options.PlotPath, options.ResumePath)) {
      error = "--plot: " + options.PlotPath + " is also the --resume file";
      return false;
    }
  }
  return true;
}

std::string SweepUsage() {
  // Ranges and defaults are spelled out by hand, so a change to the checks in ParseSweepOptions or
  // to the defaults has to be made here too.
  return "  --angle LIST              angle thresholds, 0 to 180 (default 157)\n"
         "  --wiggle LIST             wiggle thresholds, 0 to 180 (default 0)\n"
         "  --cell-size LIST          cell sizes, 1 to 10 (default 4)\n"
         "  --selection LIST          hill, roulette or hill,roulette (default hill)\n"
         "                            a LIST is comma-separated values or ranges A:B:STEP\n"
         "                            (A to B inclusive; A:B steps by 1), e.g. 0:180:10 or 45,90,135\n"
         "  --agents N                number of agents, at least 1 (default 1)\n"
         "  --runs R                  seeded runs per combination (default 10)\n"
         "  --steps N                 steps per run, 0 to 2147483647 (default 1000)\n"
         "  --seed S                  base seed of the sweep (default: from the clock)\n"
         "  --jobs J                  threads (default: one per core)\n"
         "  --shard I/N               run only the runs whose index is I modulo N\n"
         "  --csv FILE                one row per run (default: standard output)\n"
         "  --plot FILE.png           mean coverage with its min-max band, 800 x 500\n"
         "  --from-csv FILE           with --plot only: plot a finished sweep's CSV (merged\n"
         "                            shards too; '-' for standard input) instead of running\n"
         "  --resume FILE             go on from the rows an interrupted run of this very\n"
         "                            sweep kept (CSV.partial): run only the missing runs\n";
}

// Needs the base seed and the index alone, so a shard or a resumed sweep gets at any run's seed
// without going through the earlier ones. The sum wraps modulo 2^64, which is well defined for
// unsigned numbers.
uint64_t SweepRunSeed(uint64_t baseSeed, int64_t index) {
  TRandom random(baseSeed + static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull);
  return random.Next();
}

namespace {
// The inverse of an odd number modulo 2^64 (Newton's iteration; each round
// doubles the correct low bits, from 3).
constexpr uint64_t InverseModulo64(uint64_t a) {
  // For an odd a, a * a is 1 modulo 8, so a is its own inverse in the low 3 bits. The rounds make
  // that 6, 12, 24, 48 and then all 64 bits; the sixth changes nothing. An even number has no
  // inverse.
  uint64_t x = a;
  for (int round = 0; round < 6; ++round) x *= 2 - a * x;
  return x;
}
}  // namespace

// Undoes SweepRunSeed for the same index, which lets a CSV row prove which sweep it came from. It
// mirrors what TRandom's first Next() does, so the two have to change together.
uint64_t SweepBaseSeed(uint64_t runSeed, int64_t index) {
  // SplitMix64's mix undone step by step: each z ^= z >> k by repeating
  // the shift until nothing is left, each product by the inverse factor.
  uint64_t z = runSeed;
  // The mix is undone from its last step back. For a shift of 31 the terms are 31 and 62, as the
  // next one, 93, is past the 64 bits; 27 and 30 below likewise need two terms.
  z ^= (z >> 31) ^ (z >> 62);
  z *= InverseModulo64(0x94D049BB133111EBull);
  z ^= (z >> 27) ^ (z >> 54);
  z *= InverseModulo64(0xBF58476D1CE4E5B9ull);
  z ^= (z >> 30) ^ (z >> 60);
  // index multiples were added by SweepRunSeed and one more by Next() before it mixes, hence index
  // + 1.
  return z - (static_cast<uint64_t>(index) + 1) * 0x9E3779B97F4A7C15ull;
}

// index must be below SweepRunCount; beyond it the angle would wrap round and repeat an earlier
// combination.
TSweepRun SweepRunAt(const TSweepOptions& options, uint64_t baseSeed, int64_t index) {
  TSweepRun run;
  run.Index = index;
  run.Agents = options.Agents;
  run.Steps = options.Steps;
  run.Seed = SweepRunSeed(baseSeed, index);
  run.BaseSeed = baseSeed;
  // The index in mixed radix: runs per combination fastest, then the
  // settings from the last (selection) to the first (angle).
  int64_t rest = index / options.Runs;
  // Takes the lowest digit off rest. With 10 runs, two selections, two angles and one value
  // elsewhere, index 25 gives rest 2: selection 2 % 2 = 0, the first, and the 1 left over picks
  // the second angle.
  auto take = [&rest](const std::vector<int32_t>& values) {
    const int64_t n = static_cast<int64_t>(values.size());
    const int32_t value = values[static_cast<size_t>(rest % n)];
    rest /= n;
    return value;
  };
  // The order of these four calls is the order of the digits; swapping two would give existing run
  // numbers other settings, and CSVs kept for --resume would no longer match.
  run.SelectionMode = take(options.Selections);
  run.CellSize = take(options.CellSizes);
  run.Wiggle = take(options.Wiggles);
  run.Angle = take(options.Angles);
  return run;
}

// The world may come from an earlier run, as SetupWorld prepares it anew from the seed. False
// means stop ended the run early, and result is then not to be used.
bool RunSweepPoint(TWorld& world, const TSweepRun& run, TSweepResult& result, bool (*stop)()) {
  TSetupSettings setup{std::to_string(run.CellSize), std::to_string(run.Agents)};
  setup.Layers = false;  // a sweep reads no picture
  const TStepSettings step{run.Angle, run.Wiggle, run.SelectionMode};
  SetupWorld(world, setup, run.Seed);
  return MeasureRun(world, step, run.Steps, result, stop);
}

// Works on a world that has already stepped, too: the coverage and field values are those at the
// end, while the step of full coverage is looked for in the steps taken here alone.
bool MeasureRun(TWorld& world, const TStepSettings& settings, int32_t steps, TSweepResult& result,
                bool (*stop)()) {
  result = TSweepResult();
  result.Cells = static_cast<int64_t>(world.CellCount());
  const int64_t firstStep = world.StepCount + 1;
  // Has to be read before the first step, since afterwards a world that was full from the start
  // looks like one that has just filled up.
  const bool fullBefore = world.VisitedCells == result.Cells;
  // Steps in runs of a thousand or so, checking for a stop between them.
  for (int32_t done = 0; done < steps;) {
    if (stop && stop()) return false;
    // 2500 steps go as 1024, 1024 and 452, so a stop takes effect within 1024 steps.
    const int32_t now = std::min(steps - done, 1024);
    SimulationSteps(world, settings, now);
    done += now;
  }
  // A world full beforehand counts as covered at the first step taken here, and a full coverage
  // noted before that step is left out. Without steps the field keeps the default that
  // TSweepResult gives it.
  if (steps > 0) {
    if (fullBefore)
      result.FirstFullCoverageStep = firstStep;
    else if (world.FirstFullCoverageStep >= firstStep)
      result.FirstFullCoverageStep = world.FirstFullCoverageStep;
  }
  result.VisitedCells = world.VisitedCells;
  result.FieldMax = world.FieldMax;
  result.FieldMin = world.FieldMin;
  return true;
}

// The column order is repeated in AppendSweepRow and in the field numbers of SweepRowFault.
// sweep_seed must stay last, because ParseSweepCsv gets the older header by cutting off the last
// column.
std::string SweepCsvHeader() {
  return "run,angle,wiggle,cell_size,selection,agents,seed,steps,visited_cells,cells,coverage,field_max,"
         "field_min,first_full_coverage_step,sweep_seed\n";
}

// SweepRowFault calls this to compare a row read back character by character, so a change of
// format makes existing CSVs unreadable.
void AppendSweepRow(std::string& out, const TSweepRun& run, const TSweepResult& result) {
  AppendInt(out, run.Index);
  out += ',';
  AppendInt(out, run.Angle);
  out += ',';
  AppendInt(out, run.Wiggle);
  out += ',';
  AppendInt(out, run.CellSize);
  out += ',';
  out += SelectionName(run.SelectionMode);
  out += ',';
  AppendInt(out, run.Agents);
  out += ',';
  AppendInt(out, run.Seed);
  out += ',';
  AppendInt(out, run.Steps);
  out += ',';
  AppendInt(out, result.VisitedCells);
  out += ',';
  AppendInt(out, result.Cells);
  out += ',';
  // SweepRowFault works out the same quotient and compares it exactly, so the two formulas must
  // stay alike.
  AppendDouble(out, result.Cells > 0 ? static_cast<double>(result.VisitedCells) / result.Cells : 0.0);
  out += ',';
  AppendDouble(out, result.FieldMax);
  out += ',';
  AppendDouble(out, result.FieldMin);
  out += ',';
  // Left empty when the run did not reach full coverage, which shows as two commas in a row.
  if (result.FirstFullCoverageStep >= 0) AppendInt(out, result.FirstFullCoverageStep);
  out += ',';
  AppendInt(out, run.BaseSeed);
  out += '\n';
}

// Sorts the finished runs into a grid of points, one per series and x value, and keeps mean,
// minimum and maximum coverage for each. runs, results and finished are parallel: entry n of all
// three is about the same run.
TSweepSummary SummarizeSweep(const TSweepOptions& options, const std::vector<TSweepRun>& runs,
                             const std::vector<TSweepResult>& results, const std::vector<bool>& finished) {
  TSweepSummary summary;
  summary.Steps = options.Steps;
  std::string error;
  // The message is not looked at: ParseSweepOptions and PlotSweepCsv have made sure beforehand
  // that there is an x axis.
  SweepPlotAxes(options, summary.XName, summary.SeriesName, error);

  auto valuesOf = [&options](const std::string& name) -> const std::vector<int32_t>& {
    for (const TSweptSetting& setting : SweptSettings(options))
      if (name == setting.Name) return *setting.Values;
    return options.Angles;  // not reached: names come from SweptSettings
  };
  auto settingOf = [](const TSweepRun& run, const std::string& name) {
    if (name == "angle") return run.Angle;
    if (name == "wiggle") return run.Wiggle;
    if (name == "cell_size") return run.CellSize;
    // What is left is the selection, the last name SweptSettings gives.
    return run.SelectionMode;
  };
  auto label = [](const std::string& name, int32_t value) {
    return name == "selection" ? std::string(SelectionName(value)) : std::to_string(value);
  };

  // Numbers ascend along the x axis; selections keep the order they were given.
  std::vector<int32_t> xs = valuesOf(summary.XName);
  summary.XNumeric = summary.XName != "selection";
  if (summary.XNumeric) std::sort(xs.begin(), xs.end());
  // Selections are placed at 0, 1 and so on, as their modes are names and not amounts; the labels
  // carry the words.
  for (size_t i = 0; i < xs.size(); ++i) {
    summary.XValues.push_back(summary.XNumeric ? xs[i] : static_cast<double>(i));
    summary.XLabels.push_back(label(summary.XName, xs[i]));
  }
  // With a single varied setting there is one nameless series; the 0 just gives the grid its one
  // row and is not compared with anything.
  std::vector<int32_t> series{0};
  if (!summary.SeriesName.empty()) {
    series = valuesOf(summary.SeriesName);
    if (summary.SeriesName != "selection") std::sort(series.begin(), series.end());
    for (int32_t value : series) summary.SeriesLabels.push_back(label(summary.SeriesName, value));
  }
  for (const TSweptSetting& setting : SweptSettings(options))
    if (setting.Values->size() > 1 && setting.Name != summary.XName && setting.Name != summary.SeriesName)
      summary.PooledNames.push_back(setting.Name);

  // Indexed by series first and x second, as is sums.
  summary.Points.assign(series.size(), std::vector<TSweepPoint>(xs.size()));
  std::vector<std::vector<double>> sums(series.size(), std::vector<double>(xs.size(), 0.0));
  for (size_t n = 0; n < runs.size(); ++n) {
    if (!finished[n]) continue;
    const TSweepRun& run = runs[n];
    // The search finds its value, since the runs were built from these same lists, or the lists
    // from the runs in ReadSweepCsv.
    const size_t x = std::find(xs.begin(), xs.end(), settingOf(run, summary.XName)) - xs.begin();
    const size_t s = summary.SeriesName.empty()
                         ? 0
                         : std::find(series.begin(), series.end(), settingOf(run, summary.SeriesName)) - series.begin();
    const double coverage =
        results[n].Cells > 0 ? static_cast<double>(results[n].VisitedCells) / results[n].Cells : 0.0;
    TSweepPoint& point = summary.Points[s][x];
    // The first run of a point sets both bounds; this works because Runs is raised last.
    point.Min = point.Runs == 0 ? coverage : std::min(point.Min, coverage);
    point.Max = point.Runs == 0 ? coverage : std::max(point.Max, coverage);
    // Adding doubles in another order can change the last digits, so the same plot needs the runs
    // in the same order.
    sums[s][x] += coverage;
    ++point.Runs;
  }
  // -1 means no point has been seen yet. A point without a finished run brings fewest down to 0,
  // and the title then gives a span such as "0 to 10".
  int64_t fewest = -1, most = 0;
  for (size_t s = 0; s < series.size(); ++s) {
    for (size_t x = 0; x < xs.size(); ++x) {
      TSweepPoint& point = summary.Points[s][x];
      if (point.Runs > 0) point.Mean = sums[s][x] / point.Runs;
      fewest = fewest < 0 ? point.Runs : std::min(fewest, point.Runs);
      most = std::max(most, point.Runs);
    }
  }
  summary.Title = "Coverage after " + std::to_string(options.Steps) + " steps: mean of " +
                  (fewest == most ? std::to_string(most) : std::to_string(fewest) + " to " + std::to_string(most)) +
                  " runs, band from min to max";
  if (!summary.PooledNames.empty()) {
    summary.Title += " (pooled over";
    for (const std::string& name : summary.PooledNames) summary.Title += " " + name;
    summary.Title += ")";
  }
  return summary;
}

namespace {

// Paints the summary into the claimed plot file and renames it into place.
bool WritePlot(TAtomicFile& file, const TSweepSummary& summary, TSweepPlotPainter painter, std::FILE* err) {
  std::string error;
  // The picture is encoded in memory before the first byte is written, so its size is known for
  // the check below.
  const std::string png =
      EncodePng(kSweepPlotWidth, kSweepPlotHeight, painter(summary, kSweepPlotWidth, kSweepPlotHeight));
  const bool written = std::fwrite(png.data(), 1, png.size(), file.Stream()) == png.size();
  // Committed only after a full write. Commit brings its own message, while a short write gets one
  // on the next line; both then drop the claimed file.
  if (written && file.Commit(error)) return true;
  if (!written) error = file.Path() + ": write failed";
  std::fprintf(err, "path-system: --plot: %s\n", error.c_str());
  file.Discard();
  return false;
}

// Parses one field of a CSV row; false when it is not the whole text.
template <typename Number>
bool ParseField(const std::string& text, Number& value) {
  // from_chars stops at the first character that does not belong, so the pointer must have reached
  // the end: "12x" is refused, and so are a leading blank and a plus sign.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

// The whole of a file, or of standard input for "-"; false with the
// reason (a folder, a read error) in error.
bool ReadInput(const std::string& path, std::string& text, std::string& error) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = true;
  // Opening a folder for reading succeeds, and only read would fail, so a folder is asked for
  // here. If fstat itself fails, the read goes ahead and shows whether the input works.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "is a folder";
    ok = false;
  }
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    // A signal during the read is no error: nothing was read and the call is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  // Closes just what was opened here; standard input belongs to the process.
  if (!standardInput) close(fd);
  return ok;
}

// For a real path the result points into path, so it is good only while that string lives.
const char* InputName(const std::string& path) { return path == "-" ? "standard input" : path.c_str(); }

// Plots a finished sweep's CSV instead of running one.
int PlotSweepCsv(const TSweepOptions& given, std::FILE* err, TSweepPlotPainter painter) {
  std::string text, error, xName, seriesName;
  if (!ReadInput(given.FromCsvPath, text, error)) {
    std::fprintf(err, "path-system: --from-csv: %s: %s\n", given.FromCsvPath.c_str(), error.c_str());
    return 2;
  }
  // A copy, because ReadSweepCsv replaces the setting lists, steps, agents and seed with those
  // found in the rows.
  TSweepOptions options = given;
  std::vector<TSweepRun> runs;
  std::vector<TSweepResult> results;
  if (!ReadSweepCsv(text, options, runs, results, error)) {
    std::fprintf(err, "path-system: --from-csv: %s: %s\n", given.FromCsvPath.c_str(), error.c_str());
    return 2;
  }
  // Could not be checked while parsing the options: which settings vary is known only from the
  // rows.
  if (!SweepPlotAxes(options, xName, seriesName, error)) {
    std::fprintf(err, "path-system: %s (in %s)\n", error.c_str(), given.FromCsvPath.c_str());
    return 2;
  }
  // Opened after the rows have proved usable, so a bad CSV does not touch the plot's path. Up to
  // here failures give 2; a failed plot gives 1.
  TAtomicFile plotFile;
  if (!plotFile.Open(options.PlotPath, error)) {
    std::fprintf(err, "path-system: --plot: %s\n", error.c_str());
    return 2;
  }
  // A row stands for a finished run, so the flags are all true.
  if (!WritePlot(plotFile, SummarizeSweep(options, runs, results, std::vector<bool>(runs.size(), true)), painter,
                 err))
    return 1;
  std::fprintf(err, "done: plotted %zu runs of %s\n", runs.size(), InputName(given.FromCsvPath));
  return 0;
}

// The first of the checks on one row that fails, as a message; empty when
// the row is one a sweep writes.
std::string SweepRowFault(const std::vector<std::string>& f, const std::string& line, TSweepRun& run,
                          TSweepResult& result) {
  double coverage = 0.0;
  // f must have 14 or 15 fields, which ParseSweepCsv has checked; the fields below are indexed
  // without a further test.
  const bool hasSweepSeed = f.size() == 15;
  // The chain stops at the first field that does not parse and leaves the later ones at their
  // defaults; the next test returns before those are used.
  const bool parsed = ParseField(f[0], run.Index) && ParseField(f[1], run.Angle) && ParseField(f[2], run.Wiggle) &&
                      ParseField(f[3], run.CellSize) && (f[4] == "hill" || f[4] == "roulette") &&
                      ParseField(f[5], run.Agents) && ParseField(f[6], run.Seed) && ParseField(f[7], run.Steps) &&
                      ParseField(f[8], result.VisitedCells) && ParseField(f[9], result.Cells) &&
                      ParseField(f[10], coverage) && ParseField(f[11], result.FieldMax) &&
                      ParseField(f[12], result.FieldMin) &&
                      (f[13].empty() || ParseField(f[13], result.FirstFullCoverageStep)) &&
                      (!hasSweepSeed || ParseField(f[14], run.BaseSeed));
  run.SelectionMode = f[4] == "roulette" ? kRouletteWheel : kHillClimbing;
  if (!parsed || run.Index < 0 || run.Angle < 0 || run.Angle > 180 || run.Wiggle < 0 || run.Wiggle > 180 ||
      run.CellSize < kMinCellSize || run.CellSize > kMaxCellSize || run.Agents < 1 || run.Steps < 0 ||
      result.Cells < 1 || result.VisitedCells < 0 || result.VisitedCells > result.Cells)
    return "not a sweep row: " + line;
  // from_chars accepts "nan" and "inf", so they have to be sorted out here; a comparison with NaN
  // is false and would let it through.
  if (!std::isfinite(result.FieldMax) || !std::isfinite(result.FieldMin) || result.FieldMin > result.FieldMax)
    return "field_max " + f[11] + " and field_min " + f[12] + " are not the bounds of a field";
  // An exact comparison of doubles holds because the written form reads back as the same double
  // and the division is the writer's own.
  if (coverage != static_cast<double>(result.VisitedCells) / result.Cells)
    return "coverage " + f[10] + " is not visited_cells / cells (" + f[8] + " / " + f[9] + ")";
  // A step adds at most one visited cell; the step that visits the last
  // one is noted, and only then.
  if (result.VisitedCells > run.Steps) return "visited_cells " + f[8] + " in only " + f[7] + " steps";
  // Full coverage and a noted step must come together. The step lies between 1 and the run's
  // steps, since a row has at least one cell and no step is numbered 0.
  if ((result.FirstFullCoverageStep >= 0) != (result.VisitedCells == result.Cells) ||
      result.FirstFullCoverageStep == 0 || result.FirstFullCoverageStep > run.Steps)
    return "first_full_coverage_step '" + f[13] + "' does not fit " + f[8] + " of " + f[9] + " cells in " + f[7] +
           " steps";
  // The sweep seed can be worked out from the run's seed and number, so a 14-field row without it
  // still takes part in the one-sweep check of ParseSweepCsv.
  const uint64_t baseSeed = SweepBaseSeed(run.Seed, run.Index);
  if (!hasSweepSeed) {
    run.BaseSeed = baseSeed;
  } else if (run.BaseSeed != baseSeed) {
    return "seed " + f[6] + " is not the seed of run " + f[0] + " of sweep seed " + f[14];
  }
  // Whatever passed so far, the row must read exactly as written by a
  // sweep (no sign, no leading zero, doubles in their shortest form).
  std::string again;
  // Catches what the number checks let pass: an angle written 007 parses as 7, but comes back as
  // "7" and differs from the line.
  AppendSweepRow(again, run, result);
  again.pop_back();
  // A row from before the sweep_seed column is compared without that last field.
  if (!hasSweepSeed) again.erase(again.rfind(','));
  if (again != line) return "not written as a sweep writes it: " + line + " (a sweep writes " + again + ")";
  return "";
}

}  // namespace

// Reads rows in file order and stops at the first bad one, with its line number in error; rows
// then still holds those before it.
bool ParseSweepCsv(const std::string& text, std::vector<TSweepCsvRow>& rows, std::string& error) {
  rows.clear();
  std::vector<std::string> lines = SplitAt(text, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string header = SweepCsvHeader();
  // The lines were split at the newline, so the header must lose its own to compare equal.
  header.pop_back();
  // Files written before the sweep_seed column came.
  const std::string oldHeader = header.substr(0, header.rfind(','));
  if (lines.empty() || (lines.front() != header && lines.front() != oldHeader)) {
    error = "line 1: not the header of a sweep CSV";
    return false;
  }
  // Run number to line number, so that a repeated run can be reported with the line of its first
  // appearance.
  std::map<int64_t, size_t> lineOfRun;
  for (size_t n = 1; n < lines.size(); ++n) {
    if (lines[n] == header || lines[n] == oldHeader) continue;  // shards' CSVs simply concatenated
    const std::string where = "line " + std::to_string(n + 1) + ": ";
    const std::vector<std::string> f = SplitAt(lines[n], ',');
    // An empty line between rows ends up here, as it splits into one field; those at the end of
    // the text have been dropped above.
    if (f.size() != 14 && f.size() != 15) {
      error = where + std::to_string(f.size()) + " fields, a sweep row has 15 (14 before sweep_seed)";
      return false;
    }
    TSweepCsvRow row;
    // Line numbers start at 1 and include repeated headers, so they match what an editor shows.
    row.Line = n + 1;
    const std::string fault = SweepRowFault(f, lines[n], row.Run, row.Result);
    if (!fault.empty()) {
      error = where + fault;
      return false;
    }
    // Comparing with the first row is enough: rows that all equal it in sweep seed, steps and
    // agents equal one another.
    if (!rows.empty()) {
      const TSweepRun& first = rows.front().Run;
      const std::string since = " (line " + std::to_string(rows.front().Line) + " has ";
      if (row.Run.BaseSeed != first.BaseSeed) {
        error = where + "a run of sweep seed " + std::to_string(row.Run.BaseSeed) + ", not of one sweep with the rows before" +
                since + "sweep seed " + std::to_string(first.BaseSeed) + ")";
        return false;
      }
      if (row.Run.Steps != first.Steps) {
        error = where + "the runs have different step counts (" + std::to_string(first.Steps) + " and " +
                std::to_string(row.Run.Steps) + ")";
        return false;
      }
      if (row.Run.Agents != first.Agents) {
        error = where + "the runs have different agent counts (" + std::to_string(first.Agents) + " and " +
                std::to_string(row.Run.Agents) + ")";
        return false;
      }
    }
    // emplace leaves an existing entry alone and returns it, so twice->second is the earlier line
    // when fresh is false.
    const auto [twice, fresh] = lineOfRun.emplace(row.Run.Index, row.Line);
    if (!fresh) {
      error = where + "run " + std::to_string(row.Run.Index) + " appears twice (also on line " +
              std::to_string(twice->second) + ")";
      return false;
    }
    rows.push_back(row);
  }
  return true;
}

// Rebuilds from the rows what SummarizeSweep needs: the runs, their results and the lists of
// values that occur. options.Runs is not among them and stays as given.
bool ReadSweepCsv(const std::string& text, TSweepOptions& options, std::vector<TSweepRun>& runs,
                  std::vector<TSweepResult>& results, std::string& error) {
  std::vector<TSweepCsvRow> rows;
  if (!ParseSweepCsv(text, rows, error)) return false;
  if (rows.empty()) {
    error = "no rows";
    return false;
  }
  // In run order, as the sweep itself summed them: shards concatenated in
  // any order give the very same plot.
  std::sort(rows.begin(), rows.end(),
            [](const TSweepCsvRow& a, const TSweepCsvRow& b) { return a.Run.Index < b.Run.Index; });
  options.Angles.clear();
  options.Wiggles.clear();
  options.CellSizes.clear();
  options.Selections.clear();
  runs.clear();
  results.clear();
  // Lists the distinct values in order of first appearance; for a whole sweep in run order that is
  // the order its options gave them.
  auto note = [](std::vector<int32_t>& values, int32_t value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  };
  for (const TSweepCsvRow& row : rows) {
    runs.push_back(row.Run);
    results.push_back(row.Result);
    note(options.Angles, row.Run.Angle);
    note(options.Wiggles, row.Run.Wiggle);
    note(options.CellSizes, row.Run.CellSize);
    note(options.Selections, row.Run.SelectionMode);
  }
  // ParseSweepCsv has made sure the rows agree on these three, so the first can speak for them.
  options.Steps = runs.front().Steps;
  options.Agents = runs.front().Agents;
  options.Seed = runs.front().BaseSeed;
  return true;
}

namespace {

// Takes the rows of an interrupted run of the sweep (--resume) as finished
// runs: each must be the very run of this sweep (or shard) with its
// number. False with a message naming the file and line.
bool TakeResumedRows(const TSweepOptions& options, const std::vector<TSweepCsvRow>& rows,
                     const std::vector<TSweepRun>& runs, std::vector<TSweepResult>& results,
                     std::vector<char>& finished, std::string& error) {
  const int64_t total = SweepRunCount(options);
  for (const TSweepCsvRow& row : rows) {
    const TSweepRun& got = row.Run;
    const std::string where = options.ResumePath + ": line " + std::to_string(row.Line) + ": ";
    // Shard 1 of 4 owns runs 1, 5, 9 and so on: run 6 is refused, as 6 % 4 is 2.
    if (got.Index >= total || got.Index % options.ShardCount != options.ShardIndex) {
      error = where + "run " + std::to_string(got.Index) + " is not a run of this sweep" +
              (options.ShardCount > 1 ? " shard" : "") + " (" + std::to_string(total) + " runs)";
      return false;
    }
    // The reverse of how RunSweep lists the shard's runs: for shard 1 of 4, run 9 lands in slot (9
    // - 1) / 4 = 2.
    const size_t slot = static_cast<size_t>((got.Index - options.ShardIndex) / options.ShardCount);
    const TSweepRun& want = runs[slot];
    // The number alone is not enough, as its meaning depends on the options: with --runs raised
    // from 10 to 20, run 10 moves from the second combination to the first.
    if (got.Angle != want.Angle || got.Wiggle != want.Wiggle || got.CellSize != want.CellSize ||
        got.SelectionMode != want.SelectionMode || got.Agents != want.Agents || got.Steps != want.Steps ||
        got.Seed != want.Seed) {
      char wanted[160];
      std::snprintf(wanted, sizeof wanted,
                    "angle %d, wiggle %d, cell size %d, %s, %d agents, %d steps, seed %" PRIu64, want.Angle,
                    want.Wiggle, want.CellSize, SelectionName(want.SelectionMode), want.Agents, want.Steps,
                    want.Seed);
      error = where + "run " + std::to_string(got.Index) + " is not this sweep's run " +
              std::to_string(got.Index) + " (" + wanted + "); give the options of the interrupted run";
      return false;
    }
    // Filling the slot is what makes the run count as done: it is left out of pending, and its row
    // is written again in its place.
    results[slot] = row.Result;
    finished[slot] = 1;
  }
  return true;
}

}  // namespace

// Returns 0 when the sweep is complete, 2 when something is refused before a run starts, 1 when
// threads, a run or an output fail, and 130 when interrupted. After a failed CSV the plot is still
// tried, and the status stays 1.
int RunSweep(const TSweepOptions& given, std::FILE* out, std::FILE* err, TSweepPlotPainter plotPainter) {
  if (!given.PlotPath.empty() && !plotPainter) {
    std::fprintf(err, "path-system: --plot: this build has no plotting (it needs QtGui)\n");
    return 2;
  }
  if (!given.FromCsvPath.empty()) return PlotSweepCsv(given, err, plotPainter);
  TSweepOptions options = given;
  std::string error;
  // Rows of an interrupted run: read before anything is claimed. Without
  // --seed, the sweep seed comes from the rows.
  std::vector<TSweepCsvRow> resumed;
  if (!options.ResumePath.empty()) {
    std::string text;
    if (!ReadInput(options.ResumePath, text, error) || !ParseSweepCsv(text, resumed, error)) {
      std::fprintf(err, "path-system: --resume: %s: %s\n", options.ResumePath.c_str(), error.c_str());
      return 2;
    }
    if (!resumed.empty()) {
      const uint64_t rowsSeed = resumed.front().Run.BaseSeed;
      // Another base seed would give the missing runs seeds of a different sweep, so a --seed that
      // disagrees with the rows is refused.
      if (options.Seed && *options.Seed != rowsSeed) {
        std::fprintf(err, "path-system: --resume: %s: line %zu: a run of sweep seed %" PRIu64 ", not of --seed %" PRIu64
                     "\n", options.ResumePath.c_str(), resumed.front().Line, rowsSeed, *options.Seed);
        return 2;
      }
      options.Seed = rowsSeed;
    }
    // The check ParseSweepOptions put off for --resume: a file with nothing but a header gives no
    // seed, and a clock seed would differ from shard to shard.
    if (options.ShardCount > 1 && !options.Seed) {
      std::fprintf(err, "path-system: %s (%s has no rows to take it from)\n", kShardNeedsSeed,
                   InputName(options.ResumePath));
      return 2;
    }
  }
  // Catch Ctrl-C and the like before any temporary file exists, so an
  // interrupt at any point still runs the destructors that remove them.
  const TInterruptScope interruptScope;
  // Claim the output files before any run, so an unwritable one is refused
  // up front and nothing under the final names changes until the end.
  TCsvSink csv;
  const bool csvToStdout = options.CsvPath.empty() || options.CsvPath == "-";
  if (!csvToStdout && !csv.File.Open(options.CsvPath, error)) {
    std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
    return 2;
  }
  // Declared after interruptScope, as csv is, so both are destroyed while interrupts are still
  // being caught.
  TAtomicFile plotFile;
  if (!options.PlotPath.empty() && !plotFile.Open(options.PlotPath, error)) {
    std::fprintf(err, "path-system: --plot: %s\n", error.c_str());
    return 2;
  }
  // Set after Open has succeeded, because the claimed file has no stream before that.
  csv.Stream = csvToStdout ? out : csv.File.Stream();
  csv.FlushEach = csvToStdout;
  // When true, rows reach their destination as they are written, so the messages further down must
  // not claim that nothing was written.
  const bool csvDirect = csvToStdout || csv.File.IsDirect();

  const int64_t total = SweepRunCount(options);
  const int64_t count = ShardRunCount(total, options.ShardIndex, options.ShardCount);
  const uint64_t seed = options.Seed ? *options.Seed : SeedFromClock();
  std::vector<TSweepRun> runs;
  runs.reserve(static_cast<size_t>(count));
  // Slot k holds run ShardIndex + k * ShardCount; TakeResumedRows counts on exactly this layout.
  for (int64_t index = options.ShardIndex; index < total; index += options.ShardCount)
    runs.push_back(SweepRunAt(options, seed, index));
  std::vector<TSweepResult> results(runs.size());
  // Written under the lock only; vector<bool> would pack neighbours into one word.
  std::vector<char> finished(runs.size(), 0);
  // Without --resume there are no rows, and this leaves results and finished as they are.
  if (!TakeResumedRows(options, resumed, runs, results, finished, error)) {
    std::fprintf(err, "path-system: --resume: %s\n", error.c_str());
    return 2;
  }
  // Printed before the runs, so a sweep seeded from the clock can be repeated with --seed.
  std::fprintf(err, "seed %" PRIu64 "\n", seed);
  if (!resumed.empty())
    std::fprintf(err, "resuming: %zu of %zu runs finished in %s\n", resumed.size(), runs.size(),
                 InputName(options.ResumePath));

  // The runs still to do, in run order.
  std::vector<size_t> pending;
  for (size_t n = 0; n < runs.size(); ++n)
    if (!finished[n]) pending.push_back(n);
  const int64_t pendingCount = static_cast<int64_t>(pending.size());
  // No more threads than runs left: --jobs 8 with 3 pending runs starts 3. If resumed rows cover
  // the whole sweep this is 0, and the loop below writes them out and ends at once.
  const int64_t jobs =
      pending.empty() ? 0 : std::max<int64_t>(1, std::min<int64_t>(options.Jobs > 0 ? options.Jobs : UsableCores(), pendingCount));

  // Workers take the next run, each on its own world; results land in
  // their slot under the lock, and this thread writes the rows in order.
  std::mutex mutex;
  std::condition_variable changed;
  // Hands out positions in pending, not run numbers; being atomic, it gives no position to two
  // workers.
  std::atomic<size_t> next{0};
  // Atomic because workers read it without the lock. The text in failure is written under the lock
  // and read after the threads are joined.
  std::atomic<bool> failed{false};
  int64_t done = static_cast<int64_t>(resumed.size());
  // Set to the full number before a thread starts, so the writing loop cannot see 0 while some are
  // still to come.
  int64_t working = jobs;
  std::string failure;
  // Captures the locals above by reference, so the threads must be joined before RunSweep returns.
  auto worker = [&] {
    TWorld world;
    while (!failed && !InterruptRequested()) {
      const size_t taken = next++;
      // next runs past the end once the list is used up; that is how a worker learns there is no
      // run left.
      if (taken >= pending.size()) break;
      const size_t n = pending[taken];
      TSweepResult result;
      bool complete = false;
      try {
        // The same function is handed in as stop, so an interrupt also ends a run that is under
        // way and not just the taking of new ones.
        complete = RunSweepPoint(world, runs[n], result, InterruptRequested);
      } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(mutex);
        // exchange returns the old value, so only the first failure writes the message; the other
        // workers see failed and take no further run.
        if (!failed.exchange(true))
          failure = "run " + std::to_string(runs[n].Index) + ": out of memory (too many agents for this machine)";
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed.exchange(true)) failure = "run " + std::to_string(runs[n].Index) + ": " + e.what();
      }
      // Reached with false after an exception or a stop. The half-done result is dropped and the
      // slot stays unfinished.
      if (!complete) break;
      std::lock_guard<std::mutex> lock(mutex);
      // Result and flag are set under one hold of the lock, so the writing thread cannot see the
      // flag without the numbers.
      results[n] = result;
      finished[n] = 1;
      ++done;
      changed.notify_one();
    }
    TearDownWorld(world);
    std::lock_guard<std::mutex> lock(mutex);
    // Every way out of the loop comes through here; a worker that left without counting down would
    // keep the writing loop waiting for good.
    --working;
    changed.notify_one();
  };

  // Threads the system will not start (a memory or process limit) are
  // done without: the sweep runs on those that started, with the same rows.
  std::vector<std::thread> threads;
  std::string threadError;
  for (int64_t t = 0; t < jobs; ++t) {
    // The constructor throws when the system refuses a thread. Left uncaught, it would destroy
    // threads still running, which ends the program.
    try {
      threads.emplace_back(worker);
    } catch (const std::exception& e) {
      threadError = e.what();
      break;
    }
  }
  const int64_t started = static_cast<int64_t>(threads.size());
  if (started < jobs) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Subtracted, not set: workers already started may have finished and counted themselves
      // down. With 5 of 8 started, 3 are taken off.
      working -= jobs - started;
    }
    if (started == 0) {
      std::fprintf(err, "path-system: --jobs: no thread could be started (%s); the sweep did not run%s\n",
                   threadError.c_str(), csvDirect ? "" : " and wrote no file");
      return 1;
    }
    std::fprintf(err, "path-system: --jobs: only %" PRId64 " of %" PRId64 " threads could be started (%s); "
                 "running on %" PRId64 "\n", started, jobs, threadError.c_str(), started);
  }

  TSweepProgress progress(err, count);
  // The header travels with the first write, so even a sweep without a finished run has a proper
  // first line.
  std::string text = SweepCsvHeader();
  size_t written = 0;  // rows before this one are out
  {
    std::unique_lock<std::mutex> lock(mutex);
    int64_t shownDone = -1;
    auto lastShown = std::chrono::steady_clock::now();
    while (true) {
      // Writes just the unbroken stretch from the start: with runs 0, 1 and 3 finished, rows 0 and
      // 1 go out and 3 waits for 2.
      while (written < runs.size() && finished[written]) {
        AppendSweepRow(text, runs[written], results[written]);
        ++written;
      }
      // Copied while the lock is held, since they are used after it is released. When over is true
      // no worker can add a result any more, so the stretch just collected is final.
      const int64_t nowDone = done;
      const bool over = working == 0;
      // Released for the output, so a slow disk or pipe does not hold up workers that want to hand
      // in results.
      lock.unlock();
      csv.Write(text);
      const auto now = std::chrono::steady_clock::now();
      // Redrawn when the count moves, or after a second without news so that the elapsed time goes
      // on.
      if (!over && (nowDone != shownDone || now - lastShown > std::chrono::seconds(1))) {
        progress.Show(nowDone);
        shownDone = nowDone;
        lastShown = now;
      }
      lock.lock();
      if (over) break;
      // A signal sent while the lock was free is lost, but the wait ends after 250 ms anyway and
      // the loop reads the state afresh. That also makes a wakeup without cause harmless.
      changed.wait_for(lock, std::chrono::milliseconds(250));
    }
  }
  // From here on the shared variables are read without the lock, which is sound only because no
  // worker is left.
  for (std::thread& thread : threads) thread.join();
  progress.Finish();

  if (failed) {
    std::fprintf(err, "path-system: %s; the sweep stopped%s\n", failure.c_str(),
                 csvDirect ? "" : " and wrote no CSV");
    return 1;
  }

  // Stopped early: after the rows written so far come the other finished
  // runs, still in run order.
  const bool complete = written == runs.size();
  // Picks up results beyond the first gap, which the loop above held back; on a complete sweep
  // there are none.
  for (size_t n = written; n < runs.size(); ++n)
    if (finished[n]) AppendSweepRow(text, runs[n], results[n]);
  csv.Write(text);

  // Decided by the rows and not by the signal: an interrupt that arrives after the last run has
  // finished still gives a normal end.
  if (!complete) {
    // Never the final name: it keeps what it held. The finished runs go
    // beside it, for --resume.
    std::string kept = csvToStdout ? "standard output" : options.CsvPath;
    // 128 plus 2, the number of SIGINT: the status shells give for a program ended by Ctrl-C.
    int status = 130;
    // With no finished run there is nothing to go on from, so no .partial file is made. Resumed
    // rows count in done, so they are kept.
    if (!csvDirect && done == 0) {
      csv.File.Discard();
      kept.clear();
    } else if (!csvToStdout && (!csv.WriteOk || !csv.File.CommitWithSuffix(".partial", kept, error))) {
      // A failed commit has filled error by itself; after a failed write it was not tried, so the
      // message is made here.
      if (!csv.WriteOk) error = options.CsvPath + ".partial: write failed";
      std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
      csv.File.Discard();
      // An empty kept stops the closing message from pointing to a file that is not there.
      kept.clear();
      status = 1;
    }
    std::fprintf(err, "path-system: interrupted: INCOMPLETE sweep, %" PRId64 " of %zu runs finished", done,
                 runs.size());
    if (!csvDirect) std::fprintf(err, "; %s left as it was", options.CsvPath.c_str());
    if (!kept.empty())
      std::fprintf(err, "; %s holds those rows in run order (go on with --resume %s)", kept.c_str(),
                   csvToStdout ? "FILE, the rows saved" : kept.c_str());
    std::fprintf(err, "%s\n", options.PlotPath.empty() ? "" : "; no plot written");
    return status;
  }

  int status = 0;
  if (csvToStdout) {
    // The stream may still hold bytes, so it is flushed once more and the result counts: a full
    // disk can show up this late.
    if (!csv.WriteOk || std::fflush(out) != 0) {
      std::fprintf(err, "path-system: --csv: could not write to standard output\n");
      status = 1;
    }
  } else if (!csv.WriteOk || !csv.File.Commit(error)) {
    // A failed write skips the commit, so the file under the final name stays as it was and the
    // message has to be made here.
    if (!csv.WriteOk) error = options.CsvPath + ": write failed";
    std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
    csv.File.Discard();
    status = 1;
  }
  // The rows kept by an interrupted run of this CSV are in it now.
  if (status == 0 && !options.ResumePath.empty() && !csvDirect) {
    std::string target;
    // Removes the resume file just when it is this CSV's own .partial, with links resolved because
    // the comparison needs the real target's name. Any other file given to --resume is left in
    // place.
    if (ResolveSymbolicLinks(options.CsvPath, target, error) && options.ResumePath != "-" &&
        NameTheSameFile(options.ResumePath, target + ".partial"))
      unlink(options.ResumePath.c_str());
  }

  // Open only with --plot. finished is turned into the vector<bool> SummarizeSweep takes, which
  // does no harm now that no thread writes to it.
  if (plotFile.IsOpen() && !WritePlot(plotFile,
                                      SummarizeSweep(options, runs, results,
                                                     std::vector<bool>(finished.begin(), finished.end())),
                                      plotPainter, err))
    status = 1;

  // Counts the resumed runs too; the thread count after it is of those that really started, so it
  // can be lower than --jobs.
  std::fprintf(err, "done: %zu runs", runs.size());
  if (options.ShardCount > 1)
    std::fprintf(err, " (shard %d/%d of %" PRId64 ")", options.ShardIndex, options.ShardCount, total);
  if (!resumed.empty()) std::fprintf(err, ", %zu of them resumed", resumed.size());
  std::fprintf(err, " of %d steps on %" PRId64 " threads, %.2f s\n", options.Steps, started, progress.Seconds());
  return status;
}

int SweepMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
              TSweepPlotPainter plotPainter) {
  TSweepOptions options;
  std::string error;
  // A refused command line goes to err with 2, while help that was asked for goes to out with 0,
  // so it can be piped.
  if (!ParseSweepOptions(args, options, error)) {
    std::fprintf(err, "path-system: %s\n", error.c_str());
    return 2;
  }
  if (options.Help) {
    std::fprintf(out, "usage: path-system --sweep [options]\n%s", SweepUsage().c_str());
    return 0;
  }
  return RunSweep(options, out, err, plotPainter);
}
