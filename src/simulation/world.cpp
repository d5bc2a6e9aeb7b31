#include "simulation/world.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdlib>

#include "platform/int_parse.h"
#include "platform/rounding.h"
#include "simulation/cell_rows.h"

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
  // The grid needs at least one cell each way: the lead agent stands on one.
  if (RoundHalfEven(static_cast<double>(settings.PanelWidth) / cellSize) < 1 ||
      RoundHalfEven(static_cast<double>(settings.PanelHeight) / cellSize) < 1)
    throw SetupError("the drawing panel is too small for one cell of size " + std::to_string(cellSize));
  return {cellSize, agentCount};
}

// Start column (or row) of the agents: 50, or the middle of a grid of 50 or
// fewer cells, where 50 would lie outside.
int32_t StartIndex(int32_t count) { return count > 50 ? 50 : count / 2; }

// The table for the world's grid and a copy of the field of the right
// size, also for a world whose cells were built by hand.
void PrepareField(TWorld& world) {
  const TFieldTable& table = world.FieldTable;
  if (table.Columns != world.Columns || table.Rows != world.Rows || table.CellSize != world.CellSize)
    world.FieldTable = BuildFieldTable(world.Columns, world.Rows, world.CellSize);
  if (world.FieldCopy.size() != world.Cells.size()) {
    world.FieldCopy.resize(world.Cells.size());
    for (size_t n = 0; n < world.Cells.size(); ++n) world.FieldCopy[n] = world.Cells[n].Chemical;
  }
}

void MarkLeadVisited(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  TCell& lead = world.Cell(leadColumn, leadRow);
  if (!lead.Visited) ++world.VisitedCells;
  lead.Visited = true;
}

// A cell's part of the field update; returns its new value.
inline double UpdateCell(TCell& cell, int32_t distance, const double* incrementOfDistance) {
  cell.Distance = distance;
  const double chemical = cell.Chemical + incrementOfDistance[distance];
  cell.Chemical = chemical;
  return chemical;
}

// ShadeScale of the bounds of the last cell shaded: the cells of a repaint
// nearly always share their bounds, so the division is done again only
// when they change. The two bounds are compared bit for bit (0.0 and -0.0
// count as different), both at once: ScaleMax and ScaleMin lie side by side.
static_assert(offsetof(TCell, ScaleMin) == offsetof(TCell, ScaleMax) + sizeof(double));

class TShadeScaleCache {
 public:
  explicit TShadeScaleCache(const TCell& first) { Take(first); }
  // The ShadeScale of the cell's bounds; Min() is then its ScaleMin.
  double For(const TCell& cell) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(BoundsOf(cell), bounds_)) != 0xFFFF) Take(cell);
    return scale_;
  }
  double Min() const { return min_; }

 private:
  static __m128i BoundsOf(const TCell& cell) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cell.ScaleMax));
  }
  void Take(const TCell& cell) {
    bounds_ = BoundsOf(cell);
    min_ = cell.ScaleMin;
    scale_ = ShadeScale(cell.ScaleMin, cell.ScaleMax);
  }

  __m128i bounds_;
  double min_ = 0.0;
  double scale_ = 0.0;
};

// A cell's part of the repaint before its square is drawn: its Shade from
// the bounds it holds, then the bounds for its next paint.
inline void ShadeCell(TCell& cell, TShadeScaleCache& scale, double nextScaleMax, double nextScaleMin) {
  const double k = scale.For(cell);
  cell.Shade = ScaledShade(cell.Chemical, scale.Min(), k);
  cell.ScaleMax = nextScaleMax;
  cell.ScaleMin = nextScaleMin;
}

// The start of a field update: the lead cell marked, the table and the
// copy made ready, and the update's bounds found from the copy.
TFieldBounds StartFieldUpdate(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  PrepareField(world);
  MarkLeadVisited(world, leadColumn, leadRow);
  return AdvanceField(world.FieldCopy, world.FieldTable, leadColumn, leadRow);
}

// One row of the field update; the new values' bounds are added to
// `walked`, through plain locals that the compiler keeps in registers (the
// fields of a TFieldBounds went through memory on every cell).
void UpdateRow(TCell* cells, int32_t columns, const int32_t* distances, const double* incrementOfDistance,
               TFieldBounds& walked) {
  double high = walked.Max, low = walked.Min;
  for (int32_t j = 0; j < columns; ++j) {
    const double chemical = UpdateCell(cells[j], distances[j], incrementOfDistance);
    high = chemical > high ? chemical : high;  // as TFieldBounds::Add
    low = chemical < low ? chemical : low;
  }
  walked.Max = high;
  walked.Min = low;
}

