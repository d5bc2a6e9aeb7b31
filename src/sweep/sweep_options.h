#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sweep/sweep_settings.h"
#include "platform/option_table.h"

// The sweep's command line: its option table, the lists and shards typed
// on it, and the checks between options.

// An integer list option: comma-separated items, each a value or an
// inclusive range A:B:STEP (A:B steps by 1), e.g. "0:180:20,45". Every value
// must lie in [min, max]; A <= B and STEP >= 1; no value may appear twice.
// False with a one-line error naming the option on bad input.
bool ParseIntList(const std::string& option, const std::string& text, int32_t min, int32_t max,
                  std::vector<int32_t>& out, std::string& error);
// A comma list of "hill" and "roulette" to selection modes.
bool ParseSelectionList(const std::string& option, const std::string& text, std::vector<int32_t>& out,
                        std::string& error);
// "I/N" with 0 <= I < N.
bool ParseShard(const std::string& option, const std::string& text, int32_t& index, int32_t& count,
                std::string& error);

// The options that follow --sweep: one row per swept setting (from
// kSweptSettings), then the rest.
const std::vector<TOptionRow<TSweepOptions>>& SweepOptionRows();

// Parses the options that follow --sweep. A repeated option takes its last
// value. Also refuses combinations that cannot run (too many runs, a plot
// with nothing swept, the CSV and the plot at one path).
bool ParseSweepOptions(const std::vector<std::string>& args, TSweepOptions& options, std::string& error);
std::string SweepUsage();
// The options that say which sweep this is, as the command line takes them
// back: the swept lists, agents, runs, steps and seed, each left out at its
// default ("--angle 0:180:10 --runs 5 --seed 7").
std::string SweepOptionsText(const TSweepOptions& options);
// A list as ParseIntList reads it back into the same values in the same
// order: each evenly rising stretch of three or more values as a range
// ("0:180:10"), the rest one by one.
std::string IntListText(const std::vector<int32_t>& values);

constexpr const char* kShardNeedsSeed =
    "--shard: needs --seed S, so that every shard derives the same seeds for the same runs";

// A bound on the runs one process keeps results for; larger sweeps go
// through --shard.
constexpr int64_t kMaxRunsPerProcess = 10000000;

// Splits text at every separator: "a,,b" is "a", "", "b".
std::vector<std::string> SplitAt(const std::string& text, char separator);
