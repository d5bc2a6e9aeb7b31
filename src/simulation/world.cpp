#include "simulation/world.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/int_parse.h"
#include "platform/rounding.h"
#include "simulation/field_kernels.h"
#include "simulation/field_threads.h"
#include "simulation/movement.h"

namespace {

void CheckCellSize(int32_t cellSize) {
  if (cellSize < kMinCellSize || cellSize > kMaxCellSize)
    throw SetupError("cell size " + std::to_string(cellSize) + " is out of range (" +
                     BoundsText(SettingOf(TSettingId::CellSize)) + ")");
}

void CheckSetup(const TSetup& setup) {
  CheckCellSize(setup.CellSize);
  if (setup.AgentCount < SettingMin(TSettingId::Agents))
    throw SetupError("agent count " + std::to_string(setup.AgentCount) + " is too small: the world needs " +
                     RangeText(SettingOf(TSettingId::Agents)) + " agent to lead");
  // The grid needs at least one cell each way: the lead agent stands on one.
  if (RoundHalfEven(static_cast<double>(setup.PanelWidth) / setup.CellSize) < 1 ||
      RoundHalfEven(static_cast<double>(setup.PanelHeight) / setup.CellSize) < 1)
    throw SetupError("the drawing panel is too small for one cell of size " + std::to_string(setup.CellSize));
}

}  // namespace

TSetup SetupOf(const TSettingValues& values) {
  return {.CellSize = values[TSettingId::CellSize], .AgentCount = values[TSettingId::Agents]};
}

TStepSettings StepSettingsOf(const TSettingValues& values) {
  TStepSettings step;
  for (const TStepField& field : kStepFields) step.*field.Field = values[field.Id];
  return step;
}

void PutStepSettings(TSettingValues& values, const TStepSettings& step) {
  for (const TStepField& field : kStepFields) values[field.Id] = step.*field.Field;
}

TSettingValues SettingValuesOf(const TWorld& world, const TStepSettings& step) {
  TSettingValues values;
  values.Seed = world.Seed;
  values[TSettingId::CellSize] = world.CellSize;
  values[TSettingId::Agents] = static_cast<int32_t>(world.Agents.size());
  PutStepSettings(values, step);
  return values;
}

void ApplySetting(TSettingId id, int32_t value, TSetup& setup, TStepSettings& step) {
  if (id == TSettingId::CellSize) setup.CellSize = value;
  if (id == TSettingId::Agents) setup.AgentCount = value;
  for (const TStepField& field : kStepFields)
    if (field.Id == id) step.*field.Field = value;
}

int32_t StepSettingValue(const TStepSettings& step, TSettingId id) {
  for (const TStepField& field : kStepFields)
    if (field.Id == id) return step.*field.Field;
  return 0;
}

