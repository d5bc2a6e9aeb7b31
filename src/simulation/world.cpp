#include "simulation/world.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/int_parse.h"
#include "platform/rounding.h"
#include "simulation/cell_rows.h"
#include "simulation/field_kernels.h"
#include "simulation/field_threads.h"
#include "simulation/torus.h"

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

void ApplySetting(TSettingId id, int32_t value, TSetup& setup, TStepSettings& step) {
  switch (id) {
    case TSettingId::CellSize: setup.CellSize = value; break;
    case TSettingId::Agents: setup.AgentCount = value; break;
    case TSettingId::Angle: step.AngleThreshold = value; break;
    case TSettingId::Wiggle: step.WiggleThreshold = value; break;
    case TSettingId::Selection: step.SelectionMode = value; break;
    case TSettingId::Steps:
    case TSettingId::Seed:
    case TSettingId::Runs: break;
  }
}

int32_t StepSettingValue(const TStepSettings& step, TSettingId id) {
  switch (id) {
    case TSettingId::Angle: return step.AngleThreshold;
    case TSettingId::Wiggle: return step.WiggleThreshold;
    case TSettingId::Selection: return step.SelectionMode;
    default: return 0;
  }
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
  setup.Layers = settings.Layers;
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

// Sense with the chemical of a cell taken from valueOf(column, row).
template <class ValueOf>
void SenseWith(const TWorld& world, TAgent& agent, int32_t angleThreshold, const ValueOf& valueOf) {
  double lo = (agent.Heading - angleThreshold) - 22.5;
  double hi = (agent.Heading + angleThreshold) - 22.5;
  NormalizeAngle(lo);
  NormalizeAngle(hi);
  const int first = OctantOf(lo);
  const int last = OctantOf(hi);
  agent.Candidates.clear();
  int octant = first - 1;
  do {
    ++octant;
    if (octant > 8) octant = 1;
    agent.Candidates.push_back(OctantDirection(octant));
  } while (octant != last);

  agent.ScentSum = 0;
  double total = 0;
  double values[8];
  for (size_t n = 0; n < agent.Candidates.size(); ++n) {
    int32_t c = agent.Column + agent.Candidates[n].dx;
    int32_t r = agent.Row + agent.Candidates[n].dy;
    WrapCell(world, c, r);
    values[n] = valueOf(c, r);
    agent.ScentSum += values[n];
    total += values[n];
  }
  agent.Shares.clear();
  for (size_t n = 0; n < agent.Candidates.size(); ++n) agent.Shares.push_back(values[n] / total * 100);
}

template <class ValueOf>
void MoveAgentsWith(TWorld& world, const TStepSettings& settings, const ValueOf& valueOf) {
  for (TAgent& agent : world.Agents) {
    SenseWith(world, agent, settings.AngleThreshold, valueOf);
    agent.ChangeHeading(settings.AngleThreshold, settings.WiggleThreshold, settings.SelectionMode,
                        world.Random);
    int32_t c = agent.Column + agent.StepX;
    int32_t r = agent.Row + agent.StepY;
    WrapCell(world, c, r);
    agent.Column = c;
    agent.Row = r;
    agent.CenterX = c * world.CellSize + world.HalfCell;
    agent.CenterY = r * world.CellSize + world.HalfCell;
    world.State[world.CellIndex(c, r)] = agent.Kind;
  }
}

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
// cell. The repaint of each step is DrawWorld's: the bounds move on and the
// agents are marked where they stood before the last move.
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
    world.LayersCurrent = false;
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
  world.LayersCurrent = false;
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
  if (setup.Layers)
    CreateLayers(world);
  else
    ReleaseLayers(world);
  CreateCells(world);
  CreateAgents(world, setup.AgentCount);
  if (setup.Layers) PaintWorld(world);
  world.StepCount = 0;
  world.VisitedCells = 0;
  world.FirstFullCoverageStep = -1;
  world.FieldMax = 0.0;
  world.FieldMin = 0.0;
  world.FieldUpdated = false;
  world.Exists = true;
}

