// The rate meter beside the pace, driven by explicit times: no clock is read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "run/rate_meter.h"

namespace {

constexpr int64_t kMs = 1'000'000;

// Notes every screen (16 ms) of a run at stepsPerSecond, from start for
// durationMs; returns the running count at the end.
int64_t RunSteadily(TRateMeter& meter, int64_t startMs, int64_t steps, int64_t stepsPerSecond, int64_t durationMs) {
  for (int64_t t = 16; t <= durationMs; t += 16) meter.Note((startMs + t) * kMs, steps + stepsPerSecond * t / 1000);
  return steps + stepsPerSecond * (durationMs - durationMs % 16) / 1000;
}

TEST(RateMeterTest, NoRateUntilAWholeSecondHasBeenSeen) {
  TRateMeter meter;
  EXPECT_FALSE(meter.Rate());
  meter.Restart(0, 0);
  RunSteadily(meter, 0, 0, 1000, 992);
  EXPECT_FALSE(meter.Rate());
  meter.Note(1000 * kMs, 1000);
  ASSERT_TRUE(meter.Rate());
  EXPECT_DOUBLE_EQ(*meter.Rate(), 1000.0);
}

TEST(RateMeterTest, MeasuresTheLastSecondOnly) {
  TRateMeter meter;
  meter.Restart(0, 0);
  // Two seconds at 1000 steps/s, then the machine falls to 400 steps/s.
  const int64_t steps = RunSteadily(meter, 0, 0, 1000, 2000);
  ASSERT_TRUE(meter.Rate());
  EXPECT_DOUBLE_EQ(*meter.Rate(), 1000.0);
  RunSteadily(meter, 2000, steps, 400, 1600);
  ASSERT_TRUE(meter.Rate());
  // The span starts at the last note at or before a second ago: a screen
  // of the last second, at most, is counted at the new rate twice over.
  EXPECT_NEAR(*meter.Rate(), 400.0, 400.0 * 16 / 1000 + 1e-9);

  // A restart forgets: no rate for a second.
  meter.Restart(3600 * kMs, 0);
  meter.Note(3700 * kMs, 50);
  EXPECT_FALSE(meter.Rate());
}

TEST(RateMeterTest, AStallCountsAsTimeWithoutSteps) {
  TRateMeter meter;
  meter.Restart(0, 0);
  RunSteadily(meter, 0, 0, 1000, 1000);
  // Half a second without a screen, then one note: 500 steps in 1.5 s span
  // from the last note a second before.
  meter.Note(2000 * kMs, 1500);
  ASSERT_TRUE(meter.Rate());
  EXPECT_NEAR(*meter.Rate(), 500.0, 20.0);
}

TEST(RateMeterTest, ShownOnlyWhenClearlyShortOfThePace) {
  struct TCase {
    const char* name;
    std::optional<double> rate;
    int32_t pace;
    std::optional<int64_t> shown;
  };
  const TCase cases[] = {
      {"not measured yet", std::nullopt, 1000, std::nullopt},
      {"keeps up", 1000.0, 1000, std::nullopt},
      {"within five per cent", 960.0, 1000, std::nullopt},
      {"short", 650.4, 1000, 650},
      {"far short at the top pace", 65090.2, 100000, 65090},
      {"one step off at the slowest pace", 0.0, 1, std::nullopt},
      {"a step off at 5 per second", 4.0, 5, std::nullopt},
      {"two steps off at 5 per second", 3.0, 5, 3},
      {"as fast as it goes: always", 123456.6, -1, 123457},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RateToShow(c.rate, c.pace), c.shown);
  }
}

}  // namespace
