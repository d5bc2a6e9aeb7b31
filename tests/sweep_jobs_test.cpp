// The sweep's parts without a process: the plan (runs of a shard, rows
// written before taken or refused) and the runs on threads (order, kept
// runs, stopping).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sweep/sweep.h"

namespace {

// Three angles, one cell size and 3 runs of each combination make 9 runs, numbered 0 to 8; the
// counts in the tests below rest on that. The seed stays unset, since PlanSweep is handed one and
// the test of TakeSweepSeed needs options without one.
TSweepOptions SmallSweep() {
  TSweepOptions options;
  options.Lists[TSettingId::Angle] = {30, 90, 150};
  options.Lists[TSettingId::CellSize] = {10};
  options.Settings[TSettingId::Runs] = 3;
  options.Settings[TSettingId::Steps] = 40;
  return options;
}

// Kept rows as a CSV reader gives them, for the given runs of a plan.
TKeptRows KeptOf(const std::string& path, const TSweepPlan& plan, const std::vector<size_t>& slots) {
  TKeptRows kept{path, {}};
  for (const size_t slot : slots) {
    TSweepCsvRow row;
    row.Line = kept.Rows.size() + 2;
    row.Run = plan.Runs[slot];
    row.Result.Cells = 1600;
    // Slot 8 gives 1008, for example, which still fits in the 1600 cells. The marker lets a test
    // tell a row carried over from one computed anew.
    row.Result.VisitedCells = 1000 + static_cast<int64_t>(slot);  // not what a run gives: a kept row
    kept.Rows.push_back(row);
  }
  return kept;
}

// ---------------------------------------------------------------------------
// The plan

TEST(SweepPlanTest, ShardHoldsEveryNthRunWithTheWholeSweepsSeeds) {
  // Of runs 0 to 8, shard 1 of 4 takes 1 and 5; the next, 9, is past the end. That is why the plan
  // has two runs while Total stays at 9.
  TSweepOptions options = SmallSweep();
  options.ShardIndex = 1;
  options.ShardCount = 4;
  const TSweepPlan plan = PlanSweep(options, 77);
  EXPECT_EQ(plan.Total, 9);
  ASSERT_EQ(plan.Runs.size(), 2u);
  for (size_t n = 0; n < plan.Runs.size(); ++n) {
    const TSweepRun whole = SweepRunAt(options, 77, 1 + 4 * static_cast<int64_t>(n));
    EXPECT_EQ(plan.Runs[n].Index, whole.Index);
    EXPECT_TRUE(SameRun(plan.Runs[n], whole)) << n;
  }
  // The options came without a seed, so this one is the 77 given to PlanSweep, now held in the
  // plan's own copy.
  EXPECT_EQ(*plan.Options.Settings.Seed, 77u);
  EXPECT_EQ(plan.Finished, std::vector<char>(2, 0));
  // PendingRuns gives positions within the plan, not run numbers: 0 and 1 stand for runs 1 and 5
  // here.
  EXPECT_EQ(PendingRuns(plan), (std::vector<size_t>{0, 1}));
}

// A row written and read back is its run again, though a row does not
// show the runs per combination; any setting it does show tells two runs
// apart.
TEST(SweepPlanTest, ARunReadBackFromItsRowIsTheSameRunAndNoOther) {
  const TSweepPlan plan = PlanSweep(SmallSweep(), 5);
  const TSweepRun& run = plan.Runs[4];
  TSweepResult result;
  result.Cells = 1600;
  result.VisitedCells = 40;
  std::string text = SweepCsvHeader();
  AppendSweepRow(text, run, result);
  std::vector<TSweepCsvRow> rows;
  std::string error;
  ASSERT_TRUE(ParseSweepCsv(text, rows, error)) << error;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameRun(rows[0].Run, run));

