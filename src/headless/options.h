#pragma once
#include <cstdint>
#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/movie_writer.h"
#include "run/run_record.h"
#include "platform/exit_status.h"
#include "platform/int_parse.h"
#include "platform/option_table.h"
#include "simulation/agenten.h"
#include "simulation/setting_values.h"
#include "simulation/settings_table.h"

// Reads the value of an integer option: a decimal integer within
// [min, max]. On failure error holds one line naming the option and value.
inline bool ParseIntOption(const std::string& option, const std::string& text, int32_t min, int32_t max,
                           int32_t& out, std::string& error) {
  const auto value = TryStrToInt(text);
  if (!value) {
    error = option + ": '" + text + "' is not a valid integer value";
    return false;
  }
  if (*value < min || *value > max) {
    error = option + ": " + text + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
    return false;
  }
  out = *value;
  return true;
}
// A seed: decimal digits only, up to 2^64 - 1.
bool ParseSeedOption(const std::string& option, const std::string& text, uint64_t& out,
                     std::string& error);
// "hill" or "roulette" to the selection mode.
bool ParseSelectionOption(const std::string& option, const std::string& text, int32_t& out,
                          std::string& error);
// A value of a setting of the settings table as the command line gives it:
// a number in the setting's range, or one of its choices by name.
inline bool ParseSettingValue(const TSetting& setting, const std::string& option, const std::string& text,
                              int32_t& out, std::string& error) {
  if (setting.Kind != TSettingKind::Choice)
    return ParseIntOption(option, text, static_cast<int32_t>(setting.Min), static_cast<int32_t>(setting.Max), out,
                          error);
  if (ChoiceValue(setting, text, out)) return true;
  error = option + ": '" + text + "' is not a " + setting.Title + " (" + JoinedChoices(setting, " or ") + ")";
  return false;
}

// A text that lives as long as the program: the rows' texts made from the
// settings table.
const char* KeptText(std::string text);
// What a setting's row in a usage shows: its placeholder ("A", or the
// choices "hill|roulette") and its help ("angle threshold in degrees, 0 to
// 180 (default 157)").
const char* SettingPlaceholder(const TSetting& setting);
const char* SettingUsageHelp(const TSetting& setting, const std::string& before = "");

