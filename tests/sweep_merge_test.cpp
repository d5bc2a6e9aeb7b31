#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/sweep.h"

namespace {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Slurp(std::FILE* stream) {
  std::string text;
  std::fflush(stream);
  std::rewind(stream);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, n);
  std::fclose(stream);
  return text;
}

TRun Sweep(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TRun run;
  run.Status = SweepMain(args, out, err, nullptr);
  run.Out = Slurp(out);
  run.Err = Slurp(err);
  return run;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class SweepMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sweep-merge-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Writes shard i of n of the sweep to shard-i.csv; the paths in order.
  std::vector<std::string> Shards(const std::vector<std::string>& sweep, int n, const std::string& prefix = "shard") {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      paths.push_back(Path(prefix + "-" + std::to_string(i) + ".csv"));
      const TRun run = Sweep(With(sweep, {"--shard", std::to_string(i) + "/" + std::to_string(n), "--csv", paths.back()}));
      EXPECT_EQ(run.Status, 0) << run.Err;
    }
    return paths;
  }

  std::string folder_;
};

// 2 angles x 3 wiggles x 2 runs: 12 runs, so 5 shards leave some with
// fewer runs than others, and 13 shards leave one without a run.
const std::vector<std::string> kSweep = {"--angle", "30,150", "--wiggle", "0:20:10", "--runs", "2",
                                         "--steps", "60", "--cell-size", "10", "--seed", "77"};

TEST_F(SweepMergeTest, MergedShardsAreTheWholeSweepByteForByte) {
  ASSERT_EQ(Sweep(With(kSweep, {"--csv", Path("whole.csv")})).Status, 0);
  const std::string whole = ReadFile(Path("whole.csv"));
  for (int n : {1, 3, 5, 13}) {
    SCOPED_TRACE(std::to_string(n) + " shards");
    const std::vector<std::string> shards = Shards(kSweep, n, "n" + std::to_string(n));
    // Given in any order, and without --seed (the rows carry it).
    std::vector<std::string> args(kSweep.begin(), kSweep.end() - 2);
    args.push_back("--merge");
    args.insert(args.end(), shards.rbegin(), shards.rend());
    args.insert(args.end(), {"--csv", Path("merged.csv")});
    const TRun run = Sweep(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadFile(Path("merged.csv")), whole);
  }
}

