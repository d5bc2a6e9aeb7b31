// The world's life cycle, grid geometry, wrap, field update and the
// painting of a whole grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/int_parse.h"
#include "simulation/torus.h"
#include "simulation/picture.h"
#include "simulation/world.h"
#include "support/reference_world.h"

namespace {

TSetupTexts Settings(const std::string& cellSize, const std::string& agents = "1", int width = 404,
                        int height = 404) {
  TSetupTexts settings;
  settings.CellSizeText = cellSize;
  settings.AgentCountText = agents;
  settings.PanelWidth = width;
  settings.PanelHeight = height;
  return settings;
}

TColor Grey(int32_t shade) {
  const uint32_t s = static_cast<uint32_t>(shade) & 0xFF;
  return RGB(s, s, s);
}

TEST(SetupWorld, GeometryAndAgentStartForEveryCellSize) {
  struct Case {
    int cellSize, halfCell, cells, start;
  };
  const Case cases[] = {
      {1, 0, 404, 50}, {2, 1, 202, 50}, {3, 2, 135, 50}, {4, 2, 101, 50}, {5, 2, 81, 50},
      {6, 3, 67, 50},  {7, 4, 58, 50},  {8, 4, 50, 25},  {9, 4, 45, 22},  {10, 5, 40, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cell size " + std::to_string(c.cellSize));
    TWorld world;
    SetupWorld(world, Settings(std::to_string(c.cellSize), "2"), 1);
    EXPECT_EQ(world.CellSize, c.cellSize);
    EXPECT_EQ(world.HalfCell, c.halfCell);
    EXPECT_EQ(world.Columns, c.cells);
    EXPECT_EQ(world.Rows, c.cells);
    ASSERT_EQ(world.CellCount(), static_cast<size_t>(c.cells) * c.cells);
    for (int32_t i = 0; i < world.Rows; ++i) {
      for (int32_t j = 0; j < world.Columns; ++j) {
        const TCell cell = CellAt(world, j, i);
        ASSERT_EQ(cell.PositionX, j * c.cellSize + c.halfCell) << j << "," << i;
        ASSERT_EQ(cell.PositionY, i * c.cellSize + c.halfCell) << j << "," << i;
        ASSERT_EQ(cell.Size, c.halfCell);
      }
    }
    for (const TAgent& agent : world.Agents) {
      EXPECT_EQ(agent.Column, c.start);
      EXPECT_EQ(agent.Row, c.start);
      EXPECT_EQ(agent.CenterX, c.start * c.cellSize + c.halfCell);
      EXPECT_EQ(agent.CenterY, c.start * c.cellSize + c.halfCell);
      EXPECT_EQ(agent.Radius, 2);
    }
  }
}

TEST(SetupWorld, DefaultCellCentresRunFrom2To402) {
  TWorld world;
  SetupWorld(world, Settings("4"), 1);
  EXPECT_EQ(CellAt(world, 0, 0).PositionX, 2);
  EXPECT_EQ(CellAt(world, 100, 100).PositionX, 402);
  EXPECT_EQ(CellAt(world, 100, 100).PositionY, 402);
  EXPECT_EQ(world.Agents.front().CenterX, 202);
  EXPECT_EQ(world.Agents.front().CenterY, 202);
}

TEST(SetupWorld, UnevenPanelGivesColumnsAndRowsAndStartPerAxis) {
  TWorld world;
  SetupWorld(world, Settings("4", "1", 404, 200), 1);  // 101 x 50 cells
  EXPECT_EQ(world.Columns, 101);
  EXPECT_EQ(world.Rows, 50);
  EXPECT_EQ(world.Agents.front().Column, 50);
  EXPECT_EQ(world.Agents.front().Row, 25);
  EXPECT_EQ(CellAt(world, 100, 49).PositionX, 402);
  EXPECT_EQ(CellAt(world, 100, 49).PositionY, 198);
}

TEST(SetupWorld, CellSizeTextWithLeadingZerosCounts) {
  TWorld world;
  SetupWorld(world, Settings("007"), 1);
  EXPECT_EQ(world.CellSize, 7);
  EXPECT_EQ(world.Columns, 58);
}

TEST(SetupWorld, StartsWhiteWithTheAgentsPaintedAndDrawsKindBeforeHeading) {
  TWorld world;
  // Seed 42 gives the draws 1, 57, 0, 123, 0, 312, 0, 288 for RandomInt(2)
  // and RandomInt(360) in turn (computed outside this code base).
  SetupWorld(world, Settings("4", "4"), 42);
  ASSERT_EQ(world.Agents.size(), 4u);
  const int expected[4][2] = {{1, 57}, {0, 123}, {0, 312}, {0, 288}};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(world.Agents[n].Kind, expected[n][0]) << "agent " << n;
    EXPECT_EQ(world.Agents[n].Heading, expected[n][1]) << "agent " << n;
  }
  EXPECT_EQ(world.StepCount, 0);
  for (const TCell& cell : AllCells(world)) {
    ASSERT_EQ(cell.Chemical, 0.0);
    ASSERT_EQ(cell.ScaleMax, 1.0);
    ASSERT_EQ(cell.ScaleMin, 0.0);
    ASSERT_EQ(cell.Shade, 255);
    ASSERT_FALSE(cell.Visited);
  }
  TPicture picture;
  Paint(world, picture);
  for (TColor pixel : picture.CellLayer.Pixels()) ASSERT_EQ(pixel, clWhite);
  // Every agent stands on the centre cell: red centre at 201..202.
  EXPECT_EQ(picture.AgentLayer.Pixel(201, 201), clRed);
  EXPECT_EQ(picture.AgentLayer.Pixel(200, 201), clGray);
  EXPECT_EQ(picture.AgentLayer.Pixel(200, 200), clWhite);
}

TEST(SetupWorld, RefusesAnAgentCountBelowOneBeforeBuildingAnything) {
  for (const char* count : {"0", "-1", "-2147483648"}) {
    SCOPED_TRACE(count);
    TWorld fresh;
    EXPECT_THROW(SetupWorld(fresh, Settings("4", count), 1), SetupError);
    EXPECT_FALSE(fresh.Exists);
    EXPECT_TRUE((fresh.CellCount() == 0));
    EXPECT_TRUE(fresh.Agents.empty());

    // A world that exists is left as it was.
    TWorld world;
    SetupWorld(world, Settings("5"), 3);
    SimulationStep(world, TStepSettings());
    const int32_t column = world.Agents.front().Column;
    EXPECT_THROW(SetupWorld(world, Settings("4", count), 1), SetupError);
    EXPECT_TRUE(world.Exists);
    EXPECT_EQ(world.CellSize, 5);
    EXPECT_EQ(world.StepCount, 1);
    EXPECT_EQ(world.CellCount(), 81u * 81u);
    EXPECT_EQ(world.Agents.front().Column, column);
  }
}

TEST(SetupWorld, TextsThatAreNotIntegersRaiseTheConversionError) {
  struct Case {
    const char* cellSize;
    const char* agents;
    const char* message;
  };
  const Case cases[] = {
      {"", "1", "'' is not a valid integer value"},
      {"-", "1", "'-' is not a valid integer value"},
      {"4a", "1", "'4a' is not a valid integer value"},
      {"4", " 1", "' 1' is not a valid integer value"},
      // The cell size is read first.
      {"x", "y", "'x' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    TWorld world;
    try {
      SetupWorld(world, Settings(c.cellSize, c.agents), 1);
      ADD_FAILURE() << "no error for '" << c.cellSize << "', '" << c.agents << "'";
    } catch (const ConvertError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_FALSE(world.Exists);
    EXPECT_TRUE((world.CellCount() == 0));
  }
}

TEST(SetupWorld, RefusesCellSizesOutsideOneToTen) {
  for (const char* size : {"0", "-3", "11"}) {
    TWorld world;
    EXPECT_THROW(SetupWorld(world, Settings(size), 1), SetupError) << size;
    EXPECT_TRUE((world.CellCount() == 0)) << size;
  }
}

// The cell-size field while it is typed in, as the window and the browser
// page keep it: out-of-range values snap to the nearest end, other integer
// texts stay as typed, anything else is the conversion error.
TEST(CellSizeFieldText, SnapsOutOfRangeValuesAndKeepsOtherTexts) {
  const struct {
    const char* text;
    const char* shown;
  } rows[] = {{"4", "4"},   {"1", "1"},     {"10", "10"}, {"11", "10"}, {"25", "10"}, {"2147483647", "10"},
              {"0", "1"},   {"-3", "1"},    {"-0", "1"},  {"007", "007"}, {"+5", "+5"}};
  for (const auto& row : rows) EXPECT_EQ(CellSizeFieldText(row.text), row.shown) << row.text;
  for (const char* text : {"", "-", "4a", " 4", "1e1", "99999999999"}) {
    try {
      CellSizeFieldText(text);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const ConvertError& error) {
      EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

TEST(SetupWorld, RefusesAPanelTooSmallForOneCell) {
  struct Case {
    const char* cellSize;
    int32_t width;
    int32_t height;
    bool refused;
  };
  const Case cases[] = {
      {"10", 4, 404, true},   // 0.4 columns round to 0
      {"10", 404, 5, true},   // 0.5 rows round to even: 0
      {"10", 15, 15, false},  // 1.5 rounds to 2
      {"1", 1, 1, false},
      {"4", 0, 404, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cellSize) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    TWorld world;
    if (c.refused) {
      EXPECT_THROW(SetupWorld(world, Settings(c.cellSize, "1", c.width, c.height), 1), SetupError);
      EXPECT_TRUE((world.CellCount() == 0));
    } else {
      SetupWorld(world, Settings(c.cellSize, "1", c.width, c.height), 1);
      SimulationStep(world, TStepSettings());
      EXPECT_EQ(world.StepCount, 1);
    }
  }
}

TEST(WrapCell, BringsOneStepOutsideBackPerAxis) {
  TWorld world;
  SetupWorld(world, Settings("4", "1", 404, 200), 1);  // 101 x 50 cells
  struct Case {
    int32_t column, row, wrappedColumn, wrappedRow;
  };
  const Case cases[] = {
      {-1, -1, 100, 49}, {101, 50, 0, 0}, {0, 0, 0, 0},     {100, 49, 100, 49},
      {5, 7, 5, 7},      {-1, 50, 100, 0}, {101, -1, 0, 49}, {50, 25, 50, 25},
  };
  for (const Case& c : cases) {
    int32_t column = c.column, row = c.row;
    WrapCell(world, column, row);
    EXPECT_EQ(column, c.wrappedColumn) << c.column << "," << c.row;
    EXPECT_EQ(row, c.wrappedRow) << c.column << "," << c.row;
  }
}

// The short way round: from either side, with the half-way cell of an even
// ring as far both ways, and the lead anywhere on the ring.
TEST(RingOffset, MeasuresTheShortWayRound) {
  struct Case {
    const char* name;
    int32_t index, lead, count, offset;
  };
  const Case cases[] = {
      {"same cell", 5, 5, 10, 0},
      {"right neighbour", 6, 5, 10, 1},
      {"left neighbour", 4, 5, 10, 1},
      {"across the seam, to the right", 0, 9, 10, 1},
      {"across the seam, to the left", 9, 0, 10, 1},
      {"half an even ring", 5, 0, 10, 5},
      {"half an even ring, the other way", 0, 5, 10, 5},
      {"just past half goes the other way", 6, 0, 10, 4},
      {"odd ring, the farthest cells", 5, 0, 11, 5},
      {"odd ring, just past the farthest", 6, 0, 11, 5},
      {"ring of one", 0, 0, 1, 0},
      {"ring of two", 1, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RingOffset(c.index, c.lead, c.count), c.offset);
    // The distance does not depend on which of the two is the lead.
    EXPECT_EQ(RingOffset(c.lead, c.index, c.count), c.offset);
  }
}

TEST(PixelDistance, RoundsTheEuclideanDistance) {
  struct Case {
    int32_t x1, y1, x2, y2, distance;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},     {0, 0, 3, 4, 5},       {202, 202, 206, 206, 6},  // 5.66
      {0, 0, 1, 1, 1},     {-2, 0, 2, 0, 4},      {10, 7, 4, -1, 10},
      {0, 0, 200, 200, 283}, {2, 2, 402, 402, 566},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PixelDistance(c.x1, c.y1, c.x2, c.y2), c.distance)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST(UpdateField, LeadInTheMiddleOfTheDefaultGrid) {
  TWorld world;
  SetupWorld(world, Settings("4"), 1);
  UpdateField(world, 50, 50);
  EXPECT_TRUE(CellAt(world, 50, 50).Visited);
  EXPECT_FALSE(CellAt(world, 51, 50).Visited);
  EXPECT_EQ(CellAt(world, 50, 50).Distance, 0);
  EXPECT_EQ(CellAt(world, 50, 50).Chemical, 0.0);
  EXPECT_EQ(CellAt(world, 51, 50).Distance, 4);
  EXPECT_DOUBLE_EQ(CellAt(world, 51, 50).Chemical, 0.2);
  EXPECT_EQ(CellAt(world, 51, 51).Distance, 6);
  EXPECT_DOUBLE_EQ(CellAt(world, 51, 51).Chemical, std::sqrt(0.06));
  // The far corners are 50 cells away on each axis: 283 pixels.
  EXPECT_EQ(CellAt(world, 0, 0).Distance, 283);
  EXPECT_EQ(CellAt(world, 100, 100).Distance, 283);
  EXPECT_DOUBLE_EQ(world.FieldMax, std::sqrt(2.83));
  EXPECT_EQ(world.FieldMin, 0.0);

  // A second update adds to what is there.
  UpdateField(world, 50, 50);
  EXPECT_DOUBLE_EQ(CellAt(world, 51, 50).Chemical, 0.4);
  EXPECT_DOUBLE_EQ(world.FieldMax, 2 * std::sqrt(2.83));
}

TEST(UpdateField, DistancesTakeTheShortWayAroundTheTorus) {
  struct Case {
    const char* cellSize;
    int width, height;  // panel
    int32_t leadColumn, leadRow, column, row, distance;
  };
  const Case cases[] = {
      // 101 columns: seen from column 0, column 100 is column -1.
      {"4", 404, 404, 0, 50, 100, 50, 4},
      {"4", 404, 404, 0, 50, 51, 50, 200},  // 51 > 50.5: moved to -50
      {"4", 404, 404, 0, 50, 50, 50, 200},  // 50 < 50.5: stays
      {"4", 404, 404, 100, 0, 0, 0, 4},     // from the right edge, column 0 is column 101
      {"4", 404, 404, 100, 100, 0, 0, 6},   // both axes at once
      {"4", 404, 404, 97, 3, 1, 99, 28},    // 5 columns and 5 rows the short way: 28.3
      // 50 columns (cell size 8): exactly half the grid away keeps its
      // place, one more is moved.
      {"8", 404, 404, 0, 0, 25, 0, 200},
      {"8", 404, 404, 0, 0, 26, 0, 192},
      {"8", 404, 404, 30, 0, 5, 0, 200},
      {"8", 404, 404, 30, 0, 4, 0, 192},
      // 101 x 50 cells: rows wrap at half of 50, columns at half of 101.
      {"4", 404, 200, 0, 0, 0, 49, 4},
      {"4", 404, 200, 0, 0, 0, 26, 96},
      {"4", 404, 200, 0, 0, 60, 0, 164},
  };
  for (const Case& c : cases) {
    TWorld world;
    SetupWorld(world, Settings(c.cellSize, "1", c.width, c.height), 1);
    UpdateField(world, c.leadColumn, c.leadRow);
    EXPECT_EQ(CellAt(world, c.column, c.row).Distance, c.distance)
        << "cell size " << c.cellSize << " lead " << c.leadColumn << "," << c.leadRow << " cell "
        << c.column << "," << c.row;
  }
}

TEST(UpdateField, FieldMaxStartsEveryUpdateAtATenth) {
  // A one-cell world: the only chemical is the lead cell's 0.
  TWorld world;
  SetupWorld(world, Settings("1", "1", 1, 1), 1);
  ASSERT_EQ(world.CellCount(), 1u);
  UpdateField(world, 0, 0);
  EXPECT_EQ(world.FieldMax, 0.1);
  EXPECT_EQ(world.FieldMin, 0.0);
  SimulationStep(world, TStepSettings());
  EXPECT_EQ(world.FieldMax, 0.1);
  EXPECT_EQ(world.Agents.front().Column, 0);
  EXPECT_EQ(world.Agents.front().Row, 0);
}

TEST(SimulationStep, FirstStepPaintsWithTheBoundsZeroAndOne) {
  TWorld world;
  SetupWorld(world, Settings("4"), 11);
  SimulationStep(world, TStepSettings());
  TPicture picture;
  Paint(world, picture);
  int black = 0, notBlack = 0;
  for (int32_t i = 0; i < world.Rows; ++i) {
    for (int32_t j = 0; j < world.Columns; ++j) {
      const TCell cell = CellAt(world, j, i);
      // The top-left pixel of the square is on its border.
      const bool isBlack = picture.CellLayer.Pixel(j * 4, i * 4) == RGB(0, 0, 0);
      ASSERT_EQ(isBlack, cell.Chemical >= 1.0) << j << "," << i << " chemical " << cell.Chemical;
      (isBlack ? black : notBlack) += 1;
      // The bounds of this step's update are handed over after painting.
      ASSERT_EQ(cell.ScaleMax, world.FieldMax);
      ASSERT_EQ(cell.ScaleMin, world.FieldMin);
    }
  }
  EXPECT_GT(black, 0);
  EXPECT_GT(notBlack, 0);
  // The lead cell: chemical 0, white outline, green inside.
  EXPECT_EQ(picture.CellLayer.Pixel(200, 200), clWhite);
  EXPECT_EQ(picture.CellLayer.Pixel(201, 201), clGreen);
}

TEST(SimulationStep, CellsArePaintedWithTheBoundsOfThePreviousStep) {
  TWorld world;
  SetupWorld(world, Settings("4"), 12);
  SimulationStep(world, TStepSettings());
  const double max1 = world.FieldMax, min1 = world.FieldMin;
  SimulationStep(world, TStepSettings());
  TPicture picture;
  Paint(world, picture);
  ASSERT_NE(world.FieldMax, max1);
  int differsWithNewBounds = 0;
  for (int32_t i = 0; i < world.Rows; ++i) {
    for (int32_t j = 0; j < world.Columns; ++j) {
      const TCell cell = CellAt(world, j, i);
      const int32_t expected = ShadeOf(cell.Chemical, min1, max1);
      ASSERT_EQ(cell.Shade, expected) << j << "," << i;
      ASSERT_EQ(picture.CellLayer.Pixel(j * 4, i * 4), Grey(expected)) << j << "," << i;
      if (ShadeOf(cell.Chemical, world.FieldMin, world.FieldMax) != expected) ++differsWithNewBounds;
    }
  }
  EXPECT_GT(differsWithNewBounds, 0);
}

TEST(SimulationStep, AgentsArePaintedWhereTheyStoodBeforeTheMove) {
  TWorld world;
  SetupWorld(world, Settings("4", "2"), 13);
  TPicture picture;
  Paint(world, picture);
  const std::vector<TColor> afterSetup = picture.AgentLayer.Pixels();
  SimulationStep(world, TStepSettings());
  Paint(world, picture);
  // The first step paints the agents at their start, with their start
  // heading, although they have moved since.
  EXPECT_EQ(picture.AgentLayer.Pixels(), afterSetup);
  EXPECT_FALSE(world.Agents.front().Column == 50 && world.Agents.front().Row == 50);

  TCanvas expected(404, 404);
  for (const TAgent& agent : world.Agents) agent.Paint(expected);
  SimulationStep(world, TStepSettings());
  Paint(world, picture);
  EXPECT_EQ(picture.AgentLayer.Pixels(), expected.Pixels());
}

TEST(SimulationStep, CountsStepsAndTearDownAndSetupStartAgain) {
  TWorld world;
  SetupWorld(world, Settings("6", "2"), 21);
  std::vector<TAgent> first;
  for (int n = 0; n < 20; ++n) SimulationStep(world, TStepSettings());
  EXPECT_EQ(world.StepCount, 20);
  first = world.Agents;
  const std::vector<TColor> picture = ComposedPicture(world);

  TearDownWorld(world);
  EXPECT_EQ(world.StepCount, 0);
  EXPECT_FALSE(world.Exists);
  EXPECT_TRUE((world.CellCount() == 0));
  EXPECT_TRUE(world.Agents.empty());

  // A new world from the same seed repeats the first one exactly: nothing
  // of the old world is left over.
  SetupWorld(world, Settings("6", "2"), 21);
  EXPECT_EQ(world.StepCount, 0);
  SimulationStep(world, TStepSettings());
  EXPECT_EQ(world.StepCount, 1);
  for (int n = 1; n < 20; ++n) SimulationStep(world, TStepSettings());
  ASSERT_EQ(world.Agents.size(), first.size());
  for (size_t n = 0; n < first.size(); ++n) {
    EXPECT_EQ(world.Agents[n].Column, first[n].Column);
    EXPECT_EQ(world.Agents[n].Row, first[n].Row);
    EXPECT_EQ(world.Agents[n].Heading, first[n].Heading);
    EXPECT_EQ(world.Agents[n].ScentSum, first[n].ScentSum);
  }
  EXPECT_EQ(ComposedPicture(world), picture);
}

TEST(SimulationStep, FirstTurnDrawsTheMagnitudeBeforeTheSign) {
  // Seed 1: placement draws Kind 1 and Heading 268; the first (weak) step
  // draws 153 from RandomInt(158) and then 0 from RandomInt(2), a turn of
  // -153 to 115, which steps down.
  TWorld world;
  SetupWorld(world, Settings("4"), 1);
  ASSERT_EQ(world.Agents.front().Heading, 268);
  SimulationStep(world, TStepSettings());
  const TAgent& lead = world.Agents.front();
  EXPECT_LE(lead.ScentSum, 3.0);
  EXPECT_EQ(lead.Heading, 115);
  EXPECT_EQ(lead.StepX, 0);
  EXPECT_EQ(lead.StepY, 1);
  EXPECT_EQ(lead.Column, 50);
  EXPECT_EQ(lead.Row, 51);
  EXPECT_EQ(lead.CenterY, 206);
  EXPECT_EQ(CellAt(world, 50, 51).State, lead.Kind);
}

// Which cell's square each pixel along one axis shows: the last cell (in
// painting order) whose square [j * size, j * size + 2 * half - 1] holds it,
// or -1 for none; and whether the pixel lies on that square's edge.
struct TAxisOwner {
  int cell = -1;
  bool border = false;
};

std::vector<TAxisOwner> OwnersAlongAxis(int pixels, int size, int half, int count) {
  std::vector<TAxisOwner> owners(pixels);
  if (half == 0) {
    // Empty squares: the cell's centre pixel, in its inside colour.
    for (int p = 0; p < pixels && p / size < count; ++p)
      if (p % size == 0) owners[p] = {p / size, false};
    return owners;
  }
  for (int p = 0; p < pixels; ++p) {
    for (int j = count - 1; j >= 0; --j) {
      const int first = j * size, last = j * size + 2 * half - 1;
      if (p >= first && p <= last) {
        owners[p] = {j, p == first || p == last};
        break;
      }
    }
  }
  return owners;
}

TEST(DrawWorld, SquaresOverlapSeamsAndUncoveredEdgesAtEveryCellSize) {
  // Pixels no square covers: the seams at 5 and 9, the last columns and
  // rows at 6, 8 and 10, none at 2, 3, 4 and 7. At 1 the squares are empty
  // and every cell is its centre pixel.
  const int coveredPerAxis[11] = {0, 404, 404, 404, 404, 324, 402, 404, 400, 360, 400};
  for (int size = 1; size <= 10; ++size) {
    SCOPED_TRACE("cell size " + std::to_string(size));
    TWorld world;
    SetupWorld(world, Settings(std::to_string(size)), 1);
    // Nine shades in a pattern so that neighbours differ, and some cells
    // visited.
    for (int32_t i = 0; i < world.Rows; ++i) {
      for (int32_t j = 0; j < world.Columns; ++j) {
        world.Chemical[world.CellIndex(j, i)] = ((j % 3) * 3 + (i % 3)) / 10.0;
        world.Visited[world.CellIndex(j, i)] = (j + 2 * i) % 5 == 0;
      }
    }
    DrawWorld(world);
    TPicture picture;
  Paint(world, picture);
    const auto columns = OwnersAlongAxis(404, size, world.HalfCell, world.Columns);
    const auto rows = OwnersAlongAxis(404, size, world.HalfCell, world.Rows);
    int covered = 0;
    for (const TAxisOwner& owner : columns) covered += owner.cell >= 0;
    EXPECT_EQ(covered, coveredPerAxis[size]);
    for (int y = 0; y < 404; ++y) {
      for (int x = 0; x < 404; ++x) {
        TColor expected = clWhite;
        if (rows[y].cell >= 0 && columns[x].cell >= 0) {
          const TCell cell = CellAt(world, columns[x].cell, rows[y].cell);
          const bool border = columns[x].border || rows[y].border;
          expected = cell.Visited && !border ? clGreen : Grey(cell.Shade);
        }
        ASSERT_EQ(picture.CellLayer.Pixel(x, y), expected) << "pixel " << x << "," << y;
      }
    }
  }
}

}  // namespace