  struct TCase {
    const char* Name;
    // A plain function pointer is enough because the lambdas below capture nothing. The seed case
    // flips the lowest bit, which gives a different seed whatever its value and cannot overflow.
    void (*Change)(TSweepRun& run);
  };
  const TCase cases[] = {
      {"angle", [](TSweepRun& r) { r.Settings[TSettingId::Angle] += 1; }},
      {"wiggle", [](TSweepRun& r) { r.Settings[TSettingId::Wiggle] += 1; }},
      {"cell size", [](TSweepRun& r) { r.Settings[TSettingId::CellSize] -= 1; }},
      {"selection", [](TSweepRun& r) { r.Settings[TSettingId::Selection] = kRouletteWheel; }},
      {"agents", [](TSweepRun& r) { r.Settings[TSettingId::Agents] += 1; }},
      {"steps", [](TSweepRun& r) { r.Settings[TSettingId::Steps] += 1; }},
      {"seed", [](TSweepRun& r) { r.Settings.Seed = r.Seed() ^ 1; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts again from the row read back, so its one change is the sole difference from
    // the run.
    TSweepRun other = rows[0].Run;
    c.Change(other);
    EXPECT_FALSE(SameRun(other, run));
  }
}

TEST(SweepPlanTest, KeptRowsAreTakenOrRefusedNamingFileAndLine) {
  const TSweepPlan whole = PlanSweep(SmallSweep(), 5);
  TSweepRun otherSeed = whole.Runs[4];
  otherSeed.Settings.Seed = otherSeed.Seed() ^ 1;
  struct TCase {
    const char* Name;
    std::vector<TKeptRows> Kept;
    std::string Error;  // empty: taken
  };
  std::vector<TCase> cases = {
      {"two files", {KeptOf("a.csv", whole, {0, 2}), KeptOf("b.csv", whole, {1, 8})}, ""},
      {"twice across files",
       {KeptOf("a.csv", whole, {0, 3}), KeptOf("b.csv", whole, {3})},
       "b.csv: line 2: run 3 comes twice (also in a.csv: line 3)"},
      {"beyond the sweep", {KeptOf("a.csv", whole, {0})}, "a.csv: line 2: run 9 is not a run of this sweep (9 runs)"},
      {"another seed", {KeptOf("a.csv", whole, {4})},
       "a.csv: line 2: run 4 is not this sweep's run 4 (" + DescribeRun(whole.Runs[4]) + "); give them"},
  };
  // KeptOf can only make rows of the plan it is given, so the two bad rows are put in afterwards.
  // Index 9 is the first past the end of 9 runs, and the other row has the number of run 4 but a
  // different seed.
  cases[2].Kept[0].Rows[0].Run.Index = 9;
  cases[3].Kept[0].Rows[0].Run = otherSeed;
  for (const TCase& c : cases) {
    // TakeKeptRows writes into the plan, so every case gets a fresh copy; otherwise rows taken in
    // one case would count as duplicates in the next.
    TSweepPlan plan = whole;
    std::string error;
    // The return value and the message must agree: true goes with an empty error, false with the
    // full text.
    EXPECT_EQ(TakeKeptRows(plan, c.Kept, "give them", error), c.Error.empty()) << c.Name;
    EXPECT_EQ(error, c.Error) << c.Name;
  }

  TSweepPlan plan = whole;
  std::string error;
  ASSERT_TRUE(TakeKeptRows(plan, cases[0].Kept, "", error)) << error;
  EXPECT_EQ(plan.Kept, 4u);
  // Runs 0, 2, 1 and 8 came from the two files, which leaves these five, in ascending order
  // whatever the order of the files.
  EXPECT_EQ(PendingRuns(plan), (std::vector<size_t>{3, 4, 5, 6, 7}));
  EXPECT_EQ(plan.Results[8].VisitedCells, 1008);
  const std::string missing = MissingRuns(plan, cases[0].Kept);
  // Finding the text at position 0 makes this a test of how the message begins; the command that
  // follows is left unchecked.
  EXPECT_EQ(missing.rfind("5 of 9 runs missing: 3, 4, 5, 6, 7; to run just those", 0), 0u) << missing;
}

TEST(SweepPlanTest, MissingRunsNameTheShardTheyMakeUp) {
  TSweepPlan plan = PlanSweep(SmallSweep(), 5);
  std::string error;
  // The rows left out are 1, 4 and 7, all with remainder 1 when divided by 3, and they are the
  // only such runs below 9. So they make up shard 1/3 exactly.
  const std::vector<TKeptRows> kept = {KeptOf("a.csv", plan, {0, 2, 3, 5, 6, 8})};
  ASSERT_TRUE(TakeKeptRows(plan, kept, "", error)) << error;
  const std::string missing = MissingRuns(plan, kept);
  EXPECT_EQ(missing.rfind("3 of 9 runs missing: 1, 4, 7 (the runs of shard 1/3); run it", 0), 0u) << missing;
}

// The sweep seed comes from the first file that has rows; a file with
// another is refused naming that file.
TEST(SweepPlanTest, SweepSeedFromTheFirstFileWithRows) {
  const TSweepPlan five = PlanSweep(SmallSweep(), 5);
  const TSweepPlan six = PlanSweep(SmallSweep(), 6);
  // The first file has no rows and so says nothing about the seed; the comparison starts with
  // a.csv.
  const std::vector<TKeptRows> kept = {KeptOf("empty.csv", five, {}), KeptOf("a.csv", five, {1}),
                                       KeptOf("b.csv", six, {2})};
  TSweepOptions options = SmallSweep();
  std::string error;
  EXPECT_FALSE(TakeSweepSeed(options, kept, error));
  EXPECT_EQ(error, "b.csv: line 2: a run of sweep seed 6, not of the sweep seed of a.csv 5");

  options = SmallSweep();
  options.Settings.Seed = 6;
  EXPECT_FALSE(TakeSweepSeed(options, kept, error));
  EXPECT_EQ(error, "a.csv: line 2: a run of sweep seed 5, not of --seed 6");

  // Options are made anew before each call because a successful call stores the seed it found in
  // them, and a seed already set is treated as one given with --seed.
  options = SmallSweep();
  EXPECT_TRUE(TakeSweepSeed(options, {kept[0], kept[1]}, error)) << error;
  EXPECT_EQ(options.Settings.Seed, 5u);
  options = SmallSweep();
  EXPECT_TRUE(TakeSweepSeed(options, {kept[0]}, error)) << error;
  // With no rows in any file there is nothing to take a seed from; the call succeeds and leaves
  // the choice open.
  EXPECT_FALSE(options.Settings.Seed.has_value());
}

// ---------------------------------------------------------------------------
// The runs on threads

TEST(SweepJobsTest, HandsEveryRunOnInRunOrderWithTheResultsOfOneThread) {
  const TSweepPlan plan = PlanSweep(SmallSweep(), 11);
  // The yardstick: every run done by itself on the test's own thread, each in a new world, so
  // nothing carries over from one run to the next.
  std::vector<TSweepResult> alone(plan.Runs.size());
  for (size_t n = 0; n < plan.Runs.size(); ++n) {
    TWorld world;
    ASSERT_TRUE(RunSweepPoint(world, plan.Runs[n], alone[n], nullptr));
  }
  // With two of the 9 runs kept, 7 are left to do. The values cover one thread, fewer threads than
  // runs, exactly as many, far more, and 0, which stands for the number of usable cores.
  for (const int64_t jobs : {1, 2, 7, 100, 0}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    TSweepPlan run = plan;
    // Runs 1 and 6 kept from before: handed on in their place, not run again.
    std::string error;
    ASSERT_TRUE(TakeKeptRows(run, {KeptOf("kept.csv", plan, {1, 6})}, "", error)) << error;
    // The hooks change these variables without a lock, so the test relies on hook calls not
    // overlapping, even with several threads at work.
    std::vector<size_t> order;
    int64_t lastDone = 0;
    bool sawOver = false;
    TSweepJobsHooks hooks;
    hooks.Jobs = jobs;
    hooks.InOrder = [&](size_t slot) { order.push_back(slot); };
    hooks.Wait = [&](int64_t done, bool over) {
      EXPECT_GE(done, lastDone);
      lastDone = done;
      // Overwritten at every call, so it ends up true only if the last Wait was told that the runs
      // are over.
      sawOver = over;
      return true;
    };
    const TSweepJobsOutcome outcome = RunSweepJobs(run, hooks);
    // No more threads are asked for than there are runs left: 100 becomes 7, and so does 0 on a
    // machine with 16 usable cores.
    EXPECT_EQ(outcome.Asked, jobs > 0 ? std::min<int64_t>(jobs, 7) : std::min<int64_t>(UsableCores(), 7));
    EXPECT_EQ(outcome.Started, outcome.Asked);
    EXPECT_FALSE(outcome.Failure);
    EXPECT_EQ(outcome.Done, 9);
    EXPECT_EQ(lastDone, 9);
    EXPECT_TRUE(sawOver);
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (size_t n = 0; n < plan.Runs.size(); ++n) {
      if (n == 1 || n == 6) {
        // The results put in by KeptOf, 1001 and 1006, must come through untouched; a run done
        // again would overwrite them.
        EXPECT_EQ(run.Results[n].VisitedCells, 1000 + static_cast<int64_t>(n)) << n;
        continue;
      }
      EXPECT_EQ(run.Results[n].VisitedCells, alone[n].VisitedCells) << n;
      EXPECT_EQ(run.Results[n].FieldMax, alone[n].FieldMax) << n;
      EXPECT_EQ(run.Results[n].FieldMin, alone[n].FieldMin) << n;
      EXPECT_EQ(run.Results[n].FirstFullCoverageStep, alone[n].FirstFullCoverageStep) << n;
    }
  }
}

// The sink given to the jobs gets each row in run order, kept rows in
// their place, and has written every row handed on before each Wait.
TEST(SweepJobsTest, WritesTheRowsIntoTheSinkInRunOrderBeforeEachWait) {
  const TSweepPlan plan = PlanSweep(SmallSweep(), 23);
  for (const int64_t jobs : {1, 2, 5}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    TSweepPlan run = plan;
    std::string error;
    ASSERT_TRUE(TakeKeptRows(run, {KeptOf("kept.csv", plan, {0, 3})}, "", error)) << error;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    TSweepCsvSink sink;
    ASSERT_TRUE(sink.Open("-", stream, error)) << error;
    // What the stream holds so far.
    auto written = [&] {
      // Flushing first gets buffered rows into the file. The position is then at the end, so ftell
      // gives the size to read back.
      std::fflush(stream);
      std::string text(static_cast<size_t>(std::ftell(stream)), '\0');
      std::rewind(stream);
      text.resize(std::fread(text.data(), 1, text.size(), stream));
      // Back to the end, so that the sink's next row is appended. C also demands a repositioning
      // between reading from a stream and writing to it.
      std::fseek(stream, 0, SEEK_END);
      return text;
    };
    size_t handed = 0;
    std::vector<size_t> rowsAtWait;
    TSweepJobsHooks hooks;
    hooks.Jobs = jobs;
    hooks.Rows = &sink;
    hooks.InOrder = [&](size_t) { ++handed; };
    hooks.Wait = [&](int64_t, bool) {
      const std::string text = written();
      const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
      EXPECT_EQ(lines, handed + 1) << "the header and a row for every run handed on";
      rowsAtWait.push_back(handed);
      return true;
    };
    const TSweepJobsOutcome outcome = RunSweepJobs(run, hooks);
    EXPECT_EQ(outcome.Done, 9);
    // The line count is checked inside Wait, so without at least one call the check would pass
    // unnoticed.
    EXPECT_FALSE(rowsAtWait.empty());
    std::string expected = SweepCsvHeader();
    for (size_t n = 0; n < run.Runs.size(); ++n) AppendSweepRow(expected, run.Runs[n], run.Results[n]);
    EXPECT_EQ(written(), expected);
    // Run 3 was kept with 1003 visited cells, so this makes sure the expected text itself holds
    // the kept row and not a computed one.
    EXPECT_NE(expected.find(",1003,"), std::string::npos) << "kept run 3's row in its place";
    std::fclose(stream);
  }
}

// Nothing to do (every run kept): no thread, every run handed on.
TEST(SweepJobsTest, EveryRunKeptStartsNoThread) {
  TSweepPlan plan = PlanSweep(SmallSweep(), 11);
  std::string error;
  ASSERT_TRUE(TakeKeptRows(plan, {KeptOf("kept.csv", plan, {0, 1, 2, 3, 4, 5, 6, 7, 8})}, "", error)) << error;
  size_t handed = 0;
  TSweepJobsHooks hooks;
  hooks.InOrder = [&](size_t) { ++handed; };
  const TSweepJobsOutcome outcome = RunSweepJobs(plan, hooks);
  // Threads are counted by the runs left to do, here none, while Done also counts kept runs and
  // reaches 9.
  EXPECT_EQ(outcome.Asked, 0);
  EXPECT_EQ(outcome.Started, 0);
  EXPECT_EQ(outcome.Done, 9);
  EXPECT_EQ(handed, 9u);
}

// StopAsked takes no arguments, so what it answers has to live outside the test. It is atomic
// because the threads doing the runs may read it.
std::atomic<bool> gStopAsked{false};
bool StopAsked() { return gStopAsked.load(); }

// A Wait that says no, or the caller's Stop, ends the runs between steps.
// The runs are as long as a run may be, so none finishes before the first
// Wait; a stop that did not reach them would not end the test at all.
TEST(SweepJobsTest, StopsBetweenStepsOnWaitOrStop) {
  TSweepOptions options = SmallSweep();
  options.Settings[TSettingId::Steps] = 2147483647;
  for (const bool byWait : {true, false}) {
    SCOPED_TRACE(byWait ? "Wait" : "Stop");
    TSweepPlan plan = PlanSweep(options, 3);
    std::string error;
    ASSERT_TRUE(TakeKeptRows(plan, {KeptOf("kept.csv", plan, {0, 4})}, "", error)) << error;
    // In the Stop case the flag is up before the first thread starts; Wait then agrees to go on,
    // so nothing but Stop can end the runs.
    gStopAsked = !byWait;
    std::vector<size_t> order;
    int waits = 0;
    TSweepJobsHooks hooks;
    hooks.Jobs = 3;
    // A short period brings the first Wait soon, and in the Wait case that call is what ends the
    // runs.
    hooks.Period = std::chrono::milliseconds(1);
    if (!byWait) hooks.Stop = StopAsked;
    hooks.InOrder = [&](size_t slot) { order.push_back(slot); };
    hooks.Wait = [&](int64_t, bool) {
      ++waits;
      return !byWait;
    };
    const TSweepJobsOutcome outcome = RunSweepJobs(plan, hooks);
    gStopAsked = false;
    EXPECT_EQ(outcome.Started, 3);
    EXPECT_EQ(outcome.Done, 2);
    EXPECT_GE(waits, 1);
    EXPECT_EQ(order, (std::vector<size_t>{0}));  // run 4 waits behind the unfinished runs 1 to 3
    // A run broken off is not marked as finished, so the two kept ones, 0 and 4, are all there is.
    EXPECT_EQ(plan.Finished, (std::vector<char>{1, 0, 0, 0, 1, 0, 0, 0, 0}));
  }
}

}  // namespace
