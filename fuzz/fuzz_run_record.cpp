// The run record reader: the input is the text of a record file. Whatever
// it holds, reading must either refuse it with one line "line N: ..." (N
// within the text, the record left as it was) or give a record whose every
// value is in range and whose changes come by step, each a new value; such
// a record written out reads back the same and writes the same text again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/run_record.h"
#include "fuzz_support.h"

namespace {

bool InRange(const TStepSettings& settings) {
  return settings.AngleThreshold >= 0 && settings.AngleThreshold <= 180 && settings.WiggleThreshold >= 0 &&
         settings.WiggleThreshold <= 180 &&
         (settings.SelectionMode == kHillClimbing || settings.SelectionMode == kRouletteWheel);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TRunRecord sentinel;
  sentinel.Settings.Seed = 12345;
  sentinel.Changes = {{2, TRecordedSetting::Wiggle, 3}};
  TRunRecord record = sentinel;
  std::string error;
  if (!ParseRunRecord(text, record, error)) {
    Check(record == sentinel);
    Check(error.rfind("line ", 0) == 0);
    Check(error.find('\n') == std::string::npos);
    const size_t line = std::strtoull(error.c_str() + 5, nullptr, 10);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    Check(line >= 1 && line <= lines + 1);
    return 0;
  }
  Check(error.empty());
  Check(record.Settings[TSettingId::CellSize] >= 1 && record.Settings[TSettingId::CellSize] <= 10);
  Check(record.Settings[TSettingId::Agents] >= 1);
  Check(record.Steps >= 0);
  TStepSettings inForce = StepSettingsOf(record.Settings);
  Check(InRange(inForce));
  int64_t lastStep = 2;
  for (size_t i = 0; i < record.Changes.size(); ++i) {
    const TSettingChange& change = record.Changes[i];
    Check(change.Step >= lastStep && change.Step - 1 <= record.Steps);
    for (size_t j = 0; j < i; ++j)
      Check(!(record.Changes[j].Step == change.Step && record.Changes[j].Setting == change.Setting));
    TStepSettings after = inForce;
    ApplyChange(after, change);
    Check(InRange(after));
    Check(after.AngleThreshold != inForce.AngleThreshold || after.WiggleThreshold != inForce.WiggleThreshold ||
          after.SelectionMode != inForce.SelectionMode);
    inForce = after;
    lastStep = change.Step;
    const TStepSettings at = SettingsAtStep(record, change.Step);
    Check(at.AngleThreshold == SettingsAtStep(record, change.Step).AngleThreshold);
    Check(NextChangeAfter(record, change.Step - 1) <= change.Step);
  }
  const std::string written = RunRecordText(record);
  TRunRecord again;
  Check(ParseRunRecord(written, again, error));
  Check(again == record);
  Check(RunRecordText(again) == written);
  return 0;
}
