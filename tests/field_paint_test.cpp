// The step's field passes and its picture on demand against a plain world
// written here from the rules, which updates every cell one by one and
// paints every cell with TCell::Paint at every step: every distance,
// chemical value, shade, bound and pixel must come out the same.
#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/raster.h"
#include "platform/rounding.h"
#include "simulation/field_kernels.h"
#include "simulation/field_threads.h"
#include "simulation/picture_kernels.h"
#include "simulation/picture.h"
#include "simulation/world.h"
#include "support/field_pass_case.h"
#include "support/reference_world.h"
#include "support/shade_row_case.h"

namespace {

TWorld MakeWorld(int32_t cellSize, int32_t panel = 404) {
  TSetupTexts setup;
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
  const TCell cell = CellAt(world, j, i);
  const TCell lead = CellAt(world, leadColumn, leadRow);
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
    for (const TCell& cell : AllCells(world)) before.push_back(cell.Chemical);

    UpdateField(world, leadColumn, leadRow);

    double fieldMax = 0.1, fieldMin = 99999999999.0;
    int mismatches = 0;
    for (int32_t i = 0; i < world.Rows; ++i) {
      for (int32_t j = 0; j < world.Columns; ++j) {
        const TCell cell = CellAt(world, j, i);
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
    EXPECT_TRUE(CellAt(world, leadColumn, leadRow).Visited);
  }
}

// The world as the rules describe it, cell by cell: its own grid of TCell
// and its own two layers, painted at every step. The agents move through
// the core's MoveAgents on a shadow world that is handed the plain field
// before each movement phase.
struct TPlainWorld {
  TWorld Shadow;
  std::vector<TCell> Cells;
  TCanvas CellLayer;
  TCanvas AgentLayer;
  double FieldMax = 0.0;
  double FieldMin = 0.0;

  TCell& Cell(int32_t column, int32_t row) { return Cells[Shadow.CellIndex(column, row)]; }
};

// A plain copy of a world and of its picture, painted now.
TPlainWorld PlainCopy(const TWorld& world, TPicture& picture) {
  Paint(world, picture);
  TPlainWorld plain;
  plain.Shadow = world;
  plain.Cells = AllCells(world);
  plain.CellLayer = picture.CellLayer;
  plain.AgentLayer = picture.AgentLayer;
  plain.FieldMax = world.FieldMax;
  plain.FieldMin = world.FieldMin;
  return plain;
}

void PlainUpdateField(TPlainWorld& plain, int32_t leadColumn, int32_t leadRow) {
  plain.Cell(leadColumn, leadRow).Visited = true;
  double fieldMax = 0.1, fieldMin = 99999999999.0;
  for (int32_t i = 0; i < plain.Shadow.Rows; ++i) {
    for (int32_t j = 0; j < plain.Shadow.Columns; ++j) {
      TCell& cell = plain.Cell(j, i);
      cell.Distance = RuleDistance(plain.Shadow, j, i, leadColumn, leadRow);
      cell.Chemical = cell.Chemical + std::sqrt(cell.Distance * 0.01);
      if (cell.Chemical > fieldMax) fieldMax = cell.Chemical;
      if (cell.Chemical < fieldMin) fieldMin = cell.Chemical;
    }
  }
  plain.FieldMax = fieldMax;
  plain.FieldMin = fieldMin;
}

// Every cell painted with TCell::Paint, rows outer and columns inner, then
// handed the bounds; the agent layer wiped and the agents drawn where they
// stand.
void PlainRepaint(TPlainWorld& plain) {
  plain.AgentLayer.BrushColor = clWhite;
  plain.AgentLayer.PenColor = clWhite;
  plain.AgentLayer.Rectangle(0, 0, plain.AgentLayer.Width(), plain.AgentLayer.Height());
  for (int32_t i = 0; i < plain.Shadow.Rows; ++i) {
    for (int32_t j = 0; j < plain.Shadow.Columns; ++j) {
      TCell& cell = plain.Cell(j, i);
      cell.Paint(plain.CellLayer);
      cell.ScaleMax = plain.FieldMax;
      cell.ScaleMin = plain.FieldMin;
    }
  }
  for (const TAgent& agent : plain.Shadow.Agents) agent.Paint(plain.AgentLayer);
}

void PlainStep(TPlainWorld& plain, const TStepSettings& settings) {
  TWorld& shadow = plain.Shadow;
  const TAgent& lead = shadow.Agents.front();
  PlainUpdateField(plain, lead.Column, lead.Row);
  PlainRepaint(plain);
  for (size_t n = 0; n < plain.Cells.size(); ++n) shadow.Chemical[n] = plain.Cells[n].Chemical;
  MoveAgents(shadow, settings);
  for (size_t n = 0; n < plain.Cells.size(); ++n) plain.Cells[n].State = shadow.State[n];
  ++shadow.StepCount;
}

void ExpectSameCells(const TWorld& world, const TPlainWorld& plain) {
  const std::vector<TCell> cells = AllCells(world);
  ASSERT_EQ(cells.size(), plain.Cells.size());
  int mismatches = 0;
  for (size_t n = 0; n < cells.size(); ++n) {
    const TCell& x = cells[n];
    const TCell& y = plain.Cells[n];
    const bool same = x.Distance == y.Distance && x.Visited == y.Visited && x.Shade == y.Shade &&
                      x.Chemical == y.Chemical && x.ScaleMax == y.ScaleMax && x.ScaleMin == y.ScaleMin &&
                      x.State == y.State && x.PositionX == y.PositionX && x.PositionY == y.PositionY &&
                      x.Size == y.Size;
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << "cell " << n << ": shade " << x.Shade << " / " << y.Shade << ", chemical " << x.Chemical
                    << " / " << y.Chemical << ", distance " << x.Distance << " / " << y.Distance << ", bounds "
                    << x.ScaleMin << ".." << x.ScaleMax << " / " << y.ScaleMin << ".." << y.ScaleMax;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(world.FieldMax, plain.FieldMax);
  EXPECT_EQ(world.FieldMin, plain.FieldMin);
  ASSERT_EQ(world.Agents.size(), plain.Shadow.Agents.size());
  for (size_t n = 0; n < world.Agents.size(); ++n) {
    const TAgent& a = world.Agents[n];
    const TAgent& b = plain.Shadow.Agents[n];
    EXPECT_TRUE(a.Column == b.Column && a.Row == b.Row && a.Heading == b.Heading && a.StepX == b.StepX &&
                a.StepY == b.StepY && a.ScentSum == b.ScentSum && a.Shares == b.Shares)
        << "agent " << n;
  }
}

void ExpectSamePixels(const TCanvas& a, const TCanvas& b) {
  ASSERT_EQ(a.Pixels().size(), b.Pixels().size());
  int mismatches = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y) && ++mismatches <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << a.Pixel(x, y) << " / " << b.Pixel(x, y);
  EXPECT_EQ(mismatches, 0);
}

// The world's picture painted now against the plain world's layers.
void ExpectSamePicture(const TWorld& world, TPicture& picture, const TPlainWorld& plain) {
  Paint(world, picture);
  ExpectSamePixels(picture.CellLayer, plain.CellLayer);
  ExpectSamePixels(picture.AgentLayer, plain.AgentLayer);
}

// A layer whose every pixel differs, so that a pixel written where no
// square lies (the seams) or left out where one does shows.
void Scribble(TCanvas& layer) {
  for (int y = 0; y < layer.Height(); ++y)
    for (int x = 0; x < layer.Width(); ++x) layer.Row(y)[x] = RGB(x & 0xFF, y & 0xFF, (x * 7 + y) & 0xFF);
}

class PictureAtCellSize : public testing::TestWithParam<int32_t> {
 protected:
  // A world at the test's cell size, its seed seedBase plus the cell size
  // (each size walks its own way); agentCount: the setup's text, if not
  // the default.
  TWorld WorldAtThisSize(uint64_t seedBase, const char* agentCount = nullptr) const {
    TSetupTexts setup;
    setup.CellSizeText = std::to_string(GetParam());
    if (agentCount) setup.AgentCountText = agentCount;
    TWorld world;
    SetupWorld(world, setup, seedBase + GetParam());
    return world;
  }
};

// Runs work in a thread of its own, which has no helper thread over the
// field: the one-thread side of the two-thread tests.
void InOneThread(const std::function<void()>& work) {
  std::thread single(work);
  single.join();
}

// The world runs its steps in passes of up to eight and paints only when
// asked; the plain world updates and paints every cell at every step. Both
// must agree at every look, whatever the lengths of the runs between looks:
// squares overlap at cell sizes 3 and 7, leave seams at 5 and 9 (which keep
// what the layer held) and are cut by the layer's edge at 3 and 7; at 1
// they are empty.
TEST_P(PictureAtCellSize, OnDemandEqualsPaintingEveryStep) {
  TWorld world = WorldAtThisSize(100, "3");
  TPicture picture;
  Paint(world, picture);
  Scribble(picture.CellLayer);
  TPlainWorld plain = PlainCopy(world, picture);
  // Wide and narrow windows, the roulette wheel and wiggle, in turn.
  const TStepSettings settings[] = {{157, 0, kHillClimbing}, {60, 30, kRouletteWheel}, {10, 180, kHillClimbing}};
  const int64_t runs[] = {1, 8, 3, 16, 2, 9, 1, 7, 24};
  int64_t total = 0;
  for (size_t r = 0; r < std::size(runs); ++r) {
    const TStepSettings& step = settings[r % std::size(settings)];
    for (int64_t n = 0; n < runs[r]; ++n) PlainStep(plain, step);
    SimulationStep(world, step, runs[r]);
    total += runs[r];
    SCOPED_TRACE("after step " + std::to_string(total));
    ASSERT_EQ(world.StepCount, total);
    ExpectSameCells(world, plain);
    ExpectSamePicture(world, picture, plain);
    if (HasFailure()) return;
  }
}

// Painting after every step (frames, the window at one step a tick) draws
// again only the squares whose colours changed where it can: the picture
// must still be the one painting every cell gives, also after something else
// drew on the layer (then every square is drawn again).
TEST_P(PictureAtCellSize, PaintingEveryStepEqualsPaintingEveryCell) {
  TWorld world = WorldAtThisSize(200);
  TPicture picture;
  TPlainWorld plain = PlainCopy(world, picture);
  const TStepSettings settings{60, 30, kHillClimbing};
  for (int step = 1; step <= 60; ++step) {
    if (step % 20 == 0) {
      // Stray pixels on both layers, as a caller drawing on the layer would
      // leave them: the next paint covers them all but the seams'.
      for (int n = 0; n < 400; n += 3) {
        picture.CellLayer.SetPixel(n, n, clRed);
        plain.CellLayer.SetPixel(n, n, clRed);
      }
    }
    if (step == 30) {
      // A row of cells turns visited at once: most keep their shade, so only
      // their brush tells that their squares changed.
      for (int32_t j = 0; j < world.Columns; ++j) {
        world.Visited[world.CellIndex(j, 3)] = 1;
        plain.Cell(j, 3).Visited = true;
      }
    }
    PlainStep(plain, settings);
    ReferenceStep(world, settings);
    SCOPED_TRACE("after step " + std::to_string(step));
    ExpectSamePicture(world, picture, plain);
    if (HasFailure()) return;
  }
}

// The next paint of a square whose pen alone or brush alone changed, with
// every other cell as it was: it must show, as a fresh paint of every cell
// shows it.
TEST_P(PictureAtCellSize, ASquareWhoseOneColourChangedIsDrawnAgain) {
  TWorld world = WorldAtThisSize(300);
  SimulationStep(world, TStepSettings(), 50);
  TPicture picture;
  const auto visited = static_cast<size_t>(std::find(world.Visited.begin(), world.Visited.end(), 1) - world.Visited.begin());
  const auto unvisited = static_cast<size_t>(std::find(world.Visited.begin(), world.Visited.end(), 0) - world.Visited.begin());
  ASSERT_LT(visited, world.CellCount());
  ASSERT_LT(unvisited, world.CellCount());
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"brush alone: a cell turns visited", [&] { world.Visited[unvisited] = 1; }},
      {"pen alone: a visited cell's chemical", [&] { world.Chemical[visited] = world.FieldMin; }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    Paint(world, picture);
    change();
    TPicture fresh = picture;
    fresh.ShownVersion = 0;
    Paint(world, picture);
    Paint(world, fresh);
    ExpectSamePixels(picture.CellLayer, fresh.CellLayer);
  }
}

// A second thread over the field takes half the rows of each pass: the
// world, its bounds and its picture are bit for bit those of one thread,
// for passes of every length, one step at a time, and a trace's steps.
TEST_P(PictureAtCellSize, TwoThreadsOverTheFieldGiveTheSameWorld) {
  TWorld one = WorldAtThisSize(400, "2"), two = WorldAtThisSize(400, "2");
  const TFieldPassThreads threads(2);
  const TStepSettings settings{90, 20, kHillClimbing};
  auto expectSame = [&](const std::string& after) {
    SCOPED_TRACE(after + ", step " + std::to_string(one.StepCount));
    ASSERT_EQ(one.Chemical.size(), two.Chemical.size());
    EXPECT_EQ(std::memcmp(one.Chemical.data(), two.Chemical.data(), one.Chemical.size() * sizeof(double)), 0);
    EXPECT_EQ(one.Visited, two.Visited);
    EXPECT_EQ(one.FieldMax, two.FieldMax);
    EXPECT_EQ(one.FieldMin, two.FieldMin);
    EXPECT_EQ(one.ShadeMax, two.ShadeMax);
    EXPECT_EQ(one.ShadeMin, two.ShadeMin);
    EXPECT_EQ(ComposedPicture(one), ComposedPicture(two));
  };
  for (const int64_t run : {1, 8, 3, 17, 2, 9}) {
    InOneThread([&] { SimulationStep(one, settings, run); });
    SimulationStep(two, settings, run);
    expectSame("a run of " + std::to_string(run));
    InOneThread([&] { ReferenceStep(one, settings); });
    ReferenceStep(two, settings);
    expectSame("one step");
    if (HasFailure()) return;
  }
}

// The bounds of a pass with two threads are those of the whole field,
// whichever half holds the largest and the smallest value: before the last
// update of a pass and after it.
TEST_P(PictureAtCellSize, TwoThreadsFindTheBoundsInEitherHalf) {
  TWorld start = WorldAtThisSize(500);
  SimulationStep(start, TStepSettings(), 5);
  const std::pair<const char*, int32_t> halves[] = {{"upper half", 1}, {"lower half", start.Rows - 2}};
  for (const auto& [half, row] : halves) {
    for (const bool highInRow : {false, true}) {
      SCOPED_TRACE(std::string(half) + (highInRow ? ": the largest value" : ": the smallest value"));
      TWorld one = start;
      // An extreme in this half and the opposite one in the middle row.
      one.Chemical[one.CellIndex(3, row)] = highInRow ? 1.0e6 : -1.0e6;
      one.Chemical[one.CellIndex(3, one.Rows / 2)] = highInRow ? -1.0e6 : 1.0e6;
      TWorld two = one;
      InOneThread([&] { SimulationStep(one, TStepSettings(), 8); });
      {
        const TFieldPassThreads threads(2);
        SimulationStep(two, TStepSettings(), 8);
      }
      EXPECT_EQ(one.FieldMax, two.FieldMax);
      EXPECT_EQ(one.FieldMin, two.FieldMin);
      EXPECT_EQ(one.ShadeMax, two.ShadeMax);
      EXPECT_EQ(one.ShadeMin, two.ShadeMin);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllCellSizes, PictureAtCellSize, testing::Range(1, 11),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return "size" + std::to_string(info.param);
                         });

// The parts of a step one by one (UpdateField, DrawWorld, MoveAgents) give
// the same world and picture as the plain step.
TEST(PictureOnDemand, PartsOfAStepEqualThePlainStep) {
  TWorld world = MakeWorld(3);
  TPicture picture;
  Paint(world, picture);
  Scribble(picture.CellLayer);
  TPlainWorld plain = PlainCopy(world, picture);
  for (int n = 0; n < 12; ++n) {
    const TAgent& lead = world.Agents.front();
    UpdateField(world, lead.Column, lead.Row);
    DrawWorld(world);
    MoveAgents(world, TStepSettings());
    ++world.StepCount;
    PlainStep(plain, TStepSettings());
  }
  ExpectSameCells(world, plain);
  ExpectSamePicture(world, picture, plain);
}

// Where a visited cell shows its green, at every cell size and with every
// kernel: the inside of its square (cell sizes 3 to 10), the square's
// centre pixel, its lower right, when the square is all border (cell size
// 2), the one pixel of the cell (cell size 1). The rest of the square keeps
// the grey of its shade, and an unvisited cell has no green at all. Only
// the pixels no later square covers are checked (squares overlap at cell
// sizes 3 and 7).
TEST(PictureOnDemand, VisitedCellIsGreenWhereItsSquareHasRoom) {
  struct Case {
    int32_t cellSize;
    // The green pixels of a visited cell, from the left and top of its
    // square (the centre pixel at cell size 1): first and last, both axes.
    int first, last;
  };
  const Case cases[] = {{1, 0, 0}, {2, 1, 1}, {3, 1, 2}, {4, 1, 2},  {5, 1, 2},
                        {6, 1, 4}, {7, 1, 6}, {8, 1, 6}, {9, 1, 6}, {10, 1, 8}};
  const std::string active = ActiveFieldKernel().Name;
  std::string error;
  for (const TFieldKernel& kernel : AvailableFieldKernels()) {
    ASSERT_TRUE(SelectFieldKernel(kernel.Name, error)) << error;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kernel.Name) + ", cell size " + std::to_string(c.cellSize));
      TWorld world = MakeWorld(c.cellSize);
      // Two cells away from the agent, one visited and one not, both with
      // some chemical, so that their grey is not the white of an empty field.
      const int32_t column = 2, row = 3;
      ASSERT_EQ(world.Visited[world.CellIndex(column, row)], 0);
      ASSERT_EQ(world.Visited[world.CellIndex(column + 2, row)], 0);
      world.Visited[world.CellIndex(column, row)] = 1;
      world.Chemical[world.CellIndex(column, row)] = 0.5;
      world.Chemical[world.CellIndex(column + 2, row)] = 0.5;
      TPicture picture;
      Paint(world, picture);
      for (const bool visited : {true, false}) {
        const TCell cell = CellAt(world, visited ? column : column + 2, row);
        ASSERT_EQ(cell.Visited, visited);
        const uint32_t shade = static_cast<uint32_t>(cell.Shade);
        ASSERT_GT(shade, 0u);
        ASSERT_LT(shade, 255u);
        const TColor grey = RGB(shade, shade, shade);
        // The square's pixels that no later square covers.
        const int left = cell.PositionX - cell.Size, top = cell.PositionY - cell.Size;
        const int shown = std::max(1, std::min(2 * cell.Size, c.cellSize));
        int green = 0;
        for (int y = 0; y < shown; ++y)
          for (int x = 0; x < shown; ++x) {
            const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
            const TColor expected = visited && inside ? clGreen : grey;
            const TColor pixel = picture.CellLayer.Pixel(left + x, top + y);
            green += pixel == clGreen;
            EXPECT_EQ(pixel, expected) << (visited ? "visited" : "unvisited") << " cell, pixel " << x << "," << y
                                       << std::hex << ": " << pixel << " instead of " << expected;
          }
        EXPECT_EQ(green, visited ? (c.last - c.first + 1) * (c.last - c.first + 1) : 0);
      }
    }
  }
  EXPECT_TRUE(SelectFieldKernel(active, error));
}