void SimulationStep(TWorld& world, const TStepSettings& settings) {
  const TAgent& lead = world.Agents.front();
  UpdateField(world, lead.Column, lead.Row);
  DrawWorld(world);
  MoveAgents(world, settings);
  ++world.StepCount;
}

void SimulationSteps(TWorld& world, const TStepSettings& settings, int64_t steps) {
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
  ReleaseLayers(world);
  world.Chemical.clear();
  world.Chemical.shrink_to_fit();
  world.Visited.clear();
  world.Visited.shrink_to_fit();
  world.State.clear();
  world.State.shrink_to_fit();
  world.FieldTable.reset();
  world.FieldUpdated = false;
  world.LayersCurrent = false;
  world.Exists = false;
}

TCell CellAt(const TWorld& world, int32_t column, int32_t row) {
  TCell cell(column * world.CellSize + world.HalfCell, row * world.CellSize + world.HalfCell, world.HalfCell);
  const size_t n = world.CellIndex(column, row);
  cell.Chemical = world.Chemical[n];
  cell.Visited = world.Visited[n] != 0;
  cell.State = world.State[n];
  const TFieldTable* table = world.FieldTable.get();
  if (world.FieldUpdated && table && table->Columns == world.Columns && table->Rows == world.Rows)
    cell.Distance = table->Distance[FieldTableRun(*table, world.LeadColumn, world.LeadRow, row) + column];
  cell.ScaleMax = world.ScaleMax;
  cell.ScaleMin = world.ScaleMin;
  cell.Shade = ShadeOf(cell.Chemical, world.ShadeMin, world.ShadeMax);
  return cell;
}

std::vector<TCell> AllCells(const TWorld& world) {
  std::vector<TCell> cells;
  cells.reserve(world.CellCount());
  for (int32_t i = 0; i < world.Rows; ++i)
    for (int32_t j = 0; j < world.Columns; ++j) cells.push_back(CellAt(world, j, i));
  return cells;
}

void CreateLayers(TWorld& world) {
  world.CellLayer = TCanvas(world.PanelWidth, world.PanelHeight);
  world.AgentLayer = TCanvas(world.PanelWidth, world.PanelHeight);
  world.LayersCurrent = false;
}

void ReleaseLayers(TWorld& world) {
  world.CellLayer = TCanvas();
  world.AgentLayer = TCanvas();
  world.LayersCurrent = false;
}

void ClearAgentLayer(TWorld& world) {
  TCanvas& canvas = world.AgentLayer;
  canvas.BrushColor = clWhite;
  canvas.PenColor = clWhite;
  canvas.Rectangle(0, 0, world.PanelWidth, world.PanelHeight);
}

void CreateCells(TWorld& world) {
  const size_t count = static_cast<size_t>(world.Columns) * world.Rows;
  world.Chemical.assign(count, 0.0);
  world.Visited.assign(count, 0);
  world.State.assign(count, 0);
  PrepareFieldTable(world);
  ResetCells(world);
}

void ResetCells(TWorld& world) {
  world.Random.Reseed(world.Seed);
  std::fill(world.Chemical.begin(), world.Chemical.end(), 0.0);
  world.ScaleMax = world.ShadeMax = 1.0;
  world.ScaleMin = world.ShadeMin = 0.0;
  world.LayersCurrent = false;
}

void CreateAgents(TWorld& world, int32_t count) {
  world.Agents.assign(static_cast<size_t>(count), TAgent());
  PlaceAgents(world);
}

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
  world.LayersCurrent = false;
}

void WrapCell(const TWorld& world, int32_t& column, int32_t& row) {
  column = WrapIndex(column, world.Columns);
  row = WrapIndex(row, world.Rows);
}

void UpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  PrepareFieldTable(world);
  MarkLeadVisited(world, leadColumn, leadRow, world.StepCount + 1);
  TFieldPass pass;
  SetRuns(world, leadColumn, leadRow, pass, 0);
  RunFieldPass(world, pass, 1, true, false);
  world.FieldMax = pass.Max;
  world.FieldMin = pass.Min;
  world.LeadColumn = leadColumn;
  world.LeadRow = leadRow;
  world.FieldUpdated = true;
}

