#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sweep/sweep_csv.h"
#include "sweep/sweep_settings.h"

// What a sweep (or one shard of it) is to run: its runs in run order, each
// with its seed, and which of them rows written before already hold
// (--resume, --merge). Pure: the rows come read, nothing is run or written.

struct TSweepPlan {
  TSweepOptions Options;            // with the seed the runs derive from
  int64_t Total = 0;                // runs in the whole sweep
  std::vector<TSweepRun> Runs;      // this shard's, in run order
  std::vector<TSweepResult> Results;
  // A byte per run rather than vector<bool>, which packs neighbours into
  // one word: runs on different threads finish their own slots.
  std::vector<char> Finished;
  size_t Kept = 0;                  // runs taken from rows written before
};

// Rows a sweep wrote before, as read from one file: the rows an interrupted
// run kept (--resume), or a shard's CSV (--merge).
struct TKeptRows {
  std::string Path;
  std::vector<TSweepCsvRow> Rows;
  bool Empty = false;  // a file given to --merge with nothing in it
};

// The sweep seed of kept rows: every file's first row must carry the seed
// given (or the one the first file with rows carries). Sets options.Settings.Seed
// when it was not given; false with "FILE: line N: ..." otherwise.
bool TakeSweepSeed(TSweepOptions& options, const std::vector<TKeptRows>& kept, std::string& error);

// The runs of the shard the options name, with the given base seed, none
// finished.
TSweepPlan PlanSweep(const TSweepOptions& options, uint64_t seed);

// Takes kept rows as finished runs: each must be the very run of this sweep
// (or shard) with its number, and no run may come twice. False with a
// message naming the file and line, ending in `giveOptions` when a row is
// not this sweep's run.
bool TakeKeptRows(TSweepPlan& plan, const std::vector<TKeptRows>& kept, const char* giveOptions,
                  std::string& error);

// The refusal of a merge (a plan of the whole sweep) that lacks runs: how
// many, the first few, the shards they make up and the commands that run
// them (sweep_missing).
std::string MissingRuns(const TSweepPlan& plan, const std::vector<TKeptRows>& kept);

// The runs still to do, by their place in plan.Runs, in run order.
std::vector<size_t> PendingRuns(const TSweepPlan& plan);