// The walk over the cells found the bounds `walked`; the copy gave
// `expected`. They differ only when a Chemical was changed outside the
// world's operations, and then the copy is taken afresh from the cells.
bool CopyWasUpToDate(TWorld& world, const TFieldBounds& walked, const TFieldBounds& expected) {
  if (walked.Max == expected.Max && walked.Min == expected.Min) return true;
  for (size_t n = 0; n < world.Cells.size(); ++n) world.FieldCopy[n] = world.Cells[n].Chemical;
  return false;
}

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
  UpdateFieldAndDrawWorld(world, lead.Column, lead.Row);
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
  world.FieldTable = TFieldTable();
  world.FieldCopy.clear();
  world.FieldCopy.shrink_to_fit();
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
  world.FieldCopy.assign(world.Cells.size(), 0.0);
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

// The field update in two passes: first over the compact FieldCopy, which
// gives the update's bounds as the step needs them before its walk (see
// UpdateFieldAndDrawWorld); then over the cells, which finds the bounds
// again. Both passes see the same values, unless a Chemical was changed
// outside the world's operations; then the cells' own bounds count.
void UpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  const TFieldBounds expected = StartFieldUpdate(world, leadColumn, leadRow);
  const TFieldTable& table = world.FieldTable;
  TFieldBounds walked;
  for (int32_t i = 0; i < world.Rows; ++i) {
    TCell* cells = &world.Cell(0, i);
    const int32_t* distances = &table.Distance[FieldTableRun(table, leadColumn, leadRow, i)];
    UpdateRow(cells, world.Columns, distances, table.IncrementOfDistance.data(), walked);
  }
  CopyWasUpToDate(world, walked, expected);
  world.FieldMax = walked.Max;
  world.FieldMin = walked.Min;
}

void DrawWorld(TWorld& world) {
  ClearAgentLayer(world);
  TCellRowPainter painter(world.CellLayer, world.CellSize, world.HalfCell, world.Columns);
  for (int32_t i = 0; i < world.Rows; ++i) {
    TCell* cells = &world.Cell(0, i);
    TShadeScaleCache scale(cells[0]);
    for (int32_t j = 0; j < world.Columns; ++j)
      ShadeCell(cells[j], scale, world.FieldMax, world.FieldMin);
    painter.PaintRow(cells, i);
  }
  for (const TAgent& agent : world.Agents) agent.Paint(world.AgentLayer);
}

// Asks for the memory of the cell 32 places further on. The address is
// worked out as a number, for the last cells lie beyond the grid's end: a
// prefetch of memory that is not there is dropped without a fault.
inline void PrefetchAhead(const TCell* cell) {
  const uintptr_t ahead = reinterpret_cast<uintptr_t>(cell) + 32 * sizeof(TCell);
  __builtin_prefetch(reinterpret_cast<const void*>(ahead), 1);
}

// One row of the walk: each cell updated, then shaded with the bounds it
// holds and handed the bounds `next`; the new values' bounds are added to
// `walked`, as in UpdateRow. Kept apart from the painting, so that the
// running bounds stay in registers there too.
void UpdateAndShadeRow(TCell* cells, int32_t columns, const int32_t* distances, const double* incrementOfDistance,
                       const TFieldBounds& next, TFieldBounds& walked) {
  TShadeScaleCache scale(cells[0]);
  double high = walked.Max, low = walked.Min;
  for (int32_t j = 0; j < columns; ++j) {
    PrefetchAhead(&cells[j]);  // the processor's own prefetching falls behind at cell size 1
    const double chemical = UpdateCell(cells[j], distances[j], incrementOfDistance);
    high = chemical > high ? chemical : high;  // as TFieldBounds::Add
    low = chemical < low ? chemical : low;
    ShadeCell(cells[j], scale, next.Max, next.Min);
  }
  walked.Max = high;
  walked.Min = low;
}

// At cell size 1 the cells fill several megabytes, so a step that walked
// them once for the update and again for the repaint would spend its time
// waiting for memory. All the repaint needs from the whole update are the
// bounds that each cell takes over after its paint, and the compact copy of
// the field gives those before the walk; so each row of cells is updated
// and painted while it is at hand.
void UpdateFieldAndDrawWorld(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  ClearAgentLayer(world);
  const TFieldBounds expected = StartFieldUpdate(world, leadColumn, leadRow);
  const TFieldTable& table = world.FieldTable;
  TCellRowPainter painter(world.CellLayer, world.CellSize, world.HalfCell, world.Columns);
  TFieldBounds walked;
  for (int32_t i = 0; i < world.Rows; ++i) {
    TCell* cells = &world.Cell(0, i);
    const int32_t* distances = &table.Distance[FieldTableRun(table, leadColumn, leadRow, i)];
    UpdateAndShadeRow(cells, world.Columns, distances, table.IncrementOfDistance.data(), expected, walked);
    painter.PaintRow(cells, i);
  }
  if (!CopyWasUpToDate(world, walked, expected)) {
    // The bounds handed over came from a copy that was out of date.
    for (TCell& cell : world.Cells) {
      cell.ScaleMax = walked.Max;
      cell.ScaleMin = walked.Min;
    }
  }
  world.FieldMax = walked.Max;
  world.FieldMin = walked.Min;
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
