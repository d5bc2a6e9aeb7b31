// The window's pacer without widgets or clocks: the steps each tick runs,
// the ticks a late timeout delivers and when the screen is due, all at
// times the tests give.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "run/pacer.h"

namespace {

constexpr int64_t kMs = 1000000;  // nanoseconds

// The ticks one timeout delivers: its own and those it came late for.
int64_t TicksOfTimeout(TPacer& pacer, int64_t nowNs) {
  pacer.TimeoutAt(nowNs);
  int64_t ticks = 1;
  while (pacer.AnotherTickDue()) ++ticks;
  return ticks;
}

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
    EXPECT_EQ(steps, pace);
    // The next seconds too: nothing is lost or gained between seconds.
    for (int tick = 0; tick < 2 * TPacer::kTicksPerSecond; ++tick) steps += pacer.StepsOfTick();
    EXPECT_EQ(steps, 3 * int64_t{pace});
  }
}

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
  pacer.SetPace(100000);
  EXPECT_EQ(pacer.StepsOfTick(), 100);
}

TEST(PacerTest, ALateTimeoutDeliversTheTicksItIsLateForUpToALimit) {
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
    for (const int64_t ms : c.timeoutsMs) ticks.push_back(TicksOfTimeout(pacer, ms * kMs + 999999 * (ms % 2)));
    EXPECT_EQ(ticks, c.ticks);
  }
}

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
  for (int position = 0; position <= static_cast<int>(std::size(kPaces)); ++position) {
    const int32_t pace = PaceAtPosition(position);
    SCOPED_TRACE("position " + std::to_string(position));
    EXPECT_EQ(PositionOfPace(pace), position);
    int32_t parsed = 0;
    EXPECT_TRUE(ParsePace(pace == kPaceMax ? "max" : std::to_string(pace), parsed));
    EXPECT_EQ(parsed, pace);
  }
  EXPECT_EQ(PaceAtPosition(static_cast<int>(std::size(kPaces))), kPaceMax);
  EXPECT_EQ(PositionOfPace(kDefaultPace), 9);
  EXPECT_EQ(PaceList(), "1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000");
  for (const char* text : {"", "0", "3", "1000.0", "+1000", "01000", "MAX", "max ", "-1", "100001"}) {
    int32_t pace = 7;
    EXPECT_FALSE(ParsePace(text, pace)) << "'" << text << "'";
    EXPECT_EQ(pace, 7) << "'" << text << "' changed the pace";
  }
}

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
