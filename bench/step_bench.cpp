// The step and its parts, each next to what the machine allows: the field
// pass per instruction set against a read-modify-write pass over as many
// doubles and against add, max and min in registers; steps without
// pictures, pictures alone, and painting every step. scripts/speed.sh turns
// one run of these into the table of docs/speed.md. Never run as tests.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "simulation/field_kernels.h"
#include "simulation/picture.h"
#include "simulation/world.h"
#include "support/machine_probes.h"

namespace {

// A default world at the given cell size, some steps in, so that the
// field, the bounds and the visited cells are those of a real run.
void SetUpBenchWorld(TWorld& world, int32_t cellSize) {
  TSetupTexts setup;
  setup.CellSizeText = std::to_string(cellSize);
  SetupWorld(world, setup, 1);
  SimulationStep(world, TStepSettings(), 200);
}

const std::vector<TFieldKernel>& Kernels() {
  static const std::vector<TFieldKernel> kernels = AvailableFieldKernels();
  return kernels;
}

const std::vector<TMachineProbe>& Probes() {
  static const std::vector<TMachineProbe> probes = AvailableMachineProbes();
  return probes;
}

// The probe of argument `index`, named in the benchmark's label; null (the
// benchmark skipped) when this processor has none there.
const TMachineProbe* ProbeOrSkip(benchmark::State& state, int64_t index) {
  if (index >= static_cast<int64_t>(Probes().size())) {
    state.SkipWithError("kernel not available on this processor");
    return nullptr;
  }
  state.SetLabel(Probes()[index].Name);
  return &Probes()[index];
}

// Runs with the kernel of argument `index`, the active one afterwards.
class TKernelScope {
 public:
  TKernelScope(benchmark::State& state, int64_t index) : previous_(ActiveFieldKernel().Name) {
    std::string error;
    if (index >= static_cast<int64_t>(Kernels().size()) || !SelectFieldKernel(Kernels()[index].Name, error)) {
      state.SkipWithError("kernel not available on this processor");
      ok_ = false;
      return;
    }
    state.SetLabel(Kernels()[index].Name);
  }
  ~TKernelScope() {
    std::string error;
    SelectFieldKernel(previous_, error);
  }
  bool Ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = true;
};

void SetCells(benchmark::State& state, const TWorld& world) {
  state.counters["cells"] = static_cast<double>(world.CellCount());
}

// Steps without pictures, the way the headless runner and a sweep run
// them: items are steps.
void BM_Steps(benchmark::State& state) {
  TKernelScope kernel(state, state.range(1));
  if (!kernel.Ok()) return;
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  const TStepSettings settings;
  constexpr int64_t kSteps = 64;
  for (auto _ : state) SimulationStep(world, settings, kSteps);
  state.SetItemsProcessed(state.iterations() * kSteps);
  SetCells(state, world);
}

// One step at a time (the window's "one step", a traced run).
void BM_SimulationStep(benchmark::State& state) {
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  const TStepSettings settings;
  for (auto _ : state) SimulationStep(world, settings);
  state.SetItemsProcessed(state.iterations());
  SetCells(state, world);
}

// The picture of a moment, painted from the field.
void BM_Picture(benchmark::State& state) {
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  TPicture picture;
  for (auto _ : state) {
    picture.ShownVersion = 0;  // every square drawn, as after steps that changed them all
    Paint(world, picture);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  SetCells(state, world);
}

// Painting every step: `--frames --every 1`, the window at one step a tick.
// How many squares change colour from one step to the next depends on how
// far a run is, so every iteration is the same stretch of a run: its first
// 1,000 steps from setup. Items are steps.
void BM_StepAndPicture(benchmark::State& state) {
  constexpr int kSteps = 1000;
  TWorld world;
  TSetupTexts setup;
  setup.CellSizeText = std::to_string(state.range(0));
  const TStepSettings settings;
  TPicture picture;
  for (auto _ : state) {
    SetupWorld(world, setup, 1);
    for (int n = 0; n < kSteps; ++n) {
      SimulationStep(world, settings);
      Paint(world, picture);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
  SetCells(state, world);
}

// A pass of K updates over the field of a world at the given cell size,
// with lead cells a few steps apart as in a run: items are cell updates.
void BM_FieldPass(benchmark::State& state) {
  TKernelScope kernel(state, state.range(1));
  if (!kernel.Ok()) return;
  const int steps = static_cast<int>(state.range(2));
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  TFieldPass pass;
  pass.Field = world.Chemical.data();
  pass.Columns = world.Columns;
  pass.Rows = world.Rows;
  pass.Steps = steps;
  pass.Increment = world.FieldTable->Increment.data();
  for (int k = 0; k < steps; ++k) {
    const int32_t row = (world.Rows / 2 + k / 2) % world.Rows, column = (world.Columns / 2 + k) % world.Columns;
    pass.RowRuns[k] = world.FieldTable->RowRun.data() + static_cast<size_t>(row) * world.Rows;
    pass.Shift[k] = static_cast<uint32_t>(world.Columns - column);
  }
  for (auto _ : state) {
    ActiveFieldKernel().Advance(pass);
    benchmark::DoNotOptimize(pass.Max);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.CellCount()) * steps);
  SetCells(state, world);
}

// The field pass split between two threads, half the rows each (K = 8):
// whether a second core pays for one world. Items are cell updates.
void BM_FieldPassTwoThreads(benchmark::State& state) {
  const int steps = kMaxStepsPerPass;
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  TFieldPass passes[2];
  const int32_t half = world.Rows / 2;
  for (int part = 0; part < 2; ++part) {
    TFieldPass& pass = passes[part];
    const int32_t first = part == 0 ? 0 : half;
    pass.Field = world.Chemical.data() + static_cast<size_t>(first) * world.Columns;
    pass.Columns = world.Columns;
    pass.Rows = part == 0 ? half : world.Rows - half;
    pass.Steps = steps;
    pass.Increment = world.FieldTable->Increment.data();
    for (int k = 0; k < steps; ++k) {
      const int32_t row = (world.Rows / 2 + k / 2) % world.Rows, column = (world.Columns / 2 + k) % world.Columns;
      pass.RowRuns[k] = world.FieldTable->RowRun.data() + static_cast<size_t>(row) * world.Rows + first;
      pass.Shift[k] = static_cast<uint32_t>(world.Columns - column);
    }
  }
  std::atomic<int64_t> go{0}, done{0};
  std::atomic<bool> quit{false};
  std::thread helper([&] {
    int64_t seen = 0;
    while (!quit.load(std::memory_order_acquire)) {
      if (go.load(std::memory_order_acquire) == seen) continue;  // spins: a wake-up costs more than a pass
      ++seen;
      ActiveFieldKernel().Advance(passes[1]);
      done.store(seen, std::memory_order_release);
    }
  });
  int64_t rounds = 0;
  for (auto _ : state) {
    go.store(++rounds, std::memory_order_release);
    ActiveFieldKernel().Advance(passes[0]);
    while (done.load(std::memory_order_acquire) != rounds) {
    }
    benchmark::DoNotOptimize(passes[0].Max);
  }
  quit.store(true, std::memory_order_release);
  helper.join();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(world.CellCount()) * steps);
  SetCells(state, world);
}

// The limits. A read-modify-write pass over as many doubles as the field
// of that cell size: items are doubles.
void BM_ReadModifyWrite(benchmark::State& state) {
  const TMachineProbe* probe = ProbeOrSkip(state, state.range(1));
  if (!probe) return;
  const TMachineProbe& kernel = *probe;
  TWorld world;
  SetUpBenchWorld(world, static_cast<int32_t>(state.range(0)));
  std::vector<double> values = world.Chemical;
  for (auto _ : state) {
    kernel.ReadModifyWrite(values.data(), static_cast<int64_t>(values.size()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
  SetCells(state, world);
}

// Add, max and min on doubles in registers: items are doubles.
void BM_AddMaxMin(benchmark::State& state) {
  const TMachineProbe* probe = ProbeOrSkip(state, state.range(0));
  if (!probe) return;
  const TMachineProbe& kernel = *probe;
  constexpr int64_t kRounds = 1 << 16;
  double sink = 0.0;
  int perRound = 0;
  for (auto _ : state) {
    perRound = kernel.AddMaxMinInRegisters(kRounds, sink);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kRounds * perRound);
}

constexpr int kCellSizes[] = {1, 2, 4, 10};

void CellSizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("cell_size");
  for (int size : kCellSizes) bench->Arg(size);
}

// Every kernel this processor has (0 scalar, 1 SSE2, 2 AVX2, 3 AVX-512).
void CellSizesAndKernels(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"cell_size", "kernel"});
  for (int size : kCellSizes)
    for (int kernel = 0; kernel < static_cast<int>(Kernels().size()); ++kernel) bench->Args({size, kernel});
}

void PassLengths(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"cell_size", "kernel", "k"});
  for (int size : kCellSizes)
    for (int kernel = 0; kernel < static_cast<int>(Kernels().size()); ++kernel)
      for (int k : {1, 2, 4, 8}) bench->Args({size, kernel, k});
}

void AllKernels(benchmark::internal::Benchmark* bench) {
  bench->ArgName("kernel");
  for (int kernel = 0; kernel < static_cast<int>(Kernels().size()); ++kernel) bench->Arg(kernel);
}

BENCHMARK(BM_Steps)->Apply(CellSizesAndKernels);
BENCHMARK(BM_SimulationStep)->Apply(CellSizes);
BENCHMARK(BM_Picture)->Apply(CellSizes);
BENCHMARK(BM_StepAndPicture)->Apply(CellSizes);
BENCHMARK(BM_FieldPass)->Apply(PassLengths);
BENCHMARK(BM_FieldPassTwoThreads)->Arg(1)->Arg(2)->ArgName("cell_size");
BENCHMARK(BM_ReadModifyWrite)->Apply(CellSizesAndKernels);
BENCHMARK(BM_AddMaxMin)->Apply(AllKernels);

}  // namespace

BENCHMARK_MAIN();
