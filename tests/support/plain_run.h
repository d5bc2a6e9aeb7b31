#pragma once
// A recorded run stepped the plain way, one step at a time from its setup
// with the settings the record gives each step: the world and the coverage
// history the window must show at that step.
#include <cstdint>

#include "run/run_record.h"
#include "simulation/csv_columns.h"
#include "simulation/world.h"
#include "run/coverage_history.h"

struct TPlainRun {
  TWorld World;
  TCoverageHistory Coverage;
};

inline TPlainRun PlainRun(const TRunRecord& record, int64_t steps) {
  TPlainRun run;
  SetupWorld(run.World, SetupOf(record.Settings), record.Seed());
  const int64_t cells = static_cast<int64_t>(run.World.CellCount());
  for (int64_t step = 1; step <= steps; ++step) {
    SimulationStep(run.World, SettingsAtStep(record, step), 1);
    run.Coverage.Record(Coverage(run.World.VisitedCells, cells));
  }
  return run;
}
