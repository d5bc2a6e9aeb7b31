#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "simulation/trace.h"
#include "simulation/world.h"

namespace {

// At 1,000 steps a second a 32-bit count runs out after about 25 days; the
// count and the trace must go on past it.
TEST(StepCount, KeepsCountingPastTheThirtyTwoBitRange) {
  TWorld world;
  SetupWorld(world, TSetupSettings(), 3);
  world.StepCount = std::numeric_limits<int32_t>::max();
  SimulationStep(world, TStepSettings());
  EXPECT_EQ(world.StepCount, int64_t{2147483648});
  std::string rows;
  AppendTraceRows(rows, world);
  EXPECT_EQ(rows.rfind("2147483648,0,", 0), 0u) << rows;

  world.StepCount = std::numeric_limits<uint32_t>::max();
  SimulationStep(world, TStepSettings());
  rows.clear();
  AppendTraceRows(rows, world);
  EXPECT_EQ(rows.rfind("4294967296,0,", 0), 0u) << rows;
}

}  // namespace
