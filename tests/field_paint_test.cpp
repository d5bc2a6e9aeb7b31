// The step's fast field update and repaint against plain cell-by-cell
// versions written here from the rules: every distance, chemical value,
// shade, bound and pixel must come out the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/rounding.h"
#include "simulation/world.h"

namespace {

TWorld MakeWorld(int32_t cellSize, int32_t panel = 404) {
  TSetupSettings setup;
  setup.CellSizeText = std::to_string(cellSize);
  setup.PanelWidth = panel;
  setup.PanelHeight = panel;
  TWorld world;
  SetupWorld(world, setup, 7);
  return world;
}

// The distance rule taken literally: beyond half the grid along an axis a
// cell is measured from its copy on the other side; at exactly half it
// keeps its own position.
int32_t RuleDistance(const TWorld& world, int32_t j, int32_t i, int32_t leadColumn, int32_t leadRow) {
  const TCell& cell = world.Cell(j, i);
  const TCell& lead = world.Cell(leadColumn, leadRow);
  const double hc = world.Columns / 2.0, hr = world.Rows / 2.0;
  int32_t bx = cell.PositionX, by = cell.PositionY;
  if (std::abs(leadColumn - j) > hc)
    bx = j < hc ? (j + world.Columns) * world.CellSize + world.HalfCell
                : (j - world.Columns) * world.CellSize + world.HalfCell;
  if (std::abs(leadRow - i) > hr)
    by = i < hr ? (i + world.Rows) * world.CellSize + world.HalfCell
                : (i - world.Rows) * world.CellSize + world.HalfCell;
  const double dx = static_cast<double>(bx) - lead.PositionX, dy = static_cast<double>(by) - lead.PositionY;
  return RoundHalfEven(std::sqrt(dx * dx + dy * dy));
}

struct TLeadCase {
  int32_t CellSize;
  int32_t Panel;
  int32_t LeadColumn;  // -1: the last column; -2: half the grid (rounded down)
  int32_t LeadRow;
};

int32_t Resolve(int32_t index, int32_t count) {
  if (index == -1) return count - 1;
  if (index == -2) return count / 2;
  return index;
}

TEST(FieldUpdate, DistancesAndChemicalFollowTheTorusRuleForEveryCell) {
  // Odd and even grids (at an even count a cell exactly half the grid away
  // keeps its own position), leads at the edges, the middle and half way.
  const TLeadCase cases[] = {
      {4, 404, 50, 50}, {4, 404, 0, 0},   {4, 404, -1, -1}, {1, 404, 0, 202}, {1, 404, -2, 3},
      {2, 404, 7, -1},  {8, 404, -2, -2}, {9, 404, 44, 0},  {10, 404, 0, 39}, {3, 404, 134, 67},
      {5, 60, 3, 5},    {7, 50, -2, 0},   {6, 13, 1, 1},
  };
  for (const TLeadCase& c : cases) {
    TWorld world = MakeWorld(c.CellSize, c.Panel);
    const int32_t leadColumn = Resolve(c.LeadColumn, world.Columns);
    const int32_t leadRow = Resolve(c.LeadRow, world.Rows);
    SCOPED_TRACE("cell size " + std::to_string(c.CellSize) + ", " + std::to_string(world.Columns) + " x " +
                 std::to_string(world.Rows) + ", lead " + std::to_string(leadColumn) + "," +
                 std::to_string(leadRow));
    // A field that already holds something, from updates at other leads.
    UpdateField(world, world.Columns / 3, world.Rows - 1);
    UpdateField(world, world.Columns - 1, world.Rows / 4);
    std::vector<double> before;
    for (const TCell& cell : world.Cells) before.push_back(cell.Chemical);

    UpdateField(world, leadColumn, leadRow);

    double fieldMax = 0.1, fieldMin = 99999999999.0;
    int mismatches = 0;
    for (int32_t i = 0; i < world.Rows; ++i) {
      for (int32_t j = 0; j < world.Columns; ++j) {
        const TCell& cell = world.Cell(j, i);
        const int32_t distance = RuleDistance(world, j, i, leadColumn, leadRow);
        const double chemical = before[static_cast<size_t>(i) * world.Columns + j] + std::sqrt(distance * 0.01);
        if (cell.Distance != distance || cell.Chemical != chemical) {
          if (++mismatches <= 5)
            ADD_FAILURE() << "cell " << j << "," << i << ": distance " << cell.Distance << " (rule " << distance
                          << "), chemical " << cell.Chemical << " (rule " << chemical << ")";
        }
        if (chemical > fieldMax) fieldMax = chemical;
        if (chemical < fieldMin) fieldMin = chemical;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(world.FieldMax, fieldMax);
    EXPECT_EQ(world.FieldMin, fieldMin);
    EXPECT_TRUE(world.Cell(leadColumn, leadRow).Visited);
  }
}

// Every cell painted with TCell::Paint, rows outer and columns inner, then
// handed the bounds: the repaint as the rules describe it.
void PlainRepaint(TWorld& world) {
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

void ExpectSameCells(const TWorld& a, const TWorld& b) {
  ASSERT_EQ(a.Cells.size(), b.Cells.size());
  int mismatches = 0;
  for (size_t n = 0; n < a.Cells.size(); ++n) {
    const TCell& x = a.Cells[n];
    const TCell& y = b.Cells[n];
    const bool same = x.Distance == y.Distance && x.Visited == y.Visited && x.Shade == y.Shade &&
                      x.Chemical == y.Chemical && x.ScaleMax == y.ScaleMax && x.ScaleMin == y.ScaleMin;
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << "cell " << n << ": shade " << x.Shade << " / " << y.Shade << ", chemical " << x.Chemical
                    << " / " << y.Chemical << ", bounds " << x.ScaleMin << ".." << x.ScaleMax << " / "
                    << y.ScaleMin << ".." << y.ScaleMax;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(a.FieldMax, b.FieldMax);
  EXPECT_EQ(a.FieldMin, b.FieldMin);
}

void ExpectSamePixels(const TCanvas& a, const TCanvas& b) {
  ASSERT_EQ(a.Pixels().size(), b.Pixels().size());
  int mismatches = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y) && ++mismatches <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << a.Pixel(x, y) << " / " << b.Pixel(x, y);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(a.PenColor, b.PenColor);
  EXPECT_EQ(a.BrushColor, b.BrushColor);
  EXPECT_EQ(a.PenWidth, b.PenWidth);
}

// A layer whose every pixel differs, so that a pixel written where no
// square lies (the seams) or left out where one does shows.
void Scribble(TCanvas& layer) {
  for (int y = 0; y < layer.Height(); ++y)
    for (int x = 0; x < layer.Width(); ++x) layer.Row(y)[x] = RGB(x & 0xFF, y & 0xFF, (x * 7 + y) & 0xFF);
}

// Gives the world a field with every grey level, some visited cells and,
// for later steps, a bound that differs in a few cells.
void Stir(TWorld& world, bool oddBounds) {
  for (size_t n = 0; n < world.Cells.size(); ++n) {
    TCell& cell = world.Cells[n];
    cell.Chemical = static_cast<double>((n * 37) % 300) * 0.01;
    cell.Visited = n % 5 == 1;
    cell.ScaleMin = 0.0;
    cell.ScaleMax = 2.5;
    if (oddBounds && n % 11 == 3) {
      cell.ScaleMin = 0.5;
      cell.ScaleMax = 1.0;
    }
  }
  world.FieldMax = 2.75;
  world.FieldMin = 0.25;
}

class RepaintAtCellSize : public testing::TestWithParam<int32_t> {};

TEST_P(RepaintAtCellSize, DrawWorldPaintsLikeTCellPaintCellByCell) {
  // Squares overlap at cell sizes 3 and 7, leave seams at 5 and 9, and are
  // cut by the layer's edge at 3 and 7; at 1 they are empty.
  for (bool oddBounds : {false, true}) {
    SCOPED_TRACE(oddBounds ? "some cells with their own bounds" : "shared bounds");
    TWorld fast = MakeWorld(GetParam());
    Stir(fast, oddBounds);
    Scribble(fast.CellLayer);
    TWorld plain = fast;
    DrawWorld(fast);
    PlainRepaint(plain);
    ExpectSameCells(fast, plain);
    ExpectSamePixels(fast.CellLayer, plain.CellLayer);
    ExpectSamePixels(fast.AgentLayer, plain.AgentLayer);
  }
}

TEST_P(RepaintAtCellSize, OneWalkEqualsUpdateFieldThenDrawWorld) {
  TWorld fast = MakeWorld(GetParam());
  // A few steps first, so that bounds, visits and a moved lead are in play.
  for (int n = 0; n < 25; ++n) SimulationStep(fast, TStepSettings());
  Scribble(fast.CellLayer);
  TWorld plain = fast;
  const TAgent& lead = fast.Agents.front();
  UpdateFieldAndDrawWorld(fast, lead.Column, lead.Row);
  UpdateField(plain, lead.Column, lead.Row);
  PlainRepaint(plain);
  ExpectSameCells(fast, plain);
  ExpectSamePixels(fast.CellLayer, plain.CellLayer);
  ExpectSamePixels(fast.AgentLayer, plain.AgentLayer);
}

INSTANTIATE_TEST_SUITE_P(AllCellSizes, RepaintAtCellSize, testing::Range(1, 11),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return "size" + std::to_string(info.param);
                         });

// The field update taken literally: every cell's distance by the torus
// rule, its chemical value, and the bounds from the cells themselves.
void PlainUpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  world.Cell(leadColumn, leadRow).Visited = true;
  double fieldMax = 0.1, fieldMin = 99999999999.0;
  for (int32_t i = 0; i < world.Rows; ++i) {
    for (int32_t j = 0; j < world.Columns; ++j) {
      TCell& cell = world.Cell(j, i);
      cell.Distance = RuleDistance(world, j, i, leadColumn, leadRow);
      cell.Chemical = cell.Chemical + std::sqrt(cell.Distance * 0.01);
      if (cell.Chemical > fieldMax) fieldMax = cell.Chemical;
      if (cell.Chemical < fieldMin) fieldMin = cell.Chemical;
    }
  }
  world.FieldMax = fieldMax;
  world.FieldMin = fieldMin;
}

// The step finds the bounds of its update from a compact copy of the field
// before it walks the cells; a Chemical changed by hand must not lead it
// astray, neither in that step nor later, when the changed cell may become
// the largest or smallest.
TEST(FieldUpdate, ChemicalChangedByHandStillGivesTheFieldsOwnBounds) {
  struct TEdit {
    const char* Name;
    double Value;  // below 0: that much below the field's largest value
  };
  const TEdit edits[] = {{"new largest", 1.0e6},
                         {"new smallest", -5.0},
                         {"inside the range", 1.5},
                         {"just below the largest, overtaking it later", -1.0e-3}};
  for (const TEdit& edit : edits) {
    SCOPED_TRACE(edit.Name);
    TWorld fast = MakeWorld(4);
    for (int n = 0; n < 10; ++n) SimulationStep(fast, TStepSettings());
    // The cell farthest from the lead grows fastest.
    TAgent& lead = fast.Agents.front();
    const int32_t column = (lead.Column + fast.Columns / 2) % fast.Columns;
    const int32_t row = (lead.Row + fast.Rows / 2) % fast.Rows;
    fast.Cell(column, row).Chemical = edit.Value > -0.5 && edit.Value < 0 ? fast.FieldMax + edit.Value : edit.Value;
    TWorld plain = fast;
    for (int step = 0; step < 20; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      UpdateFieldAndDrawWorld(fast, fast.Agents.front().Column, fast.Agents.front().Row);
      PlainUpdateField(plain, plain.Agents.front().Column, plain.Agents.front().Row);
      PlainRepaint(plain);
      ExpectSameCells(fast, plain);
      ExpectSamePixels(fast.CellLayer, plain.CellLayer);
      MoveAgents(fast, TStepSettings());
      MoveAgents(plain, TStepSettings());
      if (HasFailure()) return;
    }
    // UpdateField alone follows the same rule.
    UpdateField(fast, 3, 4);
    PlainUpdateField(plain, 3, 4);
    ExpectSameCells(fast, plain);
  }
}

}  // namespace