// A picture painted again for another world (the window's after a new
// setup) shows that world alone: no square, seam or colour it kept of the
// last one shows through, whether the grid changed or not.
TEST(PictureOnDemand, APictureReusedForAnotherWorldShowsOnlyThatWorld) {
  struct TCase {
    int32_t FirstCellSize, SecondCellSize;
  };
  // 4 then 5 and 10 then 9: seams appear; 8 and 10 twice: the same grid,
  // where the picture keeps the colours of its squares.
  const TCase cases[] = {{4, 5}, {10, 9}, {8, 8}, {10, 10}, {5, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.FirstCellSize) + " then " + std::to_string(c.SecondCellSize));
    TWorld first = MakeWorld(c.FirstCellSize), second;
    TSetupTexts setup;
    setup.CellSizeText = std::to_string(c.SecondCellSize);
    SetupWorld(second, setup, 99);
    SimulationStep(first, TStepSettings(), 40);
    SimulationStep(second, TStepSettings{60, 30, kRouletteWheel}, 25);
    TPicture picture;
    Paint(first, picture);
    Paint(second, picture);
    EXPECT_TRUE(picture.Pixels() == ComposedPicture(second));
    TPicture fresh;
    Paint(second, fresh);
    ExpectSamePixels(picture.CellLayer, fresh.CellLayer);
  }
}

