/*
 * Ties each sweep option to the list it fills, the run field it sets and the world setting it
 * reaches, using member pointers and captureless functions. Lookup and value formatting read the
 * same rows.
 */
#include "headless/sweep_settings.h"

// Rows are filled by position, so they must follow the field order of TSweptSetting; swapped Min
// and Max would still compile. Cell size alone goes into the setup, the others into the step
// settings.
const std::vector<TSweptSetting> kSweptSettings = {
    {"angle", "--angle", "angle thresholds, 0 to 180 (default 157)", "angle threshold (degrees)", 0, 180, false,
     &TSweepOptions::Angles, &TSweepRun::Angle,
     [](int32_t value, TSetup&, TStepSettings& step) { step.AngleThreshold = value; }},
    {"wiggle", "--wiggle", "wiggle thresholds, 0 to 180 (default 0)", "wiggle threshold (degrees)", 0, 180, false,
     &TSweepOptions::Wiggles, &TSweepRun::Wiggle,
     [](int32_t value, TSetup&, TStepSettings& step) { step.WiggleThreshold = value; }},
    {"cell_size", "--cell-size", "cell sizes, 1 to 10 (default 4)", "cell size (pixels)", kMinCellSize, kMaxCellSize,
     false, &TSweepOptions::CellSizes, &TSweepRun::CellSize,
     [](int32_t value, TSetup& setup, TStepSettings&) { setup.CellSize = value; }},
    {"selection", "--selection",
     "hill, roulette or hill,roulette (default hill)\n"
     "a LIST is comma-separated values or ranges A:B:STEP\n"
     "(A to B inclusive; A:B steps by 1), e.g. 0:180:10 or 45,90,135",
     "selection method", kRouletteWheel, kHillClimbing, true, &TSweepOptions::Selections, &TSweepRun::SelectionMode,
     [](int32_t value, TSetup&, TStepSettings& step) { step.SelectionMode = value; }},
};

const TSweptSetting* SweptSettingNamed(const std::string& nameOrOption) {
  // Exact, case-sensitive match: "angle" and "--angle" both give the first row, "Angle" none.
  for (const TSweptSetting& setting : kSweptSettings)
    if (nameOrOption == setting.Name || nameOrOption == setting.Option) return &setting;
  return nullptr;
}

// Any mode but kRouletteWheel reads as "hill", even one out of range.
const char* SelectionName(int32_t mode) { return mode == kRouletteWheel ? "roulette" : "hill"; }

std::string SweptValueText(const TSweptSetting& setting, int32_t value) {
  return setting.Named ? SelectionName(value) : std::to_string(value);
}
