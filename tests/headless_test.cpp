// The headless runner, run as the real program: its trace, its snapshot,
// its seed line and its refusal of bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "simulation/field_kernels.h"
#include "simulation/world.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// A folder of its own for each test, removed afterwards.
class HeadlessRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "path-system-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct TResult {
    int status = -1;
    std::string out;
    std::string err;
  };

  // Runs path-system --headless with the arguments; standard output and
  // error are caught in files outside the work folder.
  TResult Run(const std::vector<std::string>& args) {
    const fs::path outPath = dir_ / "stdout", errPath = dir_ / "stderr";
    std::vector<std::string> argv = {PATH_SYSTEM_BINARY, "--headless"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen(outPath.c_str(), "wb", stdout) || !freopen(errPath.c_str(), "wb", stderr)) _exit(126);
      std::vector<char*> cargs;
      for (std::string& arg : argv) cargs.push_back(arg.data());
      cargs.push_back(nullptr);
      execv(cargs[0], cargs.data());
      _exit(127);
    }
    TResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
  }

  std::string Work(const std::string& name) const { return (dir_ / "work" / name).string(); }

  // The files in the work folder with their content.
  std::map<std::string, std::string> WorkFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir_ / "work"))
      files[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
    return files;
  }

  fs::path dir_;
};

// The pixels of a PNG that the runner wrote: 8-bit RGB rows, filter 0.
std::vector<TColor> DecodePng(const std::string& png, int& width, int& height) {
  std::vector<TColor> pixels;
  if (png.size() < 8 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return pixels;
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  std::string idat;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = u32(at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      width = static_cast<int>(u32(at + 8));
      height = static_cast<int>(u32(at + 12));
      if (png.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0) return pixels;
    }
    if (type == "IDAT") idat += png.substr(at + 8, length);
    at += 12 + length;
  }
  const size_t stride = 1 + 3 * static_cast<size_t>(width);
  std::string raw(stride * height, '\0');
  uLongf rawSize = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(idat.data()),
                 idat.size()) != Z_OK ||
      rawSize != raw.size())
    return pixels;
  for (int y = 0; y < height; ++y) {
    if (raw[y * stride] != 0) return {};
    for (int x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(&raw[y * stride + 1 + 3 * x]);
      pixels.push_back(RGB(p[0], p[1], p[2]));
    }
  }
  return pixels;
}

TEST_F(HeadlessRunner, TraceRowsAreTheWorldAfterEachStep) {
  struct Case {
    std::vector<std::string> args;
    TSetupSettings setup;
    TStepSettings step;
    uint64_t seed;
    int steps;
  };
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
    args.insert(args.end(), {"--trace", "-"});
    const TResult result = Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.out);
    const size_t agents = std::stoul(c.setup.AgentCountText);
    ASSERT_EQ(lines.size(), 1 + agents * c.steps);
    EXPECT_EQ(lines[0], "step,agent,column,row,heading,step_x,step_y,scent_sum,field_max,field_min");
    EXPECT_EQ(Lines(result.err).front(), "seed " + std::to_string(c.seed));

    // The same run in this process; every number must read back exactly.
    TWorld world;
    SetupWorld(world, c.setup, c.seed);
    size_t line = 1;
    for (int s = 1; s <= c.steps; ++s) {
      SimulationStep(world, c.step);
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
        EXPECT_EQ(std::strtod(f[7].c_str(), nullptr), agent.ScentSum) << lines[line];
        EXPECT_EQ(std::strtod(f[8].c_str(), nullptr), world.FieldMax) << lines[line];
        EXPECT_EQ(std::strtod(f[9].c_str(), nullptr), world.FieldMin) << lines[line];
      }
    }
  }
}