// The way in of a command line (--headless, --sweep): parses args into
// fresh options; a refused line prints its one-line error and returns the
// bad-input status, --help prints "usage: path-system COMMAND [options]"
// and the usage; else the options run.
template <typename Options, typename Run>
int ParseAndRun(const std::vector<std::string>& args,
                bool (*parse)(const std::vector<std::string>&, Options&, std::string&), const char* command,
                std::string (*usage)(), std::FILE* out, std::FILE* err, const Run& run) {
  Options options;
  std::string error;
  if (!parse(args, options, error)) {
    std::fprintf(err, "path-system: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (options.Help) {
    std::fprintf(out, "usage: path-system %s [options]\n%s", command, usage().c_str());
    return kExitOk;
  }
  return run(options);
}

// Option rows' takers shared by the command lines: an integer in
// [Min, Max], a file name (not empty), a switch.
template <typename Options, int32_t Options::*Field, int32_t Min, int32_t Max>
bool TakeIntOption(Options& options, const std::string& option, const std::string& value, std::string& error) {
  return ParseIntOption(option, value, Min, Max, options.*Field, error);
}
template <typename Options, std::string Options::*Field>
bool TakeFileOption(Options& options, const std::string& option, const std::string& value, std::string& error) {
  if (value.empty()) {
    error = option + ": missing file name";
    return false;
  }
  options.*Field = value;
  return true;
}
// The --replay checks of a command line that replays run records: with
// --replay, the first given option that the record sets (one of `recorded`)
// is refused; --print-command needs --replay. With --help both pass.
bool CheckReplayOptions(const std::vector<std::string>& given, const std::vector<std::string>& recorded,
                        const std::string& replayPath, bool printCommand, bool help, std::string& error);

// A file name that is not "-" (standard output): what goes to a file,
// such as "a snapshot" or "a plot".
bool TakeFileNotStandardOutput(std::string& out, const std::string& option, const std::string& value,
                               const char* what, std::string& error);
template <typename Options, std::string Options::*Field, const char* What>
bool TakeOutputFileOption(Options& options, const std::string& option, const std::string& value, std::string& error) {
  return TakeFileNotStandardOutput(options.*Field, option, value, What, error);
}
template <typename Options, bool Options::*Field>
bool TakeSwitch(Options& options, const std::string&, const std::string&, std::string&) {
  options.*Field = true;
  return true;
}
// The row every command line ends with.
template <typename Options>
TOptionRow<Options> HelpRow() {
  return {"--help", "-h", nullptr, "this help", TakeSwitch<Options, &Options::Help>};
}

// The row of a setting whose value a command line keeps in its
// TSettingValues (Options::*Values): option and placeholder from the
// settings table, and the help given; the value is taken by the setting's
// id, and written back (empty at the default) for OptionRowsText.
template <typename Options, TSettingValues Options::*Values, TSettingId Id>
bool TakeSettingValue(Options& options, const std::string& option, const std::string& value, std::string& error) {
  TSettingValues& values = options.*Values;
  if constexpr (SettingOf(Id).Kind == TSettingKind::Seed) {
    uint64_t seed = 0;
    if (!ParseSeedOption(option, value, seed, error)) return false;
    values.Seed = seed;
    return true;
  } else {
    return ParseSettingValue(SettingOf(Id), option, value, values[Id], error);
  }
}
template <typename Options, TSettingValues Options::*Values, TSettingId Id>
std::string WriteSettingValue(const Options& options, const std::string&) {
  const TSettingValues& values = options.*Values;
  if constexpr (SettingOf(Id).Kind == TSettingKind::Seed)
    return values.Seed ? std::to_string(*values.Seed) : std::string();
  else
    return values[Id] == SettingDefault(Id) ? std::string() : SettingValueText(SettingOf(Id), values[Id]);
}
template <typename Options, TSettingValues Options::*Values>
TOptionRow<Options> SettingValueRow(const TSetting& setting, const char* help) {
  using TTake = bool (*)(Options&, const std::string&, const std::string&, std::string&);
  using TWrite = std::string (*)(const Options&, const std::string&);
  static constexpr auto kTakers = []<size_t... N>(std::index_sequence<N...>) {
    return std::array<TTake, sizeof...(N)>{TakeSettingValue<Options, Values, static_cast<TSettingId>(N)>...};
  }(std::make_index_sequence<kSettingCount>());
  static constexpr auto kWriters = []<size_t... N>(std::index_sequence<N...>) {
    return std::array<TWrite, sizeof...(N)>{WriteSettingValue<Options, Values, static_cast<TSettingId>(N)>...};
  }(std::make_index_sequence<kSettingCount>());
  const size_t n = static_cast<size_t>(setting.Id);
  return {OptionName(setting), nullptr, SettingPlaceholder(setting), help, kTakers[n], false, kWriters[n]};
}
// Those rows, in the table's order, of the settings pick(setting) takes,
// each with the help help(setting) gives, after rows.
template <typename Options, TSettingValues Options::*Values, typename Pick, typename Help>
void AppendSettingRows(std::vector<TOptionRow<Options>>& rows, const Pick& pick, const Help& help) {
  for (const TSetting& setting : kSettings)
    if (pick(setting)) rows.push_back(SettingValueRow<Options, Values>(setting, help(setting)));
}

struct THeadlessOptions {
  // The steps, the seed (none: from the clock), the setup and the step
  // settings of the run.
  TSettingValues Settings;
  std::string TracePath;     // "-" for standard output
  std::string SnapshotPath;  // PNG of the composed layers after the last step
  std::string FramesDir;     // frame-000000.png, ... for a movie
  int32_t Every = 1;         // a frame after every Every-th step
  std::string MoviePath;     // the frames as a movie, of a kind MovieKinds names
  int32_t MovieScale = 1;    // each pixel of the picture a MovieScale x MovieScale block
  int32_t MovieRate = kDefaultMovieRate;  // frames per second
  int32_t Threads = 1;       // over the field of the run (TFieldPassThreads)
  bool Help = false;
  // --replay FILE: the seed, setup and settings come from a run record,
  // the steps too unless --steps is given.
  std::string ReplayPath;
  bool StepsGiven = false;
  bool PrintCommand = false;  // with --replay: print the plain command line instead of running
  // Changes of the step settings during the run, by step (from a record);
  // before the first one those of Settings hold.
  std::vector<TSettingChange> Changes;
};

// The runner's options, one row each.
const std::vector<TOptionRow<THeadlessOptions>>& HeadlessOptionRows();

// Parses the runner's options (without the leading --headless). A repeated
// option takes its last value. False with a one-line error on bad input.
// The outputs of a run apart from one another and from its --replay record:
// the trace and the snapshot not one file, neither the frames folder nor a
// frame the run writes, none the record. ParseHeadlessOptions checks them,
// and a replay again once the record has given the step count.
bool CheckHeadlessOutputs(const THeadlessOptions& options, std::string& error);

bool ParseHeadlessOptions(const std::vector<std::string>& args, THeadlessOptions& options,
                          std::string& error);

// Whether the run writes frames: PNGs into a folder, a movie, or both.
inline bool FramesWanted(const THeadlessOptions& options) {
  return !options.FramesDir.empty() || !options.MoviePath.empty();
}

// The file of frame `frame` in the frames folder: folder/frame-000042.png.
std::string FramePath(const std::string& folder, int64_t frame);

// The usage text of the headless runner's options.
std::string HeadlessUsage();