// Values changed by hand between steps are the field: the cells the agents
// sense ahead of a pass, the pass itself and the picture all take them up.
TEST(FieldUpdate, ChemicalChangedByHandCountsFromTheNextStepOn) {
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
    TWorld world = MakeWorld(4);
    SimulationStep(world, TStepSettings(), 10);
    TPicture picture;
    TPlainWorld plain = PlainCopy(world, picture);
    // The lead's neighbour, which it senses, and the cell farthest from the
    // lead, which grows fastest.
    const TAgent& lead = world.Agents.front();
    const size_t cells[] = {world.CellIndex((lead.Column + 1) % world.Columns, lead.Row),
                            world.CellIndex((lead.Column + world.Columns / 2) % world.Columns,
                                            (lead.Row + world.Rows / 2) % world.Rows)};
    for (size_t n : cells) {
      const double value = edit.Value > -0.5 && edit.Value < 0 ? world.FieldMax + edit.Value : edit.Value;
      world.Chemical[n] = value;
      plain.Cells[n].Chemical = value;
    }
    for (int64_t run : {8, 1, 11}) {
      SimulationStep(world, TStepSettings(), run);
      for (int64_t n = 0; n < run; ++n) PlainStep(plain, TStepSettings());
      ExpectSameCells(world, plain);
      ExpectSamePicture(world, picture, plain);
      if (HasFailure()) return;
    }
  }
}