namespace {

// The fields' texts to numbers, checked in the order the form reads them.
TSetup ParseSetup(const TSetupTexts& settings) {
  TSetup setup;
  setup.CellSize = StrToInt(settings.CellSizeText);
  CheckCellSize(setup.CellSize);
  setup.AgentCount = StrToInt(settings.AgentCountText);
  setup.PanelWidth = settings.PanelWidth;
  setup.PanelHeight = settings.PanelHeight;
  CheckSetup(setup);
  return setup;
}

// Start column (or row) of the agents: 50, or the middle of a grid of 50 or
// fewer cells, where 50 would lie outside.
int32_t StartIndex(int32_t count) { return count > 50 ? 50 : count / 2; }

// The table of increments for the world's grid, also for a world whose
// geometry was set by hand.
void PrepareFieldTable(TWorld& world) {
  const TFieldTable* table = world.FieldTable.get();
  if (!table || table->Columns != world.Columns || table->Rows != world.Rows || table->CellSize != world.CellSize)
    world.FieldTable = SharedFieldTable(world.Columns, world.Rows, world.CellSize);
}

// The lead cell of the field update of step `step` is visited.
void MarkLeadVisited(TWorld& world, int32_t leadColumn, int32_t leadRow, int64_t step) {
  uint8_t& visited = world.Visited[world.CellIndex(leadColumn, leadRow)];
  if (visited) return;
  visited = 1;
  ++world.VisitedCells;
  if (world.VisitedCells == static_cast<int64_t>(world.CellCount()) && world.FirstFullCoverageStep < 0)
    world.FirstFullCoverageStep = step;
}

TAgentMark MarkOf(const TAgent& agent) { return {agent.CenterX, agent.CenterY, agent.Radius, agent.Heading}; }

// Where the increments of a field update from the lead cell (leadColumn,
// leadRow) start, for the pass's update `slot`.
void SetRuns(const TWorld& world, int32_t leadColumn, int32_t leadRow, TFieldPass& pass, int slot) {
  pass.RowRuns[slot] = world.FieldTable->RowRun.data() + static_cast<size_t>(leadRow) * world.Rows;
  pass.Shift[slot] = static_cast<uint32_t>(world.Columns - leadColumn);
}

// One pass of the field kernel over the world's field, with the runs set.
void RunFieldPass(TWorld& world, TFieldPass& pass, int steps, bool wantBounds, bool wantBefore) {
  pass.Field = world.Chemical.data();
  pass.Columns = world.Columns;
  pass.Rows = world.Rows;
  pass.Steps = steps;
  pass.Increment = world.FieldTable->Increment.data();
  pass.WantBounds = wantBounds;
  pass.WantBefore = wantBefore;
  AdvanceFieldPass(pass);
}

// `steps` (1 .. kMaxStepsPerPass) time steps with one pass over the field.
// The lead's cells are known one step ahead of the field: each step's lead
// cell gives that update's increments, and the few cells the agents sense
// are brought up to date with exactly the additions the pass will make, in
// the same order. Then the pass adds every update's increments to every
// cell. The repaint of each step moves the bounds on and marks the agents
// where they stood before the last move.
//
// Only the last pass of a run finds the bounds: those of its last update
// (FieldMax, FieldMin and the bounds the cells hold) and those of the update
// before (what a picture of the world shades with); and the pass before a
// last pass of one step, whose picture shades with that pass's bounds. Any
// other pass's bounds would be moved on before anything reads them.
void StepsInOnePass(TWorld& world, const TStepSettings& settings, int steps, bool wantBounds, bool lastPass) {
  PrepareFieldTable(world);
  TFieldPass pass;
  const double* increment = world.FieldTable->Increment.data();
  const double* chemical = world.Chemical.data();
  int done = 0;  // updates whose increments the sensed values include
  auto valueOf = [&](int32_t column, int32_t row) {
    double value = chemical[world.CellIndex(column, row)];
    for (int k = 0; k < done; ++k) value += increment[pass.RowRuns[k][row] + pass.Shift[k] + column];
    return value;
  };
  for (int k = 0; k < steps; ++k) {
    const TAgent& lead = world.Agents.front();
    world.LeadColumn = lead.Column;
    world.LeadRow = lead.Row;
    MarkLeadVisited(world, lead.Column, lead.Row, world.StepCount + 1);
    SetRuns(world, lead.Column, lead.Row, pass, k);
    done = k + 1;
    if (k + 1 == steps) {
      world.PaintedAgents.clear();
      for (const TAgent& agent : world.Agents) world.PaintedAgents.push_back(MarkOf(agent));
    }
    MoveAgentsWith(world, settings, valueOf);
    ++world.StepCount;
  }
  const bool wantBefore = lastPass && steps > 1;
  RunFieldPass(world, pass, steps, wantBounds, wantBefore);
  if (!wantBounds) {
    // The next pass moves every bound on; nothing reads them in between.
    world.FieldUpdated = true;
    return;
  }
  if (wantBefore) {
    // The last repaint shaded with the bounds of the update before it.
    world.ShadeMax = pass.BeforeMax;
    world.ShadeMin = pass.BeforeMin;
  } else {
    world.ShadeMax = world.ScaleMax;
    world.ShadeMin = world.ScaleMin;
  }
  world.FieldMax = world.ScaleMax = pass.Max;
  world.FieldMin = world.ScaleMin = pass.Min;
  world.FieldUpdated = true;
}

// The field as at setup; the random numbers from the seed again.
void ResetCells(TWorld& world) {
  world.Random.Reseed(world.Seed);
  std::fill(world.Chemical.begin(), world.Chemical.end(), 0.0);
  world.ScaleMax = world.ShadeMax = 1.0;
  world.ScaleMin = world.ShadeMin = 0.0;
}

// The cells of the world's grid, with nothing on them.
void CreateCells(TWorld& world) {
  const size_t count = static_cast<size_t>(world.Columns) * world.Rows;
  world.Chemical.assign(count, 0.0);
  world.Visited.assign(count, 0);
  world.State.assign(count, 0);
  PrepareFieldTable(world);
  ResetCells(world);
}

// Every agent at the start cell with a random kind and heading.
void PlaceAgents(TWorld& world) {
  world.Random.Reseed(world.Seed);
  world.PaintedAgents.clear();
  for (TAgent& agent : world.Agents) {
    agent.Column = StartIndex(world.Columns);
    agent.Row = StartIndex(world.Rows);
    agent.CenterX = agent.Column * world.CellSize + world.HalfCell;
    agent.CenterY = agent.Row * world.CellSize + world.HalfCell;
    agent.Radius = 2;
    agent.Kind = world.Random.RandomInt(2);
    agent.Heading = world.Random.RandomInt(360);
    world.PaintedAgents.push_back(MarkOf(agent));
  }
}

void CreateAgents(TWorld& world, int32_t count) {
  world.Agents.assign(static_cast<size_t>(count), TAgent());
  PlaceAgents(world);
}

}  // namespace

