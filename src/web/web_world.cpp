#include "web/web_world.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "platform/int_parse.h"
#include "platform/random.h"
#include "simulation/picture.h"
#include "simulation/trace.h"

namespace {

// The word of a selection method in a run record.
std::string SelectionWord(int32_t mode) { return ChoiceName(SettingOf(TSettingId::Selection), mode); }

}  // namespace

TWebWorld::~TWebWorld() { TearDownWorld(world_); }

std::string TWebWorld::Setup(const std::string& cellSizeText, const std::string& agentsText,
                             const std::string& seedText) {
  TSetupTexts settings;
  settings.CellSizeText = cellSizeText;
  settings.AgentCountText = agentsText;
  uint64_t seed = 0;
  if (seedText.empty()) {
    seed = SeedFromClock();
  } else if (const std::optional<uint64_t> parsed = TryStrToUInt64(seedText)) {
    seed = *parsed;
  } else {
    return "'" + seedText + "' is not a seed (digits only, 0 to 18446744073709551615)";
  }
  try {
    CheckSetupTexts(settings);
    TWorld world;
    SetupWorld(world, settings, seed);
    Replace(world, NewRunRecord(world, settings_), std::nullopt);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::string TWebWorld::OpenRecord(const std::string& text, int64_t toStep) {
  TRunRecord record;
  std::string error;
  if (!ParseRunRecord(text, record, error)) return error;
  if (record.Steps > kMaxSteps)
    return "the run was saved at step " + std::to_string(record.Steps) + ", beyond the largest step count " +
           std::to_string(kMaxSteps) + " this edition counts exactly";
  try {
    TWorld world;
    SetupWorld(world, TSetup{record.CellSize, record.Agents}, record.Seed);
    TRunRecord own = record;
    own.Changes.clear();
    own.Steps = 0;
    Replace(world, own, record);
  } catch (const std::exception& e) {
    return e.what();
  }
  settings_ = record.Start;
  FollowReplay();
  Step(toStep < 0 ? record.Steps : toStep);
  return "";
}

void TWebWorld::Step(int64_t steps) { Run(steps, nullptr); }

std::string TWebWorld::StepTraced(int64_t steps) {
  std::string rows;
  Run(steps, &rows);
  return rows;
}

std::string TWebWorld::SetAngle(int32_t value) { return SetThreshold(TRecordedSetting::Angle, value); }

std::string TWebWorld::SetWiggle(int32_t value) { return SetThreshold(TRecordedSetting::Wiggle, value); }

std::string TWebWorld::SetSelection(const std::string& name) { return SetStepSetting(SettingOf(TSettingId::Selection).Name, name); }

std::string TWebWorld::SetStepSetting(const std::string& name, const std::string& valueText) {
  const TSetting* setting = SettingNamed(name);
  if (!setting || setting->Name != name || setting->Reach != TSettingReach::Step)
    return "'" + name + "' is not a setting that may change between steps";
  int32_t value = 0;
  if (setting->Kind == TSettingKind::Choice) {
    if (!ChoiceValue(*setting, valueText, value))
      return "'" + valueText + "' is not a " + setting->Title + " (" + JoinedChoices(*setting, " or ") + ")";
    Change(setting->Id, value);
    return "";
  }
  const std::optional<int32_t> number = TryStrToInt(valueText);
  if (!number) return "'" + valueText + "' is not a whole number for the " + setting->Title;
  return SetThreshold(setting->Id, *number);
}

std::string TWebWorld::StepSettingText(const std::string& name) const {
  const TSetting* setting = SettingNamed(name);
  if (!setting || setting->Name != name || setting->Reach != TSettingReach::Step) return "";
  return SettingValueText(*setting, StepSettingValue(settings_, setting->Id));
}

std::string TWebWorld::Selection() const { return SelectionWord(settings_.SelectionMode); }

const std::vector<uint8_t>& TWebWorld::Picture() {
  if (world_.Exists) {
    Paint(world_, painted_);
    painted_.PixelsRgba(picture_);
  } else {
    picture_.clear();
  }
  return picture_;
}

std::string TWebWorld::Record() const {
  TRunRecord record = record_;
  record.Steps = world_.StepCount;
  return RunRecordText(record);
}

void TWebWorld::Replace(TWorld& world, const TRunRecord& record, const std::optional<TRunRecord>& replay) {
  TearDownWorld(world_);
  world_ = std::move(world);
  record_ = record;
  recorded_ = SettingsAtStep(record_, std::numeric_limits<int64_t>::max());
  replay_ = replay;
  replayWalk_ = TChangeWalk{};
}

std::string TWebWorld::SetThreshold(TRecordedSetting setting, int32_t value) {
  const TSetting& row = SettingOf(setting);
  if (value < row.Min || value > row.Max)
    return std::string(row.Title) + " " + std::to_string(value) + " is out of range (" + BoundsText(row) + ")";
  Change(setting, value);
  return "";
}

void TWebWorld::Change(TRecordedSetting setting, int32_t value) {
  replay_.reset();
  ApplyChange(settings_, TSettingChange{world_.StepCount + 1, setting, value});
  if (world_.Exists) {
    RecordChange(record_, world_.StepCount + 1, setting, value);
    ApplyChange(recorded_, TSettingChange{world_.StepCount + 1, setting, value});
  }
}

// The settings of the next step as the replayed record has them, noted in
// the world's own record; at the record's step count the replay ends.
void TWebWorld::FollowReplay() {
  if (!replay_) return;
  const int64_t next = world_.StepCount + 1;
  settings_ = WalkTo(*replay_, replayWalk_, next);
  RecordSettings(record_, next, settings_, recorded_);
  if (world_.StepCount >= replay_->Steps) replay_.reset();
}

void TWebWorld::Run(int64_t steps, std::string* trace) {
  if (!world_.Exists) return;
  while (steps > 0) {
    int64_t run = steps;
    if (replay_) {
      const int64_t next = world_.StepCount + 1;
      run = std::min({run, NextChangeAfter(*replay_, next) - next, replay_->Steps - world_.StepCount});
    }
    if (trace) {
      for (int64_t n = 0; n < run; ++n) {
        SimulationStep(world_, settings_);
        AppendTraceRows(*trace, world_);
      }
    } else {
      SimulationStep(world_, settings_, run);
    }
    steps -= run;
    FollowReplay();
  }
}