// Every kernel this processor has against the plain one: the same bits in
// every value and the same bounds, for every number of updates in a pass,
// rows of every length modulo the widest register, and values that the
// rules of the bounds treat specially (NaN never counts, infinities do,
// zeros of both signs).
TEST(FieldKernels, EveryKernelGivesTheBitsOfTheScalarOne) {
  const std::vector<TFieldKernel> kernels = AvailableFieldKernels();
  ASSERT_FALSE(kernels.empty());
  ASSERT_STREQ(kernels.front().Name, "scalar");
  ForEachFieldPassCase([&](const TFieldPassCase& c) {
    SCOPED_TRACE(c.Name());
    for (const TFieldKernel& kernel : kernels) {
      SCOPED_TRACE(kernel.Name);
      std::vector<double> field = c.Start;
      TFieldPass pass = c.Pass(field);
      kernel.Advance(pass);
      EXPECT_TRUE(c.SameField(field));
      EXPECT_TRUE(c.SameBound(pass.Max, c.High)) << pass.Max << " " << c.High;
      EXPECT_TRUE(c.SameBound(pass.Min, c.Low)) << pass.Min << " " << c.Low;
      if (c.Before) {
        EXPECT_TRUE(c.SameBound(pass.BeforeMax, c.HighBefore)) << pass.BeforeMax << " " << c.HighBefore;
        EXPECT_TRUE(c.SameBound(pass.BeforeMin, c.LowBefore)) << pass.BeforeMin << " " << c.LowBefore;
      }
    }
    return !HasFailure();
  });
}

