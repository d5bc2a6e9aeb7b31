// Reading a run record and following its changes, from 10,000 to 3,000,000
// change lines: both should grow in step with the lines (the time per line
// flat). The records are of the kind that cost most to look up: every line
// changes the angle, so the other settings' last change is the start.
// Figures in docs/reliability.md. Never run as a test.
#include <benchmark/benchmark.h>

#include <string>

#include "run/run_record.h"

namespace {

// A record of count changes, one a step, the angle going 10, 11, ... 179.
TRunRecord AngleRecord(int64_t count) {
  TRunRecord record;
  record.Steps = count + 1;
  PutStepSettings(record.Settings, {157, 0, kHillClimbing});
  record.Changes.reserve(static_cast<size_t>(count));
  for (int64_t n = 0; n < count; ++n)
    record.Changes.push_back({n + 2, TRecordedSetting::Angle, static_cast<int32_t>(10 + n % 170)});
  return record;
}

void SetLineCounters(benchmark::State& state) {
  state.SetComplexityN(state.range(0));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadRecord(benchmark::State& state) {
  const std::string text = RunRecordText(AngleRecord(state.range(0)));
  for (auto _ : state) {
    TRunRecord record;
    std::string error;
    if (!ParseRunRecord(text, record, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(record.Changes.data());
  }
  SetLineCounters(state);
}

// What a replay asks at each change: the settings in force there, the
// next change, and the settings noted in the run's own record.
void BM_FollowRecord(benchmark::State& state) {
  const TRunRecord replay = AngleRecord(state.range(0));
  for (auto _ : state) {
    TRunRecord own = replay;
    own.Changes.clear();
    TStepSettings recorded = StepSettingsOf(own.Settings);
    TChangeWalk walk;
    for (int64_t step = 1; step != INT64_MAX; step = NextChangeAfter(replay, step))
      RecordSettings(own, step, WalkTo(replay, walk, step), recorded);
    if (own.Changes.size() != replay.Changes.size()) state.SkipWithError("the record was not followed");
    benchmark::DoNotOptimize(own.Changes.data());
  }
  SetLineCounters(state);
}

void LineCounts(benchmark::internal::Benchmark* bench) {
  for (const int64_t lines : {10'000, 30'000, 100'000, 300'000, 1'000'000, 3'000'000}) bench->Arg(lines);
  bench->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_ReadRecord)->Apply(LineCounts);
BENCHMARK(BM_FollowRecord)->Apply(LineCounts);

}  // namespace

BENCHMARK_MAIN();
