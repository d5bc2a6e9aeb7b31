// Cost of a time step and of its two passes over the grid, in cells per
// second, next to a floor: the least work a step can do on this machine
// (stream once over a grid of doubles adding a precomputed table while
// keeping min and max, and fill the two panel-sized layers). Read each
// figure as a ratio to the floor at the same cell size, measured in the
// same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "platform/rounding.h"
#include "simulation/world.h"

namespace {

constexpr int32_t kPanel = 404;

// A default world at the given cell size, a few steps in so that the field
// and the bounds are no longer those of the setup.
void SetUpBenchWorld(TWorld& world, int32_t cellSize) {
  TSetupSettings setup;
  setup.CellSizeText = std::to_string(cellSize);
  SetupWorld(world, setup, 1);
  for (int n = 0; n < 10; ++n) SimulationStep(world, TStepSettings());
}

void SetCellsProcessed(benchmark::State& state, const TWorld& world) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.CellCount()));
  state.counters["cells"] = static_cast<double>(world.CellCount());
}

void BM_SimulationStep(benchmark::State& state) {
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  const TStepSettings settings;
  for (auto _ : state) SimulationStep(world, settings);
  SetCellsProcessed(state, world);
}

void BM_UpdateField(benchmark::State& state) {
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  const TAgent& lead = world.Agents.front();
  for (auto _ : state) {
    UpdateField(world, lead.Column, lead.Row);
    benchmark::DoNotOptimize(world.FieldMax);
  }
  SetCellsProcessed(state, world);
}

void BM_DrawWorld(benchmark::State& state) {
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    DrawWorld(world);
    benchmark::ClobberMemory();
  }
  SetCellsProcessed(state, world);
}

// The floor: one streaming pass over as many doubles as the world has
// cells, adding a precomputed table and keeping min and max, then the two
// layers filled, one grey and one white, as a step leaves them.
void BM_Floor(benchmark::State& state) {
  const int32_t cellSize = static_cast<int32_t>(state.range(0));
  const int32_t perSide = RoundHalfEven(kPanel / static_cast<double>(cellSize));
  const size_t count = static_cast<size_t>(perSide) * perSide;
  std::vector<double> grid(count, 0.0);
  std::vector<double> table(count);
  for (size_t n = 0; n < count; ++n) table[n] = static_cast<double>(n % 977) * 0.01;
  // Plain pixel blocks: every pixel of both is written each time.
  std::vector<TColor> cellLayer(static_cast<size_t>(kPanel) * kPanel);
  std::vector<TColor> agentLayer(cellLayer.size());
  TColor shade = 0;
  for (auto _ : state) {
    double high = 0.1, low = 99999999999.0;
    for (size_t n = 0; n < count; ++n) {
      const double value = grid[n] + table[n];
      grid[n] = value;
      high = std::max(high, value);
      low = std::min(low, value);
    }
    benchmark::DoNotOptimize(high);
    benchmark::DoNotOptimize(low);
    std::fill(cellLayer.begin(), cellLayer.end(), RGB(shade, shade, shade));
    std::fill(agentLayer.begin(), agentLayer.end(), clWhite);
    benchmark::DoNotOptimize(cellLayer.data());
    benchmark::DoNotOptimize(agentLayer.data());
    benchmark::ClobberMemory();
    shade = (shade + 1) & 0xFF;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
  state.counters["cells"] = static_cast<double>(count);
}

void CellSizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("cell_size");
  for (int size : {1, 2, 4, 10}) bench->Arg(size);
}

BENCHMARK(BM_Floor)->Apply(CellSizes);
BENCHMARK(BM_SimulationStep)->Apply(CellSizes);
BENCHMARK(BM_UpdateField)->Apply(CellSizes);
BENCHMARK(BM_DrawWorld)->Apply(CellSizes);

}  // namespace

BENCHMARK_MAIN();