TEST_F(HeadlessRunner, SameSeedSameFilesOtherSeedOtherFiles) {
  const std::vector<std::string> common = {"--steps", "200", "--agents", "2", "--wiggle", "20"};
  auto run = [&](const std::string& seed, const std::string& name) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--seed", seed, "--trace", Work(name + ".csv"), "--snapshot", Work(name + ".png")});
    const TResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    return std::make_pair(ReadFile(Work(name + ".csv")), ReadFile(Work(name + ".png")));
  };
  const auto first = run("123", "a");
  const auto again = run("123", "b");
  const auto other = run("124", "c");
  ASSERT_EQ(Lines(first.first).size(), 401u);
  EXPECT_EQ(first.first, again.first);
  EXPECT_EQ(first.second, again.second);
  EXPECT_NE(first.first, other.first);
  EXPECT_NE(first.second, other.second);
}

TEST_F(HeadlessRunner, PrintedClockSeedRepeatsTheRun) {
  const TResult first = Run({"--steps", "50", "--trace", "-"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::string> err = Lines(first.err);
  ASSERT_EQ(err.size(), 2u) << first.err;  // the seed line and the summary
  ASSERT_EQ(err[0].rfind("seed ", 0), 0u) << err[0];
  const std::string seed = err[0].substr(5);
  ASSERT_FALSE(seed.empty());
  EXPECT_EQ(seed.find_first_not_of("0123456789"), std::string::npos) << seed;
  const TResult again = Run({"--steps", "50", "--trace", "-", "--seed", seed});
  EXPECT_EQ(again.out, first.out);
}

TEST_F(HeadlessRunner, SnapshotIsTheComposedPictureOfTheLastPaint) {
  struct Case {
    std::vector<std::string> args;
    TSetupSettings setup;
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
    const TResult result = Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    int width = 0, height = 0;
    const std::vector<TColor> pixels = DecodePng(ReadFile(Work("s.png")), width, height);
    EXPECT_EQ(width, 404);
    EXPECT_EQ(height, 404);
    TWorld world;
    SetupWorld(world, c.setup, 9);
    for (int s = 0; s < c.steps; ++s) SimulationStep(world, TStepSettings());
    EXPECT_TRUE(pixels == ComposedPicture(world));
  }
}

TEST_F(HeadlessRunner, RepeatedOptionTakesTheLastValue) {
  const TResult last = Run({"--seed", "4", "--steps", "2", "--cell-size", "5", "--selection", "hill", "--trace", "-"});
  const TResult repeated = Run({"--seed", "3", "--steps", "7", "--cell-size", "9", "--selection", "roulette",
                                "--trace", Work("t.csv"), "--seed", "4", "--steps", "2", "--cell-size", "5",
                                "--selection", "hill", "--trace", "-"});
  ASSERT_EQ(last.status, 0) << last.err;
  ASSERT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(Lines(last.out).size(), 3u);
  EXPECT_EQ(repeated.out, last.out);
  EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(HeadlessRunner, BadValuesAreRefusedWithoutTouchingAnyFile) {
  struct Case {
    std::vector<std::string> bad;
    std::string option, value;  // what the error line must name
  };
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
    WriteFile(Work("old.csv"), "old trace\n");
    std::vector<std::string> args = {"--steps", "5", "--trace", Work("old.csv"), "--snapshot", Work("new.png")};
    args.insert(args.end(), c.bad.begin(), c.bad.end());
    const TResult result = Run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> err = Lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    EXPECT_NE(err[0].find(c.option), std::string::npos) << err[0];
    EXPECT_NE(err[0].find(c.value), std::string::npos) << err[0];
    EXPECT_EQ(WorkFiles(), (std::map<std::string, std::string>{{"old.csv", "old trace\n"}}));
  }
}

TEST_F(HeadlessRunner, UnwritableOutputIsRefusedBeforeAnyStep) {
  WriteFile(Work("old.csv"), "old trace\n");
  WriteFile(Work("old.png"), "old picture");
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
    const TResult result = Run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> err = Lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    EXPECT_NE(err[0].find(c.option), std::string::npos) << err[0];
    EXPECT_NE(err[0].find(c.value), std::string::npos) << err[0];
    EXPECT_EQ(WorkFiles(), (std::map<std::string, std::string>{
                               {"folder", "<folder>"}, {"old.csv", "old trace\n"}, {"old.png", "old picture"}}));
  }
}

// Written to one file, the picture would replace the trace and the run
// would still report success.
TEST_F(HeadlessRunner, TraceAndSnapshotInOneFileAreRefused) {
  WriteFile(Work("old.out"), "old content\n");
  fs::create_symlink("old.out", Work("link.out"));
  struct Case {
    std::string trace, snapshot;
  };
  const Case cases[] = {
      {Work("old.out"), Work("old.out")},
      {Work("new.out"), Work("./new.out")},
      {Work("link.out"), Work("old.out")},
      {Work("old.out"), Work("../work/link.out")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace + " / " + c.snapshot);
    const TResult result = Run({"--steps", "5", "--seed", "1", "--trace", c.trace, "--snapshot", c.snapshot});
    EXPECT_EQ(result.status, 2);
    const std::vector<std::string> err = Lines(result.err);
    ASSERT_EQ(err.size(), 1u) << result.err;
    EXPECT_EQ(err[0], "path-system: --snapshot: " + c.snapshot + " is also the --trace file");
    EXPECT_EQ(WorkFiles(), (std::map<std::string, std::string>{{"link.out", "old content\n"},
                                                               {"old.out", "old content\n"}}));
  }
  // Two outputs to a device are written there as asked.
  const TResult both = Run({"--steps", "5", "--seed", "1", "--trace", "/dev/null", "--snapshot", "/dev/null"});
  EXPECT_EQ(both.status, 0) << both.err;
}

// PATH_SYSTEM_KERNEL forces a field kernel: every one this processor has
// gives the same picture and summary; a kernel it lacks, or a name that is
// none, is refused before anything is written.
TEST_F(HeadlessRunner, KernelChosenByTheEnvironmentChangesNoResult) {
  const std::vector<std::string> args = {"--seed", "8", "--cell-size", "3", "--steps", "333", "--snapshot"};
  auto run = [&](const char* kernel, const std::string& snapshot) {
    if (kernel)
      setenv("PATH_SYSTEM_KERNEL", kernel, 1);
    else
      unsetenv("PATH_SYSTEM_KERNEL");
    std::vector<std::string> all = args;
    all.push_back(Work(snapshot));
    TResult result = Run(all);
    unsetenv("PATH_SYSTEM_KERNEL");
    return result;
  };
  const TResult plain = run(nullptr, "default.png");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string summary = plain.err.substr(0, plain.err.rfind(','));  // less the time taken
  for (const TFieldKernel& kernel : AvailableFieldKernels()) {
    SCOPED_TRACE(kernel.Name);
    const std::string name = std::string(kernel.Name) + ".png";
    const TResult forced = run(kernel.Name, name);
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err.substr(0, forced.err.rfind(',')), summary);
    EXPECT_EQ(WorkFiles()[name], WorkFiles()["default.png"]);
  }
  for (const char* bad : {"avx1024", "AVX2 "}) {
    SCOPED_TRACE(bad);
    const TResult refused = run(bad, "refused.png");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("path-system: PATH_SYSTEM_KERNEL: no field kernel is called"), std::string::npos)
        << refused.err;
    EXPECT_EQ(WorkFiles().count("refused.png"), 0u);
  }
}

TEST_F(HeadlessRunner, ZeroStepsGiveTheHeaderOnly) {
  const TResult result = Run({"--steps", "0", "--seed", "2", "--trace", Work("t.csv")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(Work("t.csv")), "step,agent,column,row,heading,step_x,step_y,scent_sum,field_max,field_min\n");
}

TEST_F(HeadlessRunner, HelpListsEveryOption) {
  const TResult result = Run({"--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* option : {"--steps", "--seed", "--cell-size", "--angle", "--wiggle", "--selection",
                             "--agents", "--trace", "--snapshot"})
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

}  // namespace
