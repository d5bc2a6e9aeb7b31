/*
 * Picks the settings a sweep can vary out of the settings table. The rows IsSwept accepts are
 * sorted by SweepOrder and each becomes a TSweptSetting. Lookups search that list or go back to
 * the table by id.
 */
#include "sweep/sweep_settings.h"

#include <algorithm>

TPerSetting<std::vector<int32_t>> DefaultSweptLists() {
  TPerSetting<std::vector<int32_t>> lists;
  for (const TSetting& setting : kSettings)
    if (IsSwept(setting)) lists[setting.Id] = {SettingDefault(setting.Id)};
  return lists;
}

// The :: before AxisTitle is needed because inside the class the member of that name hides the
// function.
TSweptSetting::TSweptSetting(TSettingId id)
    : Id(id),
      Name(ColumnName(SettingOf(id))),
      Option(OptionName(SettingOf(id))),
      Help(std::string(SettingOf(id).Kind == TSettingKind::Choice
                           ? JoinedChoices(SettingOf(id), ", ") + " or " +
                                 JoinedChoices(SettingOf(id), ",", ",")
                           : SettingOf(id).Plural) +
           RangeAndDefault(SettingOf(id))),
      AxisTitle(::AxisTitle(SettingOf(id))),
      Min(static_cast<int32_t>(SettingOf(id).Min)),
      Max(static_cast<int32_t>(SettingOf(id).Max)),
      Named(SettingOf(id).Kind == TSettingKind::Choice) {}

const std::vector<TSweptSetting> kSweptSettings = [] {
  std::vector<const TSetting*> swept;
  for (const TSetting& setting : kSettings)
    if (IsSwept(setting)) swept.push_back(&setting);
  // SweepRunAt decodes a run's index by this order, so a changed SweepOrder gives the same index
  // other settings; equal values would leave the order unspecified.
  std::sort(swept.begin(), swept.end(),
            [](const TSetting* a, const TSetting* b) { return a->SweepOrder < b->SweepOrder; });
  std::vector<TSweptSetting> settings;
  for (const TSetting* setting : swept) settings.emplace_back(setting->Id);
  return settings;
}();

// The pointer is into kSweptSettings itself, so it can be compared by address, as SummarizeSweep
// does.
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
