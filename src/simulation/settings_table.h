#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "simulation/agenten.h"

// Every setting of a run, one row each: its names on the command line, in a
// run record, in the sweep's CSV and in Python, its range and default, a
// sentence of help and the names of its values where it has them. The
// command lines' options and --help rows, the sweep's swept settings, the
// run record's keys and checks, the Python keywords and docstrings, the
// window's controls and the world's own defaults all follow from this
// table; SettingsJson() hands it to other front ends. How a value reaches
// the world is ApplySetting (world.h).

// In the order of the table's rows.
enum class TSettingId { Steps, Seed, CellSize, Angle, Wiggle, Selection, Agents, Runs };

enum class TSettingKind {
  Number,  // a whole number in [Min, Max]
  Choice,  // one of Choices, by name
  Seed,    // 0 to 2^64 - 1; by default one from the clock
};

// Where a value goes.
enum class TSettingReach {
  Setup,  // into the setup of a world (TSetup)
  Step,   // into the settings each step reads (TStepSettings); may change between steps
  Run,    // how long, or from which seed, a run goes
  Sweep,  // how a sweep runs: no setting of the world
};

// A named value of a choice: "hill" for kHillClimbing.
struct TSettingChoice {
  const char* Name;
  int32_t Value;
};

struct TSetting {
  TSettingId Id;
  // The Python keyword, the JSON name and the sweep's CSV column:
  // "cell_size". Its option ("--cell-size") and run record key
  // ("cell-size") follow from it (OptionName, RecordKey).
  const char* Name;
  bool Recorded;    // it has a line in a run record
  bool HasColumn;   // it has a column in the sweep's CSV
  // 0: a sweep holds it at one value; else a sweep takes a list of values
  // of it, and the runs nest the swept settings in this order (1 slowest).
  int32_t SweepOrder;
  TSettingKind Kind;
  TSettingReach Reach;
  int64_t Min;              // numbers: the range; choices: the lowest and highest value
  int64_t Max;              // (seeds: unused)
  int64_t Default;          // seeds: unused (from the clock)
  bool OpenEnded;           // the range reads "at least Min": Max is merely the largest int32
  const char* Title;        // "angle threshold"
  const char* Unit;         // "degrees", or nullptr
  const char* Plural;       // "angle thresholds": a list of values in help; nullptr for one not swept
  const char* Placeholder;  // its value in a usage row ("A"); nullptr for a choice: "hill|roulette"
  const char* Help;         // one sentence: a tool tip, a docstring, a help page
  std::span<const TSettingChoice> Choices;  // in the order they are listed
};

inline constexpr int32_t kLargestInt32 = 2147483647;

inline constexpr TSettingChoice kSelectionChoices[] = {{"hill", kHillClimbing}, {"roulette", kRouletteWheel}};

inline constexpr TSetting kSettings[] = {
    {TSettingId::Steps, "steps", true, true, 0, TSettingKind::Number, TSettingReach::Run, 0,
     kLargestInt32, 1000, false, "time steps to run", nullptr, nullptr, "N",
     "How many time steps a run goes.", {}},
    {TSettingId::Seed, "seed", true, true, 0, TSettingKind::Seed, TSettingReach::Run, 0, 0, 0, false,
     "seed", nullptr, nullptr, "S",
     "The seed of the setup: the same seed and settings give the same walk on every machine.", {}},
    {TSettingId::CellSize, "cell_size", true, true, 3, TSettingKind::Number,
     TSettingReach::Setup, 1, 10, 4, false, "cell size", "pixels", "cell sizes", "K",
     "The side of a cell's square in pixels: the smaller, the more cells in the 404 x 404 panel.", {}},
    {TSettingId::Angle, "angle", true, true, 1, TSettingKind::Number, TSettingReach::Step, 0, 180, 157,
     false, "angle threshold", "degrees", "angle thresholds", "A",
     "The agent senses the neighbour cells up to this many degrees either side of its heading, and where their "
     "scent is weak it turns at random by up to this many degrees.",
     {}},
    {TSettingId::Wiggle, "wiggle", true, true, 2, TSettingKind::Number, TSettingReach::Step, 0, 180,
     0, false, "wiggle threshold", "degrees", "wiggle thresholds", "W",
     "After a step towards a strong scent the agent's heading is jittered at random by up to this many degrees.",
     {}},
    {TSettingId::Selection, "selection", true, true, 4, TSettingKind::Choice,
     TSettingReach::Step, kRouletteWheel, kHillClimbing, kHillClimbing, false, "selection method", nullptr,
     "selection methods", nullptr,
     "How the agent picks among the sensed cells: hill climbs to the strongest scent, roulette draws one in "
     "proportion to its share.",
     kSelectionChoices},
    {TSettingId::Agents, "agents", true, true, 0, TSettingKind::Number, TSettingReach::Setup, 1,
     kLargestInt32, 1, true, "number of agents", nullptr, nullptr, "N",
     "How many agents walk; the first one leads: the field follows its walk.", {}},
    {TSettingId::Runs, "runs", false, false, 0, TSettingKind::Number, TSettingReach::Sweep, 1,
     kLargestInt32, 10, true, "seeded runs per combination", nullptr, nullptr, "R",
     "How many runs, each with its own seed, a sweep makes of every combination of the swept settings.", {}},
};

