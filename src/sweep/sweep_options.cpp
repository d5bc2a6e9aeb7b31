/*
 * Turns a sweep's command line into TSweepOptions, and options back into text. One table of rows,
 * built once, ties each option to its help and to the function that takes its value; parsing,
 * usage and the written-out command all go through it. The functions for single options check a
 * value on its own, then ParseSweepOptions checks the options against each other. A refusal
 * returns false with its reason in error, and the list and shard parsers change their results only
 * on success.
 */
#include "sweep/sweep_options.h"

#include <algorithm>

#include "headless/options.h"
#include "sweep/sweep_runs.h"
#include "sweep/sweep_summary.h"
#include "platform/atomic_file.h"
#include "platform/int_parse.h"

namespace {

constexpr int32_t kMaxJobs = 1024;
// A named array because it is passed as a template argument below, where a string literal is not
// allowed.
constexpr char kAPlot[] = "a plot";

// The longest text, with two eleven-character numbers, is 28 characters and its end mark, so 40 is
// enough.
std::string RangeText(int32_t min, int32_t max) {
  char text[40];
  std::snprintf(text, sizeof text, "(%d to %d)", min, max);
  return text;
}

}  // namespace

// Gives one part more than there are separators, so nothing is dropped: "1,,2" has an empty middle
// part and empty text gives one empty part. The list parsers need this to report empty items.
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

// Reads values and inclusive ranges in the order written: "0:10:4,20" gives 0, 4, 8, 20, as a
// range includes its end only when the step lands on it. The values collect in a local list, so
// out keeps what it held when an item is refused.
bool ParseIntList(const std::string& option, const std::string& text, int32_t min, int32_t max,
                  std::vector<int32_t>& out, std::string& error) {
  std::vector<int32_t> values;
  if (text.empty()) {
    error = option + ": empty list";
    return false;
  }
  // This and inRange set the reason themselves, so the callers can chain them and just return
  // false.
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
    // A step of 0 or less would keep the loop below from ever passing the end of the range.
    if (step < 1) {
      error = option + ": range '" + item + "' has step " + std::to_string(step) + "; the step must be at least 1";
      return false;
    }
    if (first > last) {
      error = option + ": range '" + item + "' runs backwards; write it A:B:STEP with A <= B";
      return false;
    }
    // Checking the two ends covers every value between them. It has to come before the loop, since
    // it also bounds how many values a range can add.
    if (!inRange(first) || !inRange(last)) return false;
    // Counts in 64 bits: when last is close to the largest int32_t, the final addition goes past
    // it before the comparison can end the loop.
    for (int64_t value = first; value <= last; value += step) values.push_back(static_cast<int32_t>(value));
  }
  // Duplicates are looked for in a sorted copy, so the list itself keeps the order given.
  // "0:10:5,5" becomes 0, 5, 5, 10 there, and 5 is refused.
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

// The counterpart of ParseIntList for settings whose values have names; there are no ranges here.
// Duplicates are found by the parsed mode, not by the spelling of the item, and the order given is
// kept.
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
    if (std::find(modes.begin(), modes.end(), mode) != modes.end()) {
      error = option + ": " + item + " appears twice in '" + text + "'";
      return false;
    }
    modes.push_back(mode);
  }
  out = std::move(modes);
  return true;
}

// The index counts from 0, so with four shards "0/4" to "3/4" are taken and "4/4" is refused.
bool ParseShard(const std::string& option, const std::string& text, int32_t& index, int32_t& count,
                std::string& error) {
  const std::vector<std::string> parts = SplitAt(text, '/');
  // Each part is read only when there are exactly two, so parts[1] always exists here; a wrong
  // number of parts and a bad number end in the same message.
  const auto i = parts.size() == 2 ? TryStrToInt(parts[0]) : std::nullopt;
  const auto n = parts.size() == 2 ? TryStrToInt(parts[1]) : std::nullopt;
  if (!i || !n) {
    error = option + ": '" + text + "' is not a shard (I/N, e.g. 0/4)";
    return false;
  }
  // Comes before the index check, whose message would otherwise offer the range "0 to -1" for a
  // count of 0.
  if (*n < 1) {
    error = option + ": " + text + ": the shard count must be at least 1";
    return false;
  }
  if (*i < 0 || *i >= *n) {
    error = option + ": " + text + ": the shard index must be 0 to " + std::to_string(*n - 1);
    return false;
  }
  index = *i;
  count = *n;
  return true;
}

