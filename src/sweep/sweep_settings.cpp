#include "sweep/sweep_settings.h"

TSweptSetting::TSweptSetting(TSettingId id, std::vector<int32_t> TSweepOptions::*values, int32_t TSweepRun::*field)
    : Id(id),
      Name(SettingOf(id).Column),
      Option(SettingOf(id).Option),
      Help(std::string(SettingOf(id).Kind == TSettingKind::Choice
                           ? JoinedChoices(SettingOf(id), ", ") + " or " +
                                 JoinedChoices(SettingOf(id), ",", ",")
                           : SettingOf(id).Plural) +
           RangeAndDefault(SettingOf(id))),
      AxisTitle(::AxisTitle(SettingOf(id))),
      Min(static_cast<int32_t>(SettingOf(id).Min)),
      Max(static_cast<int32_t>(SettingOf(id).Max)),
      Named(SettingOf(id).Kind == TSettingKind::Choice),
      Values(values),
      Field(field) {}

// Each a setting of the settings table with the lists a sweep takes and
// the value a run has.
const std::vector<TSweptSetting> kSweptSettings = {
    {TSettingId::Angle, &TSweepOptions::Angles, &TSweepRun::Angle},
    {TSettingId::Wiggle, &TSweepOptions::Wiggles, &TSweepRun::Wiggle},
    {TSettingId::CellSize, &TSweepOptions::CellSizes, &TSweepRun::CellSize},
    {TSettingId::Selection, &TSweepOptions::Selections, &TSweepRun::SelectionMode},
};

const TSweptSetting* SweptSettingNamed(const std::string& nameOrOption) {
  for (const TSweptSetting& setting : kSweptSettings)
    if (nameOrOption == setting.Name || nameOrOption == setting.Option) return &setting;
  return nullptr;
}

const char* SelectionName(int32_t mode) {
  for (const TSettingChoice& choice : SettingOf(TSettingId::Selection).Choices)
    if (choice.Value == mode) return choice.Name;
  return "";
}

std::string SweptValueText(const TSweptSetting& setting, int32_t value) {
  return SettingValueText(SettingOf(setting.Id), value);
}
