// The window's stop conditions: their texts, and runs in batches that stop
// exactly at the step a world stepped one at a time first meets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run/stop_rule.h"
#include "simulation/world.h"

namespace {

// Runs each text through ParseStopRule and compares the number read only for the kind that reads
// one: Step for AtStep, Percent for Coverage. FullCoverage and Never accept their text whatever it
// is, so for them just the result and the kind are checked.
TEST(StopRuleTest, ReadsTheStepOrTheShareAndRefusesTheRest) {
  struct TCase {
    TStopKind kind;
    const char* text;
    bool ok;
    int64_t step;
    double percent;
  };
  // The edges of both ranges are here. A step runs from 1 to INT64_MAX, and one more is refused
  // rather than wrapped; a share must be above 0 and at most 100, so "100" passes and "100.1" does
  // not.
  const TCase cases[] = {
      {TStopKind::AtStep, "777", true, 777, 0},
      {TStopKind::AtStep, "1", true, 1, 0},
      {TStopKind::AtStep, "9223372036854775807", true, INT64_MAX, 0},
      {TStopKind::AtStep, "9223372036854775808", false, 0, 0},
      {TStopKind::AtStep, "0", false, 0, 0},
      {TStopKind::AtStep, "-5", false, 0, 0},
      {TStopKind::AtStep, "", false, 0, 0},
      {TStopKind::AtStep, "12a", false, 0, 0},
      {TStopKind::Coverage, "50", true, 0, 50},
      {TStopKind::Coverage, "12.5", true, 0, 12.5},
      {TStopKind::Coverage, "100", true, 0, 100},
      {TStopKind::Coverage, ".5", true, 0, 0.5},
      {TStopKind::Coverage, "0", false, 0, 0},
      {TStopKind::Coverage, "100.1", false, 0, 0},
      {TStopKind::Coverage, "1.2.3", false, 0, 0},
      {TStopKind::Coverage, "50%", false, 0, 0},
      {TStopKind::Coverage, "-1", false, 0, 0},
      {TStopKind::Coverage, ".", false, 0, 0},
      {TStopKind::Coverage, "", false, 0, 0},
      {TStopKind::FullCoverage, "", true, 0, 100},
      {TStopKind::Never, "anything", true, 0, 100},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " '" + c.text + "'");
    TStopRule rule;
    // No accepted text gives -1, so a refused text that still wrote to the rule's step would show
    // below.
    rule.Step = -1;
    std::string error;
    EXPECT_EQ(ParseStopRule(c.kind, c.text, rule, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(rule.Kind, c.kind);
      if (c.kind == TStopKind::AtStep) {
        EXPECT_EQ(rule.Step, c.step);
      }
      if (c.kind == TStopKind::Coverage) {
        EXPECT_EQ(rule.Percent, c.percent);
      }
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
      EXPECT_EQ(rule.Step, -1);  // unchanged
    }
  }
}

TEST(StopRuleTest, CellsToCoverAreTheFewestWhoseShareIsEnough) {
  struct TCase {
    double percent;
    int64_t cells;
    int64_t toCover;
  };
  // The share is rounded up to whole cells: 50 % of 10201 is 5100.5, so 5101. An exact share must
  // not gain a cell: 12.5 % of 8 is 1, while 12.6 % is 1.008 and needs 2.
  const TCase cases[] = {
      {50, 10201, 5101}, {50, 10000, 5000}, {100, 10201, 10201}, {0.001, 10201, 1}, {25, 4, 1},
      {12.5, 8, 1},      {12.6, 8, 2},      {99.99, 10201, 10200}, {10, 1600, 160}, {33.3, 3, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.percent) + " % of " + std::to_string(c.cells));
    TStopRule rule;
    rule.Kind = TStopKind::Coverage;
    rule.Percent = c.percent;
    EXPECT_EQ(CellsToCover(rule, c.cells), c.toCover);
  }
}

