// The headless runner, run as the real program: its trace, its snapshot,
// its seed line and its refusal of bad input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/field_kernels.h"
#include "simulation/picture.h"
#include "simulation/world.h"
#include "support/png_pixels.h"
#include "support/reference_world.h"
#include "support/process.h"
#include "support/test_folder.h"

namespace {

namespace fs = std::filesystem;

// getline drops the newline, so text that ends in one gives no extra empty entry, and empty text
// gives no entries. The tests count on this: "a\nb\n" is two lines, and a header-only trace is
// one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A comma at the very end adds no field, while two commas in a row give an empty one. A row whose
// last column is blank therefore comes out one field short, and the size check in the trace test
// catches it before the fields are read.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

using TEnvironment = decltype(TProcessSetup::Environment);

// path-system --headless as a process, with a folder of its own for each
// test.
class HeadlessRunner : public ::testing::Test {
 protected:
  // --headless goes first and the caller's arguments follow in the order given, which matters
  // because a later option overrides an earlier one. Each environment entry pairs a variable name
  // with an optional value.
  TProcessResult Run(const std::vector<std::string>& args, const TEnvironment& environment = {}) {
    TProcessSetup setup;
    setup.Args = {"--headless"};
    setup.Args.insert(setup.Args.end(), args.begin(), args.end());
    setup.Environment = environment;
    return RunProcess(setup);
  }

  std::string Work(const std::string& name) const { return folder_.File(name); }

