// The window's pacer without widgets or clocks: the steps each tick runs,
// the ticks a late timeout delivers and when the screen is due, all at
// times the tests give.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "run/pacer.h"

namespace {

// The pacer takes its clock in nanoseconds but counts ticks by the millisecond, so the cases give
// milliseconds and are scaled by this.
constexpr int64_t kMs = 1000000;  // nanoseconds

// The ticks one timeout delivers: its own and those it came late for.
int64_t TicksOfTimeout(TPacer& pacer, int64_t nowNs) {
  // The time has to be handed over first, since it settles how many late ticks the loop below can
  // fetch.
  pacer.TimeoutAt(nowNs);
  // The count starts at one because AnotherTickDue reports only the late ticks, not the timeout's
  // own. Each true answer uses up one of them, which is what ends the loop.
  int64_t ticks = 1;
  while (pacer.AnotherTickDue()) ++ticks;
  return ticks;
}

// Paces that don't divide evenly into ticks must still come out exact over a second. At pace 2,
// for example, the first tick steps, 499 ticks are quiet, the next one steps, and the second ends
// with 2 steps. Every numeric pace is run; kPaceMax is not in kPaces and has its own tests.
TEST(PacerTest, ASecondOfTicksRunsExactlyThePaceAndTheFirstTickStepsAtOnce) {
  for (const int32_t pace : kPaces) {
    SCOPED_TRACE("pace " + std::to_string(pace));
    TPacer pacer;
    pacer.SetPace(pace);
    pacer.Start();
    int64_t steps = 0;
    for (int tick = 0; tick < TPacer::kTicksPerSecond; ++tick) {
      const int64_t now = pacer.StepsOfTick();
      if (tick == 0) {
        EXPECT_GE(now, 1) << "the first tick after a start steps nothing";
      }
      steps += now;
    }
    // The total is checked only after a full second, because at slow paces single ticks mostly
    // give 0.
    EXPECT_EQ(steps, pace);
    // The next seconds too: nothing is lost or gained between seconds.
    for (int tick = 0; tick < 2 * TPacer::kTicksPerSecond; ++tick) steps += pacer.StepsOfTick();
    EXPECT_EQ(steps, 3 * int64_t{pace});
  }
}

// At pace 2 the second step is 500 ticks away, so the 100 quiet ticks prove that no step was
// nearly due. The step right after SetPace or Start can then come only from the restart, not from
// credit already saved up.
TEST(PacerTest, AChangeOfPaceOrAStartStepsAtTheNextTick) {
  TPacer pacer;
  pacer.SetPace(2);
  pacer.Start();
  EXPECT_EQ(pacer.StepsOfTick(), 1);
  for (int tick = 0; tick < 100; ++tick) EXPECT_EQ(pacer.StepsOfTick(), 0) << "tick " << tick;
  pacer.SetPace(5);
  EXPECT_EQ(pacer.StepsOfTick(), 1) << "a new pace waits for its credit";
  EXPECT_EQ(pacer.StepsOfTick(), 0);
  pacer.Start();
  EXPECT_EQ(pacer.StepsOfTick(), 1) << "a start waits for the old credit";
  // At 100000 steps a second, each of the 1000 ticks carries 100 steps, and the first tick after
  // the change already gives the full share.
  pacer.SetPace(100000);
  EXPECT_EQ(pacer.StepsOfTick(), 100);
}

TEST(PacerTest, ALateTimeoutDeliversTheTicksItIsLateForUpToALimit) {
  // Each timeout's ticks depend on those before it in the same row, so the order within a row
  // matters. In the last row the second timeout at 0 takes tick 1 ahead of time, which leaves only
  // tick 2 for the timeout at 2 ms.
  struct TCase {
    const char* name;
    std::vector<int64_t> timeoutsMs;
    std::vector<int64_t> ticks;  // delivered by each timeout
  };
  const TCase cases[] = {
      {"on time, one a millisecond", {0, 1, 2, 3}, {1, 1, 1, 1}},
      {"the first timeout, whenever it comes", {12345}, {1}},
      {"5 ms late: the ticks of 4 missed milliseconds too", {0, 1, 6}, {1, 1, 5}},
      {"late by the most it makes up for", {0, 1 + TPacer::kMaxLateTicks}, {1, 1 + TPacer::kMaxLateTicks}},
      {"later than that: a pause, the count starts afresh", {0, 2 + TPacer::kMaxLateTicks, 3 + TPacer::kMaxLateTicks},
       {1, 1, 1}},
      {"twice in one millisecond: the second takes the next tick early", {0, 0, 2}, {1, 1, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPacer pacer;
    std::vector<int64_t> ticks;
    // Odd milliseconds are moved to their last nanosecond, so ticks must be counted by the
    // millisecond a time falls in and not by elapsed time. From 1.999999 ms to 6 ms is just over 4
    // ms, yet ticks 2 to 6 are due, which makes 5.
    for (const int64_t ms : c.timeoutsMs) ticks.push_back(TicksOfTimeout(pacer, ms * kMs + 999999 * (ms % 2)));
    EXPECT_EQ(ticks, c.ticks);
  }
}

// A front end that wakes when it chooses (the page's worker) under the same
// rule: each reading delivers the ticks since the last one, late ones up to
// the limit, and the ticks it slept through before one that steps are on
// time.
TEST(PacerTest, AReadingDeliversTheTicksDueSinceTheLastUpToTheSameLimit) {
  struct TCase {
    const char* name;
    int32_t pace;
    std::vector<double> readingsMs;  // after the start at 0
    std::vector<int64_t> steps;      // due at each
  };
  // Lateness is measured from the first tick that steps, not from the last reading. At 5 steps/s
  // the tick at 200 steps, so a reading at 200 + late is still within the limit although more than
  // 200 ms have passed since the reading at 0.
  const int64_t late = TPacer::kMaxLateTicks;
  const TCase cases[] = {
      {"default pace: a step per millisecond, the first at once", 1000, {0, 1, 2, 5}, {1, 1, 1, 3}},
      {"a reading twice in one millisecond steps once", 1000, {0, 0.4, 0.9, 1}, {1, 0, 0, 1}},
      {"1 step/s: at once, then after a second", 1, {0, 1, 998, 999, 1000, 1999, 2000}, {1, 0, 0, 0, 1, 0, 1}},
      {"5 steps/s: every 200 ms", 5, {0, 199, 200, 399, 400}, {1, 0, 1, 0, 1}},
      {"2000 steps/s: two a tick", 2000, {0, 1, 3}, {2, 2, 4}},
      {"100000 steps/s: a hundred a tick", 100000, {0, 1}, {100, 100}},
      {"late by the most it makes up for", 1000, {0, 1.0 + late}, {1, 1 + late}},
      {"later than that: a pause, the count starts afresh", 1000, {0, 2.0 + late, 3.0 + late, 100}, {1, 1, 1, 1}},
      {"late after sleeping through quiet ticks: counted from the tick that steps", 5,
       {0, 200.0 + late, 400.0 + late + 1}, {1, 1, 1}},
      {"a slow pace after a long wait steps once", 2, {0, 10000, 10001}, {1, 1, 0}},
      {"the fastest pace: nothing, its steps fill the time instead", kPaceMax, {0, 1, 100}, {0, 0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPacer pacer;
    pacer.SetPace(c.pace);
    std::vector<int64_t> steps;
    // No Start is called, as a new pacer already behaves as if just started. The fractions become
    // nanoseconds here: 0.4 ms is 400000, still in millisecond 0, so no new tick is due.
    for (const double ms : c.readingsMs) steps.push_back(pacer.StepsDueAt(static_cast<int64_t>(ms * kMs)));
    EXPECT_EQ(steps, c.steps);
  }
}

// NextSteppingTickMs tells a sleeper how long it can wait. Too late an answer would lose steps and
// too early a one would wake it for nothing, so the test looks both just before the tick and at
// it.
TEST(PacerTest, TheNextSteppingTickIsWhereAReadingFindsTheNextStep) {
  for (const int32_t pace : kPaces) {
    SCOPED_TRACE("pace " + std::to_string(pace));
    TPacer pacer;
    pacer.SetPace(pace);
    int64_t now = 0;
    int64_t steps = pacer.StepsDueAt(0);
    EXPECT_GE(steps, 1) << "the first reading after a start steps nothing";
    for (int wake = 0; wake < 5; ++wake) {
      const int64_t next = pacer.NextSteppingTickMs();
      // Each wake has to move time forward; otherwise a front end sleeping until this tick would
      // spin in place.
      ASSERT_GT(next, now);
      // From 1000 steps/s up, the next tick is now + 1 and there is no quiet tick to probe. At
      // slower paces this extra reading also shows that looking early doesn't disturb the step
      // that follows.
      if (next > now + 1) {
        EXPECT_EQ(pacer.StepsDueAt((next - 1) * kMs), 0) << "a step due before the tick said";
      }
      now = next;
      steps += pacer.StepsDueAt(now * kMs);
    }
    // Six wakes at the ticks that step, whatever was slept through: the
    // pace kept exactly.
    EXPECT_EQ(steps, (int64_t{pace} * (now + 1) + TPacer::kTicksPerSecond - 1) / TPacer::kTicksPerSecond);
  }
}

TEST(PacerTest, AStartOrAChangeOfPaceStepsAtOnceAndOwesNothingFromBefore) {
  TPacer pacer;
  pacer.SetPace(1);
  EXPECT_EQ(pacer.StepsDueAt(0), 1);
  EXPECT_EQ(pacer.StepsDueAt(10 * kMs), 0);
  // The clock stays at 10 ms, whose tick was already read, and still a step is due: a new pace
  // starts its own count there. The next step follows 100 ms later, at 110, and not on the old
  // pace's second.
  pacer.SetPace(10);
  EXPECT_EQ(pacer.StepsDueAt(10 * kMs), 1);
  EXPECT_EQ(pacer.StepsDueAt(109 * kMs), 0);
  EXPECT_EQ(pacer.StepsDueAt(110 * kMs), 1);
  // Stopped at 110 and started again 5 ms later: the ticks in between were
  // not owed, for the window's timeouts as for a reading.
  pacer.SetPace(1000);
  EXPECT_EQ(pacer.StepsDueAt(111 * kMs), 1);
  pacer.Start();
  // Without the Start, five ticks, 112 to 116, would be due here.
  EXPECT_EQ(pacer.StepsDueAt(116 * kMs), 1);
  pacer.Start();
  pacer.TimeoutAt(121 * kMs);
  EXPECT_FALSE(pacer.AnotherTickDue()) << "a timeout after a start delivered ticks from before it";
}

// MillisecondsToScreen rounds up so that a wait of that length can't end before the screen is due;
// it gives 0 only once ScreenDue is true. A clock reading from before the show is held to one
// interval, so 3 ms early gives 16 and not 19.
TEST(PacerTest, TheScreenIsDueAnIntervalAfterItWasShown) {
  struct TCase {
    const char* name;
    int64_t nowNs;  // after the screen was shown at 1 s
    bool due;
    int msToScreen;
  };
  const int64_t shown = 1000 * kMs;
  const TCase cases[] = {
      {"just shown", shown, false, TPacer::kScreenIntervalMs},
      {"a nanosecond later: still a whole interval, rounded up", shown + 1, false, TPacer::kScreenIntervalMs},
      {"5 ms later", shown + 5 * kMs, false, TPacer::kScreenIntervalMs - 5},
      {"a nanosecond before it is due", shown + TPacer::kScreenIntervalNs - 1, false, 1},
      {"due", shown + TPacer::kScreenIntervalNs, true, 0},
      {"long overdue", shown + 1000 * kMs, true, 0},
      {"the clock read before the show", shown - 3 * kMs, false, TPacer::kScreenIntervalMs},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPacer pacer;
    pacer.ScreenShown(shown);
    EXPECT_EQ(pacer.ScreenDue(c.nowNs), c.due);
    EXPECT_EQ(pacer.MillisecondsToScreen(c.nowNs), c.msToScreen);
  }
}

// The run is half the time left divided by the time a step has taken so far. In the first case 6
// ms for 6000 steps is 1000 ns a step, and half of the 10 ms left is 5 ms, hence 5000. A step
// counts as at least 1 ns, which avoids a division by zero when no time has passed, and a run is
// at least one step, so the simulation advances even when the screen is overdue.
TEST(PacerTest, AtTheFastestPaceARunFillsHalfTheTimeLeftAtTheRateSoFar) {
  struct TCase {
    const char* name;
    int64_t startNs, nowNs, done;
    int64_t run;
  };
  // The screen was shown at 0 and is due at 16 ms.
  const TCase cases[] = {
      {"1 us a step, 10 ms left: 5000 steps", 0, 6 * kMs, 6000, 5000},
      {"10 us a step, 8 ms left: 400 steps", 0, 8 * kMs, 800, 400},
      {"faster than the clock shows: a nanosecond a step", 0, 0, 10, TPacer::kScreenIntervalNs / 2},
      {"a step slower than the time left: still one", 0, 15 * kMs, 1, 1},
      {"past due: one", 0, 20 * kMs, 100, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPacer pacer;
    pacer.SetPace(kPaceMax);
    pacer.ScreenShown(0);
    EXPECT_EQ(pacer.NextRunOfFrame(c.startNs, c.nowNs, c.done), c.run);
  }
}

TEST(PacerTest, EveryPaceHasOnePositionAndOneTextAndNothingElseIsAPace) {
  // The bound is inclusive because the position after the last numeric pace belongs to kPaceMax.
  for (int position = 0; position <= static_cast<int>(std::size(kPaces)); ++position) {
    const int32_t pace = PaceAtPosition(position);
    SCOPED_TRACE("position " + std::to_string(position));
    EXPECT_EQ(PositionOfPace(pace), position);
    int32_t parsed = 0;
    EXPECT_TRUE(ParsePace(pace == kPaceMax ? "max" : std::to_string(pace), parsed));
    EXPECT_EQ(parsed, pace);
  }
  EXPECT_EQ(PaceAtPosition(static_cast<int>(std::size(kPaces))), kPaceMax);
  // Positions count from 0, so 9 is the tenth entry of the list below, 1000.
  EXPECT_EQ(PositionOfPace(kDefaultPace), 9);
  EXPECT_EQ(PaceList(), "1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000");
  // Only the exact text of a listed pace is taken. Signs, leading zeros, blanks and other letter
  // case are refused, and so are well-formed numbers such as 3 that are not in the list.
  for (const char* text : {"", "0", "3", "1000.0", "+1000", "01000", "MAX", "max ", "-1", "100001"}) {
    // 7 is not a pace, so a refused text that still wrote to the output would show.
    int32_t pace = 7;
    EXPECT_FALSE(ParsePace(text, pace)) << "'" << text << "'";
    EXPECT_EQ(pace, 7) << "'" << text << "' changed the pace";
  }
}

// An interval of 0 lets the timer fire again without a wait, since at kPaceMax the steps
// themselves fill the time. Going back to pace 1 checks that the interval follows the current
// pace.
TEST(PacerTest, TheFastestPaceTicksWithoutWaitingAndTheOthersEveryMillisecond) {
  TPacer pacer;
  EXPECT_EQ(pacer.Pace(), kDefaultPace);
  EXPECT_EQ(pacer.TimerIntervalMs(), 1);
  pacer.SetPace(kPaceMax);
  EXPECT_EQ(pacer.TimerIntervalMs(), 0);
  pacer.SetPace(1);
  EXPECT_EQ(pacer.TimerIntervalMs(), 1);
}

}  // namespace