// Writes a list so that ParseIntList reads the same values back in the same order: 0, 10, 20, 30,
// 45 becomes "0:30:10,45". Falling or equal neighbours stay single values, because a range can
// only rise.
std::string IntListText(const std::vector<int32_t>& values) {
  std::string text;
  for (size_t n = 0; n < values.size();) {
    // The longest evenly rising stretch from here; three values or more
    // are written as a range.
    size_t end = n + 1;
    // The difference of two int32_t values may not fit in one, hence 64 bits. The last value has
    // no neighbour and gets step 0, which skips the search.
    const int64_t step = end < values.size() ? int64_t{values[end]} - values[n] : 0;
    while (step > 0 && end < values.size() && int64_t{values[end]} - values[end - 1] == step) ++end;
    if (!text.empty()) text += ',';
    if (end - n >= 3) {
      text += std::to_string(values[n]);
      text += ':';
      text += std::to_string(values[end - 1]);
      if (step != 1) {
        text += ':';
        text += std::to_string(step);
      }
      n = end;
    } else {
      text += std::to_string(values[n]);
      // Moves on by one value even when the stretch held two, since the second may begin a longer
      // one: 1, 5, 6, 7 gives "1,5:7".
      ++n;
    }
  }
  return text;
}

namespace {

using TRow = TOptionRow<TSweepOptions>;

// Serves every swept setting: the option's name finds the setting, and its Id picks the list to
// fill. The lookup is used without a null check, so this belongs only on rows made from
// kSweptSettings.
bool TakeSweptList(TSweepOptions& options, const std::string& option, const std::string& value, std::string& error) {
  const TSweptSetting& setting = *SweptSettingNamed(option);
  return setting.Named ? ParseSelectionList(option, value, options.Lists[setting.Id], error)
                       : ParseIntList(option, value, setting.Min, setting.Max, options.Lists[setting.Id], error);
}

// A list equal to that of a fresh TSweepOptions gives empty text. The comparison includes order,
// so the default values in another order are written out.
std::string WriteSweptList(const TSweepOptions& options, const std::string& option) {
  const TSweptSetting& setting = *SweptSettingNamed(option);
  const std::vector<int32_t>& values = options.Lists[setting.Id];
  if (values == TSweepOptions{}.Lists[setting.Id]) return "";
  if (!setting.Named) return IntListText(values);
  std::string text;
  for (const int32_t value : values) {
    if (!text.empty()) text += ',';
    text += SweptValueText(setting, value);
  }
  return text;
}

// What a LIST is, after the last swept setting's help.
constexpr const char* kListHelp =
    "\na LIST is comma-separated values or ranges A:B:STEP\n"
    "(A to B inclusive; A:B steps by 1), e.g. 0:180:10 or 45,90,135";

// The help of a setting every run of a sweep has alike, in a sweep's words.
const char* HeldSettingHelp(const TSetting& setting) {
  // Text put together here goes through KeptText, because the function returns a plain pointer and
  // the joined string is a temporary.
  switch (setting.Id) {
    case TSettingId::Runs:
      return KeptText(std::string(setting.Title) + " (default " + SettingValueText(setting, setting.Default) + ")");
    case TSettingId::Steps: return KeptText("steps per run" + RangeAndDefault(setting));
    case TSettingId::Seed: return "base seed of the sweep (default: from the clock)";
    default: return SettingUsageHelp(setting);
  }
}

std::vector<TRow> MakeSweepOptionRows() {
  std::vector<TRow> rows;
  // Has to be a reference: the last setting is recognised by its address, and a copy would never
  // match, which would lose the explanation of LIST.
  for (const TSweptSetting& setting : kSweptSettings)
    rows.push_back({setting.Option, nullptr, "LIST",
                    KeptText(setting.Help + (&setting == &kSweptSettings.back() ? kListHelp : "")), TakeSweptList, false,
                    WriteSweptList});
  // Then the settings every run has alike: those of the world and of the
  // sweep before how long and from which seed (the run's own).
  for (const bool ofTheRun : {false, true})
    AppendSettingRows<TSweepOptions, &TSweepOptions::Settings>(
        rows,
        [ofTheRun](const TSetting& setting) {
          // The two passes ask for opposite answers about Reach, so a setting that is not swept
          // passes in exactly one of them.
          return !IsSwept(setting) && (setting.Reach == TSettingReach::Run) == ofTheRun;
        },
        HeldSettingHelp);
  const TRow rest[] = {
      {"--jobs", nullptr, "J", "threads (default: one per core)", TakeIntOption<TSweepOptions, &TSweepOptions::Jobs, 1, kMaxJobs>},
      {"--shard", nullptr, "I/N", "run only the runs whose index is I modulo N",
       [](TSweepOptions& options, const std::string& option, const std::string& value, std::string& error) {
         // One value fills two fields, which ParseShard sets together or not at all.
         return ParseShard(option, value, options.ShardIndex, options.ShardCount, error);
       }},
      {"--csv", nullptr, "FILE", "one row per run (default: standard output)", TakeFileOption<TSweepOptions, &TSweepOptions::CsvPath>},
      {"--plot", nullptr, "FILE.png", "mean coverage with its min-max band, 800 x 500",
       TakeOutputFileOption<TSweepOptions, &TSweepOptions::PlotPath, kAPlot>},
      {"--plot-kind", nullptr, "line|heat",
       "line: coverage against the first swept setting (default);\n"
       "heat: the phase diagram of the first two, coloured by mean coverage",
       [](TSweepOptions& options, const std::string& option, const std::string& value, std::string& error) {
         if (value != "line" && value != "heat") {
           error = option + ": '" + value + "' is not a kind of plot (line or heat)";
           return false;
         }
         // Only two kinds get this far, so false means line.
         options.HeatPlot = value == "heat";
         return true;
       }},
      {"--from-csv", nullptr, "FILE",
       "with --plot only: plot a finished sweep's CSV (merged\n"
       "shards too; '-' for standard input) instead of running",
       TakeFileOption<TSweepOptions, &TSweepOptions::FromCsvPath>},
      {"--resume", nullptr, "FILE",
       "go on from the rows an interrupted run of this very\n"
       "sweep kept (CSV.partial): run only the missing runs",
       TakeFileOption<TSweepOptions, &TSweepOptions::ResumePath>},
      {"--merge", nullptr, "FILE...",
       "with the shards' options: check that the shards' CSVs\n"
       "are every run of that sweep once, write the whole CSV",
       [](TSweepOptions& options, const std::string& option, const std::string& value, std::string& error) {
         if (value.empty()) {
           error = option + ": missing file name";
           return false;
         }
         // Adds to the list instead of replacing a value, so the files stay in the order they are
         // handed in.
         options.MergePaths.push_back(value);
         return true;
       },
       true},
      {"--verify", nullptr, "N",
       "with --merge: run N runs chosen at random again and refuse\n"
       "the merge when one gives another row (default 0)",
       TakeIntOption<TSweepOptions, &TSweepOptions::Verify, 0, static_cast<int32_t>(kMaxRunsPerProcess)>},
      HelpRow<TSweepOptions>(),
  };
  rows.insert(rows.end(), std::begin(rest), std::end(rest));
  return rows;
}

// The options of a plot of a finished sweep (--from-csv).
bool IsPlotOption(const std::string& option) {
  return option == "--plot" || option == "--plot-kind" || option == "--from-csv" || option == "--help";
}

}  // namespace

