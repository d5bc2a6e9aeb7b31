#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "headless/options.h"
#include "run/run_record.h"
#include "sweep/sweep.h"
#include "sweep/sweep_options.h"
#include "run/pace_table.h"
#include "simulation/settings_table.h"
#include "simulation/world.h"

// Every front end takes a setting's range, default and names from the
// settings table: what each command line accepts, refuses, shows in its
// help and starts from must be the table's row, whichever front end.

namespace {

// The line of a usage text for an option, or empty.
std::string UsageLine(const std::string& usage, const std::string& option) {
  size_t at = usage.find("  " + option + " ");
  if (at == std::string::npos) return "";
  return usage.substr(at, usage.find('\n', at) - at);
}

// The value a row's help gives as its default: "(default 157)" gives "157".
std::string DefaultInHelp(const std::string& line) {
  std::smatch match;
  return std::regex_search(line, match, std::regex(R"(\(default ([^)]*)\))")) ? match[1].str() : "";
}

// The field of the headless options that a setting sets; nullopt for the
// settings a headless run does not take this way.
std::optional<int32_t> HeadlessField(const THeadlessOptions& options, TSettingId id) {
  switch (id) {
    case TSettingId::Steps: return options.Settings[TSettingId::Steps];
    case TSettingId::CellSize: return options.Settings[TSettingId::CellSize];
    case TSettingId::Agents: return options.Settings[TSettingId::Agents];
    case TSettingId::Angle: return options.Settings[TSettingId::Angle];
    case TSettingId::Wiggle: return options.Settings[TSettingId::Wiggle];
    case TSettingId::Selection: return options.Settings[TSettingId::Selection];
    default: return std::nullopt;
  }
}

// A value of a number setting read as the headless runner reads it, from
// the options that set only it: nullopt when refused, with the message.
std::optional<int32_t> HeadlessValue(const TSetting& setting, const std::string& text, std::string& error) {
  THeadlessOptions options;
  if (!ParseHeadlessOptions({OptionName(setting), text}, options, error)) return std::nullopt;
  return HeadlessField(options, setting.Id);
}

int32_t HeadlessDefault(const TSetting& setting) { return HeadlessField(THeadlessOptions{}, setting.Id).value_or(-1); }

// The settings of the world a headless run takes (not the seed, not a
// sweep's own).
std::vector<const TSetting*> HeadlessSettings() {
  std::vector<const TSetting*> settings;
  for (const TSetting& setting : kSettings)
    if (setting.Kind != TSettingKind::Seed && setting.Reach != TSettingReach::Sweep) settings.push_back(&setting);
  return settings;
}

TEST(SettingsTableTest, TheHeadlessRunnerAcceptsExactlyEachRowsRangeAndStartsFromItsDefault) {
  const std::string usage = HeadlessUsage();
  for (const TSetting* setting : HeadlessSettings()) {
    SCOPED_TRACE(setting->Name);
    std::string error;
    EXPECT_EQ(HeadlessDefault(*setting), setting->Default);
    const std::string line = UsageLine(usage, OptionName(*setting));
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(DefaultInHelp(line), SettingValueText(*setting, setting->Default)) << line;
    if (setting->Kind == TSettingKind::Choice) {
      for (const TSettingChoice& choice : setting->Choices) {
        EXPECT_EQ(HeadlessValue(*setting, choice.Name, error), choice.Value) << error;
        EXPECT_NE(line.find(choice.Name), std::string::npos) << line;
      }
      EXPECT_EQ(HeadlessValue(*setting, "nothing", error), std::nullopt);
      EXPECT_NE(error.find(JoinedChoices(*setting, " or ")), std::string::npos) << error;
      continue;
    }
    for (const int64_t value : {setting->Min, setting->Max})
      EXPECT_EQ(HeadlessValue(*setting, std::to_string(value), error), value) << error;
    for (const int64_t value : {setting->Min - 1, setting->Max + 1}) {
      EXPECT_EQ(HeadlessValue(*setting, std::to_string(value), error), std::nullopt) << value;
      if (value > kLargestInt32) continue;  // not an int32 at all: another message
      EXPECT_EQ(error, std::string(OptionName(*setting)) + ": " + std::to_string(value) + " is out of range (" +
                           std::to_string(setting->Min) + " to " + std::to_string(setting->Max) + ")");
    }
    // The range the help states is the one accepted.
    const std::string range = setting->OpenEnded ? "at least " + std::to_string(setting->Min)
                                                 : std::to_string(setting->Min) + " to " + std::to_string(setting->Max);
    EXPECT_NE(line.find(range), std::string::npos) << line;
  }
}

TEST(SettingsTableTest, TheSweepTakesListsOfEachSweptRowsRangeAndStartsFromItsDefault) {
  const std::string usage = SweepUsage();
  const TSweepOptions defaults;
  for (const TSweptSetting& swept : kSweptSettings) {
    const TSetting& setting = SettingOf(swept.Id);
    SCOPED_TRACE(setting.Name);
    EXPECT_EQ(defaults.Lists[swept.Id], std::vector<int32_t>{SettingDefault(swept.Id)});
    EXPECT_EQ(swept.Name, std::string(ColumnName(setting)));
    const std::string line = UsageLine(usage, std::string(OptionName(setting)) + " LIST");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(DefaultInHelp(line), SettingValueText(setting, setting.Default)) << line;
    TSweepOptions options;
    std::string error;
    std::string all, outside;
    if (setting.Kind == TSettingKind::Choice) {
      all = JoinedChoices(setting, ",", ",");
      outside = "nothing";
    } else {
      all = std::to_string(setting.Min) + "," + std::to_string(setting.Max);
      outside = std::to_string(setting.Max + 1);
    }
    ASSERT_TRUE(ParseSweepOptions({OptionName(setting), all}, options, error)) << error;
    EXPECT_EQ(options.Lists[swept.Id].size(), 2u);
    EXPECT_FALSE(ParseSweepOptions({OptionName(setting), outside}, options, error));
  }
  // The sweep's own settings.
  for (const TSettingId id : {TSettingId::Runs, TSettingId::Steps, TSettingId::Agents}) {
    const TSetting& setting = SettingOf(id);
    SCOPED_TRACE(setting.Name);
    const std::string line = UsageLine(usage, OptionName(setting));
    EXPECT_EQ(DefaultInHelp(line), std::to_string(setting.Default)) << line;
    TSweepOptions options;
    std::string error;
    EXPECT_TRUE(ParseSweepOptions({OptionName(setting), std::to_string(setting.Min)}, options, error)) << error;
    EXPECT_FALSE(ParseSweepOptions({OptionName(setting), std::to_string(setting.Min - 1)}, options, error));
  }
  EXPECT_EQ(defaults.Settings[TSettingId::Runs], SettingDefault(TSettingId::Runs));
  EXPECT_EQ(defaults.Settings[TSettingId::Steps], SettingDefault(TSettingId::Steps));
  EXPECT_EQ(defaults.Settings[TSettingId::Agents], SettingDefault(TSettingId::Agents));
}

TEST(SettingsTableTest, TheWorldStartsFromTheTablesDefaults) {
  const TStepSettings step;
  const TSetup setup;
  const TSetupTexts texts;
  for (const TSetting& setting : kSettings) {
    SCOPED_TRACE(setting.Name);
    if (setting.Reach == TSettingReach::Step) {
      EXPECT_EQ(StepSettingValue(step, setting.Id), setting.Default);
    }
    // Applying a value puts it where the world reads it.
    TSetup changedSetup;
    TStepSettings changedStep;
    ApplySetting(setting.Id, static_cast<int32_t>(setting.Min), changedSetup, changedStep);
    if (setting.Reach == TSettingReach::Step) {
      EXPECT_EQ(StepSettingValue(changedStep, setting.Id), setting.Min);
    }
  }
  EXPECT_EQ(setup.CellSize, SettingDefault(TSettingId::CellSize));
  EXPECT_EQ(setup.AgentCount, SettingDefault(TSettingId::Agents));
  EXPECT_EQ(texts.CellSizeText, std::to_string(SettingDefault(TSettingId::CellSize)));
  EXPECT_EQ(texts.AgentCountText, std::to_string(SettingDefault(TSettingId::Agents)));
  TSetup applied;
  TStepSettings unused;
  ApplySetting(TSettingId::CellSize, 7, applied, unused);
  ApplySetting(TSettingId::Agents, 3, applied, unused);
  EXPECT_EQ(applied.CellSize, 7);
  EXPECT_EQ(applied.AgentCount, 3);
  // A world refuses a cell size outside the table's range, naming it.
  for (const int32_t size : {SettingMin(TSettingId::CellSize) - 1, SettingMax(TSettingId::CellSize) + 1}) {
    TWorld world;
    TSetup bad;
    bad.CellSize = size;
    try {
      SetupWorld(world, bad, 1);
      ADD_FAILURE() << size;
    } catch (const SetupError& e) {
      EXPECT_NE(std::string(e.what()).find("(" + BoundsText(SettingOf(TSettingId::CellSize)) + ")"),
                std::string::npos)
          << e.what();
    }
  }
}

// A run record refuses a value just outside each recorded setting's range
// and reads its bounds.
TEST(SettingsTableTest, ARunRecordReadsExactlyEachRowsRange) {
  for (const TSetting& setting : kSettings) {
    if (!RecordKey(setting) || setting.Kind == TSettingKind::Seed || setting.Id == TSettingId::Steps) continue;
    SCOPED_TRACE(setting.Name);
    auto record = [&](const std::string& value) {
      std::string text = "path-system run version 1\n";
      for (const char* key : {"seed", "cell-size", "agents", "steps", "angle", "wiggle", "selection"}) {
        const TSetting& row = *SettingNamed(key);
        text += std::string(key) + " " +
                (std::string(RecordKey(row)) == RecordKey(setting) ? value
                 : row.Kind == TSettingKind::Seed   ? "7"
                 : row.Id == TSettingId::Steps      ? "10"
                                                    : SettingValueText(row, row.Default)) +
                "\n";
      }
      return text + "end\n";
    };
    std::vector<std::string> good, bad;
    if (setting.Kind == TSettingKind::Choice) {
      for (const TSettingChoice& choice : setting.Choices) good.push_back(choice.Name);
      bad.push_back("nothing");
    } else {
      good = {std::to_string(setting.Min), std::to_string(setting.Max)};
      bad = {std::to_string(setting.Max + 1)};
      if (setting.Min > 0) bad.push_back(std::to_string(setting.Min - 1));
    }
    TRunRecord read;
    std::string error;
    for (const std::string& value : good) EXPECT_TRUE(ParseRunRecord(record(value), read, error)) << value << error;
    for (const std::string& value : bad) {
      EXPECT_FALSE(ParseRunRecord(record(value), read, error)) << value;
      const std::string bounds = BoundsText(setting);
      EXPECT_NE(error.find(std::string("(") + bounds + ")"), std::string::npos) << error;
    }
  }
}

// A run's values reach the world's structs each into its own field: a
// value set apart from its neighbours' comes out where its setting is read.
TEST(SettingsTableTest, EachValueReachesTheWorldInItsOwnField) {
  for (const TSetting& setting : kSettings) {
    if (setting.Reach != TSettingReach::Step && setting.Reach != TSettingReach::Setup) continue;
    SCOPED_TRACE(setting.Name);
    // Every other setting at its default, this one at its other bound.
    TSettingValues values;
    const int32_t value = static_cast<int32_t>(setting.Default == setting.Min ? setting.Min + 1 : setting.Min);
    values[setting.Id] = value;
    const TSetup setup = SetupOf(values);
    const TStepSettings step = StepSettingsOf(values);
    for (const TSetting& other : kSettings) {
      SCOPED_TRACE(other.Name);
      const int32_t expected = other.Id == setting.Id ? value : SettingDefault(other.Id);
      if (other.Reach == TSettingReach::Step) {
        EXPECT_EQ(StepSettingValue(step, other.Id), expected);
      }
      if (other.Id == TSettingId::CellSize) {
        EXPECT_EQ(setup.CellSize, expected);
      }
      if (other.Id == TSettingId::Agents) {
        EXPECT_EQ(setup.AgentCount, expected);
      }
    }
    // One value put in by its id lands in the same field.
    TSetup applied;
    TStepSettings appliedStep;
    ApplySetting(setting.Id, value, applied, appliedStep);
    EXPECT_EQ(applied.CellSize, setup.CellSize);
    EXPECT_EQ(applied.AgentCount, setup.AgentCount);
    EXPECT_EQ(appliedStep, step);
  }
}

// A row's option and record key follow from its one name; its flags say
// whether it has a record line and a CSV column at all.
TEST(SettingsTableTest, OptionRecordKeyAndColumnFollowFromTheName) {
  struct TCase {
    TSettingId Id;
    const char* Option;
    const char* RecordKey;  // nullptr: none
    const char* Column;     // nullptr: none
  };
  const TCase cases[] = {
      {TSettingId::CellSize, "--cell-size", "cell-size", "cell_size"},
      {TSettingId::Angle, "--angle", "angle", "angle"},
      {TSettingId::Selection, "--selection", "selection", "selection"},
      {TSettingId::Seed, "--seed", "seed", "seed"},
      {TSettingId::Runs, "--runs", nullptr, nullptr},
  };
  auto text = [](const char* name) { return name ? std::string(name) : std::string("(none)"); };
  for (const TCase& c : cases) {
    const TSetting& setting = SettingOf(c.Id);
    SCOPED_TRACE(setting.Name);
    EXPECT_EQ(std::string(OptionName(setting)), c.Option);
    EXPECT_EQ(text(RecordKey(setting)), text(c.RecordKey));
    EXPECT_EQ(text(ColumnName(setting)), text(c.Column));
    // Each of its names finds the row again.
    for (const char* name : {c.Option, c.RecordKey, c.Column}) {
      if (name) {
        EXPECT_EQ(SettingNamed(name), &setting) << name;
      }
    }
  }
}

// The JSON other front ends read: each row's fields as the table has them,
// a choice's names, nulls where a row has none.
TEST(SettingsTableTest, TheJsonHoldsEveryRow) {
  const std::string json = SettingsJson();
  ASSERT_EQ(json.front(), '[');
  for (const TSetting& setting : kSettings) {
    SCOPED_TRACE(setting.Name);
    const size_t at = json.find("{\"name\": \"" + std::string(setting.Name) + "\"");
    ASSERT_NE(at, std::string::npos);
    const std::string row = json.substr(at, json.find("}\n", at) - at);
    auto field = [](const std::string& name, const std::string& value) { return "\"" + name + "\": " + value; };
    auto quoted = [](const char* text) { return text ? "\"" + std::string(text) + "\"" : std::string("null"); };
    EXPECT_NE(row.find(field("option", quoted(OptionName(setting)))), std::string::npos) << row;
    EXPECT_NE(row.find(field("record_key", quoted(RecordKey(setting)))), std::string::npos) << row;
    EXPECT_NE(row.find(field("column", quoted(ColumnName(setting)))), std::string::npos) << row;
    EXPECT_NE(row.find(field("help", quoted(setting.Help))), std::string::npos) << row;
    EXPECT_NE(row.find(field("sweep_order", std::to_string(setting.SweepOrder))), std::string::npos) << row;
    const bool seed = setting.Kind == TSettingKind::Seed;
    EXPECT_NE(row.find(field("default", seed ? "null" : std::to_string(setting.Default))), std::string::npos) << row;
    EXPECT_NE(row.find(field("max", seed ? "null" : std::to_string(setting.Max))), std::string::npos) << row;
    EXPECT_NE(row.find(field("min", std::to_string(setting.Min))), std::string::npos) << row;
    for (const TSettingChoice& choice : setting.Choices)
      EXPECT_NE(row.find("{\"name\": \"" + std::string(choice.Name) + "\", \"value\": " + std::to_string(choice.Value) +
                         "}"),
                std::string::npos)
          << row;
  }
  // Only printable ASCII and line ends: the same bytes for every reader.
  for (const char c : json) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << static_cast<int>(c);
}

// The paces other front ends read: the window's list, its fastest and its
// default, and for each position of the control the text --pace takes and
// the caption the window shows.
TEST(SettingsTableTest, ThePacesJsonHoldsTheWindowsPaces) {
  EXPECT_EQ(PacesJson(),
            "{\"paces\": [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000], "
            "\"max\": -1, \"default\": 1000, \"names\": [\"1\", \"2\", \"5\", \"10\", \"20\", \"50\", \"100\", "
            "\"200\", \"500\", \"1000\", \"2000\", \"5000\", \"10000\", \"20000\", \"50000\", \"100000\", \"max\"], "
            "\"captions\": [\"1 step/s\", \"2 steps/s\", \"5 steps/s\", \"10 steps/s\", \"20 steps/s\", \"50 steps/s\", "
            "\"100 steps/s\", \"200 steps/s\", \"500 steps/s\", \"1000 steps/s\", \"2000 steps/s\", \"5000 steps/s\", "
            "\"10000 steps/s\", \"20000 steps/s\", \"50000 steps/s\", \"100000 steps/s\", \"as fast as it goes\"]}\n");
  for (int position = 0; position <= kPaceCount; ++position) {
    SCOPED_TRACE("position " + std::to_string(position));
    int32_t pace = 0;
    ASSERT_TRUE(ParsePace(PaceName(PaceAtPosition(position)), pace));
    EXPECT_EQ(pace, PaceAtPosition(position));
  }
}

}  // namespace
