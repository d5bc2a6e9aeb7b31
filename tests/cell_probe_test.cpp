// The cell under a pixel of the picture, as the magnified view tells it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run/cell_probe.h"
#include "simulation/world.h"

namespace {

TWorld WorldAfter(int32_t cellSize, int64_t steps) {
  TWorld world;
  TSetup setup;
  setup.CellSize = cellSize;
  SetupWorld(world, setup, 7);
  SimulationStep(world, TStepSettings(), steps);
  return world;
}

TEST(CellProbeTest, EachPixelBelongsToTheCellWhoseSquareHoldsIt) {
  struct TCase {
    int32_t cellSize;
    int32_t x, y;
    bool inside;
    int32_t column, row;
  };
  const TCase cases[] = {
      {4, 0, 0, true, 0, 0},        {4, 3, 3, true, 0, 0},       {4, 4, 3, true, 1, 0},
      {4, 403, 403, true, 100, 100}, {4, 404, 0, false, 0, 0},    {4, -1, 5, false, 0, 0},
      // 404 / 7 rounds to 58 columns: the last one partly shown.
      {10, 399, 399, true, 39, 39}, {10, 400, 10, false, 0, 0},  {10, 10, 403, false, 0, 0},
      {1, 403, 0, true, 403, 0},    {7, 403, 403, true, 57, 57},  {7, 396, 0, true, 56, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("cell size " + std::to_string(c.cellSize) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    const TWorld world = WorldAfter(c.cellSize, 50);
    const auto probe = ProbeCell(world, c.x, c.y);
    ASSERT_EQ(probe.has_value(), c.inside);
    if (!probe) continue;
    EXPECT_EQ(probe->Column, c.column);
    EXPECT_EQ(probe->Row, c.row);
    const size_t index = world.CellIndex(c.column, c.row);
    EXPECT_EQ(probe->Chemical, world.Chemical[index]);
    EXPECT_EQ(probe->Visited, world.Visited[index] != 0);
  }
}

TEST(CellProbeTest, TellsTheAgentItsTrailAndTheChemicalInFull) {
  const TWorld world = WorldAfter(4, 300);
  const TAgent& agent = world.Agents.front();
  const int32_t x = agent.Column * world.CellSize + 1;
  const int32_t y = agent.Row * world.CellSize + 2;
  const auto probe = ProbeCell(world, x, y);
  ASSERT_TRUE(probe);
  EXPECT_TRUE(probe->AgentHere);
  const std::string text = ProbeText(*probe);
  const std::string head = "column " + std::to_string(agent.Column) + ", row " + std::to_string(agent.Row) + ": chemical ";
  ASSERT_EQ(text.rfind(head, 0), 0u) << text;
  // The chemical reads back to the very same double.
  const std::string value = text.substr(head.size(), text.find(',', head.size()) - head.size());
  EXPECT_EQ(std::strtod(value.c_str(), nullptr), world.Chemical[world.CellIndex(agent.Column, agent.Row)]) << text;
  EXPECT_NE(text.find(", an agent here"), std::string::npos) << text;

  // The disc the picture shows is where the agent stood a step ago; that
  // cell says so when the agent has moved on.
  const TAgentMark& mark = world.PaintedAgents.front();
  const auto shown = ProbeCell(world, mark.CenterX, mark.CenterY);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->AgentShown);
  if (!shown->AgentHere) {
    EXPECT_NE(ProbeText(*shown).find("the agent drawn here has moved on"), std::string::npos);
  }
  // A cell far from the trail: not visited, no agent.
  TCellProbe plain;
  plain.Column = 3;
  plain.Row = 4;
  plain.Chemical = 0.1;
  EXPECT_EQ(ProbeText(plain), "column 3, row 4: chemical 0.1, not visited");
}

TEST(CellProbeTest, FullDoubleIsTheShortestTextThatReadsBack) {
  for (const double value : {0.1, 1.0 / 3.0, 123456789.123, 1e-300, 6.02214076e23, 0.0}) {
    const std::string text = FullDouble(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
  EXPECT_EQ(FullDouble(0.1), "0.1");
  EXPECT_EQ(FullDouble(1.0 / 3.0), "0.3333333333333333");
}

}  // namespace
