/*
 * Checks parameter sweeps of the simulation from the text of their options to their CSV rows and
 * plots, plus the picture frames of the headless runner. The early tests call the parsers and the
 * run numbering directly; later ones pass whole argument lists to Sweep and Headless and judge
 * exit status, output text and the files left in a fresh test folder. Results are checked against
 * a second source where there is one: a lone headless run, a stepped reference world, or the same
 * sweep done whole. The CSV helpers cut, edit and rebuild rows so that merging, resuming and
 * plotting can be fed good and bad input. Plot tests read the numbers through the global that
 * RecordingPlot fills, so they clear it before a second plot whose result they compare.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headless/headless_runner.h"
#include "sweep/sweep.h"
#include "platform/png_writer.h"
#include "platform/random.h"
#include "simulation/trace.h"
#include "support/in_process.h"
#include "support/made_up_sweep.h"
#include "support/process.h"
#include "support/reference_world.h"
#include "support/test_folder.h"

namespace {

// Splits text at the separator and keeps empty fields, so column numbers stay true for rows with
// blank columns. Empty text gives no parts at all, not one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline reports no further part after a closing separator, so "a,b," would give two parts. The
  // third, empty one is added here; a CSV row whose last column is blank needs it to keep its
  // field count.
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// Splits at newlines and drops them. A closing newline adds no empty line, so the size of the
// result is the number of lines: a header and 16 rows give 17.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A stand-in for the Qt plot: a blank picture.
std::string BlankPlot(const TSweepSummary&, int width, int height) {
  // The cast comes before the multiplication, so the pixel count is worked out in size_t and not
  // in int.
  return EncodePng(width, height, std::vector<TColor>(static_cast<size_t>(width) * height, 0xFFFFFFFFu));
}

// The exact header the sweeps must write. Its order fixes the 0-based field numbers used in the
// tests below: 1 angle, 4 selection, 6 seed, 8 visited_cells, 10 coverage, 11 and 12 the field's
// bounds, 13 first_full_coverage_step, 14 sweep_seed. A changed column means changing those
// numbers too.
const char* const kHeader =
    "run,angle,wiggle,cell_size,selection,agents,seed,steps,visited_cells,cells,coverage,field_max,field_min,"
    "first_full_coverage_step,sweep_seed";

// ---------------------------------------------------------------------------
// Lists and ranges

TEST(SweepListTest, ParsesValuesAndInclusiveRanges) {
  struct TCase {
    const char* Text;
    std::vector<int32_t> Values;
  };
  // Values must come back in the order written, with ranges expanded in place: "10,20,0:5:5" gives
  // 10, 20, then 0 and 5. A range keeps adding its step while it does not pass the end, so
  // 170:180:20 gives 170 alone, as 190 is beyond 180.
  const TCase cases[] = {
      {"157", {157}},
      {"007", {7}},
      {"0:180:45", {0, 45, 90, 135, 180}},   // both ends included
      {"0:100:30", {0, 30, 60, 90}},         // an end the step misses is left out
      {"5:5:3", {5}},
      {"3:6", {3, 4, 5, 6}},                 // no step: 1
      {"170:180:20", {170}},
      {"10,20,0:5:5", {10, 20, 0, 5}},       // lists keep their order
      {"180,0", {180, 0}},
      {"0:180:10",
       {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180}},
  };
  for (const TCase& c : cases) {
    std::vector<int32_t> values;
    std::string error;
    EXPECT_TRUE(ParseIntList("--angle", c.Text, 0, 180, values, error)) << c.Text << ": " << error;
    EXPECT_EQ(values, c.Values) << c.Text;
  }
}

TEST(SweepListTest, RefusesBadListsWithTheOptionNamed) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  // The messages are compared whole, so their wording is part of what is tested. A duplicate
  // counts after ranges are expanded: 0:20:10 already holds 10, so "0:20:10,10" is refused. Blanks
  // are not skipped, and 99999999999, too big for 32 bits, is reported as no valid integer, not as
  // out of range.
  const TCase cases[] = {
      {"", "--angle: empty list"},
      {"1,,2", "--angle: empty item in '1,,2'"},
      {"1,", "--angle: empty item in '1,'"},
      {",1", "--angle: empty item in ',1'"},
      {"0:180:0", "--angle: range '0:180:0' has step 0; the step must be at least 1"},
      {"0:180:-5", "--angle: range '0:180:-5' has step -5; the step must be at least 1"},
      {"90:0:10", "--angle: range '90:0:10' runs backwards; write it A:B:STEP with A <= B"},
      {"0:200:10", "--angle: 200 is out of range (0 to 180)"},
      {"-1", "--angle: -1 is out of range (0 to 180)"},
      {"181", "--angle: 181 is out of range (0 to 180)"},
      {"a", "--angle: 'a' is not a valid integer value"},
      {" 5", "--angle: ' 5' is not a valid integer value"},
      {":5", "--angle: '' is not a valid integer value"},
      {"0:10:", "--angle: '' is not a valid integer value"},
      {"1:2:3:4", "--angle: '1:2:3:4' is not a range (A:B or A:B:STEP)"},
      {"10,10", "--angle: 10 appears twice in '10,10'"},
      {"0:20:10,10", "--angle: 10 appears twice in '0:20:10,10'"},
      {"99999999999", "--angle: '99999999999' is not a valid integer value"},
  };
  for (const TCase& c : cases) {
    // A value no case asks for, put there first so that a parser that clears or partly fills its
    // output before failing is noticed.
    std::vector<int32_t> values{42};
    std::string error;
    EXPECT_FALSE(ParseIntList("--angle", c.Text, 0, 180, values, error)) << c.Text;
    EXPECT_EQ(error, c.Message) << c.Text;
    EXPECT_EQ(values, std::vector<int32_t>{42}) << "a refused list must leave the old value: " << c.Text;
  }
}

TEST(SweepListTest, RangeNearTheIntegerLimitEnds) {
  std::vector<int32_t> values;
  std::string error;
  // The range yields 2147483640 and 2147483645. One more step would be 2147483650, above the
  // largest int32_t, 2147483647, so a loop that adds first and compares afterwards in 32 bits
  // would overflow instead of ending.
  ASSERT_TRUE(ParseIntList("--x", "2147483640:2147483647:5", 0, 2147483647, values, error)) << error;
  EXPECT_EQ(values, (std::vector<int32_t>{2147483640, 2147483645}));
}

TEST(SweepListTest, SelectionLists) {
  std::vector<int32_t> modes;
  std::string error;
  // The names turn into the mode constants in the order given, not sorted. That order later
  // decides the run order and the order of the plot's lines.
  ASSERT_TRUE(ParseSelectionList("--selection", "roulette,hill", modes, error)) << error;
  EXPECT_EQ(modes, (std::vector<int32_t>{kRouletteWheel, kHillClimbing}));
  const std::pair<const char*, const char*> bad[] = {
      {"", "--selection: empty list"},
      {"hill,", "--selection: empty item in 'hill,'"},
      {"hill,hill", "--selection: hill appears twice in 'hill,hill'"},
      {"hil", "--selection: 'hil' is not a selection method (hill or roulette)"},
  };
  for (const auto& [text, message] : bad) {
    EXPECT_FALSE(ParseSelectionList("--selection", text, modes, error)) << text;
    EXPECT_EQ(error, message);
  }
}

TEST(SweepListTest, Shards) {
  // Both start at -1, which no valid shard gives, so the checks on 2 and 3 show that the parser
  // really set them.
  int32_t index = -1, count = -1;
  std::string error;
  ASSERT_TRUE(ParseShard("--shard", "2/3", index, count, error)) << error;
  EXPECT_EQ(index, 2);
  EXPECT_EQ(count, 3);
  ASSERT_TRUE(ParseShard("--shard", "0/1", index, count, error)) << error;
  // The index counts from 0, so for N shards the last one is N - 1 and 3/3 is refused. A text of
  // the wrong shape gets the general message with an example; a well-formed one with a number out
  // of bounds gets the bound it broke.
  const std::pair<const char*, const char*> bad[] = {
      {"3/2", "--shard: 3/2: the shard index must be 0 to 1"},
      {"3/3", "--shard: 3/3: the shard index must be 0 to 2"},
      {"-1/3", "--shard: -1/3: the shard index must be 0 to 2"},
      {"0/0", "--shard: 0/0: the shard count must be at least 1"},
      {"1", "--shard: '1' is not a shard (I/N, e.g. 0/4)"},
      {"1/2/3", "--shard: '1/2/3' is not a shard (I/N, e.g. 0/4)"},
      {"a/3", "--shard: 'a/3' is not a shard (I/N, e.g. 0/4)"},
      {"/3", "--shard: '/3' is not a shard (I/N, e.g. 0/4)"},
  };
  for (const auto& [text, message] : bad) {
    EXPECT_FALSE(ParseShard("--shard", text, index, count, error)) << text;
    EXPECT_EQ(error, message);
  }
}

// ---------------------------------------------------------------------------
// Runs and seeds

TEST(SweepRunsTest, RunsNestAnglesSlowestAndRepetitionsFastest) {
  TSweepOptions options;
  // The angles are given in falling order on purpose for the check: runs must follow the list as
  // written, so the first half of them has angle 20. In all there are 2 angles x 3 wiggles x 1
  // cell size x 2 selections x 2 repetitions = 24 runs.
  options.Lists[TSettingId::Angle] = {20, 10};
  options.Lists[TSettingId::Wiggle] = {0, 5, 9};
  options.Lists[TSettingId::CellSize] = {7};
  options.Lists[TSettingId::Selection] = {kRouletteWheel, kHillClimbing};
  options.Settings[TSettingId::Runs] = 2;
  options.Settings[TSettingId::Agents] = 3;
  options.Settings[TSettingId::Steps] = 11;
  ASSERT_EQ(SweepRunCount(options), 24);
  int64_t index = 0;
  // The loops count the runs up in the expected nesting, while SweepRunAt must find the same
  // settings from the index alone. For example angle 10, wiggle 5, hill, second repetition is run
  // ((1 * 3 + 1) * 2 + 1) * 2 + 1 = 19.
  for (int32_t angle : options.Lists[TSettingId::Angle])
    for (int32_t wiggle : options.Lists[TSettingId::Wiggle])
      for (int32_t selection : options.Lists[TSettingId::Selection])
        for (int32_t repetition = 0; repetition < options.Settings[TSettingId::Runs]; ++repetition, ++index) {
          const TSweepRun run = SweepRunAt(options, 99, index);
          EXPECT_EQ(run.Index, index);
          EXPECT_EQ(run.Settings[TSettingId::Angle], angle) << index;
          EXPECT_EQ(run.Settings[TSettingId::Wiggle], wiggle) << index;
          EXPECT_EQ(run.Settings[TSettingId::CellSize], 7);
          EXPECT_EQ(run.Settings[TSettingId::Selection], selection) << index;
          EXPECT_EQ(run.Settings[TSettingId::Agents], 3);
          EXPECT_EQ(run.Settings[TSettingId::Steps], 11);
          // The seed depends on the base seed and the run's index only, so a shard or a resumed
          // sweep can work out any run without doing those before it.
          EXPECT_EQ(run.Seed(), SweepRunSeed(99, index));
        }
}

TEST(SweepRunsTest, RunSeedsAreTheSplitMixSequenceOfTheBaseSeed) {
  // The largest 64-bit base is included so that the sequence has to wrap around and still agree
  // with the generator.
  for (uint64_t base : {uint64_t{0}, uint64_t{1}, uint64_t{12345}, ~uint64_t{0}}) {
    // One generator per base is drawn from once per index, so run n must have the (n + 1)th number
    // as its seed. SweepRunSeed has to reach that number directly.
    TRandom random(base);
    std::set<uint64_t> seen;
    for (int64_t index = 0; index < 50; ++index) {
      const uint64_t seed = SweepRunSeed(base, index);
      EXPECT_EQ(seed, random.Next()) << "base " << base << " run " << index;
      seen.insert(seed);
    }
    // The set drops duplicates, so 50 entries mean that no two of the 50 runs share a seed.
    EXPECT_EQ(seen.size(), 50u);
  }
  EXPECT_NE(SweepRunSeed(1, 0), SweepRunSeed(2, 0));
}

// The visited cells and the first full coverage step, worked out from a
// headless trace: the field update of step s marks the lead agent's cell
// before that step's move, i.e. its start cell (s = 1) or where step s - 1
// left it.
struct TTraceCoverage {
  // FirstFull stays -1 as long as the cells are not all visited. The field's bounds are kept as
  // the trace's text, so that they can be compared with the CSV's columns character for character.
  int64_t Visited = 0;
  int64_t FirstFull = -1;
  std::string FieldMax;
  std::string FieldMin;
};
// Expects a header line first, then rows with the agent in column 1, its cell in columns 2 and 3
// and the field's bounds in columns 8 and 9. Only agent 0 counts. The bounds returned are those of
// its last row; a trace without rows leaves them empty and Visited at 0.
TTraceCoverage CoverageFromTrace(const std::string& trace, int32_t startColumn, int32_t startRow, int64_t cells) {
  TTraceCoverage coverage;
  // The start cell is in the set before any row is read, because the first step marks it. With
  // start (3,3) and a first move to (4,3), step 1 counts one cell and step 2 counts two.
  std::set<std::pair<int, int>> visited{{startColumn, startRow}};
  int64_t step = 1;
  if (cells == 1) coverage.FirstFull = 1;
  const std::vector<std::string> lines = Lines(trace);
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string> f = Split(lines[n], ',');
    if (f[1] != "0") continue;  // the lead agent only
    coverage.FieldMax = f[8];
    coverage.FieldMin = f[9];
    // The count is taken before the row's own cell is inserted. Swapping the two would count each
    // new cell one step early and would also count the cell reached by the last move, which no
    // update has marked.
    coverage.Visited = static_cast<int64_t>(visited.size());
    if (coverage.FirstFull < 0 && coverage.Visited == cells) coverage.FirstFull = step;
    // Where this step left the lead is marked by the next step's update.
    visited.insert({std::stoi(f[2]), std::stoi(f[3])});
    ++step;
  }
  return coverage;
}

TEST(SweepRunsTest, SweepRowsRepeatAloneWithTheHeadlessRunner) {
  TTestFolder folder;
  // 2 angles x 2 wiggles x 2 selections x 2 repetitions make 16 runs, which with the header are
  // the 17 lines expected below. Two jobs are used, so a row also has to be independent of what
  // runs beside it.
  const TProcessResult sweep = Sweep({"--angle", "60,157", "--wiggle", "0,30", "--selection", "hill,roulette",
                                  "--cell-size", "10", "--runs", "2", "--steps", "150", "--seed", "2024",
                                  "--jobs", "2", "--csv", folder.File("sweep.csv")});
  ASSERT_EQ(sweep.Status, 0) << sweep.Err;
  EXPECT_EQ(Lines(sweep.Err).front(), "seed 2024");
  const std::vector<std::string> lines = Lines(ReadWholeFile(folder.File("sweep.csv")));
  ASSERT_EQ(lines.size(), 17u);
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string> row = Split(lines[n], ',');
    ASSERT_EQ(row.size(), 15u) << lines[n];
    // Everything the lone run needs is taken from the row itself, its own seed included, not the
    // sweep's. This is what lets any row of a CSV be repeated by hand.
    const TProcessResult alone = Headless({"--seed", row[6], "--angle", row[1], "--wiggle", row[2], "--cell-size",
                                       row[3], "--selection", row[4], "--agents", row[5], "--steps", row[7],
                                       "--trace", "-"});
    ASSERT_EQ(alone.Status, 0) << alone.Err;
    // The lead agent starts at cell (20, 20) of a grid of 1600 cells, which is 40 x 40. Both
    // numbers belong to cell size 10 and must change with it.
    const TTraceCoverage coverage = CoverageFromTrace(alone.Out, 20, 20, 1600);
    EXPECT_EQ(row[8], std::to_string(coverage.Visited)) << lines[n];
    EXPECT_EQ(row[9], "1600");
    // Compared without a tolerance: the written decimal has to read back as the same double that
    // the division gives.
    EXPECT_EQ(std::stod(row[10]), coverage.Visited / 1600.0) << lines[n];
    EXPECT_EQ(row[11], coverage.FieldMax) << lines[n];
    EXPECT_EQ(row[12], coverage.FieldMin) << lines[n];
    // Each step marks at most one new cell, so 150 steps cannot cover 1600 and the column must be
    // empty, not -1 or 0.
    EXPECT_EQ(row[13], "") << lines[n];
    EXPECT_EQ(row[14], "2024") << lines[n];
    EXPECT_NE(alone.Err.find("visited " + row[8] + " of 1600 cells"), std::string::npos) << alone.Err;
  }
}

TEST(SweepRunsTest, FirstFullCoverageStepIsTheStepThatVisitsTheLastCell) {
  // A 6 x 6 grid, so a few hundred steps cover it; the trace of a second,
  // identical world tells which step first stood on the last cell.
  TSetupTexts setup;
  // 60 / 10 = 6 cells each way, 36 in all, with the start at cell (3, 3). The trace is read with
  // these same numbers further down.
  setup.CellSizeText = "10";
  setup.PanelWidth = 60;
  setup.PanelHeight = 60;
  TStepSettings step;
  step.AngleThreshold = 180;
  step.WiggleThreshold = 180;
  for (uint64_t seed : {1, 2, 3}) {
    TWorld world;
    SetupWorld(world, setup, seed);
    TSweepResult result;
    // 3000 steps must be enough for each of the three seeds to reach the last cell, or the check
    // of VisitedCells below fails. Changing the seeds or the movement may call for more steps.
    ASSERT_TRUE(MeasureRun(world, step, 3000, result, nullptr));
    ASSERT_EQ(result.Cells, 36);
    ASSERT_EQ(result.VisitedCells, 36) << "seed " << seed;
    // 36 steps is the least that could mark 36 cells, one per step from the start. A walk that
    // turns at random is expected to cross its own path, so the step must be later than that.
    ASSERT_GT(result.FirstFullCoverageStep, 36);

    // Set up with the same seed but moved by ReferenceStep, so the expected step does not come
    // from the code path that MeasureRun uses.
    TWorld traced;
    SetupWorld(traced, setup, seed);
    std::string trace = TraceHeader();
    for (int n = 0; n < 3000; ++n) {
      ReferenceStep(traced, step);
      AppendTraceRows(trace, traced);
    }
    EXPECT_EQ(result.FirstFullCoverageStep, CoverageFromTrace(trace, 3, 3, 36).FirstFull) << "seed " << seed;

    TSweepRun run;
    run.Settings[TSettingId::CellSize] = 10;
    std::string row;
    AppendSweepRow(row, run, result);
    // The row ends in a newline, which is cut off so that it does not become part of the last
    // field.
    const std::vector<std::string> fields = Split(row.substr(0, row.size() - 1), ',');
    ASSERT_EQ(fields.size(), 15u) << row;
    EXPECT_EQ(fields[13], std::to_string(result.FirstFullCoverageStep)) << row;
  }
}

// ---------------------------------------------------------------------------
// CSV, threads and shards

// The rows of a CSV without its header, keyed by run.
std::map<int64_t, std::string> RowsByRun(const std::string& csv) {
  // stoll reads up to the first comma, so the key is the run number without any splitting. Each
  // row gets its newline back, ready to be joined into a CSV again. The map sorts by number, so
  // run 10 follows run 9 and not run 1. If a run occurs twice in the text, the later row wins.
  std::map<int64_t, std::string> rows;
  const std::vector<std::string> lines = Lines(csv);
  for (size_t n = 1; n < lines.size(); ++n) rows[std::stoll(lines[n])] = lines[n] + "\n";
  return rows;
}

TEST(SweepCsvTest, HeaderAndRowsInRunOrderWithSeveralJobs) {
  for (const char* jobs : {"1", "3", "7"}) {
    // 3 angles x 2 cell sizes x 3 repetitions give 18 runs and 19 lines. The cell sizes 10 and 6
    // make runs of unequal work, so with several jobs they may finish out of order and the output
    // still has to be sorted.
    const TProcessResult sweep = Sweep({"--angle", "0:180:90", "--cell-size", "10,6", "--runs", "3", "--steps", "40",
                                    "--seed", "7", "--jobs", jobs});
    ASSERT_EQ(sweep.Status, 0) << sweep.Err;
    const std::vector<std::string> lines = Lines(sweep.Out);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], kHeader);
    for (size_t n = 1; n < lines.size(); ++n) EXPECT_EQ(lines[n].substr(0, lines[n].find(',')), std::to_string(n - 1));
    // Angles slowest, then cell sizes, then the three runs.
    EXPECT_EQ(lines[1].substr(0, 11), "0,0,0,10,hi");
    // Run 3 is the first after the three repetitions at cell size 10, so it is the first with cell
    // size 6 while the angle is still 0.
    EXPECT_EQ(lines[4].substr(0, 10), "3,0,0,6,hi");
    EXPECT_EQ(lines[18].substr(0, 13), "17,180,0,6,hi");
    // Static, so it outlives one turn of the loop: the turn with one job fills it and those with 3
    // and 7 jobs are compared with it.
    static std::string first;
    if (first.empty())
      first = sweep.Out;
    else
      EXPECT_EQ(sweep.Out, first) << "the CSV must not depend on the number of jobs";
  }
}

TEST(SweepCsvTest, ShardsMergedByRunEqualTheWholeSweepByteForByte) {
  TTestFolder folder;
  // 3 angles (40, 100, 160) x 2 wiggles x 4 repetitions = 24 runs. The seed is fixed because every
  // shard has to derive the same seeds as the whole sweep.
  const std::vector<std::string> common = {"--angle", "40:160:60", "--wiggle", "0,10", "--cell-size", "10",
                                           "--runs", "4", "--steps", "60", "--seed", "31337"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const TProcessResult whole = Sweep(with({"--jobs", "2", "--csv", folder.File("whole.csv")}));
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  const std::string wholeCsv = ReadWholeFile(folder.File("whole.csv"));
  ASSERT_EQ(Lines(wholeCsv).size(), 25u);

  std::map<int64_t, std::string> merged;
  // Each shard runs with another number of jobs, so the merged bytes must depend neither on the
  // split nor on the threads.
  const char* jobs[] = {"1", "2", "3"};
  for (int shard = 0; shard < 3; ++shard) {
    const std::string name = folder.File("shard-" + std::to_string(shard) + ".csv");
    const TProcessResult part =
        Sweep(with({"--shard", std::to_string(shard) + "/3", "--jobs", jobs[shard], "--csv", name}));
    ASSERT_EQ(part.Status, 0) << part.Err;
    const std::string csv = ReadWholeFile(name);
    EXPECT_EQ(Lines(csv).front(), kHeader);
    for (const auto& [run, row] : RowsByRun(csv)) {
      // Runs are dealt out in turn, not in blocks: of three shards, shard 1 has runs 1, 4, 7 and
      // so on. Each shard therefore gets a share of all the angles.
      EXPECT_EQ(run % 3, shard) << row;
      // emplace leaves an existing entry alone and reports false, which is how a run done by two
      // shards shows up. A run done by none shows up in the comparison of the merged text.
      EXPECT_TRUE(merged.emplace(run, row).second) << "run " << run << " in two shards";
    }
  }
  std::string mergedCsv = std::string(kHeader) + "\n";
  for (const auto& [run, row] : merged) mergedCsv += row;
  EXPECT_EQ(mergedCsv, wholeCsv);
}

TEST(SweepCsvTest, ShardWithoutRunsWritesOnlyTheHeader) {
  // There are runs 0 and 1 only, and shard 4 of 5 has the runs whose number leaves 4 when divided
  // by 5. Having nothing to do is a success, and the header is still written.
  const TProcessResult part = Sweep({"--runs", "2", "--steps", "5", "--cell-size", "10", "--seed", "1", "--shard", "4/5"});
  ASSERT_EQ(part.Status, 0) << part.Err;
  EXPECT_EQ(part.Out, std::string(kHeader) + "\n");
}

// ---------------------------------------------------------------------------
// Bad input

TEST(SweepErrorTest, BadInputIsOneLineAndExitTwoWithNoFileTouched) {
  TTestFolder folder;
  const std::string existing = folder.File("existing.csv");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // sweep looks at the file. The same holds for the other files written this way below.
  std::ofstream(existing) << "keep me\n";
  const std::string fresh = folder.File("fresh.csv");
  // The folder's own name is needed to spell the path of a file in it a second way, through the
  // parent folder. Such a spelling must still be recognised as the same file.
  const std::string folderName = std::filesystem::path(folder.Path()).filename().string();
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
    bool WithPainter = false;
  };
  // The messages are beginnings, so a case may leave out the end of a long one. Cases that name
  // the existing file show that it keeps its content; those with the fresh one show that it is not
  // created. The case over the limit has 181 angles x 181 wiggles x 1000 repetitions = 32,761,000
  // runs.
  const TCase cases[] = {
      {{"--angle", "", "--csv", existing}, "--angle: empty list"},
      {{"--wiggle", "0:90:0", "--csv", existing}, "--wiggle: range '0:90:0' has step 0"},
      {{"--cell-size", "0:10", "--csv", fresh}, "--cell-size: 0 is out of range (1 to 10)"},
      {{"--angle", "90:0:10", "--csv", fresh}, "--angle: range '90:0:10' runs backwards"},
      {{"--selection", "hill,hill", "--csv", fresh}, "--selection: hill appears twice"},
      {{"--shard", "3/2", "--csv", existing}, "--shard: 3/2: the shard index must be 0 to 1"},
      {{"--shard", "1/2", "--csv", existing}, "--shard: needs --seed S"},
      {{"--runs", "0", "--csv", existing}, "--runs: 0 is out of range"},
      {{"--jobs", "0", "--csv", existing}, "--jobs: 0 is out of range"},
      {{"--steps", "-1", "--csv", existing}, "--steps: -1 is out of range"},
      {{"--seed", "-3", "--csv", existing}, "--seed: '-3' is not a valid seed"},
      {{"--agents", "0", "--csv", existing}, "--agents: 0 is out of range"},
      {{"--csv", existing, "--steps"}, "--steps: missing value"},
      {{"--csv", existing, "--color", "red"}, "--color: unknown option"},
      {{"--csv", ""}, "--csv: missing file name"},
      {{"--csv", folder.File("no/such/folder.csv")}, "--csv: " + folder.Path() + "/no/such/folder.csv: No such file"},
      {{"--csv", folder.Path()}, "--csv: " + folder.Path() + ": is a folder"},
      {{"--csv", existing, "--plot", folder.File("p.png")}, "--plot: nothing to plot against"},
      {{"--csv", existing, "--angle", "1,2", "--plot", existing}, "--plot: " + existing + " is also the --csv file"},
      {{"--csv", existing, "--angle", "1,2", "--plot", folder.File("./existing.csv")},
       "--plot: " + folder.Path() + "/./existing.csv is also the --csv file"},
      {{"--csv", fresh, "--angle", "1,2", "--plot", folder.File("../") + folderName + "/fresh.csv"},
       "--plot: " + folder.Path() + "/../" + folderName + "/fresh.csv is also the --csv file"},
      {{"--from-csv", existing, "--plot", existing}, "--plot: " + existing + " is also the --from-csv file"},
      {{"--angle", "0:180", "--wiggle", "0:180", "--runs", "1000", "--csv", existing},
       "--runs: 32761000 runs in one process; at most 10000000"},
      // Claimed but never written: the CSV's temporary file goes too.
      {{"--csv", existing, "--angle", "1,2", "--plot", folder.File("p.png")}, "--plot: this build has no plotting"},
      // The CSV is claimed before the plot fails: its temporary file goes too.
      {{"--csv", existing, "--angle", "1,2", "--plot", folder.File("no/p.png")},
       "--plot: " + folder.Path() + "/no/p.png: No such file or directory", true},
      {{"--csv", fresh, "--angle", "1,2", "--plot", folder.File("no/p.png")}, "--plot: ", true},
  };
  for (const TCase& c : cases) {
    // Without a painter the sweep has no way to draw, which gives the message about a build
    // without plotting. The cases marked WithPainter get past that and fail at the plot's file
    // instead.
    const TProcessResult run = Sweep(c.Args, c.WithPainter ? BlankPlot : nullptr);
    EXPECT_EQ(run.Status, 2) << c.Message;
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(run.Err.rfind("path-system: " + c.Message, 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(run.Out, "") << c.Message;
    EXPECT_EQ(ReadWholeFile(existing), "keep me\n") << c.Message;
    // The listing must be exactly the one old file: neither a fresh output nor a temporary file
    // may remain after a refusal.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"existing.csv"}) << c.Message;
  }
}

TEST(SweepErrorTest, ShardsCountedAgainstTheLimitPerProcess) {
  // 32,761,000 runs do not fit one process, but each of four shards does.
  TSweepOptions options;
  std::string error;
  // Each shard has 32,761,000 / 4 = 8,190,250 runs, below the limit of 10,000,000. The options are
  // only parsed here, nothing is run.
  EXPECT_TRUE(ParseSweepOptions({"--angle", "0:180", "--wiggle", "0:180", "--runs", "1000", "--shard", "0/4", "--seed", "1"},
                                options, error))
      << error;
}

// ---------------------------------------------------------------------------
// The plot's numbers

TEST(SweepSummaryTest, MeanMinAndMaxPerPointWithOneLinePerSecondSetting) {
  TSweepOptions options;
  options.Lists[TSettingId::Angle] = {90};          // one value: not plotted
  options.Lists[TSettingId::Wiggle] = {30, 0, 15};  // first swept: the x axis, ascending
  options.Lists[TSettingId::CellSize] = {10};
  options.Lists[TSettingId::Selection] = {kRouletteWheel, kHillClimbing};  // second: the lines, in the given order
  options.Settings[TSettingId::Runs] = 2;
  options.Settings[TSettingId::Steps] = 500;
  // The first function gives the visited cells of a run out of 1000, the second says whether the
  // run finished. Wiggle 30 with roulette in its second repetition gives 300 + 500 + 10 = 810
  // cells, a coverage of 0.81. With two repetitions per point, index % 2 is the repetition. Both
  // hill runs at wiggle 15 are left out, so one point stays empty.
  const TSweepSummary summary = SummaryOfMadeUpRuns(
      options, 1000,
      [](const TSweepRun& run, int64_t index) {
        // Coverage = wiggle / 100 + (roulette ? 0.5 : 0) + 0.01 * repetition.
        return run.Settings[TSettingId::Wiggle] * 10 + (run.Settings[TSettingId::Selection] == kRouletteWheel ? 500 : 0) + 10 * (index % 2);
      },
      [](const TSweepRun& run) { return !(run.Settings[TSettingId::Wiggle] == 15 && run.Settings[TSettingId::Selection] == kHillClimbing); });  // never finished
  EXPECT_EQ(summary.XName, "wiggle");
  EXPECT_EQ(summary.XValues, (std::vector<double>{0, 15, 30}));
  EXPECT_EQ(summary.XLabels, (std::vector<std::string>{"0", "15", "30"}));
  EXPECT_TRUE(summary.XNumeric);
  EXPECT_EQ(summary.SeriesName, "selection");
  // The lines keep the order of the option's list, unlike the x values, which were given as 30, 0,
  // 15 and come out sorted.
  EXPECT_EQ(summary.SeriesLabels, (std::vector<std::string>{"roulette", "hill"}));
  EXPECT_TRUE(summary.PooledNames.empty());
  ASSERT_EQ(summary.Points.size(), 2u);
  const double base[] = {0.5, 0.0};
  for (size_t s = 0; s < 2; ++s) {
    for (size_t x = 0; x < 3; ++x) {
      const TSweepPoint& point = summary.Points[s][x];
      if (s == 1 && x == 1) {
        EXPECT_EQ(point.Runs, 0);
        continue;
      }
      // The two repetitions lie 0.01 apart, so the lower one is the minimum and the mean is
      // halfway, 0.005 above it.
      const double low = base[s] + summary.XValues[x] / 100;
      EXPECT_EQ(point.Runs, 2);
      EXPECT_DOUBLE_EQ(point.Min, low);
      EXPECT_DOUBLE_EQ(point.Max, low + 0.01);
      EXPECT_DOUBLE_EQ(point.Mean, low + 0.005);
    }
  }
  // The run count in the title is a span because the points differ: the empty one has 0 runs, the
  // others 2. When all points have the same number, the title gives that number alone, as in the
  // next test.
  EXPECT_EQ(summary.Title, "Coverage after 500 steps: mean of 0 to 2 runs, band from min to max");
}

TEST(SweepSummaryTest, SettingsBeyondTheSecondArePooled) {
  TSweepOptions options;
  options.Lists[TSettingId::Angle] = {10, 20};
  options.Lists[TSettingId::Wiggle] = {0, 5};
  options.Lists[TSettingId::CellSize] = {4, 8};
  options.Settings[TSettingId::Runs] = 1;
  options.Settings[TSettingId::Steps] = 9;
  // Angle and wiggle take the two axes, so the two cell sizes meet in each point. The made-up runs
  // visit 4 or 8 of 100 cells, which gives 0.04 and 0.08 with a mean of 0.06.
  const TSweepSummary summary = SummaryOfMadeUpRuns(options, 100, [](const TSweepRun& run, int64_t) {
    return run.Settings[TSettingId::CellSize];  // 0.04 or 0.08
  });
  EXPECT_EQ(summary.XName, "angle");
  EXPECT_EQ(summary.SeriesName, "wiggle");
  EXPECT_EQ(summary.PooledNames, std::vector<std::string>{"cell_size"});
  for (const auto& line : summary.Points)
    for (const TSweepPoint& point : line) {
      EXPECT_EQ(point.Runs, 2);
      EXPECT_DOUBLE_EQ(point.Min, 0.04);
      EXPECT_DOUBLE_EQ(point.Max, 0.08);
      EXPECT_DOUBLE_EQ(point.Mean, 0.06);
    }
  EXPECT_EQ(summary.Title, "Coverage after 9 steps: mean of 2 runs, band from min to max (pooled over cell_size)");
}

// ---------------------------------------------------------------------------
// Plotting a finished sweep's CSV

TSweepSummary recorded;
// Keeps a copy of what it was asked to draw, so a test can compare numbers instead of pixels, and
// returns a valid picture so that the sweep goes on as usual. It works only for sweeps run inside
// the test's own process, since the copy lands in a global.
std::string RecordingPlot(const TSweepSummary& summary, int width, int height) {
  recorded = summary;
  return BlankPlot(summary, width, height);
}

TEST(SweepFromCsvTest, MergedShardsPlotLikeTheWholeSweep) {
  TTestFolder folder;
  // 3 angles (20, 90, 160) are the x axis, the 2 cell sizes are the lines, and the 2 selections
  // are pooled. Each point therefore gathers 2 selections x 3 repetitions = 6 runs.
  const std::vector<std::string> common = {"--angle", "20:160:70", "--selection", "roulette,hill", "--cell-size",
                                           "10,9", "--runs", "3", "--steps", "80", "--seed", "5"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--plot", folder.File("whole.png")});
  ASSERT_EQ(Sweep(args, RecordingPlot).Status, 0);
  // Copied at once, because the next sweep that draws overwrites the global.
  const TSweepSummary whole = recorded;
  ASSERT_EQ(whole.PooledNames, std::vector<std::string>{"selection"});

  // The shards' CSVs simply concatenated: rows out of run order, a header
  // in the middle.
  std::string shards;
  for (const char* shard : {"1/2", "0/2"}) {
    args = common;
    args.insert(args.end(), {"--shard", shard});
    const TProcessResult part = Sweep(args);
    ASSERT_EQ(part.Status, 0) << part.Err;
    shards += part.Out;
  }
  std::ofstream(folder.File("shards.csv")) << shards;
  // Cleared so that a second sweep that never calls the painter cannot pass with the summary of
  // the first.
  recorded = TSweepSummary();
  const TProcessResult plot = Sweep({"--from-csv", folder.File("shards.csv"), "--plot", folder.File("again.png")}, RecordingPlot);
  ASSERT_EQ(plot.Status, 0) << plot.Err;
  EXPECT_EQ(recorded.Title, whole.Title);
  EXPECT_EQ(recorded.XName, whole.XName);
  EXPECT_EQ(recorded.XValues, whole.XValues);
  EXPECT_EQ(recorded.SeriesName, whole.SeriesName);
  EXPECT_EQ(recorded.PooledNames, whole.PooledNames);
  ASSERT_EQ(recorded.Points.size(), whole.Points.size());
  EXPECT_EQ(recorded.SeriesLabels, whole.SeriesLabels);
  for (size_t s = 0; s < whole.Points.size(); ++s)
    for (size_t x = 0; x < whole.Points[s].size(); ++x) {
      const std::string label = whole.SeriesLabels[s] + " at " + whole.XLabels[x];
      EXPECT_EQ(recorded.Points[s][x].Runs, 6) << label;
      // The same sums in the same order: equal to the last bit.
      EXPECT_EQ(recorded.Points[s][x].Mean, whole.Points[s][x].Mean) << label;
      EXPECT_EQ(recorded.Points[s][x].Min, whole.Points[s][x].Min) << label;
      EXPECT_EQ(recorded.Points[s][x].Max, whole.Points[s][x].Max) << label;
    }
}

// A row as a sweep with base seed 5 writes it (run and seed agree).
std::string Row(int64_t index, int32_t angle, int64_t visited, int32_t steps = 80, uint64_t baseSeed = 5) {
  TSweepRun run;
  run.Index = index;
  run.Settings[TSettingId::Angle] = angle;
  run.Settings[TSettingId::CellSize] = 10;
  run.Settings[TSettingId::Selection] = kHillClimbing;
  run.Settings[TSettingId::Agents] = 1;
  run.Settings[TSettingId::Steps] = steps;
  run.BaseSeed = baseSeed;
  // The seed is derived from the base seed and the index as a real sweep does it, because the
  // reader checks that the two columns agree.
  run.Settings.Seed = SweepRunSeed(baseSeed, index);
  TSweepResult result;
  result.VisitedCells = visited;
  result.Cells = 1600;
  result.FieldMax = 99.5;
  result.FieldMin = 80.25;
  std::string row;
  AppendSweepRow(row, run, result);
  return row;
}

// A row with field `field` (0-based) replaced.
std::string WithField(const std::string& row, size_t field, const std::string& value) {
  // The newline is cut off before splitting and put back at the end. Blank columns survive, so the
  // field numbers are those of the header. No other column is adjusted: a change to visited_cells,
  // for instance, leaves the coverage as it was.
  std::vector<std::string> f = Split(row.substr(0, row.size() - 1), ',');
  f[field] = value;
  std::string out;
  for (size_t n = 0; n < f.size(); ++n) out += (n ? "," : "") + f[n];
  return out + "\n";
}

// Without the last column, as sweeps wrote before it came.
std::string Old(const std::string& row) { return row.substr(0, row.rfind(',')) + "\n"; }

TEST(SweepFromCsvTest, RefusesWhatNoSweepWrote) {
  TTestFolder folder;
  const std::string header = std::string(kHeader) + "\n";
  const std::string oldHeader = header.substr(0, header.rfind(',')) + "\n";
  // The good pair for the cases below: run 0 at angle 90 with 70 cells and run 1 at angle 45 with
  // 75 cells, or 75 / 1600 = 0.046875. Each bad CSV spoils one thing about them, so the message
  // shows which check caught it.
  const std::string row = Row(0, 90, 70);
  const std::string other = Row(1, 45, 75);
  // The seed that run 1 would have in a sweep with base seed 6, for a row that is consistent in
  // itself but belongs to another sweep.
  const std::string seed6 = std::to_string(SweepRunSeed(6, 1));
  struct TCase {
    std::string Csv;
    std::string Message;
  };
  const TCase cases[] = {
      {"", "empty file, no rows"},
      {"run,angle\n" + row, "line 1: not the header of a sweep CSV"},
      {header, "no rows"},
      {header + header, "no rows"},
      {header + row + "1,45,0\n", "line 3: 3 fields, a sweep row has 15"},
      {header + row + WithField(other, 13, "x"), "line 3: not a sweep row: "},
      {header + row + WithField(other, 4, "best"), "line 3: not a sweep row: "},
      {header + row + WithField(WithField(other, 8, "1601"), 10, "1.000625"), "line 3: not a sweep row: "},
      {header + row + WithField(other, 5, "0"), "line 3: not a sweep row: "},
      {header + row + Row(1, 45, 75, 81), "line 3: the runs have different step counts (80 and 81)"},
      {header + row + WithField(other, 5, "2"), "line 3: the runs have different agent counts (1 and 2)"},
      {header + row + other + row, "line 4: run 0 appears twice (also on line 2)"},
      {header + row + WithField(row, 1, "91"), "line 3: run 0 appears twice (also on line 2)"},
      // Bounds that no field update gives.
      {header + WithField(row, 11, "nan") + other, "line 2: field_max nan and field_min 80.25 are not the bounds"},
      {header + WithField(row, 11, "inf") + other, "line 2: field_max inf and field_min 80.25 are not the bounds"},
      {header + WithField(row, 12, "-inf") + other, "line 2: field_max 99.5 and field_min -inf are not the bounds"},
      {header + WithField(row, 12, "100") + other, "line 2: field_max 99.5 and field_min 100 are not the bounds"},
      // A coverage other than visited_cells / cells.
      {header + row + WithField(other, 10, "0.5"), "line 3: coverage 0.5 is not visited_cells / cells (75 / 1600)"},
      {header + row + WithField(other, 10, "0.04687"), "line 3: coverage 0.04687 is not visited_cells / cells"},
      // More cells visited than steps, a full coverage that is none, and
      // the other way round.
      {header + row + Row(1, 45, 81), "line 3: visited_cells 81 in only 80 steps"},
      {header + row + WithField(other, 13, "40"), "line 3: first_full_coverage_step '40' does not fit 75 of 1600"},
      {header + Row(0, 90, 1600, 2000) + Row(1, 45, 1600, 2000),
       "line 2: first_full_coverage_step '' does not fit 1600 of 1600 cells in 2000 steps"},
      // Written otherwise than a sweep writes.
      {header + row + "0" + other, "line 3: not written as a sweep writes it: 01,45,"},
      {header + row + WithField(other, 11, "99.50"), "line 3: not written as a sweep writes it: "},
      // Two sweeps mixed: a seed of another sweep seed, or a sweep_seed
      // column that disagrees with the seed.
      {header + row + WithField(WithField(other, 6, seed6), 14, "6"),
       "line 3: a run of sweep seed 6, not of one sweep with the rows before (line 2 has sweep seed 5)"},
      {oldHeader + Old(row) + Old(WithField(other, 6, seed6)),
       "line 3: a run of sweep seed 6, not of one sweep with the rows before (line 2 has sweep seed 5)"},
      {header + row + WithField(other, 14, "6"), "line 3: seed " + Split(other, ',')[6] +
                                                     " is not the seed of run 1 of sweep seed 6"},
  };
  for (const TCase& c : cases) {
    // The same file is emptied and filled again for each case, so no rows of the case before
    // remain in it.
    std::ofstream(folder.File("in.csv"), std::ios::trunc) << c.Csv;
    const TProcessResult run = Sweep({"--from-csv", folder.File("in.csv"), "--plot", folder.File("p.png")}, BlankPlot);
    EXPECT_EQ(run.Status, 2) << c.Message;
    EXPECT_EQ(run.Err.rfind("path-system: --from-csv: " + folder.Path() + "/in.csv: " + c.Message, 0), 0u)
        << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(folder.Names(), std::set<std::string>{"in.csv"});
  }
  // Rows of one setting only: nothing to plot against.
  std::ofstream(folder.File("in.csv"), std::ios::trunc) << header << row;
  TProcessResult run = Sweep({"--from-csv", folder.File("in.csv"), "--plot", folder.File("p.png")}, BlankPlot);
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err.rfind("path-system: --plot: nothing to plot against", 0), 0u) << run.Err;
  // A plot from two rows works, and only the plot is written.
  std::ofstream(folder.File("in.csv"), std::ios::trunc) << header << row << other;
  run = Sweep({"--from-csv", folder.File("in.csv"), "--plot", folder.File("p.png")}, BlankPlot);
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"in.csv", "p.png"}));

  // These messages are compared whole, newline included. Options that describe a sweep to run are
  // refused, whether they stand before or after --from-csv, because the CSV already fixes them.
  // Some cases name a plain x.png, which would land in the working folder if the refusal came too
  // late.
  const std::pair<std::vector<std::string>, std::string> options[] = {
      {{"--from-csv", folder.File("in.csv")}, "--from-csv: needs --plot FILE.png"},
      {{"--from-csv", folder.File("in.csv"), "--plot", "x.png", "--angle", "1,2"},
       "--from-csv: plots a finished sweep; --angle does not apply"},
      {{"--seed", "1", "--from-csv", folder.File("in.csv"), "--plot", "x.png"},
       "--from-csv: plots a finished sweep; --seed does not apply"},
      {{"--from-csv", folder.File("none.csv"), "--plot", folder.File("x.png")},
       "--from-csv: " + folder.Path() + "/none.csv: No such file or directory"},
      {{"--from-csv", folder.Path(), "--plot", folder.File("x.png")}, "--from-csv: " + folder.Path() + ": is a folder"},
      {{"--from-csv", folder.File("in.csv"), "--plot", "x.png", "--resume", folder.File("in.csv")},
       "--from-csv: plots a finished sweep; --resume does not apply"},
  };
  for (const auto& [args, message] : options) {
    run = Sweep(args, BlankPlot);
    EXPECT_EQ(run.Status, 2) << message;
    EXPECT_EQ(run.Err, "path-system: " + message + "\n");
  }
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"in.csv", "p.png"}));

  // A CSV written before the sweep_seed column is read as before.
  std::ofstream(folder.File("in.csv"), std::ios::trunc) << oldHeader << Old(row) << Old(other);
  run = Sweep({"--from-csv", folder.File("in.csv"), "--plot", folder.File("old.png")}, BlankPlot);
  EXPECT_EQ(run.Status, 0) << run.Err;
}

// The documented merge recipe with a shard that has no runs, its CSV (the
// header alone) first: a header where the first row belongs.
TEST(SweepFromCsvTest, ShardWithoutRunsMayComeFirst) {
  TTestFolder folder;
  std::string shards[3];
  for (int shard = 0; shard < 3; ++shard) {
    const TProcessResult part = Sweep({"--seed", "9", "--angle", "30,60", "--runs", "1", "--steps", "50", "--cell-size",
                                   "10", "--shard", std::to_string(shard) + "/3"});
    ASSERT_EQ(part.Status, 0) << part.Err;
    shards[shard] = part.Out;
  }
  // Two angles with one repetition are runs 0 and 1, so shard 2 of 3 has nothing to do. This is
  // checked first, because the rest depends on that shard being the header alone.
  ASSERT_EQ(shards[2], std::string(kHeader) + "\n");
  const TProcessResult whole =
      Sweep({"--seed", "9", "--angle", "30,60", "--runs", "1", "--steps", "50", "--cell-size", "10", "--plot",
             folder.File("whole.png")},
            RecordingPlot);
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  const TSweepSummary wholeSummary = recorded;
  // The second text has two headers in a row before any data and the shards in falling order, so
  // the reader must skip a repeated header wherever it stands.
  for (const std::string& csv : {shards[2] + shards[0] + shards[1], shards[2] + shards[2] + shards[1] + shards[0]}) {
    std::ofstream(folder.File("cat.csv"), std::ios::trunc) << csv;
    recorded = TSweepSummary();
    const TProcessResult plot = Sweep({"--from-csv", folder.File("cat.csv"), "--plot", folder.File("p.png")}, RecordingPlot);
    ASSERT_EQ(plot.Status, 0) << plot.Err;
    EXPECT_EQ(recorded.Title, wholeSummary.Title);
    // Only the angle has more than one value, so there is one line, with a point each for 30 and
    // 60.
    ASSERT_EQ(recorded.Points.size(), 1u);
    ASSERT_EQ(recorded.Points[0].size(), 2u);
    EXPECT_EQ(recorded.Points[0][0].Mean, wholeSummary.Points[0][0].Mean);
    EXPECT_EQ(recorded.Points[0][1].Mean, wholeSummary.Points[0][1].Mean);
  }
}

// ---------------------------------------------------------------------------
// Going on from an interrupted sweep

// Keeps the header and the rows of the given runs, as an interrupt leaves
// them (a prefix, then a few more past the gap of runs still in progress).
std::string KeepRuns(const std::string& csv, const std::set<int64_t>& runs) {
  const std::vector<std::string> lines = Lines(csv);
  std::string kept = lines[0] + "\n";
  for (size_t n = 1; n < lines.size(); ++n)
    if (runs.count(std::stoll(lines[n]))) kept += lines[n] + "\n";
  return kept;
}

TEST(SweepResumeTest, RunsOnlyTheMissingRunsAndWritesTheWholeSweep) {
  TTestFolder folder;
  // 3 angles x 2 wiggles x 4 repetitions = 24 runs, numbered 0 to 23. The seed is not among the
  // common options, because some cases must take it from the kept rows.
  const std::vector<std::string> common = {"--angle", "40:160:60", "--wiggle", "0,10", "--cell-size", "10",
                                           "--runs", "4", "--steps", "60", "--jobs", "2"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  ASSERT_EQ(Sweep(with({"--seed", "8", "--csv", folder.File("whole.csv"), "--plot", folder.File("whole.png")}), BlankPlot)
                .Status,
            0);
  const std::string whole = ReadWholeFile(folder.File("whole.csv"));
  const std::string wholePlot = ReadWholeFile(folder.File("whole.png"));
  struct TCase {
    const char* Name;
    std::set<int64_t> Kept;
    std::vector<std::string> Extra;
  };
  // The first case gives no seed although the sweep began with 8: it must be recovered from the
  // rows, or the new runs would not match. With the header alone there is nothing to recover it
  // from, so that case has to give it. The last case has nothing left to run and must still write
  // the CSV and the plot.
  const TCase cases[] = {
      {"a prefix and two past the gap, seed from the rows", {0, 1, 2, 3, 5, 7}, {}},
      {"the same seed given again", {0, 1, 2}, {"--seed", "8"}},
      {"no run finished: the header alone, seed given", {}, {"--seed", "8"}},
      {"every run finished", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(folder.File("cut.csv.partial"), std::ios::trunc) << KeepRuns(whole, c.Kept);
    std::vector<std::string> args = with({"--csv", folder.File("cut.csv"), "--plot", folder.File("cut.png"), "--resume",
                                          folder.File("cut.csv.partial")});
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    const TProcessResult run = Sweep(args, BlankPlot);
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Compared inside EXPECT_TRUE, so a failure does not print two whole CSVs, or the bytes of two
    // pictures on the next line.
    EXPECT_TRUE(ReadWholeFile(folder.File("cut.csv")) == whole);
    EXPECT_TRUE(ReadWholeFile(folder.File("cut.png")) == wholePlot);
    // The kept rows are in the CSV now: their file goes.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"cut.csv", "cut.png", "whole.csv", "whole.png"}));
    // Removed so that the next case starts without them and cannot pass on files that an earlier
    // case wrote.
    std::filesystem::remove(folder.File("cut.csv"));
    std::filesystem::remove(folder.File("cut.png"));
  }
  // Rows kept from standard output, resumed to standard output: the file
  // given stays, and a shard goes on by itself.
  ASSERT_EQ(Sweep(with({"--seed", "8", "--shard", "1/3", "--csv", folder.File("shard.csv")})).Status, 0);
  const std::string shard = ReadWholeFile(folder.File("shard.csv"));
  // Shard 1/3 holds runs 1, 4, 7 up to 22. Keeping 1 and 7 leaves a gap at 4, so the resumed runs
  // have to be fitted in between the kept rows.
  std::ofstream(folder.File("saved.csv")) << KeepRuns(shard, {1, 7});
  // A shard normally needs --seed; here the kept rows supply it.
  const TProcessResult run = Sweep(with({"--shard", "1/3", "--resume", folder.File("saved.csv")}));
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(run.Out == shard);
  EXPECT_TRUE(std::filesystem::exists(folder.File("saved.csv")));
}

// Rows that are not this sweep's are refused before any run, exit 2, one
// line naming the file and line; nothing is created, the file is kept.
TEST(SweepResumeTest, RefusesRowsOfAnotherSweep) {
  TTestFolder folder;
  const std::vector<std::string> common = {"--angle", "40,100", "--cell-size", "10", "--runs", "3", "--steps", "30"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--seed", "8"});
  const TProcessResult whole = Sweep(args);
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  const std::string kept = KeepRuns(whole.Out, {0, 1, 4});
  std::ofstream(folder.File("kept.csv")) << kept;
  const std::string file = folder.File("kept.csv");
  const std::string seed1 = std::to_string(SweepRunSeed(8, 1));
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
  };
  const TCase cases[] = {
      {{"--seed", "9"}, "--resume: " + file + ": line 2: a run of sweep seed 8, not of --seed 9"},
      {{"--runs", "1"}, "--resume: " + file + ": line 3: run 1 is not this sweep's run 1 (angle 100, wiggle 0, cell "
                        "size 10, hill, 1 agent, 30 steps, seed " + seed1 + "); give the options"},
      {{"--angle", "40"}, "--resume: " + file + ": line 4: run 4 is not a run of this sweep (3 runs)"},
      {{"--steps", "31"}, "--resume: " + file + ": line 2: run 0 is not this sweep's run 0"},
      {{"--shard", "1/2", "--seed", "8"}, "--resume: " + file + ": line 2: run 0 is not a run of this sweep shard"},
      {{"--agents", "2"}, "--resume: " + file + ": line 2: run 0 is not this sweep's run 0"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> runArgs = common;
    runArgs.insert(runArgs.end(), c.Args.begin(), c.Args.end());
    runArgs.insert(runArgs.end(), {"--resume", file, "--csv", folder.File("out.csv")});
    const TProcessResult run = Sweep(runArgs);
    EXPECT_EQ(run.Status, 2) << c.Message;
    EXPECT_EQ(run.Err.rfind("path-system: " + c.Message, 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    EXPECT_EQ(folder.Names(), std::set<std::string>{"kept.csv"});
    // The kept rows may be the only record of finished work, so a refusal must leave them as they
    // were.
    EXPECT_EQ(ReadWholeFile(file), kept);
  }
  std::ofstream(folder.File("header.csv")) << kHeader << "\n";
  // These cases do without the common options, as they fail for the file or the seed before any
  // settings are compared with rows.
  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--resume", folder.File("none.csv")}, "--resume: " + folder.File("none.csv") + ": No such file or directory"},
      {{"--resume", folder.Path()}, "--resume: " + folder.Path() + ": is a folder"},
      {{"--resume", file, "--angle", "1,2", "--plot", file}, "--plot: " + file + " is also the --resume file"},
      {{"--resume", folder.File("header.csv"), "--shard", "0/2"},
       "--shard: needs --seed S, so that every shard derives the same seeds for the same runs (" +
           folder.File("header.csv") + " has no rows to take it from)"},
      // Its seed would come from the clock: not the sweep the file began.
      {{"--resume", folder.File("header.csv")},
       "--resume: " + folder.File("header.csv") + " has no rows to take the sweep seed from; give --seed"},
  };
  for (const auto& [extra, message] : bad) {
    const TProcessResult run = Sweep(extra, BlankPlot);
    EXPECT_EQ(run.Status, 2) << message;
    EXPECT_EQ(run.Err, "path-system: " + message + "\n");
  }
  std::ofstream(folder.File("junk.csv")) << "not, a sweep\n";
  const TProcessResult junk = Sweep({"--resume", folder.File("junk.csv")});
  EXPECT_EQ(junk.Err, "path-system: --resume: " + folder.File("junk.csv") + ": line 1: not the header of a sweep CSV\n");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"header.csv", "junk.csv", "kept.csv"}));
  EXPECT_EQ(ReadWholeFile(file), kept);
}

// A CSV that never ends, or one whose bad row drives the terminal, is
// refused by every reader of sweep CSVs with one line of printable text.
TEST(SweepInputTest, EndlessOrHostileCsvsAreRefusedWithOnePrintableLine) {
  TTestFolder folder;
  const TProcessResult whole = Sweep({"--angle", "40", "--runs", "2", "--steps", "20", "--seed", "5"});
  ASSERT_EQ(whole.Status, 0) << whole.Err;
  // The second row's selection holds an escape sequence that retitles a terminal.
  std::string hostile = whole.Out;
  const size_t hill = hostile.rfind(",hill,");
  hostile.replace(hill + 1, 4, "\x1b]0;title\x07");
  WriteWholeFile(folder.File("hostile.csv"), hostile);
  // One byte above the longest line allowed, and in the next file exactly at it. The line of 1024
  // digits must pass the length check and fail later for having a single field, which pins the
  // limit from both sides.
  WriteWholeFile(folder.File("long.csv"), std::string(kHeader) + "\n" + std::string(1025, '7') + "\n");
  WriteWholeFile(folder.File("longest.csv"), std::string(kHeader) + "\n" + std::string(1024, '7') + "\n");
  const std::string plot = folder.File("p.png");
  // Each list ends with the option that takes the file, so the input's path can simply be appended
  // as its value.
  const std::pair<std::string, std::vector<std::string>> readers[] = {
      {"--merge", {"--angle", "40", "--runs", "2", "--steps", "20", "--merge"}},
      {"--resume", {"--angle", "40", "--runs", "2", "--steps", "20", "--resume"}},
      {"--from-csv", {"--plot", plot, "--from-csv"}},
  };
  // /dev/zero never ends and never gives a newline, so a reader that collects a whole line before
  // checking its length would not return. It has to give up as soon as the limit is passed.
  const std::pair<std::string, std::string> inputs[] = {
      {"/dev/zero", "line 1 is longer than 1024 bytes, which no sweep CSV line is"},
      {folder.File("long.csv"), "line 2 is longer than 1024 bytes, which no sweep CSV line is"},
      {folder.File("longest.csv"), "line 2: 1 fields, a sweep row has 15 (14 before sweep_seed)"},
      {folder.File("hostile.csv"), "line 3: not a sweep row: "},
  };
  for (const auto& [option, args] : readers)
    for (const auto& [input, message] : inputs) {
      SCOPED_TRACE(option + " " + input);
      std::vector<std::string> all = args;
      all.push_back(input);
      const TProcessResult run = Sweep(all, BlankPlot);
      EXPECT_EQ(run.Status, 2);
      EXPECT_EQ(run.Err.rfind("path-system: " + option + ": " + input + ": " + message, 0), 0u) << run.Err;
      EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
      // The closing newline is left out of the check. All else must be in 32 to 126, which rules
      // out escape bytes and, whether char is signed or not, bytes of 128 and above.
      EXPECT_TRUE(std::all_of(run.Err.begin(), run.Err.end() - 1, [](char c) { return c >= 32 && c < 127; }))
          << run.Err;
      if (input == folder.File("hostile.csv")) {
        // The message still quotes the row, with a question mark in place of each of the two
        // control bytes, so the user can find the place.
        EXPECT_NE(run.Err.find(",?]0;title?,"), std::string::npos) << run.Err;
      }
    }
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"hostile.csv", "long.csv", "longest.csv"}));
}

// ---------------------------------------------------------------------------
// Ctrl-C, in a real process

TEST(SweepInterruptTest, CtrlCLeavesTheFinishedRunsInOrderMarkedIncomplete) {
  TTestFolder folder;
  // Seconds of work even for a step many times faster than today's (7.6
  // million steps at cell size 2), so that Ctrl-C lands well before the end.
  const std::vector<std::string> common = {"--sweep", "--angle", "0:180:10", "--cell-size", "2", "--runs", "20",
                                           "--steps", "20000", "--seed", "77", "--jobs", "2"};
  // Once with the rows going to standard output and once to a file, since an interrupt treats the
  // two differently: printed rows stay as they are, while a cut file must not get the final name.
  for (const bool toFile : {false, true}) {
    std::vector<std::string> args = common;
    if (toFile) args.insert(args.end(), {"--csv", folder.File("cut.csv")});
    TChildProcess child({.Args = args});
    ASSERT_TRUE(child.Started());
    child.WaitForErr("\n", std::chrono::seconds(60));  // the seed line: the sweep has started
    // With --csv the finished rows do not appear on standard output, so there is nothing to wait
    // for but time. After 0.3 seconds no run may have finished yet, which the branch for 0 of 380
    // runs allows.
    if (toFile)
      usleep(300000);
    else
      child.WaitForOutLines(4, std::chrono::seconds(60));  // the header and three finished runs
    child.Signal(SIGINT);
    const int status = child.Wait();
    const std::string& out = child.Out();
    const std::string& err = child.Err();
    // The process has to end by its own exit and not be killed by the signal, or the partial file
    // and the message could not have been finished. 130 is the usual shell value for Ctrl-C, 128
    // plus signal number 2.
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 130) << err;
    EXPECT_NE(err.find("interrupted: INCOMPLETE sweep"), std::string::npos) << err;

    // An interrupted sweep never writes the CSV's own name; the finished
    // runs (if any finished by now) go beside it.
    if (toFile) {
      EXPECT_FALSE(std::filesystem::exists(folder.File("cut.csv")));
      // Without a finished run there is no partial file at all. The message and the empty folder
      // are then all there is to check, so the rest of the turn is skipped.
      if (!std::filesystem::exists(folder.File("cut.csv.partial"))) {
        EXPECT_NE(err.find("INCOMPLETE sweep, 0 of 380 runs finished"), std::string::npos) << err;
        EXPECT_EQ(folder.Names(), std::set<std::string>{});
        continue;
      }
      EXPECT_EQ(folder.Names(), std::set<std::string>{"cut.csv.partial"});
      // File puts the folder's path before its argument, so the words after the name just become
      // part of the text searched for.
      EXPECT_NE(err.find(folder.File("cut.csv.partial holds those rows")), std::string::npos) << err;
    }
    const std::string csv = toFile ? ReadWholeFile(folder.File("cut.csv.partial")) : out;
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_GE(lines.size(), 1u) << err;
    EXPECT_EQ(lines[0], kHeader);
    // A whole sweep is 19 angles x 20 repetitions = 380 rows and a header, 381 lines. Reaching
    // that would mean the signal came too late to test anything.
    EXPECT_LT(lines.size(), 19u * 20 + 1) << "the sweep was meant to be cut short";
    if (!toFile) {
      EXPECT_GE(lines.size(), 4u);
    }
    // Every row written is a finished run, whole and in run order.
    TSweepOptions options;
    std::string error;
    // The first argument, --sweep, is skipped because the options parser takes only what follows
    // it. Parsing the child's own arguments keeps the expected runs in step with the command line.
    ASSERT_TRUE(ParseSweepOptions(std::vector<std::string>(args.begin() + 1, args.end()), options, error));
    int64_t previous = -1;
    for (size_t n = 1; n < lines.size(); ++n) {
      const int64_t run = std::stoll(lines[n]);
      // Numbers must rise but may leave gaps: with two jobs a later run can finish while an
      // earlier one is still in progress when the signal comes.
      EXPECT_GT(run, previous) << lines[n];
      previous = run;
      if (n > 2) continue;  // a few rows are enough to check against a full run
      TWorld world;
      TSweepResult result;
      // The 77 repeats the child's --seed. If one is changed without the other, the expected rows
      // get other run seeds and the comparison fails.
      const TSweepRun expected = SweepRunAt(options, 77, run);
      ASSERT_TRUE(RunSweepPoint(world, expected, result, nullptr));
      std::string row;
      AppendSweepRow(row, expected, result);
      EXPECT_EQ(lines[n] + "\n", row);
    }
  }
}

// ---------------------------------------------------------------------------
// Frames of the headless runner

TEST(HeadlessFramesTest, FrameNShowsTheWorldAfterStepNTimesEvery) {
  TTestFolder folder;
  const std::string frames = folder.File("frames");  // made by the runner
  // Frames are taken after steps 0, 3 and 6. Step 7 is not a multiple of 3, so it gets no frame: 7
  // / 3 rounded down, plus the one at the start, makes 3 pictures.
  const TProcessResult run =
      Headless({"--seed", "5", "--cell-size", "6", "--steps", "7", "--frames", frames, "--every", "3"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(NamesIn(frames), (std::set<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png"}));
  for (int frame = 0; frame < 3; ++frame) {
    const std::string snapshot = folder.File("snapshot-" + std::to_string(frame) + ".png");
    // A fresh run with the same seed, stopped after 3 * frame steps, gives the picture expected.
    // Frame 0 needs a run of 0 steps, so that must work too.
    const TProcessResult still = Headless({"--seed", "5", "--cell-size", "6", "--steps", std::to_string(3 * frame),
                                       "--snapshot", snapshot});
    ASSERT_EQ(still.Status, 0) << still.Err;
    const std::string picture = ReadWholeFile(frames + "/frame-00000" + std::to_string(frame) + ".png");
    EXPECT_FALSE(picture.empty());
    EXPECT_EQ(picture, ReadWholeFile(snapshot)) << "frame " << frame;
  }
  // Guards against the frames all showing the same world, which the comparison with the snapshots
  // would miss if those did not change either.
  EXPECT_NE(ReadWholeFile(frames + "/frame-000001.png"), ReadWholeFile(frames + "/frame-000002.png"));
}

TEST(HeadlessFramesTest, BadFramesOptionsAreRefusedBeforeTheRun) {
  TTestFolder folder;
  std::ofstream(folder.File("file")) << "x";
  // Whether a name clashes depends on how many frames the run makes: 6 steps at every 2 give
  // frames 0 to 3, so frame-000003.png is taken. Paths with "./", "../" or a closing slash must be
  // seen through, even though the frames folder does not exist yet.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--every", "2"}, "--every: only means something with --frames DIR"},
      {{"--frames", folder.File("f"), "--every", "0"}, "--every: 0 is out of range"},
      {{"--frames", ""}, "--frames: missing folder name"},
      {{"--frames", folder.File("file")}, "--frames: " + folder.Path() + "/file: is not a folder"},
      {{"--frames", folder.File("no/such")}, "--frames: " + folder.Path() + "/no/such: No such file or directory"},
      // Another output that a frame would overwrite, or that would take the
      // frames folder's name, under any name for it.
      {{"--steps", "3", "--frames", folder.File("fr"), "--trace", folder.File("fr/frame-000001.png")},
       "--trace: " + folder.Path() + "/fr/frame-000001.png is one of the frames written to " + folder.Path() + "/fr"},
      {{"--steps", "3", "--frames", folder.File("fr"), "--snapshot", folder.File("fr/frame-000000.png")},
       "--snapshot: " + folder.Path() + "/fr/frame-000000.png is one of the frames written to"},
      {{"--steps", "6", "--every", "2", "--frames", folder.File("fr/"), "--snapshot", folder.File("fr/../fr/frame-000003.png")},
       "--snapshot: " + folder.Path() + "/fr/../fr/frame-000003.png is one of the frames written to"},
      {{"--steps", "3", "--frames", folder.File("x.png"), "--snapshot", folder.File("x.png")},
       "--snapshot: " + folder.Path() + "/x.png is also the --frames folder"},
      {{"--steps", "3", "--frames", folder.File("t.csv"), "--trace", folder.File("./t.csv")},
       "--trace: " + folder.Path() + "/./t.csv is also the --frames folder"},
  };
  for (const auto& [args, message] : cases) {
    const TProcessResult run = Headless(args);
    EXPECT_EQ(run.Status, 2) << message;
    EXPECT_EQ(run.Err.rfind("path-system: " + message, 0), 0u) << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
  }
  // The frames folder is normally made by the runner, so this also shows that it is not created
  // before all the options have been accepted.
  EXPECT_EQ(folder.Names(), std::set<std::string>{"file"});

  // A frame file the run does not reach, or any other name in the folder,
  // is fine beside the frames.
  std::filesystem::create_directory(folder.File("fr"));
  // Two steps give frames 0 to 2, so the name frame-000003.png is free for the snapshot. The
  // folder exists beforehand here, which must be accepted as well.
  const TProcessResult run = Headless({"--seed", "1", "--steps", "2", "--frames", folder.File("fr"), "--snapshot",
                                   folder.File("fr/frame-000003.png"), "--trace", folder.File("fr/trace.csv")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(NamesIn(folder.File("fr")),
            (std::set<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png", "frame-000003.png",
                                   "trace.csv"}));
}

}  // namespace
