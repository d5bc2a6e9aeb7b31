// The coverage history behind the window's plot: which steps it keeps and
// that it stays bounded however long the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run/coverage_history.h"

namespace {

// A share that tells its own step: step / 2^40.
double ShareOf(int64_t step) { return static_cast<double>(step) / 1099511627776.0; }

// Records steps 1 .. steps and checks that every sample is the share of
// the step it stands for and that the samples span the run evenly.
void ExpectSamplesOfTheirSteps(const TCoverageHistory& history) {
  const std::vector<double>& samples = history.Samples();
  ASSERT_LE(samples.size(), history.Capacity());
  for (size_t i = 0; i < samples.size(); ++i)
    ASSERT_EQ(samples[i], ShareOf(static_cast<int64_t>(i + 1) * history.Stride())) << "sample " << i;
  // The last sample lies within one stride of the latest step.
  EXPECT_GT(static_cast<int64_t>(samples.size() + 1) * history.Stride(), history.Steps());
  EXPECT_LE(static_cast<int64_t>(samples.size()) * history.Stride(), history.Steps());
}

TEST(CoverageHistoryTest, KeepsEvenlySpacedSamplesOfTheirOwnSteps) {
  struct TCase {
    size_t capacity;
    int64_t steps;
    int64_t stride;  // expected after the steps
    size_t samples;
  };
  const TCase cases[] = {
      {8, 0, 1, 0},
      {8, 7, 1, 7},
      {8, 8, 2, 4},  // full at step 8: halved at once
      {8, 9, 2, 4},
      {8, 10, 2, 5},
      {8, 15, 2, 7},
      {8, 16, 4, 4},
      {8, 1000, 128, 7},
      {512, 1'000'000, 2048, 488},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + " / " + std::to_string(c.steps));
    TCoverageHistory history(c.capacity);
    for (int64_t step = 1; step <= c.steps; ++step) history.Record(ShareOf(step));
    EXPECT_EQ(history.Steps(), c.steps);
    EXPECT_EQ(history.Latest(), ShareOf(c.steps));
    EXPECT_EQ(history.Stride(), c.stride);
    EXPECT_EQ(history.Samples().size(), c.samples);
    ExpectSamplesOfTheirSteps(history);
  }
}

// The run session and the page record runs of steps that end where a
// sample is due: the history must be that of one step at a time.
TEST(CoverageHistoryTest, RunsThatEndAtTheSamplesGiveTheHistoryOfSingleSteps) {
  struct TCase {
    int64_t steps;
    size_t capacity;
  };
  const TCase cases[] = {{1, 4}, {7, 4}, {1000, 8}, {5000, 512}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.steps) + " steps, capacity " + std::to_string(c.capacity));
    TCoverageHistory single(c.capacity);
    for (int64_t step = 1; step <= c.steps; ++step) single.Record(ShareOf(step));
    TCoverageHistory runs(c.capacity);
    int64_t done = 0;
    while (done < c.steps) {
      // Runs of uneven lengths, cut where a sample is due.
      const int64_t run = std::min({c.steps - done, runs.StepsToNextSample(), 1 + (done % 5) * 37});
      done += run;
      runs.RecordSteps(run, ShareOf(done));
    }
    EXPECT_EQ(runs.Samples(), single.Samples());
    EXPECT_EQ(runs.Stride(), single.Stride());
    EXPECT_EQ(runs.Steps(), single.Steps());
    EXPECT_EQ(runs.Latest(), single.Latest());
    EXPECT_EQ(runs.StepsToNextSample(), single.StepsToNextSample());
  }
}

TEST(CoverageHistoryTest, StaysBoundedHoweverLongTheRun) {
  // Hours of running at 10,000 steps a second.
  constexpr int64_t kSteps = 100'000'000;
  TCoverageHistory history(512);
  const double* storage = history.Samples().data();
  size_t largest = 0;
  for (int64_t step = 1; step <= kSteps; ++step) {
    history.Record(ShareOf(step));
    if ((step & 0xFFFFF) == 0) largest = std::max(largest, history.Samples().size());
  }
  EXPECT_LE(largest, 512u);
  EXPECT_GE(history.Samples().size(), 256u);
  // No reallocation: the storage reserved at the start is all it ever uses.
  EXPECT_EQ(history.Samples().data(), storage);
  ExpectSamplesOfTheirSteps(history);
}

TEST(CoverageHistoryTest, ClearStartsAnewRun) {
  TCoverageHistory history(8);
  for (int64_t step = 1; step <= 100; ++step) history.Record(0.5);
  history.Clear();
  EXPECT_EQ(history.Steps(), 0);
  EXPECT_EQ(history.Latest(), 0.0);
  EXPECT_EQ(history.Stride(), 1);
  EXPECT_TRUE(history.Samples().empty());
  for (int64_t step = 1; step <= 5; ++step) history.Record(ShareOf(step));
  EXPECT_EQ(history.Samples().size(), 5u);
  ExpectSamplesOfTheirSteps(history);
}

}  // namespace