inline constexpr size_t kSettingCount = std::size(kSettings);

constexpr const TSetting& SettingOf(TSettingId id) { return kSettings[static_cast<size_t>(id)]; }

// The option and the record key of a row: its name with '-' for '_',
// after "--" for the option. Made once, at compile time.
struct TDerivedNames {
  char Option[32];
  char RecordKey[30];
};
constexpr std::array<TDerivedNames, kSettingCount> MakeDerivedNames() {
  std::array<TDerivedNames, kSettingCount> names{};
  for (size_t n = 0; n < kSettingCount; ++n) {
    const char* name = kSettings[n].Name;
    size_t length = 0;
    while (name[length]) ++length;
    if (length + 1 > sizeof names[n].RecordKey) throw "a setting's name is longer than its derived names hold";
    names[n].Option[0] = names[n].Option[1] = '-';
    for (size_t c = 0; c < length; ++c) {
      const char dashed = name[c] == '_' ? '-' : name[c];
      names[n].Option[c + 2] = dashed;
      names[n].RecordKey[c] = dashed;
    }
  }
  return names;
}
inline constexpr std::array<TDerivedNames, kSettingCount> kDerivedNames = MakeDerivedNames();

// "--cell-size".
constexpr const char* OptionName(const TSetting& setting) {
  return kDerivedNames[static_cast<size_t>(setting.Id)].Option;
}
// Its line in a run record, "cell-size"; nullptr: not recorded.
constexpr const char* RecordKey(const TSetting& setting) {
  return setting.Recorded ? kDerivedNames[static_cast<size_t>(setting.Id)].RecordKey : nullptr;
}
// Its column in the sweep's CSV, "cell_size"; nullptr: none.
constexpr const char* ColumnName(const TSetting& setting) { return setting.HasColumn ? setting.Name : nullptr; }
constexpr bool IsSwept(const TSetting& setting) { return setting.SweepOrder > 0; }

constexpr bool SettingsInIdOrder() {
  for (size_t n = 0; n < kSettingCount; ++n)
    if (static_cast<size_t>(kSettings[n].Id) != n) return false;
  return true;
}
static_assert(SettingsInIdOrder(), "the rows of kSettings come in the order of TSettingId");

// The swept settings' orders are 1, 2, ... each once.
constexpr bool SweepOrdersCount() {
  int32_t swept = 0;
  for (const TSetting& setting : kSettings) swept += setting.SweepOrder > 0 ? 1 : 0;
  for (int32_t order = 1; order <= swept; ++order) {
    int32_t found = 0;
    for (const TSetting& setting : kSettings) found += setting.SweepOrder == order ? 1 : 0;
    if (found != 1) return false;
  }
  return true;
}
static_assert(SweepOrdersCount(), "the swept settings of kSettings are numbered 1, 2, ... once each");

// The default of a number or a choice.
constexpr int32_t SettingDefault(TSettingId id) { return static_cast<int32_t>(SettingOf(id).Default); }
constexpr int32_t SettingMin(TSettingId id) { return static_cast<int32_t>(SettingOf(id).Min); }
constexpr int32_t SettingMax(TSettingId id) { return static_cast<int32_t>(SettingOf(id).Max); }

// The setting with that name, option or record key; nullptr when none.
const TSetting* SettingNamed(const std::string& nameOptionOrKey);

// A choice's name for a value ("hill"); empty for a value it does not have.
std::string ChoiceName(const TSetting& setting, int32_t value);
// The value of a choice's name; false when no choice has that name.
bool ChoiceValue(const TSetting& setting, const std::string& name, int32_t& value);
// The choices' names joined, the last two with lastSeparator:
// "hill or roulette", "hill|roulette".
std::string JoinedChoices(const TSetting& setting, const char* lastSeparator, const char* separator = ", ");

// The range as messages and help give it: "0 to 180", "at least 1",
// "hill or roulette", "0 to 18446744073709551615".
std::string RangeText(const TSetting& setting);
// The bounds as a message of a number out of range gives them: "0 to 180",
// also for a setting whose help says "at least".
std::string BoundsText(const TSetting& setting);
// A value as the CSV, a record and a usage show it: "157", "hill".
std::string SettingValueText(const TSetting& setting, int64_t value);
// What follows a setting's title in a help row: ", 0 to 180 (default 157)";
// a choice " (default hill)"; a seed ", 0 to ... (default: from the clock)".
std::string RangeAndDefault(const TSetting& setting);
// Its title with its unit: "angle threshold in degrees".
std::string TitleWithUnit(const TSetting& setting);
// Beside a plot axis: "angle threshold (degrees)".
std::string AxisTitle(const TSetting& setting);

// The whole table as a JSON array of objects, one per setting, in the
// table's order: name, option, record_key and column (null where none),
// kind ("number", "choice", "seed"), reach ("setup", "step", "run",
// "sweep"), sweep_order (0: not swept; else the swept settings' nesting,
// 1 slowest), min, max and default (a seed's max and default are null: it
// goes up to 2^64 - 1, beyond a double's whole numbers, and comes from
// the clock by default), at_least (true where the range is open upwards), title, unit
// (null where none), help, and for a choice choices: [{"name", "value"}].
// Plain ASCII, the same bytes everywhere.
std::string SettingsJson();