// Every kernel's shading against TCell's own colours (ScaledShade), for
// values around every rounding edge: halves, the clamp at 0 and 0.5, shades
// beyond 255 (their low 8 bits), beyond the 32-bit range, NaN; visited and
// not; rows of every length modulo the widest register.
TEST(PictureKernels, EveryKernelShadesLikeTCell) {
  const TShadeRowCase c = TShadeRowCase::Make();
  for (size_t length = c.Chemical.size() - 9; length <= c.Chemical.size(); ++length) {
    const std::vector<TPictureKernel> kernels = AvailablePictureKernels();
    ASSERT_STREQ(kernels.front().Name, "scalar");
    for (const TPictureKernel& kernel : kernels) {
      SCOPED_TRACE(std::string(kernel.Name) + ", " + std::to_string(length) + " cells");
      std::vector<uint32_t> pens(length), brushes(length);
      kernel.ShadeRow(c.Chemical.data(), c.Visited.data(), static_cast<int32_t>(length), c.ScaleMin, c.Scale(),
                      pens.data(), brushes.data());
      for (size_t n = 0; n < length; ++n) {
        EXPECT_EQ(pens[n], c.Pens[n]) << "cell " << n << ", chemical " << c.Chemical[n];
        EXPECT_EQ(brushes[n], c.Brushes[n]) << "cell " << n;
      }
    }
  }
}