// A world of 40 x 40 cells (cell size 10) whose agent, turning and
// wiggling widely, visits every cell within some 15,000 steps.
TWorld SmallWorld() {
  TWorld world;
  TSetup setup;
  setup.CellSize = 10;
  // The same setup and number on every call, so that the world stepped singly and the one run in
  // batches take the same path and their steps can be compared.
  SetupWorld(world, setup, 4601199455465548305u);
  return world;
}
const TStepSettings kWide = {180, 180, kHillClimbing};

// The step at which a world stepped one at a time first meets the rule.
int64_t FirstStepOneAtATime(const TStopRule& rule, int64_t limit) {
  TWorld world = SmallWorld();
  const int64_t cells = static_cast<int64_t>(world.CellCount());
  while (world.StepCount < limit) {
    SimulationStep(world, kWide, 1);
    // Works the condition out from the world's counts instead of asking StopRuleMet, so the
    // expected step does not depend on the function under test. Full coverage goes through
    // CellsToCover as well.
    const bool met = rule.Kind == TStopKind::AtStep ? world.StepCount == rule.Step
                                                    : world.VisitedCells >= CellsToCover(rule, cells);
    if (met) return world.StepCount;
  }
  // Not met within the limit; the caller's check for a step above 0 then fails.
  return -1;
}

// For each rule, finds the expected step with FirstStepOneAtATime, then repeats the run in batches
// on a fresh world and expects the same step.
TEST(StopRuleTest, BatchesStopExactlyWhereSingleStepsFirstMeetTheRule) {
  TStopRule atStep, tenPercent, half, full;
  std::string error;
  ASSERT_TRUE(ParseStopRule(TStopKind::AtStep, "777", atStep, error));
  ASSERT_TRUE(ParseStopRule(TStopKind::Coverage, "10", tenPercent, error));
  ASSERT_TRUE(ParseStopRule(TStopKind::Coverage, "50", half, error));
  ASSERT_TRUE(ParseStopRule(TStopKind::FullCoverage, "", full, error));
  struct TCase {
    const char* name;
    TStopRule rule;
  };
  const TCase cases[] = {{"at step 777", atStep}, {"10 %", tenPercent}, {"50 %", half}, {"full coverage", full}};
  constexpr int64_t kLimit = 100000;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t expected = FirstStepOneAtATime(c.rule, kLimit);
    ASSERT_GT(expected, 0);
    // As the window runs: batches of up to 1000 steps, cut short where the
    // rule must be looked at.
    TWorld world = SmallWorld();
    int64_t stoppedAt = -1;
    while (world.StepCount < kLimit && stoppedAt < 0) {
      // A batch may end on the deciding step but not run past it: from step 0 with the rule at
      // 777, a full batch of 1000 would miss it.
      const int64_t run = std::min<int64_t>(1000, StepsBeforeStopCheck(c.rule, world));
      // A batch of no steps would leave the world where it is and the loop would never end.
      ASSERT_GE(run, 1);
      // Both counts must be read before the batch runs, since StopRuleMet compares them with the
      // world after it.
      const int64_t stepBefore = world.StepCount;
      const int64_t visitedBefore = world.VisitedCells;
      SimulationStep(world, kWide, run);
      if (StopRuleMet(c.rule, world, stepBefore, visitedBefore)) stoppedAt = world.StepCount;
    }
    EXPECT_EQ(stoppedAt, expected);
    if (c.rule.Kind == TStopKind::FullCoverage) {
      EXPECT_EQ(world.FirstFullCoverageStep, expected);
    }
    // Once met, a rule lets the run go on: it holds at that one step only.
    const int64_t stepBefore = world.StepCount;
    // Read again at the stop, where the visited cells already reach the rule's number, so the next
    // batch starts with the condition met and must not report it anew.
    const int64_t visitedBefore = world.VisitedCells;
    SimulationStep(world, kWide, std::min<int64_t>(1000, StepsBeforeStopCheck(c.rule, world)));
    EXPECT_FALSE(StopRuleMet(c.rule, world, stepBefore, visitedBefore));
  }
}

}  // namespace
