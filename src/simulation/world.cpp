#include "simulation/world.h"

#include <cmath>
#include <cstdlib>

#include "platform/int_parse.h"
#include "platform/rounding.h"

namespace {

struct TParsedSetup {
  int32_t CellSize;
  int32_t AgentCount;
};

TParsedSetup ParseSetup(const TSetupSettings& settings) {
  const int32_t cellSize = StrToInt(settings.CellSizeText);
  if (cellSize < kMinCellSize || cellSize > kMaxCellSize)
    throw SetupError("cell size " + std::to_string(cellSize) + " is out of range (1 to 10)");
  const int32_t agentCount = StrToInt(settings.AgentCountText);
  if (agentCount < 1)
    throw SetupError("agent count " + std::to_string(agentCount) +
                     " is too small: the world needs at least 1 agent to lead");
  if (settings.PanelWidth < 1 || settings.PanelHeight < 1)
    throw SetupError("the drawing panel has no area");
  return {cellSize, agentCount};
}

// Start column (or row) of the agents: 50, or the middle of a grid of 50 or
// fewer cells, where 50 would lie outside.
int32_t StartIndex(int32_t count) { return count > 50 ? 50 : count / 2; }

}  // namespace

void CheckSetupSettings(const TSetupSettings& settings) { ParseSetup(settings); }

void SetupWorld(TWorld& world, const TSetupSettings& settings, uint64_t seed) {
  const TParsedSetup parsed = ParseSetup(settings);
  TearDownWorld(world);
  world.Seed = seed;
  world.PanelWidth = settings.PanelWidth;
  world.PanelHeight = settings.PanelHeight;
  world.CellSize = parsed.CellSize;
  world.HalfCell = RoundHalfEven(world.CellSize / 2.0);
  world.Columns = RoundHalfEven(static_cast<double>(world.PanelWidth) / world.CellSize);
  world.Rows = RoundHalfEven(static_cast<double>(world.PanelHeight) / world.CellSize);
  world.Agents.clear();
  world.Cells.assign(static_cast<size_t>(world.Columns) * world.Rows, TCell());
  CreateLayers(world);
  CreateCells(world);
  CreateAgents(world, parsed.AgentCount);
  world.StepCount = 0;
  world.VisitedCells = 0;
  world.FieldMax = 0.0;
  world.FieldMin = 0.0;
  world.Exists = true;
}

void SimulationStep(TWorld& world, const TStepSettings& settings) {
  const TAgent& lead = world.Agents.front();
  UpdateField(world, lead.Column, lead.Row);
  DrawWorld(world);
  MoveAgents(world, settings);
  ++world.StepCount;
}

void TearDownWorld(TWorld& world) {
  world.StepCount = 0;
  world.VisitedCells = 0;
  world.Agents.clear();
  world.Agents.shrink_to_fit();
  ReleaseLayers(world);
  world.Cells.clear();
  world.Cells.shrink_to_fit();
  world.Exists = false;
}

void CreateLayers(TWorld& world) {
  world.CellLayer = TCanvas(world.PanelWidth, world.PanelHeight);
  world.AgentLayer = TCanvas(world.PanelWidth, world.PanelHeight);
}

void ReleaseLayers(TWorld& world) {
  world.CellLayer = TCanvas();
  world.AgentLayer = TCanvas();
}

void ClearAgentLayer(TWorld& world) {
  TCanvas& canvas = world.AgentLayer;
  canvas.BrushColor = clWhite;
  canvas.PenColor = clWhite;
  canvas.Rectangle(0, 0, world.PanelWidth, world.PanelHeight);
}

void CreateCells(TWorld& world) {
  for (int32_t i = 0; i < world.Rows; ++i)
    for (int32_t j = 0; j < world.Columns; ++j)
      world.Cell(j, i) = TCell(j * world.CellSize + world.HalfCell, i * world.CellSize + world.HalfCell,
                               world.HalfCell, 0);
  ResetCells(world);
}

void ResetCells(TWorld& world) {
  world.Random.Reseed(world.Seed);
  for (int32_t i = 0; i < world.Rows; ++i) {
    for (int32_t j = 0; j < world.Columns; ++j) {
      TCell& cell = world.Cell(j, i);
      cell.Shade = 255;
      cell.ScaleMax = 1.0;
      cell.Chemical = 0.0;
      cell.Paint(world.CellLayer);
    }
  }
}

