#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "simulation/trace.h"
#include "simulation/world.h"
#include "support/reference_world.h"

namespace {

// At 1,000 steps a second a 32-bit count runs out after about 25 days. The
// world counts in 64 bits; what must not lose the upper bits is every place
// the count goes: the trace, the steps done in passes, the step of full
// coverage.
static_assert(std::is_same_v<decltype(TWorld::StepCount), int64_t>);
static_assert(std::is_same_v<decltype(TWorld::FirstFullCoverageStep), int64_t>);

TEST(StepCount, TraceRowsCarryCountsPastTheThirtyTwoBitRange) {
  struct TCase {
    const char* name;
    int64_t before;
    const char* rowStart;
  };
  const TCase cases[] = {
      {"past the signed 32-bit range", std::numeric_limits<int32_t>::max(), "2147483648,0,"},
      {"past the unsigned 32-bit range", std::numeric_limits<uint32_t>::max(), "4294967296,0,"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TWorld world;
    SetupWorld(world, TSetupTexts(), 3);
    world.StepCount = c.before;
    ReferenceStep(world, TStepSettings());
    std::string rows;
    AppendTraceRows(rows, world);
    EXPECT_EQ(rows.rfind(c.rowStart, 0), 0u) << rows;
  }
}

// A 4 x 4 grid and a random walk: every cell visited within a few dozen
// steps, all of them numbered past 2^31. One at a time and in passes of
// several steps, the world notes the same step of full coverage.
TEST(StepCount, FullCoverageStepPastTheThirtyTwoBitRange) {
  const TSetupTexts setup{.CellSizeText = "10", .PanelWidth = 40, .PanelHeight = 40};
  const TStepSettings step{157, 180, kRouletteWheel};
  constexpr int64_t kStart = std::numeric_limits<int32_t>::max();

  TWorld single;
  SetupWorld(single, setup, 11);
  ASSERT_EQ(single.CellCount(), 16u);
  single.StepCount = kStart;
  while (single.FirstFullCoverageStep < 0 && single.StepCount < kStart + 10000) ReferenceStep(single, step);
  ASSERT_GE(single.FirstFullCoverageStep, 0) << "no step of full coverage noted, or one that lost its upper bits";
  EXPECT_GT(single.FirstFullCoverageStep, kStart);
  EXPECT_EQ(single.FirstFullCoverageStep, single.StepCount);

  TWorld passes;
  SetupWorld(passes, setup, 11);
  passes.StepCount = kStart;
  SimulationStep(passes, step, single.StepCount - kStart + kMaxStepsPerPass);
  EXPECT_EQ(passes.FirstFullCoverageStep, single.FirstFullCoverageStep);
  EXPECT_EQ(passes.StepCount, single.StepCount + kMaxStepsPerPass);
}

}  // namespace
