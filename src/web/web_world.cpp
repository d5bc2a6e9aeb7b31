/*
 * Turns the page's texts into calls on one run session, and the session's state back into texts
 * and pixels. Setup or OpenRecord gives the session its world. Step and StepTraced both go through
 * Run, and Record and Picture then read the same session. Text that is refused and exceptions from
 * the session's setup calls come back as a message, with "" for success.
 */
#include "web/web_world.h"

#include <exception>
#include <optional>

#include "platform/int_parse.h"
#include "platform/random.h"
#include "run/run_record.h"
#include "simulation/picture.h"
#include "simulation/settings_table.h"
#include "simulation/trace.h"

TWebWorld::~TWebWorld() { TearDownWorld(session_.World); }

std::string TWebWorld::Setup(const std::string& cellSizeText, const std::string& agentsText,
                             const std::string& seedText) {
  TSetupTexts texts;
  texts.CellSizeText = cellSizeText;
  texts.AgentCountText = agentsText;
  uint64_t seed = 0;
  if (seedText.empty()) {
    seed = SeedFromClock();
  } else if (const std::optional<uint64_t> parsed = TryStrToUInt64(seedText)) {
    // The seed is settled before the session is touched, so a refused seed text leaves the current
    // world running.
    seed = *parsed;
  } else {
    return "'" + seedText + "' is not a seed (digits only, 0 to 18446744073709551615)";
  }
  try {
    session_.Setup(texts, seed);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

std::string TWebWorld::OpenRecord(const std::string& text, int64_t toStep) {
  TRunRecord record;
  std::string error;
  if (!ParseRunRecord(text, record, error)) return error;
  // Checked before StartReplay, so a refused record leaves the session alone. The bound itself,
  // 9007199254740991, is accepted.
  if (record.Steps > kMaxSteps)
    return "the run was saved at step " + std::to_string(record.Steps) + ", beyond the largest step count " +
           std::to_string(kMaxSteps) + " this edition counts exactly";
  try {
    session_.StartReplay(record, TSetupTexts(), "");
  } catch (const std::exception& e) {
    return e.what();
  }
  // Only a negative toStep means the saved step count; 0 takes no step, as Run's loop needs a
  // count above 0.
  Step(toStep < 0 ? record.Steps : toStep);
  return "";
}

void TWebWorld::Step(int64_t steps) { Run(steps, nullptr); }

std::string TWebWorld::StepTraced(int64_t steps) {
  std::string rows;
  Run(steps, &rows);
  return rows;
}

std::string TWebWorld::SetStepSetting(const std::string& name, const std::string& valueText) {
  const TSetting* setting = SettingNamed(name);
  // A setting found under a Name that differs from the given text is refused, as is one with
  // another reach.
  if (!setting || setting->Name != name || setting->Reach != TSettingReach::Step)
    return "'" + name + "' is not a setting that may change between steps";
  int32_t value = 0;
  if (setting->Kind == TSettingKind::Choice) {
    if (!ChoiceValue(*setting, valueText, value))
      return "'" + valueText + "' is not a " + setting->Title + " (" + JoinedChoices(*setting, " or ") + ")";
  } else {
    const std::optional<int32_t> number = TryStrToInt(valueText);
    if (!number) return "'" + valueText + "' is not a whole number for the " + setting->Title;
    value = *number;
    if (value < setting->Min || value > setting->Max)
      return std::string(setting->Title) + " " + std::to_string(value) + " is out of range (" + BoundsText(*setting) +
             ")";
  }
  // Reached only with a value that passed the checks above, so a refusal changes nothing in the
  // session.
  session_.ChangeSetting(setting->Id, value);
  return "";
}

std::string TWebWorld::StepSettingText(const std::string& name) const {
  const TSetting* setting = SettingNamed(name);
  if (!setting || setting->Name != name || setting->Reach != TSettingReach::Step) return "";
  return SettingValueText(*setting, StepSettingValue(session_.Settings, setting->Id));
}

const std::vector<uint8_t>& TWebWorld::Picture() {
  if (session_.World.Exists) {
    Paint(session_.World, painted_);
    painted_.PixelsRgba(picture_);
  } else {
    picture_.clear();
  }
  // The reference is to a member buffer that the next call rewrites or clears.
  return picture_;
}

std::string TWebWorld::Record() const {
  TRunRecord record = session_.Record;
  // The step count goes into the copy, so the session's own record is not altered by asking for
  // its text.
  record.Steps = session_.World.StepCount;
  return RunRecordText(record);
}

void TWebWorld::Run(int64_t steps, std::string* trace) {
  const TWorld& world = session_.World;
  while (steps > 0 && world.Exists) {
    const int64_t before = world.StepCount;
    // A trace row needs a step of its own.
    const TRunSession::TStop stop = session_.Step(trace ? 1 : steps);
    // Measured from the world, because a call may take fewer steps than asked: after 4 of 10, the
    // loop asks for the remaining 6.
    const int64_t done = world.StepCount - before;
    if (trace && done > 0) AppendTraceRows(*trace, world);
    steps -= done;
    // The end of a replay ends the session's steps, not the page's: the
    // run goes on with the settings of the record's last step.
    if (done == 0 && stop != TRunSession::TStop::ReplayEnd) break;
  }
}