// A kernel is chosen by name; one the processor lacks or that does not
// exist is refused with the list of those there are.
TEST(FieldKernels, SelectedByNameOrRefusedWithTheChoices) {
  const std::string active = ActiveFieldKernel().Name;
  std::string error;
  for (const TFieldKernel& kernel : AvailableFieldKernels()) {
    EXPECT_TRUE(SelectFieldKernel(kernel.Name, error)) << error;
    EXPECT_STREQ(ActiveFieldKernel().Name, kernel.Name);
    // Pictures are shaded for the same instruction set.
    EXPECT_STREQ(ActivePictureKernel().Name, kernel.Name);
  }
  EXPECT_FALSE(SelectFieldKernel("avx1024", error));
  EXPECT_NE(error.find("no field kernel is called 'avx1024'"), std::string::npos) << error;
  EXPECT_NE(error.find("scalar, sse2"), std::string::npos) << error;
  EXPECT_TRUE(SelectFieldKernel(active, error));
}

// Whole runs with every kernel and in passes of every length: the same
// world as stepping one at a time with the plain kernel.
TEST(SimulationStep, EveryKernelAndPassLengthGivesTheSameWorld) {
  const std::string active = ActiveFieldKernel().Name;
  std::string error;
  for (int32_t cellSize : {1, 2, 4, 7}) {
    ASSERT_TRUE(SelectFieldKernel("scalar", error));
    TWorld reference = MakeWorld(cellSize);
    for (int n = 0; n < 61; ++n) ReferenceStep(reference, TStepSettings{90, 20, kRouletteWheel});
    const std::vector<TColor> picture = ComposedPicture(reference);
    for (const TFieldKernel& kernel : AvailableFieldKernels()) {
      // Runs of 9 and 17 end in a pass of one step after full passes.
      for (int64_t pass : {1, 2, 5, 8, 9, 17, 61}) {
        SCOPED_TRACE("cell size " + std::to_string(cellSize) + ", " + kernel.Name + ", runs of " +
                     std::to_string(pass));
        ASSERT_TRUE(SelectFieldKernel(kernel.Name, error));
        TWorld world = MakeWorld(cellSize);
        for (int64_t done = 0; done < 61; done += pass)
          SimulationStep(world, TStepSettings{90, 20, kRouletteWheel}, std::min<int64_t>(pass, 61 - done));
        EXPECT_TRUE(world.Chemical == reference.Chemical);
        EXPECT_TRUE(world.Visited == reference.Visited);
        EXPECT_TRUE(world.State == reference.State);
        EXPECT_EQ(world.FieldMax, reference.FieldMax);
        EXPECT_EQ(world.FieldMin, reference.FieldMin);
        EXPECT_EQ(world.ScaleMax, reference.ScaleMax);
        EXPECT_EQ(world.ShadeMax, reference.ShadeMax);
        EXPECT_EQ(world.ShadeMin, reference.ShadeMin);
        EXPECT_EQ(world.VisitedCells, reference.VisitedCells);
        EXPECT_EQ(world.Agents.front().Heading, reference.Agents.front().Heading);
        EXPECT_EQ(world.Random.State, reference.Random.State);
        EXPECT_TRUE(ComposedPicture(world) == picture);
      }
    }
  }
  EXPECT_TRUE(SelectFieldKernel(active, error));
}

// The step that visits the last cell is known however the steps were run.
TEST(SimulationStep, FirstFullCoverageStepAsSteppingOneAtATime) {
  TSetupTexts setup;
  setup.CellSizeText = "10";
  setup.PanelWidth = 60;
  setup.PanelHeight = 60;  // 6 x 6 cells
  TWorld one, batched;
  SetupWorld(one, setup, 11);
  SetupWorld(batched, setup, 11);
  const TStepSettings wide{180, 180, kRouletteWheel};
  int64_t expected = -1;
  for (int n = 0; n < 3000 && expected < 0; ++n) {
    ReferenceStep(one, wide);
    if (one.VisitedCells == 36) expected = one.StepCount;
  }
  ASSERT_GT(expected, 8) << "the walk should take a while to cover the grid";
  EXPECT_EQ(one.FirstFullCoverageStep, expected);
  SimulationStep(batched, wide, 3000);
  EXPECT_EQ(batched.FirstFullCoverageStep, expected);
}

}  // namespace
