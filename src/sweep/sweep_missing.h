#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sweep/sweep_settings.h"

// What a merge of shards lacks, and how to run it.

// The runs one file of a merge holds, by index in the whole sweep.
struct TMergedFile {
  std::string Path;
  std::vector<int64_t> Runs;
};

// The shard count N for which the missing runs are whole shards I/N, 0 when
// there is none with at least two runs to a shard. The files' own split
// comes first (the count their rows step by, when each file holds one
// shard), then the smallest such count.
int32_t MissingShardCount(const std::vector<char>& finished, const std::vector<TMergedFile>& files);

// The refusal of a merge that lacks runs (finished: one flag per run of the
// whole sweep): how many of the runs are missing, the first few, and what
// runs them: the command line of each missing shard, with a CSV name like
// those of the files given when their names carry their shard's index, or
// else --resume over the rows there are.
std::string MissingRunsMessage(const TSweepOptions& options, const std::vector<char>& finished,
                               const std::vector<TMergedFile>& files);
