/*
 * Runs sweeps in process with the arguments of a command line, splits them into shards, merges the
 * CSVs and compares the results byte for byte or by the exact refusal. Most of it goes through a
 * fixture that gives every test its own folder: shards are written there, handed to --merge, and
 * the merged file is set against the same sweep done in one go. Refusals must exit with status 2
 * and leave no merged file. The tests at the end call the helpers directly: shard counting, option
 * texts, the option table, the CSV columns and the heat map summary.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sweep/sweep.h"
#include "sweep/sweep_missing.h"
#include "support/in_process.h"
#include "support/made_up_sweep.h"

namespace {

using TRun = TProcessResult;

// The bytes of a file, unchanged because it is opened as binary. A file that is empty or cannot be
// opened gives an empty string, so callers that need content have to check for it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first list is taken by value, so the shared kSweep can be extended for one command without
// being changed for the next.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

class SweepMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable array and not a string literal.
    // The folder it makes has a unique name, which keeps tests running at the same time apart.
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
      // The path is stored before the sweep runs, since the arguments below take it from the end
      // of the list. Shards are numbered from 0, so n = 4 writes shard-0.csv to shard-3.csv.
      paths.push_back(Path(prefix + "-" + std::to_string(i) + ".csv"));
      const TRun run = Sweep(With(sweep, {"--shard", std::to_string(i) + "/" + std::to_string(n), "--csv", paths.back()}));
      // An ASSERT needs a function that returns nothing, and this one returns the paths, so a
      // failed shard is reported and the loop goes on.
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
  // The 12 runs split evenly into 1 or 3 shards. Five shards hold 3, 3, 2, 2 and 2 runs, and of 13
  // shards the last holds none, yet its file must be accepted.
  for (int n : {1, 3, 5, 13}) {
    SCOPED_TRACE(std::to_string(n) + " shards");
    const std::vector<std::string> shards = Shards(kSweep, n, "n" + std::to_string(n));
    // Given in any order, and without --seed (the rows carry it).
    std::vector<std::string> args(kSweep.begin(), kSweep.end() - 2);
    args.push_back("--merge");
    // The last shard comes first, so the merge has to sort the runs itself to match the whole
    // sweep.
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
  // The last word of kSweep is the value of --seed, and word 7, changed further down, is the value
  // of --steps. Reordering kSweep would make these edits hit other options.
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
       "1 agent, 60 steps"},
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
    // Exactly one newline means the refusal is a single line, with no second complaint or progress
    // text around it.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    // A refusal must not leave a file behind; this also means that no case can be misled by the
    // output of an earlier one.
    EXPECT_FALSE(std::filesystem::exists(Path("merged.csv")));
  }
}

// The shell words of a command line a refusal prints (no quoting needed
// in these tests' paths), with $I replaced by the shard index.
std::vector<std::string> Words(const std::string& line, const std::string& index = "") {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) {
    const size_t at = word.find("$I");
    if (at != std::string::npos) word.replace(at, 2, index);
    words.push_back(word);
  }
  return words;
}

// A merge that lacks whole shards prints the command of each; run as
// printed, the merge with their CSVs added is the whole sweep.
TEST_F(SweepMergeTest, TheCommandsAMergePrintsRunTheMissingShards) {
  ASSERT_EQ(Sweep(With(kSweep, {"--csv", Path("whole.csv")})).Status, 0);
  const std::string whole = ReadFile(Path("whole.csv"));
  // All four shards are written, also those a case then holds back. The prefix matters: the merge
  // works out the name of an absent shard from the names of the files it was given.
  const std::vector<std::string> shards = Shards(kSweep, 4, "sweep");
  struct TCase {
    const char* Name;
    std::vector<size_t> Given;  // the shards given to the merge
    std::string Message;        // the refusal up to the command
    std::vector<std::string> Indexes;  // the shards the command runs ($I); empty: each command spelled out
    // The default lets cases without a cancelled shard leave this out.
    std::vector<size_t> Cut = {};      // shards cancelled on the way: their first row in sweep-I.csv.partial
  };
  // The options come in the program's own order, not as typed: kSweep has --cell-size last but for
  // the seed, and here it stands before --runs.
  const std::string command =
      "path-system --sweep --angle 30,150 --wiggle 0:20:10 --cell-size 10 --runs 2 --steps 60 --seed 77";
  // Commands that differ in the shard number alone are folded into one shell loop. A .partial
  // beside one of the shards adds --resume to that shard's command, so the two no longer share a
  // pattern and are printed one after the other.
  const TCase cases[] = {
      {"one shard missing, cancelled with a row done", {0, 1, 3},
       "3 of 12 runs missing: 2, 6, 10 (the runs of shard 2/4); run it, then merge again with its CSV too: " +
           command + " --shard 2/4 --resume " + Path("sweep-2.csv.partial") + " --csv " + Path("sweep-2.csv"),
       {""}, {2}},
      {"two shards missing, one cancelled", {1, 3},
       "6 of 12 runs missing: 0, 2, 4, 6, 8, ... (the runs of shards 0/4, 2/4); run them, then merge again with "
       "their CSVs too: " + command + " --shard 0/4 --csv " + Path("sweep-0.csv") + "; " + command +
           " --shard 2/4 --resume " + Path("sweep-2.csv.partial") + " --csv " + Path("sweep-2.csv"),
       {}, {2}},
      {"one shard missing", {0, 1, 3},
       "3 of 12 runs missing: 2, 6, 10 (the runs of shard 2/4); run it, then merge again with its CSV too: " +
           command + " --shard 2/4 --csv " + Path("sweep-2.csv"),
       {""}},
      {"the last shard missing", {0, 1, 2},
       "3 of 12 runs missing: 3, 7, 11 (the runs of shard 3/4); run it, then merge again with its CSV too: " +
           command + " --shard 3/4 --csv " + Path("sweep-3.csv"),
       {""}},
      {"two shards missing", {1, 3},
       "6 of 12 runs missing: 0, 2, 4, 6, 8, ... (the runs of shards 0/4, 2/4); run them, then merge again with "
       "their CSVs too: for I in 0 2; do " + command + " --shard $I/4 --csv " + Path("sweep-$I.csv") + "; done",
       {"0", "2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const size_t n : c.Cut) {
      const std::string rows = ReadFile(shards[n]);
      // Everything up to the header, and the first row.
      const size_t header = rows.find(SweepCsvHeader());
      ASSERT_NE(header, std::string::npos) << rows;
      // The header text ends in its own newline, so the search starts at the first row and stops
      // at that row's end; adding 1 keeps the newline.
      const size_t firstRowEnd = rows.find('\n', header + SweepCsvHeader().size()) + 1;
      // The stream is a temporary, closed at the end of the statement, so the file is complete
      // before the merge looks at it.
      std::ofstream(shards[n] + ".partial", std::ios::binary) << rows.substr(0, firstRowEnd);
    }
    std::vector<std::string> files;
    for (const size_t n : c.Given) files.push_back(shards[n]);
    std::vector<std::string> merge = With(kSweep, {"--merge"});
    merge.insert(merge.end(), files.begin(), files.end());
    const TRun refused = Sweep(With(merge, {"--csv", Path("merged.csv")}));
    EXPECT_EQ(refused.Status, 2);
    const std::string prefix = "path-system: --merge: ";
    ASSERT_EQ(refused.Err, prefix + c.Message + "\n");
    // Run what it says (into fresh names), then merge again.
    const std::string line = c.Message.substr(c.Message.find("path-system --sweep"));
    std::vector<std::vector<std::string>> commands;
    for (const std::string& index : c.Indexes) commands.push_back(Words(line.substr(0, line.find("; done")), index));
    if (c.Indexes.empty())
      for (size_t at = 0; at != std::string::npos;) {
        // Cuts the line at each "; ". When none is left, npos serves both as the length, taking
        // the rest, and as the value that ends the loop.
        const size_t next = line.find("; ", at);
        commands.push_back(Words(line.substr(at, next == std::string::npos ? next : next - at)));
        at = next == std::string::npos ? next : next + 2;
      }
    for (std::vector<std::string>& words : commands) {
      // Sweep takes the options alone, so the program's name and --sweep have to go.
      words.erase(words.begin(), words.begin() + 2);  // path-system --sweep
      // The command ends with the path of --csv. The new name keeps the shard written at the start
      // intact and makes sure that the merge reads what this command wrote.
      words.back() += ".again";
      const TRun again = Sweep(words);
      ASSERT_EQ(again.Status, 0) << line << "\n" << again.Err;
      // One going on from a .partial runs only what it lacks.
      if (std::find(words.begin(), words.end(), "--resume") != words.end()) {
        // Shard 2/4 has the three runs 2, 6 and 10, and the .partial holds the row of the first.
        EXPECT_NE(again.Err.find("resuming: 1 of 3 runs finished in "), std::string::npos) << again.Err;
      }
      merge.push_back(words.back());
    }
    // Later cases lack shard 2 as well but expect a command without --resume, so the .partial must
    // not outlive its case.
    for (const size_t n : c.Cut) std::filesystem::remove(shards[n] + ".partial");
    // Without this, a merged file from the case before could pass for the output of this one.
    std::filesystem::remove(Path("merged.csv"));
    const TRun merged = Sweep(With(merge, {"--csv", Path("merged.csv")}));
    ASSERT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_EQ(ReadFile(Path("merged.csv")), whole);
  }
}

// What the merge makes of runs missing in other ways: the shards worked out
// from the runs alone, a name that would write over a file given, runs that
// make no shard.
TEST_F(SweepMergeTest, NamesTheShardsOfMissingRunsOrHowToRunThem) {
  const std::vector<std::string> shards = Shards(kSweep, 4, "sweep");
  const std::vector<std::string> odd = Shards(kSweep, 3, "odd");
  // Writes a text under the test's folder and returns the full path, ready to be given to a
  // command.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  };
  // The second file brings its header along, so this also checks that a header between rows is
  // accepted, as it comes about with cat.
  const std::string zeroOne = write("rows.csv", ReadFile(shards[0]) + ReadFile(shards[1]));
  // Shard 2 of these written over by a header alone: no name may be its.
  const std::vector<std::string> held = Shards(kSweep, 4, "held");
  write("held-2.csv", SweepCsvHeader());
  // Shard 2 but its last row.
  std::string two = ReadFile(shards[2]);
  // The search starts before the final newline and so finds the one that ends the row before last.
  // What follows it, the row of run 10, is dropped, and runs 2 and 6 stay.
  two.erase(two.rfind('\n', two.size() - 2) + 1);
  const std::string cut = write("cut.csv", two);
  const std::string empty = write("empty.csv", "");
  const std::string command =
      "path-system --sweep --angle 30,150 --wiggle 0:20:10 --cell-size 10 --runs 2 --steps 60 --seed 77";
  struct TCase {
    const char* Name;
    std::vector<std::string> Files;
    std::string Message;
  };
  // The name suggested for an absent shard follows its siblings: odd-0 and odd-2 give odd-1.csv.
  // With one file of joined shards there is no pattern, so it falls back to shard-$I.csv. For the
  // held files the pattern leads to held-2.csv, which was itself given, so FILE stands in its
  // place. Run 10 alone makes no shard, so the advice turns to --resume.
  const TCase cases[] = {
      {"shards concatenated: the split from the runs missing", {zeroOne},
       "6 of 12 runs missing: 2, 3, 6, 7, 10, ... (the runs of shards 2/4, 3/4); run them, then merge again with "
       "their CSVs too: for I in 2 3; do " + command + " --shard $I/4 --csv shard-$I.csv; done"},
      {"a split in three", {odd[0], odd[2]},
       "4 of 12 runs missing: 1, 4, 7, 10 (the runs of shard 1/3); run it, then merge again with its CSV too: " +
           command + " --shard 1/3 --csv " + Path("odd-1.csv")},
      {"a name that is a file given", {held[0], held[1], held[2], held[3]},
       "3 of 12 runs missing: 2, 6, 10 (the runs of shard 2/4); run it, then merge again with its CSV too: " +
           command + " --shard 2/4 --csv FILE"},
      {"an empty file among the shards: named, and the shard it lacks", {shards[0], shards[1], empty, shards[3]},
       empty + ": empty file, no rows (did the shard run?); 3 of 12 runs missing: 2, 6, 10 (the runs of shard 2/4); "
       "run it, then merge again with its CSV too: " + command + " --shard 2/4 --csv " + Path("sweep-2.csv")},
      {"nothing but an empty file: the whole sweep to run", {empty},
       empty + ": empty file, no rows (did the shard run?); 12 of 12 runs missing: 0, 1, 2, 3, 4, ...; no file "
       "given holds a row of it: run the sweep again: " + command + " --csv " + Path("merged.csv")},
      {"a run cut off a shard", {shards[0], shards[1], cut, shards[3]},
       "1 of 12 runs missing: 10; to run just those, put the rows of the files given here into one file (cat) "
       "and go on from it: " + command + " --resume ROWS --csv " + Path("merged.csv")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> args = With(kSweep, {"--merge"});
    args.insert(args.end(), c.Files.begin(), c.Files.end());
    const TRun run = Sweep(With(args, {"--csv", Path("merged.csv")}));
    EXPECT_EQ(run.Status, 2);
    // Standard error is compared as a whole, so any extra line would fail the case too.
    EXPECT_EQ(run.Err, "path-system: --merge: " + c.Message + "\n");
  }
  // The way out the last one names: the rows there are, run on into the whole sweep.
  ASSERT_EQ(Sweep(With(kSweep, {"--csv", Path("whole.csv")})).Status, 0);
  // The 11 rows that exist, with a header before each shard's part. Resuming has just run 10 to
  // do, and the result must still equal the sweep done in one go.
  write("rows-there.csv", ReadFile(shards[0]) + ReadFile(shards[1]) + two + ReadFile(shards[3]));
  const TRun resumed = Sweep(With(kSweep, {"--resume", Path("rows-there.csv"), "--csv", Path("merged.csv")}));
  ASSERT_EQ(resumed.Status, 0) << resumed.Err;
  EXPECT_EQ(ReadFile(Path("merged.csv")), ReadFile(Path("whole.csv")));
}

// A file that is not a shard's CSV is named for what it holds: nothing at
// all (the shard never ran, or its output went elsewhere: a merge names the
// runs it lacks), rows cut from their header, or something else.
TEST_F(SweepMergeTest, AnEmptyOrHeaderlessFileIsNamedAsSuch) {
  const std::vector<std::string> shards = Shards(kSweep, 2);
  const std::string rows = ReadFile(shards[1]);
  // The first line with its newline, so that cutting off this many characters leaves exactly the
  // rows.
  const std::string header = rows.substr(0, rows.find('\n') + 1);
  // An empty file is a shard whose rows never came: the merge names it and
  // what it lacks, and takes it with the lacking shard's CSV.
  const std::string missingOne =
      "6 of 12 runs missing: 1, 3, 5, 7, 9, ... (the runs of shard 1/2); run it, then merge again with its CSV too: "
      "path-system --sweep --angle 30,150 --wiggle 0:20:10 --cell-size 10 --runs 2 --steps 60 --seed 77 --shard 1/2 "
      "--csv " + shards[1];
  ASSERT_EQ(Sweep(With(kSweep, {"--csv", Path("whole.csv")})).Status, 0);
  // The merge refusal is compared in full, the --resume one by how it begins, so further advice
  // after it does not matter here.
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Merge;   // the refusal of --merge with this file
    std::string Resume;  // of --resume
  };
  const TCase cases[] = {
      {"empty", "", "empty file, no rows (did the shard run?); " + missingOne, "empty file, no rows"},
      {"blank lines only", "\n\r\n\n", "empty file, no rows (did the shard run?); " + missingOne, "empty file, no rows"},
      {"rows without their header", rows.substr(header.size()),
       "line 1: a row, no header before it (a sweep CSV starts with " + header.substr(0, header.size() - 1) + ")",
       "line 1: a row, no header before it"},
      {"something else", "run;angle\n1;2\n", "line 1: not the header of a sweep CSV",
       "line 1: not the header of a sweep CSV"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Path("odd.csv");
    // The same name is used for every case; opening it for writing drops the text of the case
    // before.
    std::ofstream(file, std::ios::binary) << c.Text;
    const TRun merge = Sweep(With(kSweep, {"--merge", shards[0], file, "--csv", Path("merged.csv")}));
    EXPECT_EQ(merge.Status, 2);
    EXPECT_EQ(merge.Err, "path-system: --merge: " + file + ": " + c.Merge + "\n");
    const TRun resume = Sweep(With(kSweep, {"--resume", file, "--csv", Path("merged.csv")}));
    EXPECT_EQ(resume.Status, 2);
    EXPECT_EQ(resume.Err.rfind("path-system: --resume: " + file + ": " + c.Resume, 0), 0u) << resume.Err;
    EXPECT_FALSE(std::filesystem::exists(Path("merged.csv")));
    // Holds for the texts made of nothing but line ends. Such a file may stay in the list once the
    // real shard 1 is added, because it has no rows that could clash.
    if (c.Text.find_first_not_of("\r\n") == std::string::npos) {
      const TRun recovered = Sweep(With(kSweep, {"--merge", shards[0], file, shards[1], "--csv", Path("merged.csv")}));
      ASSERT_EQ(recovered.Status, 0) << recovered.Err;
      EXPECT_EQ(ReadFile(Path("merged.csv")), ReadFile(Path("whole.csv")));
      // The next case checks that a refusal leaves no merged.csv, so this one has to be cleared
      // away.
      std::filesystem::remove(Path("merged.csv"));
    }
  }
}

// The closing lines count in the right number: one run, one file, one thread.
TEST_F(SweepMergeTest, CountsAgreeWithTheirNouns) {
  const std::vector<std::string> one = {"--runs", "1", "--steps", "1", "--seed", "5"};
  ASSERT_EQ(Sweep(With(one, {"--csv", Path("one.csv")})).Status, 0);
  const std::vector<std::string> two = {"--runs", "2", "--steps", "2", "--seed", "5"};
  const std::vector<std::string> twoShards = Shards(two, 2, "two");
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Line;  // how standard error's last line begins
  };
  // In the last case a sweep of 2 runs is cut into 3 shards, and the file of shard 2 has no row.
  // It therefore brings no seed that could clash with 6, and the merge gets as far as counting:
  // its single run, 0, is missing.
  const TCase cases[] = {
      {"one of each", With(one, {"--jobs", "1"}), "done: 1 run of 1 step on 1 thread, "},
      {"two of each", With(two, {"--jobs", "2"}), "done: 2 runs of 2 steps on 2 threads, "},
      {"a shard of one", With(two, {"--jobs", "1", "--shard", "1/2"}), "done: 1 run (shard 1/2 of 2) of 2 steps on 1 thread, "},
      {"merged from one file", With(one, {"--merge", Path("one.csv")}), "done: merged 1 run of 1 step from 1 file\n"},
      {"merged from two", With(two, {"--merge", twoShards[0], twoShards[1]}), "done: merged 2 runs of 2 steps from 2 files\n"},
      {"missing from one run", {"--runs", "1", "--steps", "1", "--seed", "6", "--merge", Shards(two, 3, "none")[2]},
       "path-system: --merge: 1 of 1 run missing: 0"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRun run = Sweep(c.Args);
    // Finds the newline before the last line by starting ahead of the final one. If there is none,
    // standard error is a single line and is taken from its start.
    const size_t last = run.Err.rfind('\n', run.Err.size() - 2);
    const std::string line = run.Err.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(line.rfind(c.Line, 0), 0u) << run.Err;
  }
  const TProcessResult headless = Headless({"--steps", "1", "--seed", "3"});
  // The newline in front makes sure that "done:" begins a line of its own.
  EXPECT_NE(headless.Err.find("\ndone: 1 step, cell size 4"), std::string::npos) << headless.Err;
}

TEST(SweepMissingShardsTest, CountFromTheFilesOrTheMissingRuns) {
  // Turns a picture of the runs into flags, one character for each run: ".x.." gives 1, 0, 1, 1.
  auto flags = [](const std::string& pattern) {  // '.' a run there, 'x' missing
    std::vector<char> finished;
    for (const char c : pattern) finished.push_back(c == '.');
    return finished;
  };
  struct TCase {
    const char* Name;
    std::string Finished;
    std::vector<TMergedFile> Files;
    int32_t Count;
  };
  // Count is the N of the split whose shards the missing runs make up, or 0 if they make none.
  // With runs 1 and 5 of 8 missing, each file holds every fourth run, so N is 4. In the case with
  // file d, run 5 is there and run 1 is not, so shard 1/4 is only partly missing and the answer is
  // 0.
  const TCase cases[] = {
      {"nothing missing", "........", {{"a", {0, 1, 2, 3, 4, 5, 6, 7}}}, 0},
      {"shard 1/4 of one file each", ".x...x..", {{"a", {0, 4}}, {"b", {2, 6}}, {"c", {3, 7}}}, 4},
      // Shards 0 and 2 of 4 missing are also shard 0/2; the files say 4.
      {"the files' split before the smallest", "x.x.x.x.", {{"b", {1, 5}}, {"d", {3, 7}}}, 4},
      {"no file split: the smallest", "x.x.x.x.", {{"all", {1, 3, 5, 7}}}, 2},
      {"shard 2/4, each file one shard", "..x...x.", {{"a", {0, 4}}, {"b", {1, 5}}, {"c", {3, 7}}}, 4},
      {"a run missing from a shard's file", ".x......", {{"a", {0, 4}}, {"b", {2, 6}}, {"c", {3, 7}}, {"d", {5}}}, 0},
      {"one run missing", ".......x", {{"a", {0, 1, 2, 3, 4, 5, 6}}}, 0},
      {"every run missing", "xxxxxxxx", {}, 0},
      {"not every N-th", "x..x.x..", {{"a", {1, 2, 4, 6, 7}}}, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(MissingShardCount(flags(c.Finished), c.Files), c.Count) << c.Name;
}

TEST(SweepOptionsTextTest, ListsReadBackAsGivenAndDefaultsAreLeftOut) {
  struct TCase {
    std::vector<int32_t> Values;
    std::string Text;
  };
  // Three or more values at an even step become FROM:TO:STEP, with the step left out when it is 1.
  // Two values, falling ones and doublings stay a plain list. A mixed list is cut into pieces: 0,
  // 45, 90 and then 120, 150, 180.
  const TCase lists[] = {
      {{0, 10, 20, 30}, "0:30:10"}, {{5, 6, 7}, "5:7"},          {{30, 150}, "30,150"},
      {{90, 30, 0}, "90,30,0"},     {{0, 45, 90, 120, 150, 180}, "0:90:45,120:180:30"},
      {{1, 2, 4, 8, 16}, "1,2,4,8,16"}, {{7}, "7"},
  };
  for (const TCase& c : lists) {
    EXPECT_EQ(IntListText(c.Values), c.Text);
    std::vector<int32_t> back;
    std::string error;
    // Reading the text back guards against a shortened form that looks right but stands for other
    // values, for example one that loses the last value of a range.
    ASSERT_TRUE(ParseIntList("--angle", IntListText(c.Values), 0, 180, back, error)) << error;
    EXPECT_EQ(back, c.Values) << c.Text;
  }
  TSweepOptions options;
  EXPECT_EQ(SweepOptionsText(options), "");
  std::string error;
  ASSERT_TRUE(ParseSweepOptions({"--selection", "roulette,hill", "--wiggle", "0:60:20", "--agents", "3", "--runs",
                                 "10", "--seed", "0", "--jobs", "2", "--csv", "x.csv"},
                                options, error))
      << error;
  // The order is fixed, not that of the arguments: --wiggle was given second and comes first. A
  // seed of 0 is printed because it was set, while --runs 10, --jobs and --csv do not appear.
  EXPECT_EQ(SweepOptionsText(options), "--wiggle 0:60:20 --selection roulette,hill --agents 3 --seed 0");
}

TEST(SweepOptionTableTest, HelpShowsEveryRowOfTheTable) {
  const TRun run = Sweep({"--help"});
  ASSERT_EQ(run.Status, 0);
  for (const TOptionRow<TSweepOptions>& row : SweepOptionRows()) {
    // An option that takes no argument has a null Value, and adding that to a string would be
    // undefined, so it is tested first.
    EXPECT_NE(run.Out.find(std::string(row.Name) + (row.Value ? std::string(" ") + row.Value : "")), std::string::npos)
        << row.Name;
    // A help text may have several lines, and the first is looked for alone, as the later ones may
    // be laid out differently. Without a newline, find gives npos and substr takes the whole text.
    EXPECT_NE(run.Out.find(std::string(row.Help).substr(0, std::string(row.Help).find('\n'))), std::string::npos)
        << row.Name;
  }
  // Every swept setting is an option of the table.
  for (const TSweptSetting& setting : kSweptSettings)
    EXPECT_NE(FindOptionRow(SweepOptionRows(), setting.Option), nullptr) << setting.Name;
}

TEST(SweepCsvColumnsTest, DocsListTheColumnsOfTheTable) {
  const std::string page = ReadFile(PATH_SYSTEM_SOURCE_DIR "/docs/sweeps.md");
  // ReadFile gives an empty string for a page it cannot open, so this separates a wrong path from
  // a page that is out of date.
  ASSERT_FALSE(page.empty());
  std::string header = SweepCsvHeader();
  // The header ends in a newline, which has to go before the text can be matched inside
  // backquotes.
  header.pop_back();
  // The column list, and the header above the worked example's rows.
  EXPECT_NE(page.find("**Columns.** `" + header + "`"), std::string::npos) << header;
  // Four spaces in front mark a code block in Markdown, so this finds the example and not the list
  // above.
  EXPECT_NE(page.find("    " + header + "\n"), std::string::npos) << header;
  // Every column is explained by name.
  const size_t section = page.find("**Columns.**");
  // (the section's table, up to the text after it)
  const std::string columns = page.substr(section, page.find("Each run uses", section) - section);
  // The search begins after the section's first line. That line holds the full header, and the
  // names have to turn up in the explanations below it.
  for (const TSweepCsvColumn& column : SweepCsvColumns())
    EXPECT_NE(columns.find("`" + column.Name + "`", columns.find('\n')), std::string::npos) << column.Name;
}

TEST(SweepHeatMapTest, NeedsTwoSweptSettingsAndSummarizesThePlane) {
  // Only the angle has more than one value here, which leaves nothing for the second axis.
  TRun run = Sweep({"--angle", "0,90", "--plot-kind", "heat", "--plot", "/tmp/x.png"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("--plot-kind heat: a heat map needs two swept settings"), std::string::npos) << run.Err;
  run = Sweep({"--plot-kind", "pie"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("--plot-kind: 'pie' is not a kind of plot (line or heat)"), std::string::npos) << run.Err;

  TSweepOptions options;
  // The values are given out of order on purpose: the labels checked below must come out in rising
  // order, with every mean under its own label.
  options.Lists[TSettingId::Angle] = {90, 30};
  options.Lists[TSettingId::Wiggle] = {20, 0, 10};
  options.Settings[TSettingId::Runs] = 1;
  options.HeatPlot = true;
  // Each made-up result is the angle plus the wiggle, so a mean tells which cell it belongs to.
  // Swapped axes or a wrong order would show up at once.
  const TSweepSummary summary = SummaryOfMadeUpRuns(options, 1000, [](const TSweepRun& run, int64_t) {
    return run.Settings[TSettingId::Angle] + run.Settings[TSettingId::Wiggle];  // a plane to find again
  });
  EXPECT_TRUE(summary.Heat);
  EXPECT_EQ(summary.XLabels, (std::vector<std::string>{"30", "90"}));
  EXPECT_EQ(summary.SeriesLabels, (std::vector<std::string>{"0", "10", "20"}));
  EXPECT_EQ(summary.XTitle, "angle threshold (degrees)");
  EXPECT_EQ(summary.SeriesTitle, "wiggle threshold (degrees)");
  // The formula rebuilds angle plus wiggle from the sorted positions. At x = 1, y = 2 it gives 30
  // + 60 + 20 = 110, so the mean is 0.11.
  for (size_t y = 0; y < 3; ++y)
    for (size_t x = 0; x < 2; ++x) EXPECT_EQ(summary.Points[y][x].Mean, (30 + 60 * x + 10 * y) / 1000.0) << x << "," << y;
}

// The merge checks that every row is one a sweep writes and the very run of
// this sweep, but not its results: a shard with one result edited merges.
// --verify runs the chosen runs again; asked for every run, it finds the
// edited one whatever the random choice.
TEST_F(SweepMergeTest, VerifyRunsRunsAgainAndRefusesAnEditedResult) {
  const std::vector<std::string> shards = Shards(kSweep, 3);
  std::string edited = ReadFile(shards[1]);
  // The field_max of the shard's second row (run 4), its first digit one
  // higher: still at least field_min, a row as a sweep writes one.
  size_t line = edited.find('\n', edited.find('\n') + 1) + 1;
  size_t field = line;
  // Stepping past 11 commas leads to the start of the twelfth column.
  for (int n = 0; n < 11; ++n) field = edited.find(',', field) + 1;
  // A 9 is ruled out because adding one to the character would no longer give a digit. Should a
  // change to the runs alter this value, the test stops here and not with a puzzling message
  // later.
  ASSERT_TRUE(edited[field] >= '1' && edited[field] < '9') << edited;
  ++edited[field];
  std::ofstream(Path("edited.csv"), std::ios::binary) << edited;
  const std::string editedLine = edited.substr(line, edited.find('\n', line) - line);

  struct TCase {
    const char* Name;
    std::string Middle;
    std::vector<std::string> Verify;
    int Status;
    std::string Err;  // the last line of standard error
  };
  // All 12 runs are chosen when 12 are asked for, so the random choice cannot miss the edited row.
  // Asking for 1000 comes to the same, as there are no more than 12.
  const TCase cases[] = {
      {"edited, not verified", Path("edited.csv"), {}, 0, "done: merged 12 runs of 60 steps from 3 files\n"},
      {"edited, every run verified", Path("edited.csv"), {"--verify", "12"}, 2,
       "path-system: --verify: " + Path("edited.csv") + ": line 3: run 4 run again gives another row: " + editedLine},
      {"edited, more runs asked for than there are", Path("edited.csv"), {"--verify", "1000"}, 2,
       "path-system: --verify: " + Path("edited.csv") + ": line 3: run 4 run again gives another row: " + editedLine},
      {"as written, every run verified", shards[1], {"--verify", "12"}, 0,
       "done: merged 12 runs of 60 steps from 3 files\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The file's existence is checked after every case, and the first case leaves one behind.
    std::filesystem::remove(Path("merged.csv"));
    std::vector<std::string> args = With(kSweep, {"--merge", shards[0], c.Middle, shards[2]});
    args = With(args, c.Verify);
    args = With(args, {"--csv", Path("merged.csv")});
    const TRun run = Sweep(args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    const size_t last = run.Err.rfind('\n', run.Err.size() - 2);
    EXPECT_EQ(run.Err.substr(last == std::string::npos ? 0 : last + 1).rfind(c.Err, 0), 0u) << run.Err;
    // Verification has to come before the output is in place: a row that does not hold up leaves
    // no merged file.
    EXPECT_EQ(std::filesystem::exists(Path("merged.csv")), c.Status == 0);
    if (c.Status == 0 && !c.Verify.empty()) {
      EXPECT_NE(run.Err.find("verified: 12 of 12 runs, chosen at random, run again give their merged rows\n"),
                std::string::npos)
          << run.Err;
    }
  }
}

}  // namespace