TEST_F(SweepMergeTest, RefusesAMissingShardADuplicatedRunAndAnotherSweep) {
  const std::vector<std::string> shards = Shards(kSweep, 4);
  const std::vector<std::string> earlier = Shards(kSweep, 3, "earlier");
  std::vector<std::string> otherSeed = kSweep;
  otherSeed.back() = "78";
  const std::vector<std::string> other = Shards(otherSeed, 4, "other");
  std::vector<std::string> otherSteps = kSweep;
  otherSteps[7] = "61";
  const std::vector<std::string> longer = Shards(otherSteps, 4, "longer");
  struct TCase {
    const char* Name;
    std::vector<std::string> Files;
    std::vector<std::string> Options;
    std::string Message;
  };
  const TCase cases[] = {
      {"missing shard", {shards[0], shards[1], shards[3]}, kSweep,
       "--merge: 3 of 12 runs missing: 2, 6, 10 (the runs of shard 2/4)"},
      {"missing last run", {shards[0], shards[1], shards[2]}, kSweep, "--merge: 3 of 12 runs missing: 3, 7, 11"},
      {"left-over shard of an earlier split", {shards[0], shards[1], shards[2], shards[3], earlier[1]}, kSweep,
       "run 1 comes twice (also in " + shards[1] + ": line 2)"},
      {"shard of another seed", {shards[0], shards[1], other[2], shards[3]}, kSweep,
       "--merge: " + other[2] + ": line 2: a run of sweep seed 78, not of --seed 77"},
      {"shard of another seed without --seed", {shards[0], other[1]},
       std::vector<std::string>(kSweep.begin(), kSweep.end() - 2),
       "--merge: " + other[1] + ": line 2: a run of sweep seed 78, not of the sweep seed of " + shards[0] + " 77"},
      {"shard of other options", {shards[0], longer[1], shards[2], shards[3]}, kSweep,
       "--merge: " + longer[1] + ": line 2: run 1 is not this sweep's run 1 (angle 30, wiggle 0, cell size 10, hill, "
       "1 agents, 60 steps"},
      {"options other than the shards'", shards, With({"--angle", "30,90"}, std::vector<std::string>(kSweep.begin() + 2, kSweep.end())),
       ": line 4: run 8 is not this sweep's run 8 (angle 90, wiggle 10,"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = c.Options;
    args.push_back("--merge");
    args.insert(args.end(), c.Files.begin(), c.Files.end());
    args.insert(args.end(), {"--csv", Path("merged.csv")});
    const TRun run = Sweep(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(Path("merged.csv")));
  }
}

TEST(SweepOptionTableTest, HelpShowsEveryRowOfTheTable) {
  const TRun run = Sweep({"--help"});
  ASSERT_EQ(run.Status, 0);
  for (const TOptionRow<TSweepOptions>& row : SweepOptionRows()) {
    EXPECT_NE(run.Out.find(std::string(row.Name) + (row.Value ? std::string(" ") + row.Value : "")), std::string::npos)
        << row.Name;
    EXPECT_NE(run.Out.find(std::string(row.Help).substr(0, std::string(row.Help).find('\n'))), std::string::npos)
        << row.Name;
  }
  // Every swept setting is an option of the table.
  for (const TSweptSetting& setting : kSweptSettings)
    EXPECT_NE(FindOptionRow(SweepOptionRows(), setting.Option), nullptr) << setting.Name;
}

TEST(SweepCsvColumnsTest, DocsListTheColumnsOfTheTable) {
  const std::string page = ReadFile(PATH_SYSTEM_SOURCE_DIR "/docs/sweeps.md");
  ASSERT_FALSE(page.empty());
  std::string header = SweepCsvHeader();
  header.pop_back();
  // The column list, and the header above the worked example's rows.
  EXPECT_NE(page.find("**Columns.** `" + header + "`"), std::string::npos) << header;
  EXPECT_NE(page.find("    " + header + "\n"), std::string::npos) << header;
  // Every column is explained by name.
  const size_t section = page.find("**Columns.**");
  // (the section's table, up to the text after it)
  const std::string columns = page.substr(section, page.find("Each run uses", section) - section);
  for (const TSweepCsvColumn& column : SweepCsvColumns())
    EXPECT_NE(columns.find("`" + column.Name + "`", columns.find('\n')), std::string::npos) << column.Name;
}

TEST(SweepHeatMapTest, NeedsTwoSweptSettingsAndSummarizesThePlane) {
  TRun run = Sweep({"--angle", "0,90", "--plot-kind", "heat", "--plot", "/tmp/x.png"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("--plot-kind heat: a heat map needs two swept settings"), std::string::npos) << run.Err;
  run = Sweep({"--plot-kind", "pie"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("--plot-kind: 'pie' is not a kind of plot (line or heat)"), std::string::npos) << run.Err;

  TSweepOptions options;
  options.Angles = {90, 30};
  options.Wiggles = {20, 0, 10};
  options.Runs = 1;
  options.HeatPlot = true;
  std::vector<TSweepRun> runs;
  std::vector<TSweepResult> results;
  for (int64_t i = 0; i < SweepRunCount(options); ++i) {
    runs.push_back(SweepRunAt(options, 1, i));
    TSweepResult result;
    result.Cells = 1000;
    result.VisitedCells = runs.back().Angle + runs.back().Wiggle;  // a plane to find again
    results.push_back(result);
  }
  const TSweepSummary summary = SummarizeSweep(options, runs, results, std::vector<bool>(runs.size(), true));
  EXPECT_TRUE(summary.Heat);
  EXPECT_EQ(summary.XLabels, (std::vector<std::string>{"30", "90"}));
  EXPECT_EQ(summary.SeriesLabels, (std::vector<std::string>{"0", "10", "20"}));
  EXPECT_EQ(summary.XTitle, "angle threshold (degrees)");
  EXPECT_EQ(summary.SeriesTitle, "wiggle threshold (degrees)");
  for (size_t y = 0; y < 3; ++y)
    for (size_t x = 0; x < 2; ++x) EXPECT_EQ(summary.Points[y][x].Mean, (30 + 60 * x + 10 * y) / 1000.0) << x << "," << y;
}

}  // namespace
