#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "sweep/sweep.h"

// The summary a sweep's plot is drawn from, for a sweep whose runs are not
// run: each run's result is `cells` cells of which visited(run, index) were
// visited, and it counts as finished unless finished(run) says otherwise.
// So a test sets the numbers the summary must find again.
inline TSweepSummary SummaryOfMadeUpRuns(const TSweepOptions& options, int64_t cells,
                                         const std::function<int64_t(const TSweepRun&, int64_t index)>& visited,
                                         const std::function<bool(const TSweepRun&)>& finished = nullptr) {
  std::vector<TSweepRun> runs;
  std::vector<TSweepResult> results;
  std::vector<bool> done;
  for (int64_t index = 0; index < SweepRunCount(options); ++index) {
    runs.push_back(SweepRunAt(options, 1, index));
    TSweepResult result;
    result.Cells = cells;
    result.VisitedCells = visited(runs.back(), index);
    results.push_back(result);
    done.push_back(!finished || finished(runs.back()));
  }
  return SummarizeSweep(options, runs, results, done);
}