  // The files in the folder with their content.
  std::map<std::string, std::string> WorkFiles() const {
    // Comparing the whole map with an expected one catches a file that was created, removed or
    // changed in a single check. The listing does not descend: a directory shows up only as the
    // marker "<folder>". Both is_directory and reading follow symbolic links, so a link to a file
    // appears under its own name with the target's content.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_.Path()))
      files[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : ReadWholeFile(entry.path());
    return files;
  }

  // A refusal: exit status 2, nothing on standard output and one line on
  // standard error that names the option and the value.
  static void ExpectRefused(const TProcessResult& result, const std::string& option, const std::string& value) {
    EXPECT_EQ(result.Status, 2);
    EXPECT_EQ(result.Out, "");
    const std::vector<std::string> err = Lines(result.Err);
    // The indexing below needs exactly one line. A failed ASSERT leaves only this function, so the
    // calling test carries on with its next check.
    ASSERT_EQ(err.size(), 1u) << result.Err;
    EXPECT_NE(err[0].find(option), std::string::npos) << err[0];
    EXPECT_NE(err[0].find(value), std::string::npos) << err[0];
  }

  // GoogleTest builds a new fixture object for each test, so files never leak from one test to
  // another. The cases looped over inside one test do share this folder, and what one run leaves
  // behind is there for the next.
  TTestFolder folder_;
};

TEST_F(HeadlessRunner, TraceRowsAreTheWorldAfterEachStep) {
  // args is what the program gets; setup, step, seed and steps say the same thing for the world
  // built in this process, so the two halves of a case must be changed together.
  struct Case {
    std::vector<std::string> args;
    TSetupTexts setup;
    TStepSettings step;
    uint64_t seed;
    int steps;
  };
  // The first case passes no cell size, angle, wiggle or selection, so its expected 4, 157, 0 and
  // hill climbing also pin the program's defaults. The second case sets every one of them to
  // something else.
  const Case cases[] = {
      {{"--seed", "5", "--steps", "3", "--agents", "2"}, {"4", "2"}, {157, 0, kHillClimbing}, 5, 3},
      {{"--seed", "77", "--steps", "40", "--agents", "3", "--cell-size", "6", "--angle", "90", "--wiggle",
        "12", "--selection", "roulette"},
       {"6", "3"},
       {90, 12, kRouletteWheel},
       77,
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // A dash as the trace name sends the rows to standard output. The seed line goes to standard
    // error, so it cannot mix with them.
    args.insert(args.end(), {"--trace", "-"});
    const TProcessResult result = Run(args);
    ASSERT_EQ(result.Status, 0) << result.Err;
    const std::vector<std::string> lines = Lines(result.Out);
    const size_t agents = std::stoul(c.setup.AgentCountText);
    // One header plus a row per agent per step: 1 + 2 * 3 = 7 lines in the first case, 1 + 3 * 40
    // = 121 in the second. Stopping here on a mismatch keeps the lookups by line number below
    // within range.
    ASSERT_EQ(lines.size(), 1 + agents * c.steps);
    EXPECT_EQ(lines[0], "step,agent,column,row,heading,step_x,step_y,scent_sum,field_max,field_min");
    EXPECT_EQ(Lines(result.Err).front(), "seed " + std::to_string(c.seed));

    // The same run in this process; every number must read back exactly.
    TWorld world;
    SetupWorld(world, c.setup, c.seed);
    size_t line = 1;
    for (int s = 1; s <= c.steps; ++s) {
      // The world moves before its rows are compared, so the first rows show the state after step
      // 1 and the state right after setup has no row.
      ReferenceStep(world, c.step);
      for (size_t n = 0; n < agents; ++n, ++line) {
        const std::vector<std::string> f = Split(lines[line]);
        ASSERT_EQ(f.size(), 10u) << lines[line];
        const TAgent& agent = world.Agents[n];
        EXPECT_EQ(f[0], std::to_string(s));
        EXPECT_EQ(f[1], std::to_string(n));
        EXPECT_EQ(f[2], std::to_string(agent.Column));
        EXPECT_EQ(f[3], std::to_string(agent.Row));
        EXPECT_EQ(f[4], std::to_string(agent.Heading));
        EXPECT_EQ(f[5], std::to_string(agent.StepX));
        EXPECT_EQ(f[6], std::to_string(agent.StepY));
        // The comparison has no tolerance, so the trace has to print enough digits for each number
        // to read back to the same value. The field's maximum and minimum belong to the world, not
        // to an agent, and repeat in each row of a step.
        EXPECT_EQ(std::strtod(f[7].c_str(), nullptr), agent.ScentSum) << lines[line];
        EXPECT_EQ(std::strtod(f[8].c_str(), nullptr), world.FieldMax) << lines[line];
        EXPECT_EQ(std::strtod(f[9].c_str(), nullptr), world.FieldMin) << lines[line];
      }
    }
  }
}

TEST_F(HeadlessRunner, SameSeedSameFilesOtherSeedOtherFiles) {
  const std::vector<std::string> common = {"--steps", "200", "--agents", "2", "--wiggle", "20"};
  // The lambda returns a value, so it can use only EXPECT: ASSERT expands to a plain return, which
  // would not compile here. Each call gets its own file names, so no run overwrites the output
  // another is compared with.
  auto run = [&](const std::string& seed, const std::string& name) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--seed", seed, "--trace", Work(name + ".csv"), "--snapshot", Work(name + ".png")});
    const TProcessResult result = Run(args);
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Out, "");
    return std::make_pair(ReadWholeFile(Work(name + ".csv")), ReadWholeFile(Work(name + ".png")));
  };
  const auto first = run("123", "a");
  const auto again = run("123", "b");
  const auto other = run("124", "c");
  // 200 steps of two agents and the header make 401 lines. Without this check, two equally empty
  // or cut-off traces would pass as the same.
  ASSERT_EQ(Lines(first.first).size(), 401u);
  EXPECT_EQ(first.first, again.first);
  EXPECT_EQ(first.second, again.second);
  EXPECT_NE(first.first, other.first);
  EXPECT_NE(first.second, other.second);
}

TEST_F(HeadlessRunner, PrintedClockSeedRepeatsTheRun) {
  const TProcessResult first = Run({"--steps", "50", "--trace", "-"});
  ASSERT_EQ(first.Status, 0) << first.Err;
  const std::vector<std::string> err = Lines(first.Err);
  ASSERT_EQ(err.size(), 2u) << first.Err;  // the seed line and the summary
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  // The substr(5) below then skips the five characters of "seed ".
  ASSERT_EQ(err[0].rfind("seed ", 0), 0u) << err[0];
  const std::string seed = err[0].substr(5);
  ASSERT_FALSE(seed.empty());
  // The printed seed must be plain digits because it is handed back through --seed, which refuses
  // signs and fractions.
  EXPECT_EQ(seed.find_first_not_of("0123456789"), std::string::npos) << seed;
  const TProcessResult again = Run({"--steps", "50", "--trace", "-", "--seed", seed});
  // Only standard output is compared: the summary on standard error ends with the time taken,
  // which differs from run to run.
  EXPECT_EQ(again.Out, first.Out);
}

TEST_F(HeadlessRunner, SnapshotIsTheComposedPictureOfTheLastPaint) {
  struct Case {
    std::vector<std::string> args;
    TSetupTexts setup;
    int steps;
  };
  const Case cases[] = {
      {{"--steps", "0", "--seed", "9", "--agents", "2"}, {"4", "2"}, 0},  // right after setup
      {{"--steps", "25", "--seed", "9", "--cell-size", "3", "--agents", "3"}, {"3", "3"}, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--snapshot", Work("s.png")});
    const TProcessResult result = Run(args);
    ASSERT_EQ(result.Status, 0) << result.Err;
    int width = 0, height = 0;
    const std::vector<TColor> pixels = DecodePng(ReadWholeFile(Work("s.png")), width, height);
    EXPECT_EQ(width, 404);
    EXPECT_EQ(height, 404);
    TWorld world;
    // The 9 repeats the --seed in each case's args. The default TStepSettings below likewise
    // stands for the angle, wiggle and selection the cases leave out, so a case that passes one of
    // those needs its own settings here.
    SetupWorld(world, c.setup, 9);
    for (int s = 0; s < c.steps; ++s) ReferenceStep(world, TStepSettings());
    EXPECT_TRUE(pixels == ComposedPicture(world));
  }
}

TEST_F(HeadlessRunner, RepeatedOptionTakesTheLastValue) {
  const TProcessResult last = Run({"--seed", "4", "--steps", "2", "--cell-size", "5", "--selection", "hill", "--trace", "-"});
  // Each option is given twice with different values, the wanted one last. Had the first --trace
  // still counted, t.csv would exist and the empty-folder check at the end would fail.
  const TProcessResult repeated = Run({"--seed", "3", "--steps", "7", "--cell-size", "9", "--selection", "roulette",
                                "--trace", Work("t.csv"), "--seed", "4", "--steps", "2", "--cell-size", "5",
                                "--selection", "hill", "--trace", "-"});
  ASSERT_EQ(last.Status, 0) << last.Err;
  ASSERT_EQ(repeated.Status, 0) << repeated.Err;
  // A header and two steps of one agent, so this also pins the default agent count at one.
  EXPECT_EQ(Lines(last.Out).size(), 3u);
  EXPECT_EQ(repeated.Out, last.Out);
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(HeadlessRunner, BadValuesAreRefusedWithoutTouchingAnyFile) {
  struct Case {
    std::vector<std::string> bad;
    std::string option, value;  // what the error line must name
  };
  // Several values sit just outside a limit: 2147483648 is one more than a 32-bit int holds and
  // 18446744073709551616 one more than 64 unsigned bits hold. For an unknown option, a stray word
  // or an option without a value, the error line has only that word to name, so both expected
  // strings are the same.
  const Case cases[] = {
      {{"--steps", "-1"}, "--steps", "-1"},
      {{"--steps", "2147483648"}, "--steps", "2147483648"},
      {{"--steps", "ten"}, "--steps", "ten"},
      {{"--steps", ""}, "--steps", "''"},
      {{"--steps", " 4"}, "--steps", " 4"},
      {{"--seed", "-1"}, "--seed", "-1"},
      {{"--seed", "18446744073709551616"}, "--seed", "18446744073709551616"},
      {{"--seed", "1.5"}, "--seed", "1.5"},
      {{"--seed", "+1"}, "--seed", "+1"},
      {{"--cell-size", "0"}, "--cell-size", "0"},
      {{"--cell-size", "11"}, "--cell-size", "11"},
      {{"--cell-size", "4a"}, "--cell-size", "4a"},
      {{"--angle", "181"}, "--angle", "181"},
      {{"--angle", "-1"}, "--angle", "-1"},
      {{"--wiggle", "181"}, "--wiggle", "181"},
      {{"--wiggle", "-5"}, "--wiggle", "-5"},
      {{"--selection", "climb"}, "--selection", "climb"},
      {{"--selection", "Hill"}, "--selection", "Hill"},
      {{"--agents", "0"}, "--agents", "0"},
      {{"--agents", "-1"}, "--agents", "-1"},
      {{"--agents", "2147483648"}, "--agents", "2147483648"},
      {{"--threads", "0"}, "--threads", "0"},
      {{"--threads", "3"}, "--threads", "3"},
      {{"--bogus", "1"}, "--bogus", "--bogus"},
      {{"stray"}, "stray", "stray"},
      // No value at all: the option is the last argument.
      {{"--steps"}, "--steps", "--steps"},
      {{"--trace"}, "--trace", "--trace"},
      {{"--snapshot"}, "--snapshot", "--snapshot"},
      {{"--seed"}, "--seed", "--seed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bad));
    // Written anew for each case, so a case that damaged the file cannot make the later ones fail
    // too.
    WriteWholeFile(Work("old.csv"), "old trace\n");
    std::vector<std::string> args = {"--steps", "5", "--trace", Work("old.csv"), "--snapshot", Work("new.png")};
    // The bad arguments go last for two reasons: an option without its value must have nothing
    // after it to take as one, and a second --steps must override the good one before it.
    args.insert(args.end(), c.bad.begin(), c.bad.end());
    ExpectRefused(Run(args), c.option, c.value);
    EXPECT_EQ(WorkFiles(), (std::map<std::string, std::string>{{"old.csv", "old trace\n"}}));
  }
}

TEST_F(HeadlessRunner, UnwritableOutputIsRefusedBeforeAnyStep) {
  // Set up once before the loop, because no case may change the folder. A file wrongly created by
  // one case would also show up in the checks of those after it.
  WriteWholeFile(Work("old.csv"), "old trace\n");
  WriteWholeFile(Work("old.png"), "old picture");
  fs::create_directory(Work("folder"));
  const std::string missing = Work("missing/x.csv");
  struct Case {
    std::vector<std::string> args;
    std::string option, value;
  };
  const Case cases[] = {
      {{"--trace", missing}, "--trace", missing},
      {{"--trace", Work("folder")}, "--trace", Work("folder")},
      {{"--snapshot", Work("missing/x.png")}, "--snapshot", Work("missing/x.png")},
      // A good file next to a bad one is neither created nor replaced.
      {{"--trace", Work("old.csv"), "--snapshot", Work("missing/x.png")}, "--snapshot", Work("missing/x.png")},
      {{"--snapshot", Work("old.png"), "--trace", missing}, "--trace", missing},
      {{"--trace", Work("new.csv"), "--snapshot", Work("folder")}, "--snapshot", Work("folder")},
      {{"--trace", "-", "--snapshot", Work("missing/x.png")}, "--snapshot", Work("missing/x.png")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = {"--steps", "5", "--seed", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // This also demands an empty standard output, so with the trace going to "-" not even the
    // header may appear before the bad snapshot path is found.
    ExpectRefused(Run(args), c.option, c.value);
    EXPECT_EQ(WorkFiles(), (std::map<std::string, std::string>{
                               {"folder", "<folder>"}, {"old.csv", "old trace\n"}, {"old.png", "old picture"}}));
  }
}

// Written to one file, the picture would replace the trace and the run
// would still report success.
TEST_F(HeadlessRunner, TraceAndSnapshotInOneFileAreRefused) {
  WriteWholeFile(Work("old.out"), "old content\n");
  // The link's target is relative, so it is resolved from the folder that holds the link, not from
  // the directory the test runs in.
  fs::create_symlink("old.out", Work("link.out"));
  struct Case {
    std::string trace, snapshot;
  };
  // All but the first pair spell one file in two ways: with "./" for a file that does not exist
  // yet, through the link, and up and back into the folder through the link. Comparing the path
  // texts alone would let these three pass.
  const Case cases[] = {
      {Work("old.out"), Work("old.out")},
      {Work("new.out"), Work("./new.out")},
      {Work("link.out"), Work("old.out")},
      {Work("old.out"), Work("../" + fs::path(folder_.Path()).filename().string() + "/link.out")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace + " / " + c.snapshot);
    const TProcessResult result = Run({"--steps", "5", "--seed", "1", "--trace", c.trace, "--snapshot", c.snapshot});
    EXPECT_EQ(result.Status, 2);
    const std::vector<std::string> err = Lines(result.Err);
    ASSERT_EQ(err.size(), 1u) << result.Err;
    // The message repeats the snapshot path as it was given, not the file it resolves to.
    EXPECT_EQ(err[0], "path-system: --snapshot: " + c.snapshot + " is also the --trace file");
    // link.out reads as the content of old.out, since reading follows the link. new.out is missing
    // from the map because the refusal must come before the file is created.
    EXPECT_EQ(WorkFiles(), (std::map<std::string, std::string>{{"link.out", "old content\n"},
                                                               {"old.out", "old content\n"}}));
  }
  // Two outputs to a device are written there as asked.
  const TProcessResult both = Run({"--steps", "5", "--seed", "1", "--trace", "/dev/null", "--snapshot", "/dev/null"});
  EXPECT_EQ(both.Status, 0) << both.Err;
}

// PATH_SYSTEM_KERNEL forces a field kernel: every one this processor has
// gives the same picture and summary; a kernel it lacks, or a name that is
// none, is refused before anything is written.
TEST_F(HeadlessRunner, KernelChosenByTheEnvironmentChangesNoResult) {
  // The list ends with --snapshot on purpose: the lambda below appends the file name that becomes
  // its value.
  const std::vector<std::string> args = {"--seed", "8", "--cell-size", "3", "--steps", "333", "--snapshot"};
  auto run = [&](const char* kernel, const std::string& snapshot) {
    std::vector<std::string> all = args;
    all.push_back(Work(snapshot));
    return Run(all, {{"PATH_SYSTEM_KERNEL", kernel ? std::optional<std::string>(kernel) : std::nullopt}});
  };
  const TProcessResult plain = run(nullptr, "default.png");
  ASSERT_EQ(plain.Status, 0) << plain.Err;
  // Cutting at the last comma drops the time and keeps all before it, the seed line included. The
  // forced runs are cut the same way before comparing.
  const std::string summary = plain.Err.substr(0, plain.Err.rfind(','));  // less the time taken
  for (const TFieldKernel& kernel : AvailableFieldKernels()) {
    SCOPED_TRACE(kernel.Name);
    const std::string name = std::string(kernel.Name) + ".png";
    const TProcessResult forced = run(kernel.Name, name);
    ASSERT_EQ(forced.Status, 0) << forced.Err;
    EXPECT_EQ(forced.Err.substr(0, forced.Err.rfind(',')), summary);
    EXPECT_EQ(WorkFiles()[name], WorkFiles()["default.png"]);
  }
  // The trailing space in the second name shows that a kernel name has to match exactly, with
  // nothing trimmed.
  for (const char* bad : {"avx1024", "AVX2 "}) {
    SCOPED_TRACE(bad);
    const TProcessResult refused = run(bad, "refused.png");
    EXPECT_EQ(refused.Status, 2);
    EXPECT_NE(refused.Err.find("path-system: PATH_SYSTEM_KERNEL: no field kernel is called"), std::string::npos)
        << refused.Err;
    EXPECT_EQ(WorkFiles().count("refused.png"), 0u);
  }
}

// Two threads over the field give the very trace and picture of one, where
// the field is split (cell sizes 1 and 2) and where it is not (4).
TEST_F(HeadlessRunner, TwoThreadsChangeNoResult) {
  for (const char* cellSize : {"1", "2", "4"}) {
    SCOPED_TRACE(std::string("cell size ") + cellSize);
    // The file names depend on the thread count only, so each cell size overwrites the files of
    // the one before. The status check in the lambda is what tells a failed run from one that left
    // older files in place.
    auto run = [&](const char* threads) {
      const std::string name = std::string("t") + threads;
      const TProcessResult result = Run({"--seed", "12", "--cell-size", cellSize, "--steps", "203", "--threads",
                                         threads, "--trace", Work(name + ".csv"), "--snapshot", Work(name + ".png")});
      EXPECT_EQ(result.Status, 0) << result.Err;
    };
    run("1");
    run("2");
    auto files = WorkFiles();
    EXPECT_EQ(files["t2.csv"], files["t1.csv"]);
    EXPECT_EQ(files["t2.png"], files["t1.png"]);
    // Looking up a name missing from the map gives an empty string, so two absent traces would
    // compare equal above. 203 steps of one agent fill well over 1000 bytes, which rules that out.
    EXPECT_GT(files["t1.csv"].size(), 1000u);
  }
}

TEST_F(HeadlessRunner, ZeroStepsGiveTheHeaderOnly) {
  const TProcessResult result = Run({"--steps", "0", "--seed", "2", "--trace", Work("t.csv")});
  ASSERT_EQ(result.Status, 0) << result.Err;
  // The whole file is compared, so the header must end in one newline with nothing after it.
  EXPECT_EQ(ReadWholeFile(Work("t.csv")), "step,agent,column,row,heading,step_x,step_y,scent_sum,field_max,field_min\n");
}

TEST_F(HeadlessRunner, HelpListsEveryOption) {
  const TProcessResult result = Run({"--help"});
  // Help is a successful run: status 0 and text on standard output, where a refusal gives status 2
  // and writes to standard error.
  EXPECT_EQ(result.Status, 0);
  for (const char* option : {"--steps", "--seed", "--cell-size", "--angle", "--wiggle", "--selection",
                             "--agents", "--trace", "--snapshot"})
    EXPECT_NE(result.Out.find(option), std::string::npos) << option;
}

}  // namespace