// The table is built on the first call and kept, so callers may hold on to the reference.
const std::vector<TOptionRow<TSweepOptions>>& SweepOptionRows() {
  static const std::vector<TOptionRow<TSweepOptions>> rows = MakeSweepOptionRows();
  return rows;
}

std::string SweepUsage() { return OptionRowsUsage(SweepOptionRows()); }

// Cuts off the first character of the joined rows. Empty text is returned as it is, since
// substr(1) would throw on it.
std::string SweepOptionsText(const TSweepOptions& options) {
  const std::string text = OptionRowsText(SweepOptionRows(), options);
  return text.empty() ? text : text.substr(1);
}

// Makes the checks that need more than one option, and the first that fails gives the reason. The
// options are filled in before these checks, so after false they may hold a refused combination
// and should not be used.
bool ParseSweepOptions(const std::vector<std::string>& args, TSweepOptions& options, std::string& error) {
  std::vector<std::string> given;
  if (!ParseOptionRows(SweepOptionRows(), args, options, given, error)) return false;
  // Help is answered before the cross-checks, so a conflict between other options does not hide
  // it.
  if (options.Help) return true;
  // Plotting a finished sweep runs nothing, so this branch returns before the seed, run count and
  // axes are checked. A new option that should work with --from-csv has to be added to
  // IsPlotOption.
  if (!options.FromCsvPath.empty()) {
    for (const std::string& option : given)
      if (!IsPlotOption(option)) {
        error = "--from-csv: plots a finished sweep; " + option + " does not apply";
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
  // Looks at the options given, not at the value: --verify 0 is the same as the default and could
  // not be told from leaving it out.
  if (options.MergePaths.empty() && std::find(given.begin(), given.end(), "--verify") != given.end()) {
    error = "--verify: only means something with --merge FILE...";
    return false;
  }
  if (!options.MergePaths.empty()) {
    for (const char* option : {"--shard", "--jobs", "--resume"})
      if (std::find(given.begin(), given.end(), option) != given.end()) {
        error = std::string("--merge: merges finished shards; ") + option + " does not apply";
        return false;
      }
    // The plain comparison also refuses "-" for both, which NameTheSameFile is never asked about.
    // That call is for one file written in two ways.
    for (const std::string& path : options.MergePaths)
      if (options.CsvPath == path || (options.CsvPath != "-" && !options.CsvPath.empty() &&
                                      path != "-" && NameTheSameFile(options.CsvPath, path))) {
        error = "--csv: " + options.CsvPath + " is also a --merge file";
        return false;
      }
  }
  // (With --resume or --merge the seed may come from the rows.)
  if (options.ShardCount > 1 && !options.Settings.Seed && options.ResumePath.empty()) {
    // Without a seed each shard would take its own from the clock, and the shards would not be
    // parts of one sweep.
    error = std::string(kShardNeedsSeed);
    return false;
  }
  // The limit applies to this process's share, so a sweep too large as a whole can pass once
  // split: of 10 runs, shard 1/4 has only runs 1, 5 and 9.
  const int64_t runs = ShardRunCount(SweepRunCount(options), options.ShardIndex, options.ShardCount);
  if (runs > kMaxRunsPerProcess) {
    error = "--runs: " + std::to_string(runs) + " runs in one process; at most " +
            std::to_string(kMaxRunsPerProcess) + " (split the sweep with --shard)";
    return false;
  }
  if (!options.PlotPath.empty()) {
    std::string xName, seriesName;
    // Called only for its refusal; the two names it fills in are not used here.
    if (!SweepPlotAxes(options, xName, seriesName, error)) return false;
    if (options.PlotPath == options.CsvPath ||
        (options.CsvPath != "-" && NameTheSameFile(options.PlotPath, options.CsvPath))) {
      error = "--plot: " + options.PlotPath + " is also the --csv file";
      return false;
    }
    // The picture would replace the rows it is to go on from.
    for (const std::string& rows : options.MergePaths)
      if (rows != "-" && NameTheSameFile(options.PlotPath, rows)) {
        error = "--plot: " + options.PlotPath + " is also a --merge file";
        return false;
      }
    // As with the merge files, "-" is left out because it does not name a file the picture could
    // replace.
    if (!options.ResumePath.empty() && options.ResumePath != "-" &&
        NameTheSameFile(options.PlotPath, options.ResumePath)) {
      error = "--plot: " + options.PlotPath + " is also the --resume file";
      return false;
    }
  }
  return true;
}
