#include "sweep/sweep_runs.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/counted.h"
#include "platform/random.h"

int64_t SweepRunCount(const TSweepOptions& options) {
  int64_t count = options.Settings[TSettingId::Runs];
  for (const TSweptSetting& setting : kSweptSettings) count *= static_cast<int64_t>(options.Lists[setting.Id].size());
  return count;
}

int64_t ShardRunCount(int64_t total, int32_t index, int32_t count) {
  return total > index ? (total - index + count - 1) / count : 0;
}

uint64_t SweepRunSeed(uint64_t baseSeed, int64_t index) {
  TRandom random(baseSeed + static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ull);
  return random.Next();
}

namespace {
// The inverse of an odd number modulo 2^64 (Newton's iteration; each round
// doubles the correct low bits, from 3).
constexpr uint64_t InverseModulo64(uint64_t a) {
  uint64_t x = a;
  for (int round = 0; round < 6; ++round) x *= 2 - a * x;
  return x;
}
}  // namespace

uint64_t SweepBaseSeed(uint64_t runSeed, int64_t index) {
  // SplitMix64's mix undone step by step: each z ^= z >> k by repeating
  // the shift until nothing is left, each product by the inverse factor.
  uint64_t z = runSeed;
  z ^= (z >> 31) ^ (z >> 62);
  z *= InverseModulo64(0x94D049BB133111EBull);
  z ^= (z >> 27) ^ (z >> 54);
  z *= InverseModulo64(0xBF58476D1CE4E5B9ull);
  z ^= (z >> 30) ^ (z >> 60);
  return z - (static_cast<uint64_t>(index) + 1) * 0x9E3779B97F4A7C15ull;
}

TSweepRun SweepRunAt(const TSweepOptions& options, uint64_t baseSeed, int64_t index) {
  TSweepRun run;
  run.Index = index;
  run.Settings = options.Settings;
  run.Settings.Seed = SweepRunSeed(baseSeed, index);
  run.BaseSeed = baseSeed;
  // The index in mixed radix: runs per combination fastest, then the
  // settings from the last to the first.
  int64_t rest = index / options.Settings[TSettingId::Runs];
  for (auto setting = kSweptSettings.rbegin(); setting != kSweptSettings.rend(); ++setting) {
    const std::vector<int32_t>& values = options.Lists[setting->Id];
    const int64_t n = static_cast<int64_t>(values.size());
    run.Settings[setting->Id] = values[static_cast<size_t>(rest % n)];
    rest /= n;
  }
  return run;
}

bool SameRun(const TSweepRun& a, const TSweepRun& b) {
  // Every setting a row shows; a sweep's own (runs) is not the run's.
  for (const TSetting& setting : kSettings)
    if (setting.HasColumn && a.Settings[setting.Id] != b.Settings[setting.Id]) return false;
  return a.Seed() == b.Seed();
}

std::string DescribeRun(const TSweepRun& run) {
  std::string text;
  for (const TSweptSetting& setting : kSweptSettings) {
    if (setting.Named) {
      text += SweptValueText(setting, run.Settings[setting.Id]);
    } else {
      text += setting.Name;
      text += ' ' + std::to_string(run.Settings[setting.Id]);
    }
    text += ", ";
  }
  std::replace(text.begin(), text.end(), '_', ' ');
  return text + Counted(run.Settings[TSettingId::Agents], "agent") + ", " +
         Counted(run.Settings[TSettingId::Steps], "step") + ", seed " + std::to_string(run.Seed());
}

bool RunSweepPoint(TWorld& world, const TSweepRun& run, TSweepResult& result, bool (*stop)()) {
  SetupWorld(world, SetupOf(run.Settings), run.Seed());
  return MeasureRun(world, StepSettingsOf(run.Settings), run.Settings[TSettingId::Steps], result, stop);
}

bool MeasureRun(TWorld& world, const TStepSettings& settings, int32_t steps, TSweepResult& result,
                bool (*stop)()) {
  result = TSweepResult();
  result.Cells = static_cast<int64_t>(world.CellCount());
  const int64_t firstStep = world.StepCount + 1;
  const bool fullBefore = world.VisitedCells == result.Cells;
  // Steps in runs of a thousand or so, checking for a stop between them.
  for (int32_t done = 0; done < steps;) {
    if (stop && stop()) return false;
    const int32_t now = std::min(steps - done, 1024);
    SimulationStep(world, settings, now);
    done += now;
  }
  if (steps > 0) {
    if (fullBefore)
      result.FirstFullCoverageStep = firstStep;
    else if (world.FirstFullCoverageStep >= firstStep)
      result.FirstFullCoverageStep = world.FirstFullCoverageStep;
  }
  result.VisitedCells = world.VisitedCells;
  result.FieldMax = world.FieldMax;
  result.FieldMin = world.FieldMin;
  return true;
}