void CreateAgents(TWorld& world, int32_t count) {
  world.Agents.assign(static_cast<size_t>(count), TAgent());
  PlaceAgents(world);
}

void PlaceAgents(TWorld& world) {
  world.Random.Reseed(world.Seed);
  for (TAgent& agent : world.Agents) {
    agent.Column = StartIndex(world.Columns);
    agent.Row = StartIndex(world.Rows);
    agent.CenterX = agent.Column * world.CellSize + world.HalfCell;
    agent.CenterY = agent.Row * world.CellSize + world.HalfCell;
    agent.Radius = 2;
    agent.Kind = world.Random.RandomInt(2);
    agent.Heading = world.Random.RandomInt(360);
    agent.Paint(world.AgentLayer);
  }
}

void WrapCell(const TWorld& world, int32_t& column, int32_t& row) {
  if (column < 0)
    column += world.Columns;
  else if (column > world.Columns - 1)
    column -= world.Columns;
  if (row < 0)
    row += world.Rows;
  else if (row > world.Rows - 1)
    row -= world.Rows;
}

int32_t PixelDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  return RoundHalfEven(std::sqrt(dx * dx + dy * dy));
}

void UpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  TCell& lead = world.Cell(leadColumn, leadRow);
  if (!lead.Visited) ++world.VisitedCells;
  lead.Visited = true;
  const int32_t leadX = lead.PositionX, leadY = lead.PositionY;
  double fieldMax = 0.1;
  double fieldMin = 99999999999.0;
  const double hc = world.Columns / 2.0;
  const double hr = world.Rows / 2.0;
  const int32_t size = world.CellSize, half = world.HalfCell;
  for (int32_t i = 0; i < world.Rows; ++i) {
    for (int32_t j = 0; j < world.Columns; ++j) {
      TCell& cell = world.Cell(j, i);
      int32_t bx = cell.PositionX;
      int32_t by = cell.PositionY;
      // Beyond half the grid along an axis, the nearest copy on the torus
      // lies on the other side.
      if (std::abs(leadColumn - j) > hc)
        bx = j < hc ? (j + world.Columns) * size + half : (j - world.Columns) * size + half;
      if (std::abs(leadRow - i) > hr)
        by = i < hr ? (i + world.Rows) * size + half : (i - world.Rows) * size + half;
      cell.Distance = PixelDistance(bx, by, leadX, leadY);
      cell.Chemical = cell.Chemical + std::sqrt(cell.Distance * 0.01);
      if (cell.Chemical > fieldMax) fieldMax = cell.Chemical;
      if (cell.Chemical < fieldMin) fieldMin = cell.Chemical;
    }
  }
  world.FieldMax = fieldMax;
  world.FieldMin = fieldMin;
}

void DrawWorld(TWorld& world) {
  ClearAgentLayer(world);
  for (int32_t i = 0; i < world.Rows; ++i) {
    for (int32_t j = 0; j < world.Columns; ++j) {
      TCell& cell = world.Cell(j, i);
      cell.Paint(world.CellLayer);
      cell.ScaleMax = world.FieldMax;
      cell.ScaleMin = world.FieldMin;
    }
  }
  for (const TAgent& agent : world.Agents) agent.Paint(world.AgentLayer);
}

void Sense(const TWorld& world, TAgent& agent, int32_t angleThreshold) {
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
    values[n] = world.Cell(c, r).Chemical;
    agent.ScentSum += values[n];
    total += values[n];
  }
  agent.Shares.clear();
  for (size_t n = 0; n < agent.Candidates.size(); ++n) agent.Shares.push_back(values[n] / total * 100);
}

void MoveAgents(TWorld& world, const TStepSettings& settings) {
  for (TAgent& agent : world.Agents) {
    Sense(world, agent, settings.AngleThreshold);
    agent.ChangeHeading(settings.AngleThreshold, settings.WiggleThreshold, settings.SelectionMode,
                        world.Random);
    int32_t c = agent.Column + agent.StepX;
    int32_t r = agent.Row + agent.StepY;
    WrapCell(world, c, r);
    agent.Column = c;
    agent.Row = r;
    agent.CenterX = c * world.CellSize + world.HalfCell;
    agent.CenterY = r * world.CellSize + world.HalfCell;
    world.Cell(c, r).State = agent.Kind;
  }
}

std::vector<TColor> ComposedPicture(const TWorld& world) {
  return ComposeLayers(world.CellLayer, world.AgentLayer);
}
