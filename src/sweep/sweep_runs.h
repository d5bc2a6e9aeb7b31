#pragma once
#include <cstdint>

#include "sweep/sweep_settings.h"
#include "simulation/world.h"

// The runs of a sweep: how many, which settings each has, its seed, and
// one run measured.

// Runs in the whole sweep: combinations times runs per combination.
int64_t SweepRunCount(const TSweepOptions& options);
// Runs of shard index/count of a sweep of `total` runs: indexes index,
// index + count, ... below the total.
int64_t ShardRunCount(int64_t total, int32_t index, int32_t count);

// The seed of run `index` of a sweep started with base seed S: the
// (index+1)-th number of the SplitMix64 sequence that starts at S, that is
// the SplitMix64 mix of S + (index+1) * 0x9E3779B97F4A7C15 (mod 2^64).
uint64_t SweepRunSeed(uint64_t baseSeed, int64_t index);
// The base seed S that gives run `index` the seed runSeed: the SplitMix64
// mix is invertible, so every row tells which sweep it belongs to.
uint64_t SweepBaseSeed(uint64_t runSeed, int64_t index);

// Run `index` of the sweep. The runs of one combination are consecutive;
// the combinations go through the swept settings in the order of
// kSweptSettings, the first slowest.
TSweepRun SweepRunAt(const TSweepOptions& options, uint64_t baseSeed, int64_t index);
// Whether two runs have the same settings, agents, steps and seed.
bool SameRun(const TSweepRun& a, const TSweepRun& b);
// A run's settings in words: the swept ones in the order the runs nest
// them, then agents, steps and seed: "angle 30, ..., hill, 1 agent, 80 steps, seed N".
std::string DescribeRun(const TSweepRun& run);

// Steps a set-up world `steps` times with the world's own step and measures
// the walk. Returns false, leaving `result` unfinished, when stop() turns
// true between steps. stop may be null.
bool MeasureRun(TWorld& world, const TStepSettings& settings, int32_t steps, TSweepResult& result,
                bool (*stop)());
// Sets up `world` for the run (a 404 x 404 panel, as the window has) and
// measures it.
bool RunSweepPoint(TWorld& world, const TSweepRun& run, TSweepResult& result, bool (*stop)());