void CheckSetupTexts(const TSetupTexts& settings) { ParseSetup(settings); }

std::string CellSizeFieldText(const std::string& text) {
  const int32_t value = StrToInt(text);
  if (value > kMaxCellSize) return std::to_string(kMaxCellSize);
  if (value < kMinCellSize) return std::to_string(kMinCellSize);
  return text;
}

void SetupWorld(TWorld& world, const TSetupTexts& settings, uint64_t seed) {
  SetupWorld(world, ParseSetup(settings), seed);
}

void SetupWorld(TWorld& world, const TSetup& setup, uint64_t seed) {
  CheckSetup(setup);
  TearDownWorld(world);
  world.Seed = seed;
  world.PanelWidth = setup.PanelWidth;
  world.PanelHeight = setup.PanelHeight;
  world.CellSize = setup.CellSize;
  world.HalfCell = RoundHalfEven(world.CellSize / 2.0);
  world.Columns = RoundHalfEven(static_cast<double>(world.PanelWidth) / world.CellSize);
  world.Rows = RoundHalfEven(static_cast<double>(world.PanelHeight) / world.CellSize);
  world.Agents.clear();
  CreateCells(world);
  CreateAgents(world, setup.AgentCount);
  world.StepCount = 0;
  world.VisitedCells = 0;
  world.FirstFullCoverageStep = -1;
  world.FieldMax = 0.0;
  world.FieldMin = 0.0;
  world.FieldUpdated = false;
  world.Exists = true;
}

void SimulationStep(TWorld& world, const TStepSettings& settings, int64_t steps) {
  while (steps > 0) {
    const int now = static_cast<int>(std::min<int64_t>(steps, kMaxStepsPerPass));
    steps -= now;
    StepsInOnePass(world, settings, now, steps <= 1, steps == 0);
  }
}

void TearDownWorld(TWorld& world) {
  world.StepCount = 0;
  world.VisitedCells = 0;
  world.FirstFullCoverageStep = -1;
  world.Agents.clear();
  world.Agents.shrink_to_fit();
  world.PaintedAgents.clear();
  world.PaintedAgents.shrink_to_fit();
  world.Chemical.clear();
  world.Chemical.shrink_to_fit();
  world.Visited.clear();
  world.Visited.shrink_to_fit();
  world.State.clear();
  world.State.shrink_to_fit();
  world.FieldTable.reset();
  world.FieldUpdated = false;
  world.Exists = false;
}
