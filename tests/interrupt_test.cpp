// An interrupted run (Ctrl-C, SIGTERM, SIGHUP, or SIGPIPE when the reader
// of its output goes away) must leave neither a truncated file under a
// final name nor a stray temporary file, and must keep an existing file as
// it was; an interrupted sweep keeps its finished runs for --resume.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "headless/headless_runner.h"
#include "sweep/sweep.h"
#include "support/process.h"
#include "support/test_folder.h"

namespace {

using Names = std::set<std::string>;

// The program with its standard error on a pipe that the test reads, or on
// a terminal (a pseudo-terminal the test holds the other end of), where the
// program shows its progress line.
TProcessSetup Program(const std::vector<std::string>& args, bool stderrOnTerminal = false) {
  return {.Args = args, .Out = TStreamTo::Null, .Err = stderrOnTerminal ? TStreamTo::Terminal : TStreamTo::Pipe};
}

TEST(Interrupt, InterruptedRunKeepsTheExistingFilesAndLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    int signal;
    std::vector<std::string> settings;
    // How long after setup begins the signal comes: 0 while the (large)
    // world is still being built, else well into the steps.
    std::chrono::milliseconds delay;
  };
  const Case cases[] = {
      {"SIGINT mid-run", SIGINT, {"--steps", "2000000000"}, std::chrono::milliseconds(400)},
      {"SIGTERM mid-run", SIGTERM, {"--steps", "2000000000"}, std::chrono::milliseconds(400)},
      {"SIGHUP mid-run (the terminal closed)", SIGHUP, {"--steps", "2000000000"}, std::chrono::milliseconds(400)},
      {"SIGINT during a long setup", SIGINT, {"--steps", "5", "--agents", "1500000"},
       std::chrono::milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestFolder folder;
    const std::string old = "\x89PNG the previous, complete snapshot";
    WriteWholeFile(folder.File("snapshot.png"), old);
    WriteWholeFile(folder.File("keep.txt"), "unrelated");
    std::vector<std::string> args = {"--headless", "--seed", "7", "--trace", folder.File("trace.csv"),
                                     "--snapshot", folder.File("snapshot.png")};
    args.insert(args.end(), c.settings.begin(), c.settings.end());

    TChildProcess program(Program(args));
    ASSERT_TRUE(program.Started());
    // The seed line comes just before the world is built.
    ASSERT_TRUE(program.WaitForErr("seed 7\n", std::chrono::seconds(30))) << program.Err();
    std::this_thread::sleep_for(c.delay);
    // Mid-run: the final names hold what they held before.
    EXPECT_FALSE(std::filesystem::exists(folder.File("trace.csv")));
    EXPECT_EQ(ReadWholeFile(folder.File("snapshot.png")), old);
    program.Signal(c.signal);
    const int status = program.Wait();

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << ExitText(status) << "\n"
                                                                  << program.Err();
    EXPECT_NE(program.Err().find("interrupted"), std::string::npos) << program.Err();
    EXPECT_EQ(folder.Names(), (Names{"keep.txt", "snapshot.png"}));
    EXPECT_EQ(ReadWholeFile(folder.File("snapshot.png")), old);
  }
}

// The contrast: the same run left to finish replaces the old snapshot by a
// complete picture and writes a complete trace.
TEST(Interrupt, FinishedRunReplacesTheExistingFileByACompleteOne) {
  TTestFolder folder;
  WriteWholeFile(folder.File("snapshot.png"), "old");
  TChildProcess program(Program({"--headless", "--seed", "7", "--steps", "20", "--trace", folder.File("trace.csv"),
                                 "--snapshot", folder.File("snapshot.png")}));
  ASSERT_TRUE(program.Started());
  const int status = program.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ExitText(status) << program.Err();
  EXPECT_EQ(folder.Names(), (Names{"snapshot.png", "trace.csv"}));
  const std::string png = ReadWholeFile(folder.File("snapshot.png"));
  ASSERT_GT(png.size(), 20u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  const std::string trace = ReadWholeFile(folder.File("trace.csv"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
  EXPECT_EQ(trace.substr(trace.rfind('\n', trace.size() - 2) + 1, 5), "20,0,");
}

// On a terminal a run shows its progress in one line rewritten in place,
// and clears it before its last words, here those of an interrupt.
TEST(Interrupt, ProgressLineOnATerminalIsClearedBeforeTheLastMessage) {
  TTestFolder folder;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string progress;  // a piece of every progress line
    std::string last;      // the message after the cleared line
  };
  const Case cases[] = {
      {"headless", {"--headless", "--seed", "1", "--cell-size", "1", "--steps", "2000000000"},
       " of 2000000000 (0 %)", "path-system: interrupted after "},
      {"sweep",
       {"--sweep", "--angle", "0:180:10", "--cell-size", "2", "--runs", "20", "--steps", "4000", "--seed", "77",
        "--jobs", "1", "--csv", folder.File("cut.csv")},
       " of 380 runs, ", "path-system: interrupted: INCOMPLETE sweep"},
  };
  const int probe = posix_openpt(O_RDWR | O_NOCTTY);
  if (probe < 0) GTEST_SKIP() << "this machine gives no pseudo-terminal";
  close(probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TChildProcess program(Program(c.args, true));
    ASSERT_TRUE(program.Started());
    // The headless line comes once a run has taken a second.
    ASSERT_TRUE(program.WaitForErr(c.progress, std::chrono::seconds(60))) << program.Err();
    program.Signal(SIGINT);
    const int status = program.Wait();
    EXPECT_EQ(ExitText(status), "exit status 130");
    const std::string& err = program.Err();
    const size_t lastProgress = err.rfind(c.progress);
    const size_t cleared = err.find("\r\033[K" + c.last);
    ASSERT_NE(cleared, std::string::npos) << err;
    EXPECT_LT(lastProgress, cleared) << err;
    // Every progress line replaces the one before it, from the line's start.
    for (size_t at = err.find(c.progress); at != std::string::npos; at = err.find(c.progress, at + 1)) {
      const size_t start = err.rfind("\r\033[K", at);
      ASSERT_NE(start, std::string::npos) << err;
      EXPECT_EQ(err.find('\n', start), err.find('\n', at)) << "a progress line holds a line break: " << err;
    }
  }
}

// The reader of standard output goes away (`path-system ... | head -1`):
// SIGPIPE stops the run like Ctrl-C, exit 130, and the other outputs are
// neither written nor left behind as temporary files.
TEST(Interrupt, ClosedPipeStopsTheRunLikeCtrlC) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // '@' names a file in the test folder
  };
  const Case cases[] = {
      {"sweep rows, with a plot",
       {"--sweep", "--seed", "3", "--angle", "0:180:10", "--cell-size", "2", "--runs", "20", "--steps", "4000",
        "--jobs", "1", "--plot", "@p.png"}},
      {"headless trace, with a snapshot",
       // Many agents: many trace rows a step, so the 1 MiB the trace is
       // written in comes soon.
       {"--headless", "--seed", "3", "--cell-size", "10", "--agents", "100", "--steps", "2000000000", "--trace", "-",
        "--snapshot", "@s.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestFolder folder;
    TChildProcess program({.Args = folder.Expand(c.args), .Err = TStreamTo::Null});
    ASSERT_TRUE(program.Started());
    // Read the first line, as `head -1` does, and go away.
    EXPECT_TRUE(program.WaitForOutLines(1, std::chrono::seconds(60)));
    program.CloseOut();
    EXPECT_EQ(ExitText(program.Wait()), "exit status 130");
    EXPECT_EQ(folder.Names(), Names{});
  }
}

// The handlers are the run's only: when it ends, those of the caller are
// back (so a test binary stays interruptible, and a caller's own handling
// of SIGPIPE is kept).
TEST(Interrupt, HandlersAreRestoredWhenARunEnds) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct Saved {
    struct sigaction Old;
  } saved[4];
  static std::atomic<int> caught{0};
  struct sigaction mine {};
  mine.sa_handler = [](int) { ++caught; };
  sigemptyset(&mine.sa_mask);
  for (int n = 0; n < 4; ++n) sigaction(signals[n], &mine, &saved[n].Old);
  TTestFolder folder;
  std::FILE* null = std::fopen("/dev/null", "w");
  const std::vector<std::string> headless = {"--seed", "1", "--steps", "3", "--cell-size", "10", "--trace",
                                             folder.File("t.csv")};
  const std::vector<std::string> sweep = {"--seed", "1", "--runs", "2", "--steps", "3", "--cell-size", "10",
                                          "--csv", folder.File("c.csv")};
  EXPECT_EQ(HeadlessMain(headless, null, null), 0);
  for (int n = 0; n < 4; ++n) {
    struct sigaction now {};
    sigaction(signals[n], nullptr, &now);
    EXPECT_EQ(now.sa_handler, mine.sa_handler) << "after the headless run, signal " << signals[n];
  }
  EXPECT_EQ(SweepMain(sweep, null, null, nullptr), 0);
  for (int n = 0; n < 4; ++n) {
    struct sigaction now {};
    sigaction(signals[n], nullptr, &now);
    EXPECT_EQ(now.sa_handler, mine.sa_handler) << "after the sweep, signal " << signals[n];
  }
  std::fclose(null);
  raise(SIGINT);
  EXPECT_EQ(caught, 1);
  for (int n = 0; n < 4; ++n) sigaction(signals[n], &saved[n].Old, nullptr);
}

// Ctrl-C in a sweep written to a file: the file (here a complete earlier
// sweep) stays as it was, the finished runs go to FILE.partial, and
// --resume with it runs only the missing runs and writes the very CSV of
// an uninterrupted sweep, taking the seed from the rows.
TEST(Interrupt, InterruptedSweepKeepsTheCsvAndResumeFinishesIt) {
  const int probe = posix_openpt(O_RDWR | O_NOCTTY);
  if (probe < 0) GTEST_SKIP() << "this machine gives no pseudo-terminal (the progress line tells runs done)";
  close(probe);
  TTestFolder folder;
  // Runs long enough that the sweep is still going when two are done.
  const std::vector<std::string> sweep = {"--sweep", "--angle", "0:180:20", "--cell-size", "2", "--runs", "4",
                                          "--steps", "6000", "--jobs", "1"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = sweep;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  {
    TChildProcess whole(Program(with({"--seed", "11", "--jobs", "2", "--csv", folder.File("whole.csv")})));
    ASSERT_TRUE(whole.Started());
    ASSERT_EQ(ExitText(whole.Wait()), "exit status 0") << whole.Err();
  }
  const std::string earlier = "an earlier, complete sweep\n";
  WriteWholeFile(folder.File("cut.csv"), earlier);

  TChildProcess cut(Program(with({"--seed", "11", "--csv", folder.File("cut.csv")}), true));
  ASSERT_TRUE(cut.Started());
  // The progress line counts finished runs: stop once two are done.
  auto twoDone = [](const std::string& err) {
    const std::string of = " of 40 runs";
    for (size_t at = err.find(of); at != std::string::npos; at = err.find(of, at + 1)) {
      const size_t start = err.find_last_not_of("0123456789", at - 1) + 1;
      if (start < at && std::stoi(err.substr(start, at - start)) >= 2) return true;
    }
    return false;
  };
  ASSERT_TRUE(cut.ReadUntil([&] { return twoDone(cut.Err()); }, std::chrono::seconds(60))) << cut.Err();
  cut.Signal(SIGINT);
  EXPECT_EQ(ExitText(cut.Wait()), "exit status 130");
  const std::string partial = folder.File("cut.csv.partial");
  EXPECT_NE(cut.Err().find(folder.File("cut.csv") + " left as it was; " + partial +
                              " holds those rows in run order (go on with --resume " + partial + ")"),
            std::string::npos)
      << cut.Err();
  EXPECT_EQ(ReadWholeFile(folder.File("cut.csv")), earlier);
  EXPECT_EQ(folder.Names(), (Names{"cut.csv", "cut.csv.partial", "whole.csv"}));
  const std::string kept = ReadWholeFile(partial);
  const std::string wholeCsv = ReadWholeFile(folder.File("whole.csv"));
  // The header and the first runs of the whole sweep, at least those two.
  const size_t rows = static_cast<size_t>(std::count(kept.begin(), kept.end(), '\n')) - 1;
  EXPECT_GE(rows, 2u);
  EXPECT_LT(rows, 40u);
  EXPECT_EQ(wholeCsv.substr(0, kept.size()), kept);

  TChildProcess resumed(Program(with({"--csv", folder.File("cut.csv"), "--resume", partial})));
  ASSERT_TRUE(resumed.Started());
  EXPECT_EQ(ExitText(resumed.Wait()), "exit status 0") << resumed.Err();
  EXPECT_NE(resumed.Err().find("seed 11\nresuming: " + std::to_string(rows) + " of 40 runs finished in " +
                                  partial + "\n"),
            std::string::npos)
      << resumed.Err();
  EXPECT_TRUE(ReadWholeFile(folder.File("cut.csv")) == wholeCsv);
  EXPECT_EQ(folder.Names(), (Names{"cut.csv", "whole.csv"}));
}

// One rule for a signal in every mode and output: the program ends with
// status 130, removes what it was writing and keeps what was there before.
// Each row starts the real program, waits until it has its handlers (and,
// where given, for a line on standard error), signals it and looks at the
// folder, where each output's name held an earlier file.
TEST(Interrupt, ASignalEndsEveryModeAlikeKeepingWhatWasThere) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // '@' names a file in the test folder
    std::vector<std::string> kept;  // files there before, to be kept as they were
    int signal;
    const char* waitFor;            // on standard error before the signal; "" for none
    std::chrono::milliseconds delay;  // after that
    Names after;                    // besides the kept files
  };
  const Case cases[] = {
      {"runner: trace and snapshot, SIGHUP",
       {"--headless", "--seed", "7", "--steps", "2000000000", "--trace", "@t.csv", "--snapshot", "@s.png"},
       {"t.csv", "s.png"}, SIGHUP, "seed 7\n", std::chrono::milliseconds(300), {}},
      // No run finishes in time: no FILE.partial either.
      {"sweep into a CSV, SIGTERM",
       {"--sweep", "--seed", "3", "--cell-size", "2", "--runs", "50", "--steps", "2000000", "--jobs", "1", "--csv",
        "@runs.csv"},
       {"runs.csv"}, SIGTERM, "", std::chrono::milliseconds(300), {}},
      {"movie mid-run, SIGHUP",
       {"--headless", "--seed", "7", "--steps", "2000000000", "--every", "50", "--movie", "@m.mkv"},
       {"m.mkv"}, SIGHUP, "seed 7\n", std::chrono::milliseconds(300), {}},
      {"movie's last frames after the last step, SIGTERM",
       {"--headless", "--seed", "7", "--steps", "0", "--movie-scale", "8", "--movie", "@m.webm"},
       {"m.webm"}, SIGTERM, "seed 7\n", std::chrono::milliseconds(300), {}},
      {"movie's last frames after three steps, SIGINT",
       {"--headless", "--seed", "7", "--steps", "3", "--movie-scale", "8", "--movie", "@m.webm"},
       {"m.webm"}, SIGINT, "seed 7\n", std::chrono::milliseconds(300), {}},
      {"the window, SIGTERM", {"--seed", "7"}, {}, SIGTERM, "", std::chrono::milliseconds(0), {}},
      {"the window, SIGHUP", {"--seed", "7"}, {}, SIGHUP, "", std::chrono::milliseconds(0), {}},
      {"the window, SIGINT", {"--seed", "7", "--paused"}, {}, SIGINT, "", std::chrono::milliseconds(0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestFolder folder;
    for (const std::string& name : c.kept) WriteWholeFile(folder.File(name), "the earlier " + name);
    const bool window = c.args.front() != "--headless" && c.args.front() != "--sweep";
    TProcessSetup setup{.Args = folder.Expand(c.args), .Out = TStreamTo::Null, .Err = TStreamTo::Pipe};
    if (window) setup.Environment = {{"QT_QPA_PLATFORM", "offscreen"}};
    TChildProcess program(setup);
    ASSERT_TRUE(program.Started());
    const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!program.Catches(c.signal) && std::chrono::steady_clock::now() < ready)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(program.Catches(c.signal)) << "no handler in time";
    if (*c.waitFor) {
      ASSERT_TRUE(program.WaitForErr(c.waitFor, std::chrono::seconds(30))) << program.Err();
    }
    std::this_thread::sleep_for(c.delay);
    program.Signal(c.signal);
    EXPECT_EQ(ExitText(program.Wait()), "exit status 130") << program.Err();
    Names expected = c.after;
    for (const std::string& name : c.kept) {
      expected.insert(name);
      EXPECT_EQ(ReadWholeFile(folder.File(name)), "the earlier " + name);
    }
    EXPECT_EQ(folder.Names(), expected);
  }
}

}  // namespace
