// Agents: octants, sensing windows, the heading choice and the move.
#include <gtest/gtest.h>

#include <algorithm>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "simulation/agenten.h"
#include "simulation/world.h"
#include "support/reference_world.h"

namespace {

// A generator whose next RandomInt(n) draws give the wanted values, found
// by trying seeds. Each pair is (n, wanted value).
TRandom RandomGiving(std::initializer_list<std::pair<int32_t, int32_t>> draws) {
  // Seeds are tried upwards from 0, so a given list of draws leads to the same generator in each
  // run. The draws must match in order, since one RandomInt call moves the generator on for the
  // next. Draws from 100, 21 and 2 values fit about one seed in 4200, so the limit leaves ample
  // room.
  for (uint64_t seed = 0; seed < 10000000; ++seed) {
    TRandom random(seed);
    bool all = true;
    for (const auto& [n, value] : draws) {
      if (random.RandomInt(n) != value) {
        all = false;
        break;
      }
    }
    // The trial generator has already used up the wanted draws; a fresh one from the same seed has
    // them still to come.
    if (all) return TRandom(seed);
  }
  // ADD_FAILURE marks the test as failed and goes on, whereas FAIL returns without a value and
  // would not compile in a function with a result.
  ADD_FAILURE() << "no seed gives the wanted draws";
  return TRandom(0);
}

TDirection Dir(int dx, int dy) { return TDirection{dx, dy}; }

TEST(Octants, RoundedAngleToOctantAndDirection) {
  struct Case {
    double angle;
    int octant;
  };
  // The angle is rounded first, with halves going to the even number, and an octant then ends at a
  // multiple of 45. So 45.5 becomes 46 and falls in octant 2, while 90.5 becomes 90 and stays
  // there. 0 belongs to octant 1 but 360 to octant 8, so the two are not interchangeable here.
  const Case cases[] = {
      {0, 1},     {22.5, 1},  {45, 1},    {44.5, 1},  {45.5, 2},  {46, 2},    {90, 2},
      {90.5, 2},  {91, 3},    {135, 3},   {136, 4},   {157.5, 4}, {180, 4},   {180.5, 4},
      {181, 5},   {225, 5},   {226, 6},   {270, 6},   {271, 7},   {315, 7},   {315.5, 8},
      {316, 8},   {337.5, 8}, {359.5, 8}, {360, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(OctantOf(c.angle), c.octant) << "angle " << c.angle;
  // Rows grow downwards, so octant 1 is down-right, 2 down, 6 up and 8 right. Octants count from
  // 1, hence the index octant - 1.
  const TDirection directions[8] = {Dir(1, 1),   Dir(0, 1),   Dir(-1, 1), Dir(-1, 0),
                                    Dir(-1, -1), Dir(0, -1), Dir(1, -1), Dir(1, 0)};
  for (int octant = 1; octant <= 8; ++octant)
    EXPECT_EQ(OctantDirection(octant), directions[octant - 1]) << "octant " << octant;
}

TEST(NormalizeAngle, OneCorrectionEachWay) {
  struct Case {
    double angle, normalized;
  };
  // One turn of 360 is added below 0 or taken off above 360: -202.5 and 517.5 both become 157.5. 0
  // and 360 both stay as they are. The angles are whole or half numbers, which doubles hold
  // exactly, so they can be compared with EXPECT_EQ.
  const Case cases[] = {
      {-179.5, 180.5}, {-202.5, 157.5}, {-0.5, 359.5}, {0, 0},         {134.5, 134.5},
      {360, 360},      {360.5, 0.5},    {517.5, 157.5}, {-22.5, 337.5},
  };
  for (const Case& c : cases) {
    double angle = c.angle;
    NormalizeAngle(angle);
    EXPECT_EQ(angle, c.normalized) << "angle " << c.angle;
  }
}

TEST(StepOfHeading, EveryRowBoundaryOfTheHeadingTable) {
  struct Case {
    int heading, dx, dy;
  };
  // Straight steps cover 60 degrees and diagonal ones 30, unlike the octants of 45. Negative
  // headings mirror the positive ones, so -30 steps (1, -1) although 330, the same direction,
  // steps (1, 0). A heading must therefore not be normalized before its step is looked up. The
  // table runs from -180 to 540, the reach of a turn of up to 180 from 0 to 360.
  const Case cases[] = {
      {0, 1, 0},      {29, 1, 0},     {30, 1, 1},     {59, 1, 1},     {60, 0, 1},
      {119, 0, 1},    {120, -1, 1},   {149, -1, 1},   {150, -1, 0},   {209, -1, 0},
      {210, -1, -1},  {239, -1, -1},  {240, 0, -1},   {299, 0, -1},   {300, 1, -1},
      {329, 1, -1},   {330, 1, 0},    {360, 1, 0},
      // Intermediate headings before they are brought back into 0 .. 360.
      {-1, 1, 0},     {-29, 1, 0},    {-30, 1, -1},   {-59, 1, -1},   {-60, 0, -1},
      {-119, 0, -1},  {-120, -1, -1}, {-149, -1, -1}, {-150, -1, 0},  {-180, -1, 0},
      {361, 1, 0},    {389, 1, 0},    {390, 1, 1},    {419, 1, 1},    {420, 0, 1},
      {479, 0, 1},    {480, -1, 1},   {509, -1, 1},   {510, -1, 0},   {540, -1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepOfHeading(c.heading), Dir(c.dx, c.dy)) << "heading " << c.heading;
}

// A default world whose agent stands at (column, row) and whose eight
// neighbour cells hold the chemical value o for the direction of octant o.
TWorld WorldWithNeighbourScent(int32_t column, int32_t row) {
  TWorld world;
  SetupWorld(world, TSetupTexts(), 1);
  TAgent& agent = world.Agents.front();
  agent.Column = column;
  agent.Row = row;
  for (int octant = 1; octant <= 8; ++octant) {
    int32_t c = column + OctantDirection(octant).dx;
    int32_t r = row + OctantDirection(octant).dy;
    // Wraps c and r in place, so it must come before CellIndex. Around (0, 0), octant 5 asks for
    // cell (-1, -1), which becomes (100, 100).
    WrapCell(world, c, r);
    world.Chemical[world.CellIndex(c, r)] = octant;
  }
  return world;
}

TEST(Sense, WindowsOfTheSpecialHeadingsAndThresholds) {
  struct Case {
    int threshold, heading;
    std::vector<int> octants;  // candidates in window order
  };
  // The window's ends are the heading minus and plus the threshold, both less 22.5, normalized and
  // turned into octants; the candidates run from the first to the second, going from 8 on to 1.
  // Threshold 90 at heading 180 gives 67.5 and 247.5, so octants 2 to 6. At threshold 180 both
  // ends are the same angle, which leaves a single octant rather than the full circle.
  const Case cases[] = {
      {0, 90, {2}},
      {157, 0, {4, 5, 6, 7, 8, 1, 2, 3}},  // lo 180.5 rounds to 180, hi 134.5 to 134
      {180, 0, {4}},                       // lo = hi = 157.5: straight behind
      {0, 45, {1}},                        // 22.5 rounds to 22
      {0, 0, {8}},
      {0, 360, {8}},
      {90, 180, {2, 3, 4, 5, 6}},
      {45, 350, {7, 8, 1}},  // across from 8 to 1
      {180, 180, {8}},
      {157, 270, {2, 3, 4, 5, 6, 7, 8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("threshold " + std::to_string(c.threshold) + " heading " + std::to_string(c.heading));
    // In the corner, so that every neighbour lies across an edge.
    TWorld world = WorldWithNeighbourScent(0, 0);
    TAgent& agent = world.Agents.front();
    agent.Heading = c.heading;
    Sense(world, agent, c.threshold);
    std::vector<TDirection> expected;
    double total = 0;
    for (int octant : c.octants) {
      expected.push_back(OctantDirection(octant));
      // A neighbour's chemical value is its octant number, so the octants' sum is the scent
      // expected. For 7, 8 and 1 it is 16, and the shares are 43.75, 50 and 6.25 percent.
      total += octant;
    }
    EXPECT_EQ(agent.Candidates, expected);
    EXPECT_EQ(agent.ScentSum, total);
    // Fatal on a mismatch, because the loop below indexes Shares by the expected count.
    ASSERT_EQ(agent.Shares.size(), c.octants.size());
    for (size_t n = 0; n < c.octants.size(); ++n)
      EXPECT_DOUBLE_EQ(agent.Shares[n], c.octants[n] / total * 100) << "candidate " << n;
  }
}

TEST(Sense, NarrowWindowPicksTheOctantOfEveryWholeHeading) {
  // Threshold 0: the headings that select each octant.
  struct Range {
    int first, last, octant;
  };
  // The ranges are 44 to 46 headings wide because heading - 22.5 ends in a half and rounds to
  // even. Heading 113 gives 90.5, rounded to 90 in octant 2, and 157 gives 134.5, rounded to 134
  // in octant 3, but 158 gives 135.5, rounded to 136 in octant 4.
  const Range ranges[] = {{0, 22, 8},     {23, 67, 1},    {68, 113, 2},   {114, 157, 3}, {158, 203, 4},
                          {204, 247, 5},  {248, 293, 6},  {294, 337, 7},  {338, 360, 8}};
  TWorld world = WorldWithNeighbourScent(50, 50);
  // The same agent senses at all 361 headings, so the exact comparison also shows that Sense
  // replaces the earlier candidates instead of adding to them.
  TAgent& agent = world.Agents.front();
  for (const Range& range : ranges) {
    for (int heading = range.first; heading <= range.last; ++heading) {
      agent.Heading = heading;
      Sense(world, agent, 0);
      ASSERT_EQ(agent.Candidates, std::vector<TDirection>{OctantDirection(range.octant)})
          << "heading " << heading;
      ASSERT_EQ(agent.ScentSum, range.octant);
    }
  }
}

// An agent ready to choose among the given candidates and shares.
TAgent Sensed(std::vector<TDirection> candidates, std::vector<double> shares, double scentSum = 10.0) {
  // Fills in what Sense would have left. The default scent of 10 is above the weak limit of 3, so
  // the shares decide, and heading 100 belongs to none of the eight directions, so a heading that
  // was wrongly kept would show.
  TAgent agent;
  agent.Candidates = std::move(candidates);
  agent.Shares = std::move(shares);
  agent.ScentSum = scentSum;
  agent.Heading = 100;
  return agent;
}

TEST(ChangeHeading, HillClimbingTakesTheFirstLargestShare) {
  const std::vector<TDirection> four = {Dir(1, 0), Dir(1, 1), Dir(0, 1), Dir(-1, 1)};
  struct Case {
    std::vector<double> shares;
    size_t chosen;
  };
  // On a tie the earlier candidate wins: of 20, 30, 30, 20 it is index 1, and of four equal shares
  // index 0.
  const Case cases[] = {
      {{20, 30, 30, 20}, 1},
      {{10, 20, 30, 40}, 3},
      {{40, 30, 20, 10}, 0},
      {{25, 25, 25, 25}, 0},
  };
  for (const Case& c : cases) {
    TAgent agent = Sensed(four, c.shares);
    TRandom random(3);
    agent.ChangeHeading(157, 0, kHillClimbing, random);
    EXPECT_EQ(Dir(agent.StepX, agent.StepY), four[c.chosen]) << "shares " << ::testing::PrintToString(c.shares);
  }
}

TEST(ChangeHeading, ChosenDirectionSetsTheHeading) {
  struct Case {
    TDirection direction;
    int heading;
  };
  const Case cases[] = {
      {Dir(1, 0), 0},    {Dir(1, 1), 45},    {Dir(0, 1), 90},    {Dir(-1, 1), 135},
      {Dir(-1, 0), 180}, {Dir(-1, -1), 225}, {Dir(0, -1), 270}, {Dir(1, -1), 315},
  };
  for (const Case& c : cases) {
    // A single candidate with the whole share leaves no choice, so only the turning of a direction
    // into a heading is tested. Upward directions have negative angles: (0, -1) is -90 and is
    // stored as 270.
    TAgent agent = Sensed({c.direction}, {100.0});
    TRandom random(4);
    agent.ChangeHeading(157, 0, kHillClimbing, random);
    EXPECT_EQ(Dir(agent.StepX, agent.StepY), c.direction);
    EXPECT_EQ(agent.Heading, c.heading) << "direction " << c.direction.dx << "," << c.direction.dy;
  }
}

TEST(ChangeHeading, ScentOfExactlyThreeIsWeak) {
  // Threshold 0: a weak scent keeps the heading (90) and steps down; a
  // strong one takes the only candidate, to the right.
  struct Case {
    double scentSum;
    TDirection step;
    int heading;
  };
  // 3.0000000000000004 is the next double above 3, so the rows pin the limit exactly: a scent is
  // strong only when greater than 3.
  const Case cases[] = {{3.0, Dir(0, 1), 90}, {3.0000000000000004, Dir(1, 0), 0}, {0.0, Dir(0, 1), 90}};
  for (const Case& c : cases) {
    TAgent agent = Sensed({Dir(1, 0)}, {100.0}, c.scentSum);
    agent.Heading = 90;
    TRandom random(5);
    // With threshold 0 the weak scent's turn can only be 0, which is why heading 90 is expected to
    // stay whatever the seed.
    agent.ChangeHeading(0, 0, kHillClimbing, random);
    EXPECT_EQ(Dir(agent.StepX, agent.StepY), c.step) << "scent " << c.scentSum;
    EXPECT_EQ(agent.Heading, c.heading) << "scent " << c.scentSum;
  }
}

TEST(ChangeHeading, RouletteStopsWhereTheRunningSumReachesTheDraw) {
  const std::vector<TDirection> four = {Dir(1, 0), Dir(1, 1), Dir(0, 1), Dir(-1, 1)};
  struct Case {
    std::vector<double> shares;
    int32_t draw;
    size_t chosen;
  };
  // The running sums of 10, 20, 30, 40 are 10, 30, 60 and 100, and the first one not below the
  // draw wins: 30 takes the second candidate, 31 the third. Draws run from 0 to 99, so the first
  // candidate gets eleven of them (0 to 10) and the last 39 (61 to 99).
  const Case cases[] = {
      {{10, 20, 30, 40}, 0, 0},  {{10, 20, 30, 40}, 10, 0}, {{10, 20, 30, 40}, 11, 1},
      {{10, 20, 30, 40}, 30, 1}, {{10, 20, 30, 40}, 31, 2}, {{10, 20, 30, 40}, 60, 2},
      {{10, 20, 30, 40}, 61, 3}, {{10, 20, 30, 40}, 99, 3},
      {{0, 50, 50, 0}, 0, 0},  // d = 0 takes the first candidate, even with no share
      {{0, 50, 50, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    TAgent agent = Sensed(four, c.shares);
    TRandom random = RandomGiving({{100, c.draw}});
    agent.ChangeHeading(157, 0, kRouletteWheel, random);
    EXPECT_EQ(Dir(agent.StepX, agent.StepY), four[c.chosen])
        << "draw " << c.draw << " shares " << ::testing::PrintToString(c.shares);
  }
}

TEST(ChangeHeading, StrongScentDrawsRouletteThenWiggleThenSign) {
  const std::vector<TDirection> four = {Dir(1, 0), Dir(1, 1), Dir(0, 1), Dir(-1, 1)};
  struct Case {
    int32_t draw, wiggle, sign;  // sign: the draw of RandomInt(2), 0 turns back, 1 on
    TDirection step;
    int heading;
  };
  // In the first row draw 31 picks the third candidate, whose heading is 90, and a wiggle of 7
  // onwards makes it 97.
  const Case cases[] = {
      {31, 7, 1, Dir(0, 1), 97},
      {5, 20, 0, Dir(1, 0), 340},  // 0 - 20 comes back as 340
      {70, 0, 1, Dir(-1, 1), 135},
  };
  for (const Case& c : cases) {
    TAgent agent = Sensed(four, {10, 20, 30, 40});
    // The order of the pairs is the order in which ChangeHeading must draw; drawing in another
    // order would give other values. The wiggle is drawn from 21 values, so that the bound of 20
    // can itself come up.
    TRandom random = RandomGiving({{100, c.draw}, {21, c.wiggle}, {2, c.sign}});
    agent.ChangeHeading(157, 20, kRouletteWheel, random);
    EXPECT_EQ(Dir(agent.StepX, agent.StepY), c.step) << "draw " << c.draw;
    EXPECT_EQ(agent.Heading, c.heading) << "draw " << c.draw;
  }
}

TEST(ChangeHeading, WiggleTurnsTheHeadingButNotTheStep) {
  struct Case {
    TDirection direction;
    int32_t wiggle, sign;  // sign: the draw of RandomInt(2)
    int heading;
  };
  const Case cases[] = {
      {Dir(1, 0), 10, 0, 350},     // 0 - 10
      {Dir(1, 0), 10, 1, 10},
      {Dir(-1, -1), 180, 1, 45},   // -135 + 180
      {Dir(-1, -1), 180, 0, 45},   // -135 - 180 = -315, + 360
      {Dir(-1, 0), 180, 1, 360},   // 180 + 180 stays 360
      {Dir(0, -1), 0, 1, 270},     // -90
  };
  for (const Case& c : cases) {
    TAgent agent = Sensed({c.direction}, {100.0});
    // Hill climbing makes no roulette draw, so the wiggle is the first draw here and its sign the
    // second.
    TRandom random = RandomGiving({{181, c.wiggle}, {2, c.sign}});
    agent.ChangeHeading(157, 180, kHillClimbing, random);
    // The agent still moves towards the chosen cell; only the heading kept for the next step is
    // turned. In the third row it steps up-left while its heading becomes 45, down-right.
    EXPECT_EQ(Dir(agent.StepX, agent.StepY), c.direction);
    EXPECT_EQ(agent.Heading, c.heading)
        << "direction " << c.direction.dx << "," << c.direction.dy << " wiggle " << c.wiggle;
  }
}

TEST(ChangeHeading, WeakScentStepsTheWayOfTheTurnedHeadingBeforeItIsNormalized) {
  struct Case {
    int heading, turn;  // turn = magnitude x sign
    TDirection step;
    int stored;
  };
  // The step comes from the turned heading as it stands, and normalizing follows. From 5, a turn
  // of -65 gives -60, which steps straight up and is stored as 300; looking up 300 instead would
  // step up-right. A sum of exactly 360, as from 359 and 1, is stored as 360.
  const Case cases[] = {
      {0, -30, Dir(1, -1), 330},   {0, 30, Dir(1, 1), 30},      {90, -30, Dir(0, 1), 60},
      {10, -40, Dir(1, -1), 330},  {350, 20, Dir(1, 0), 10},    {0, -180, Dir(-1, 0), 180},
      {360, 180, Dir(-1, 0), 180}, {5, -65, Dir(0, -1), 300},   {359, 1, Dir(1, 0), 360},
      {200, -150, Dir(1, 1), 50},  {300, 90, Dir(1, 1), 30},    {180, 179, Dir(1, 0), 359},
  };
  for (const Case& c : cases) {
    // A scent of 1 is weak, so the candidate to the left must be ignored; using it would show in
    // the rows that step elsewhere.
    TAgent agent = Sensed({Dir(-1, 0)}, {100.0}, 1.0);
    agent.Heading = c.heading;
    // RandomInt gives no negative numbers, so a turn is two draws: its size, from 0 to the
    // threshold of 180, and its sign, where 0 means minus.
    const int32_t magnitude = c.turn < 0 ? -c.turn : c.turn;
    TRandom random = RandomGiving({{181, magnitude}, {2, c.turn < 0 ? 0 : 1}});
    agent.ChangeHeading(180, 0, kHillClimbing, random);
    EXPECT_EQ(Dir(agent.StepX, agent.StepY), c.step) << c.heading << " turned " << c.turn;
    EXPECT_EQ(agent.Heading, c.stored) << c.heading << " turned " << c.turn;
  }
}

TEST(MoveAgents, StepsWrapAroundTheEdgesAndStampTheKind) {
  struct Case {
    int32_t column, row, heading;
    int32_t newColumn, newRow;
  };
  const Case cases[] = {
      {0, 5, 180, 100, 5},   // left from column 0
      {5, 0, 270, 5, 100},   // up from row 0
      {100, 100, 45, 0, 0},  // down-right from the last cell
      {100, 7, 0, 0, 7},
  };
  for (const Case& c : cases) {
    TWorld world;
    SetupWorld(world, TSetupTexts(), 1);
    TAgent& agent = world.Agents.front();
    agent.Column = c.column;
    agent.Row = c.row;
    agent.Heading = c.heading;
    // A Kind other than 0 tells the stamped cell apart from the cell left behind, which is
    // expected to hold 0.
    agent.Kind = 1;
    // No chemical anywhere: a weak scent, and threshold 0 keeps the heading.
    TStepSettings settings;
    settings.AngleThreshold = 0;
    MoveAgents(world, settings);
    EXPECT_EQ(agent.Column, c.newColumn) << "from " << c.column << "," << c.row;
    EXPECT_EQ(agent.Row, c.newRow) << "from " << c.column << "," << c.row;
    // Cells are 4 pixels wide here, so the centre lies 2 past the cell's edge: column 100 gives
    // 402. It must follow the wrapped column, not the one before wrapping.
    EXPECT_EQ(agent.CenterX, c.newColumn * 4 + 2);
    EXPECT_EQ(agent.CenterY, c.newRow * 4 + 2);
    EXPECT_EQ(CellAt(world, c.newColumn, c.newRow).State, 1);
    EXPECT_EQ(CellAt(world, c.column, c.row).State, 0);
  }
}

TEST(MoveAgents, EveryAgentClimbsTheSameFieldAndMovingChangesNoChemical) {
  TWorld world;
  SetupWorld(world, TSetupTexts{"4", "2"}, 1);
  // Strong scent to the lower right of (10, 10) and to the left of (30, 30).
  std::fill(world.Chemical.begin(), world.Chemical.end(), 1.0);
  world.Chemical[world.CellIndex(11, 11)] = 50.0;
  world.Chemical[world.CellIndex(29, 30)] = 50.0;
  world.Agents[0].Column = 10;
  world.Agents[0].Row = 10;
  world.Agents[1].Column = 30;
  world.Agents[1].Row = 30;
  // A copy of the whole field, not just of the cells near the agents, so that a change anywhere
  // shows. The values are compared exactly, as moving must not write to them at all.
  std::vector<double> before;
  for (const TCell& cell : AllCells(world)) before.push_back(cell.Chemical);
  MoveAgents(world, TStepSettings());  // threshold 157: seven or eight candidates
  EXPECT_EQ(world.Agents[0].Column, 11);
  EXPECT_EQ(world.Agents[0].Row, 11);
  // 45 and 180 are the headings of the directions (1, 1) and (-1, 0) that lead to the two peaks.
  EXPECT_EQ(world.Agents[0].Heading, 45);
  EXPECT_EQ(world.Agents[1].Column, 29);
  EXPECT_EQ(world.Agents[1].Row, 30);
  EXPECT_EQ(world.Agents[1].Heading, 180);
  std::vector<double> after;
  for (const TCell& cell : AllCells(world)) after.push_back(cell.Chemical);
  EXPECT_EQ(after, before);
}

}  // namespace
