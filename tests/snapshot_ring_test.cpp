// The copies kept for going back in a run: every so many steps, within a
// budget, thinned evenly, dropped past a new branch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/snapshot_ring.h"

namespace {

std::vector<int64_t> KeptSteps(const TSnapshotRing<int64_t>& ring, int64_t upTo) {
  std::vector<int64_t> steps;
  for (int64_t step = 0; step <= upTo; ++step) {
    const auto* copy = ring.AtOrBefore(step);
    if (copy && copy->first == step) steps.push_back(step);
  }
  return steps;
}

// A run of `steps` steps that offers a copy wherever one is due, each
// copy `bytes` large, its state the step it was taken at.
void OfferSteps(TSnapshotRing<int64_t>& ring, int64_t from, int64_t steps, size_t bytes) {
  for (int64_t step = from; step <= from + steps; step += 1) ring.Offer(step, bytes, [step] { return step; });
}

TEST(SnapshotRingTest, KeepsACopyEveryIntervalAndFindsTheLatestAtOrBefore) {
  TSnapshotRing<int64_t> ring(1000, 10);
  OfferSteps(ring, 0, 35, 100);
  EXPECT_EQ(KeptSteps(ring, 35), (std::vector<int64_t>{0, 10, 20, 30}));
  EXPECT_EQ(ring.Bytes(), 400u);
  EXPECT_EQ(ring.StepsToNext(30), 10);
  EXPECT_EQ(ring.StepsToNext(31), 9);
  const auto* copy = ring.AtOrBefore(29);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->first, 20);
  EXPECT_EQ(copy->second.first, 20);
  EXPECT_EQ(ring.AtOrBefore(-1), nullptr);
  // Offered again at a step already kept: the first copy stays.
  ring.Offer(20, 100, [] { return int64_t{-7}; });
  EXPECT_EQ(ring.AtOrBefore(20)->second.first, 20);
  EXPECT_EQ(ring.Bytes(), 400u);
}

TEST(SnapshotRingTest, StaysWithinItsBudgetThinningEvenly) {
  struct TCase {
    const char* name;
    size_t budget;
    int64_t steps;
    size_t bytes;
    int64_t interval;
    std::vector<int64_t> kept;
  };
  const TCase cases[] = {
      {"fits", 1000, 90, 100, 10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}},
      {"thinned once", 1000, 100, 100, 20, {0, 20, 40, 60, 80, 100}},
      {"thinned twice", 500, 100, 100, 40, {0, 40, 80}},
      {"one copy's room", 100, 100, 100, 160, {0}},
      {"no room at all", 99, 100, 100, 10, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSnapshotRing<int64_t> ring(c.budget, 10);
    OfferSteps(ring, 0, c.steps, c.bytes);
    EXPECT_LE(ring.Bytes(), c.budget);
    EXPECT_EQ(ring.Interval(), c.interval);
    EXPECT_EQ(KeptSteps(ring, c.steps), c.kept);
    EXPECT_EQ(ring.Bytes(), c.kept.size() * c.bytes);
  }
}

// The browser page's run goes nowhere back: with no budget nothing is kept
// and no step is due for a copy, so its runs are not cut for them.
TEST(SnapshotRingTest, WithoutABudgetNothingIsKeptAndNoCopyIsEverDue) {
  TSnapshotRing<int64_t> ring(0, 10);
  for (const int64_t step : {0, 1, 9, 10, 1000}) EXPECT_EQ(ring.StepsToNext(step), INT64_MAX) << "step " << step;
  int made = 0;
  for (int64_t step = 0; step <= 30; ++step) ring.Offer(step, 0, [&] { return ++made; });
  EXPECT_EQ(ring.Count(), 0u);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(ring.AtOrBefore(30), nullptr);
}

TEST(SnapshotRingTest, ANewBranchDropsTheCopiesAfterItsStepAndClearStartsAfresh) {
  TSnapshotRing<int64_t> ring(1000, 10);
  OfferSteps(ring, 0, 90, 100);
  ring.DropAfter(45);
  EXPECT_EQ(KeptSteps(ring, 90), (std::vector<int64_t>{0, 10, 20, 30, 40}));
  EXPECT_EQ(ring.Bytes(), 500u);
  EXPECT_EQ(ring.AtOrBefore(80)->first, 40);
  // The new branch's copies come in their place.
  OfferSteps(ring, 46, 20, 100);
  EXPECT_EQ(KeptSteps(ring, 90), (std::vector<int64_t>{0, 10, 20, 30, 40, 50, 60}));
  OfferSteps(ring, 67, 100, 100);
  EXPECT_EQ(ring.Interval(), 20);
  ring.Clear();
  EXPECT_EQ(ring.Count(), 0u);
  EXPECT_EQ(ring.Bytes(), 0u);
  EXPECT_EQ(ring.Interval(), 10);
}

}  // namespace
