/*
 * Works out which runs a sweep or shard consists of and which of them earlier rows already cover.
 * TakeSweepSeed settles the seed first, PlanSweep then lays out the runs with it, and TakeKeptRows
 * marks slots finished from the rows read. After that, MissingRuns words a refusal and PendingRuns
 * lists what is left. Runs, Results and Finished share one slot numbering, which these steps rely
 * on.
 */
#include "sweep/sweep_plan.h"

#include <utility>

#include "sweep/sweep_missing.h"
#include "sweep/sweep_runs.h"
#include "platform/counted.h"

// Looks at the first row of each file only; TakeKeptRows later compares each row with its planned
// run. If no file has rows, this succeeds and leaves the seed as it was, possibly unset, so the
// caller must check for that.
bool TakeSweepSeed(TSweepOptions& options, const std::vector<TKeptRows>& kept, std::string& error) {
  const bool given = options.Settings.Seed.has_value();
  const TKeptRows* first = nullptr;
  for (const TKeptRows& each : kept) {
    if (each.Rows.empty()) continue;
    const TSweepCsvRow& row = each.Rows.front();
    if (options.Settings.Seed && *options.Settings.Seed != row.Run.BaseSeed) {
      // Without a given seed, one can be set here only by an earlier file, so first is not null
      // when its path is used.
      error = each.Path + ": line " + std::to_string(row.Line) + ": a run of sweep seed " +
              std::to_string(row.Run.BaseSeed) + ", not of " +
              (given ? "--seed" : "the sweep seed of " + first->Path) + " " + std::to_string(*options.Settings.Seed);
      return false;
    }
    options.Settings.Seed = row.Run.BaseSeed;
    if (!first) first = &each;
  }
  return true;
}

TSweepPlan PlanSweep(const TSweepOptions& options, uint64_t seed) {
  TSweepPlan plan;
  plan.Options = options;
  plan.Options.Settings.Seed = seed;
  plan.Total = SweepRunCount(options);
  const int64_t count = ShardRunCount(plan.Total, options.ShardIndex, options.ShardCount);
  plan.Runs.reserve(static_cast<size_t>(count));
  // Shard 1 of 3 in a sweep of 10 runs gets runs 1, 4 and 7.
  for (int64_t index = options.ShardIndex; index < plan.Total; index += options.ShardCount)
    plan.Runs.push_back(SweepRunAt(options, seed, index));
  plan.Results.resize(plan.Runs.size());
  plan.Finished.assign(plan.Runs.size(), 0);
  return plan;
}

// On failure the rows before the bad one stay taken in the plan.
bool TakeKeptRows(TSweepPlan& plan, const std::vector<TKeptRows>& kept, const char* giveOptions,
                  std::string& error) {
  const TSweepOptions& options = plan.Options;
  // Where each run was taken from (file and line), for a run that comes twice.
  std::vector<std::pair<size_t, size_t>> takenFrom(plan.Runs.size());
  for (size_t file = 0; file < kept.size(); ++file) {
    for (const TSweepCsvRow& row : kept[file].Rows) {
      const TSweepRun& got = row.Run;
      const std::string where = kept[file].Path + ": line " + std::to_string(row.Line) + ": ";
      // Must come before the slot is computed, since the slot indexes plan.Runs unchecked.
      if (got.Index >= plan.Total || got.Index % options.ShardCount != options.ShardIndex) {
        error = where + "run " + std::to_string(got.Index) + " is not a run of this sweep" +
                (options.ShardCount > 1 ? " shard" : "") + " (" + Counted(plan.Total, "run") + ")";
        return false;
      }
      // Inverse of the stepping in PlanSweep: for shard 1 of 3, run 7 is at slot (7 - 1) / 3 = 2.
      const size_t slot = static_cast<size_t>((got.Index - options.ShardIndex) / options.ShardCount);
      const TSweepRun& want = plan.Runs[slot];
      if (!SameRun(got, want)) {
        error = where + "run " + std::to_string(got.Index) + " is not this sweep's run " +
                std::to_string(got.Index) + " (" + DescribeRun(want) + "); " + giveOptions;
        return false;
      }
      if (plan.Finished[slot]) {
        error = where + "run " + std::to_string(got.Index) + " comes twice (also in " +
                kept[takenFrom[slot].first].Path + ": line " + std::to_string(takenFrom[slot].second) + ")";
        return false;
      }
      plan.Results[slot] = row.Result;
      plan.Finished[slot] = 1;
      takenFrom[slot] = {file, row.Line};
      ++plan.Kept;
    }
  }
  return true;
}

std::string MissingRuns(const TSweepPlan& plan, const std::vector<TKeptRows>& kept) {
  std::vector<TMergedFile> files;
  std::string empty;
  for (const TKeptRows& each : kept) {
    files.push_back({each.Path, {}});
    for (const TSweepCsvRow& row : each.Rows) files.back().Runs.push_back(row.Run.Index);
    if (each.Empty) empty += each.Path + ": " + kSweepCsvEmpty + " (did the shard run?); ";
  }
  return empty + MissingRunsMessage(plan.Options, plan.Finished, files);
}

// Gives slots, not run numbers: in a shard the two differ.
std::vector<size_t> PendingRuns(const TSweepPlan& plan) {
  std::vector<size_t> pending;
  for (size_t n = 0; n < plan.Runs.size(); ++n)
    if (!plan.Finished[n]) pending.push_back(n);
  return pending;
}