void DrawWorld(TWorld& world) {
  world.ShadeMax = world.ScaleMax;
  world.ShadeMin = world.ScaleMin;
  world.ScaleMax = world.FieldMax;
  world.ScaleMin = world.FieldMin;
  world.PaintedAgents.clear();
  for (const TAgent& agent : world.Agents) world.PaintedAgents.push_back(MarkOf(agent));
  world.LayersCurrent = false;
}

void Sense(const TWorld& world, TAgent& agent, int32_t angleThreshold) {
  const double* chemical = world.Chemical.data();
  SenseWith(world, agent, angleThreshold,
            [&](int32_t column, int32_t row) { return chemical[world.CellIndex(column, row)]; });
}

void MoveAgents(TWorld& world, const TStepSettings& settings) {
  const double* chemical = world.Chemical.data();
  MoveAgentsWith(world, settings,
                 [&](int32_t column, int32_t row) { return chemical[world.CellIndex(column, row)]; });
}

namespace {
constexpr int32_t kShortestChangedSquares = 8;  // pixels wide
}  // namespace

void PaintWorld(TWorld& world) {
  if (world.LayersCurrent) return;
  if (world.CellLayer.Width() != world.PanelWidth || world.CellLayer.Height() != world.PanelHeight)
    CreateLayers(world);  // left out at setup
  ClearAgentLayer(world);
  TCellRowPainter painter(world.CellLayer, world.CellSize, world.HalfCell, world.Columns);
  if (painter.PaintsAnything()) {
    // Where squares do not overlap, the world keeps the colours the layer
    // shows, and while the layer shows the last paint only the squares whose
    // colours changed are drawn again. That pays for large squares only: at
    // the smaller cell sizes most cells change colour from one step to the
    // next, and finding them costs more than drawing them.
    const bool keepsColors = !painter.SquaresOverlap() && 2 * world.HalfCell >= kShortestChangedSquares;
    if (!keepsColors) {
      world.ShownPens.clear();
      world.ShownBrushes.clear();
    }
    const bool known = keepsColors && world.ShownVersion != 0 && world.ShownVersion == world.CellLayer.Version() &&
                       world.ShownPens.size() == world.CellCount();
    if (keepsColors) {
      world.ShownPens.resize(world.CellCount());
      world.ShownBrushes.resize(world.CellCount());
    }
    std::vector<TColor> pens(static_cast<size_t>(world.Columns)), brushes(pens.size());
    const double scale = ShadeScale(world.ShadeMin, world.ShadeMax);
    const auto shadeRow = ActiveFieldKernel().ShadeRow;
    for (int32_t i = 0; i < world.Rows; ++i) {
      const size_t first = world.CellIndex(0, i);
      shadeRow(&world.Chemical[first], &world.Visited[first], world.Columns, world.ShadeMin, scale, pens.data(),
               brushes.data());
      if (!keepsColors) {
        painter.PaintRow(pens.data(), brushes.data(), i);
        continue;
      }
      TColor* const shownPens = &world.ShownPens[first];
      TColor* const shownBrushes = &world.ShownBrushes[first];
      if (known)
        painter.PaintChangedSquares(pens.data(), brushes.data(), shownPens, shownBrushes, i);
      else
        painter.PaintRow(pens.data(), brushes.data(), i);
      std::copy(pens.begin(), pens.end(), shownPens);
      std::copy(brushes.begin(), brushes.end(), shownBrushes);
    }
    world.ShownVersion = keepsColors ? world.CellLayer.Version() : 0;
  }
  for (const TAgentMark& mark : world.PaintedAgents) {
    TAgent agent;
    agent.CenterX = mark.CenterX;
    agent.CenterY = mark.CenterY;
    agent.Radius = mark.Radius;
    agent.Heading = mark.Heading;
    agent.Paint(world.AgentLayer);
  }
  world.LayersCurrent = true;
}

std::vector<TColor> ComposedPicture(TWorld& world) {
  PaintWorld(world);
  return ComposeLayers(world.CellLayer, world.AgentLayer);
}
