// The program as a process under abuse: standard streams closed, a memory
// or process limit that leaves no room for all the threads asked for, files
// its user may not write.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "simulation/trace.h"
#include "support/in_process.h"
#include "support/process.h"
#include "support/test_folder.h"

namespace {

using Names = std::set<std::string>;

// A copy of the program in the folder, which is opened to everyone: the
// unprivileged user can run it and write beside it.
std::string ProgramForAnyone(const TTestFolder& folder) {
  chmod(folder.Path().c_str(), 0777);
  const std::string binary = folder.File("path-system");
  std::filesystem::copy_file(PATH_SYSTEM_BINARY, binary);
  chmod(binary.c_str(), 0755);
  return binary;
}

// A closed standard output or error must not lend its number to an output
// file: the file holds its own content only.
TEST(Reliability, ClosedStandardStreamsDoNotEndUpInOutputFiles) {
  struct Case {
    const char* name;
    int closed;
    std::vector<std::string> args;
    std::string file;
    std::string start;  // what the file must begin with
  };
  const Case cases[] = {
      {"sweep CSV, standard error closed", STDERR_FILENO,
       {"--sweep", "--seed", "1", "--runs", "2", "--steps", "5", "--cell-size", "10", "--csv", "@c.csv"}, "c.csv",
       "run,angle,"},
      {"headless trace, standard error closed", STDERR_FILENO,
       {"--headless", "--seed", "1", "--steps", "5", "--cell-size", "10", "--trace", "@t.csv"}, "t.csv",
       TraceHeader()},
      {"sweep plot, standard output closed", STDOUT_FILENO,
       {"--sweep", "--seed", "1", "--angle", "1,2", "--runs", "1", "--steps", "5", "--cell-size", "10", "--plot",
        "@p.png"},
       "p.png", "\x89PNG\r\n\x1a\n"},
      {"headless snapshot, both closed", -1,
       {"--headless", "--seed", "1", "--steps", "5", "--cell-size", "10", "--trace", "-", "--snapshot", "@s.png"},
       "s.png", "\x89PNG\r\n\x1a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestFolder folder;
    const TProcessResult run = RunProcess({.Args = folder.Expand(c.args), .Out = TStreamTo::Null, .InChild = [&] {
                                             if (c.closed != STDOUT_FILENO) close(STDERR_FILENO);
                                             if (c.closed != STDERR_FILENO) close(STDOUT_FILENO);
                                           }});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(folder.Names(), Names{c.file});
    EXPECT_EQ(ReadWholeFile(folder.File(c.file)).substr(0, c.start.size()), c.start);
  }
}

// Under a memory limit that leaves room for only some of the threads
// asked for, the sweep runs on those that started and says so, writing the
// very CSV and plot of an unhindered run; or, when the memory left over
// does not hold the runs' worlds either, it stops as out of memory, exit 1,
// with no file written. It never aborts or leaves a temporary file.
TEST(Reliability, SweepRunsOnTheThreadsThatCouldStartOrFailsCleanly) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory reserves more address space than the limit leaves";
#else
  TTestFolder folder;
  auto args = [&](const std::string& name, const char* jobs) {
    return std::vector<std::string>{"--sweep", "--seed", "1", "--angle", "1,2", "--runs", "150", "--steps", "10",
                                    "--cell-size", "10", "--jobs", jobs, "--csv", folder.File(name + ".csv"),
                                    "--plot", folder.File(name + ".png")};
  };
  const TProcessResult free = RunProcess({.Args = args("free", "1"), .Out = TStreamTo::Null});
  ASSERT_EQ(free.Status, 0) << free.Err;
  // Each thread takes 8 MiB of address space for its stack: 300 threads do
  // not fit into 1 GB beside the program.
  const TProcessResult limited =
      RunProcess({.Args = args("limited", "1024"), .Out = TStreamTo::Null, .InChild = [] {
                    const rlimit limit{1000000000, 1000000000};
                    setrlimit(RLIMIT_AS, &limit);
                  }});
  EXPECT_NE(limited.Err.find("path-system: --jobs: only "), std::string::npos) << limited.Err;
  EXPECT_NE(limited.Err.find(" of 300 threads could be started"), std::string::npos) << limited.Err;
  if (limited.Status == 1) {
    EXPECT_NE(limited.Err.find(": out of memory"), std::string::npos) << limited.Err;
    EXPECT_EQ(folder.Names(), (Names{"free.csv", "free.png"}));
    return;
  }
  EXPECT_EQ(limited.Status, 0) << limited.Err;
  EXPECT_TRUE(ReadWholeFile(folder.File("limited.csv")) == ReadWholeFile(folder.File("free.csv")));
  EXPECT_TRUE(ReadWholeFile(folder.File("limited.png")) == ReadWholeFile(folder.File("free.png")));
  EXPECT_EQ(folder.Names(), (Names{"free.csv", "free.png", "limited.csv", "limited.png"}));
#endif
}

// The same sweep where the system starts only the first threads asked for
// and refuses the next one (EAGAIN, as at a thread or memory limit), in
// this process so that every build runs it, sanitizers included: the
// sweep says how many started and runs on those, with the very CSV of one
// thread, every row in run order; none started, it runs nothing and writes
// no file.
TEST(Reliability, SweepRunsOnTheThreadsThatStartedWhenTheNextIsRefused) {
  TTestFolder folder;
  auto args = [&](const std::string& name, const std::string& jobs) {
    return std::vector<std::string>{"--seed", "1", "--angle", "1,2", "--runs", "6", "--steps", "40",
                                    "--cell-size", "10", "--jobs", jobs, "--csv", folder.File(name)};
  };
  const TProcessResult alone = Sweep(args("alone.csv", "1"));
  ASSERT_EQ(alone.Status, 0) << alone.Err;
  const std::string aloneCsv = ReadWholeFile(folder.File("alone.csv"));
  ASSERT_EQ(std::count(aloneCsv.begin(), aloneCsv.end(), '\n'), 13) << aloneCsv;  // header and 12 rows

  struct Case {
    const char* name;
    int64_t jobs;
    int64_t starts;  // threads the system starts before it refuses one
    int status;
    std::string message;
    const char* threadsLine;  // in the closing line; null: no closing line
  };
  const Case cases[] = {
      {"one of four", 4, 1, 0,
       "path-system: --jobs: only 1 of 4 threads could be started (Resource temporarily unavailable); running on 1",
       " on 1 thread, "},
      {"three of eight", 8, 3, 0,
       "path-system: --jobs: only 3 of 8 threads could be started (Resource temporarily unavailable); running on 3",
       " on 3 threads, "},
      {"eleven of twelve", 12, 11, 0,
       "path-system: --jobs: only 11 of 12 threads could be started (Resource temporarily unavailable); "
       "running on 11",
       " on 11 threads, "},
      {"none of four", 4, 0, 1,
       "path-system: --jobs: no thread could be started (Resource temporarily unavailable); the sweep did not run "
       "and wrote no file",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int64_t> tries{0};
    const TThreadStarter startAtMost = [&](const std::function<void()>& work) {
      if (tries++ >= c.starts) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(work);
    };
    const std::string name = std::string("limited-") + std::to_string(c.starts) + ".csv";
    const TProcessResult limited = Sweep(args(name, std::to_string(c.jobs)), nullptr, startAtMost);
    EXPECT_EQ(limited.Status, c.status) << limited.Err;
    EXPECT_EQ(tries.load(), c.starts + 1);  // no thread asked for after the refused one
    const std::string start = "seed 1\n" + c.message + "\n";
    EXPECT_EQ(limited.Err.substr(0, start.size()), start) << limited.Err;
    if (c.threadsLine) {
      EXPECT_NE(limited.Err.find(c.threadsLine, start.size()), std::string::npos) << limited.Err;
      EXPECT_TRUE(ReadWholeFile(folder.File(name)) == aloneCsv) << ReadWholeFile(folder.File(name));
      EXPECT_EQ(folder.Names(), (Names{"alone.csv", name}));
    } else {
      EXPECT_EQ(limited.Err, start);
      EXPECT_EQ(folder.Names(), Names{"alone.csv"});
    }
    std::filesystem::remove(folder.File(name));
  }
}

// As a user who may start no further thread (a process limit of 1, which
// the program itself fills), the sweep runs nothing and says so in one
// line, exit 1, with no file written. Unlike the memory limit above this
// holds under every sanitizer, so the threaded build checks the path too.
TEST(Reliability, SweepThatCanStartNoThreadWritesNothing) {
  TTestFolder folder;
  const std::string binary = ProgramForAnyone(folder);
  const TProcessResult run = RunProcess(
      {.Args = {"--sweep", "--seed", "1", "--angle", "1,2", "--runs", "3", "--steps", "10", "--cell-size", "10",
                "--jobs", "4", "--csv", folder.File("s.csv"), "--plot", folder.File("s.png")},
       .Binary = binary,
       .Out = TStreamTo::Null,
       // AddressSanitizer's leak checker needs a thread of its own at the
       // end, which the limit forbids; the later setting wins.
       .Environment = {{"ASAN_OPTIONS", std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                                            ":detect_leaks=0"}},
       .InChild = [] {
         if (!BecomeUnprivilegedUser()) _exit(126);
         const rlimit limit{1, 1};
         setrlimit(RLIMIT_NPROC, &limit);
       }});
  EXPECT_EQ(run.Status, 1) << run.Err;
  EXPECT_EQ(run.Err, "seed 1\npath-system: --jobs: no thread could be started (Resource temporarily unavailable); "
                     "the sweep did not run and wrote no file\n");
  EXPECT_EQ(folder.Names(), Names{"path-system"});
}

// A read-only file (mode 0444) in a folder its user may write is refused
// before the run, exit 2 and one line, and keeps its content. Run as an
// unprivileged user (root may write any file), from a copy of the program
// that user can reach.
TEST(Reliability, ReadOnlyOutputIsRefusedBeforeTheRun) {
  TTestFolder folder;
  const std::string binary = ProgramForAnyone(folder);
  const std::string ro = folder.File("ro.out");
  WriteWholeFile(ro, "old");
  chmod(ro.c_str(), 0444);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--headless", "--steps", "1", "--snapshot", ro}, "--snapshot: " + ro + ": Permission denied"},
      {{"--headless", "--steps", "1", "--trace", ro}, "--trace: " + ro + ": Permission denied"},
      {{"--sweep", "--runs", "1", "--steps", "1", "--csv", ro}, "--csv: " + ro + ": Permission denied"},
      {{"--sweep", "--angle", "1,2", "--runs", "1", "--steps", "1", "--plot", ro},
       "--plot: " + ro + ": Permission denied"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const TProcessResult run =
        RunProcess({.Args = args, .Binary = binary, .Out = TStreamTo::Null, .InChild = [] {
                      if (!BecomeUnprivilegedUser()) _exit(126);
                    }});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, "path-system: " + message + "\n");
    EXPECT_EQ(ReadWholeFile(ro), "old");
    EXPECT_EQ(folder.Names(), (Names{"path-system", "ro.out"}));
  }
}

// Every reader of a user's file says the same of a file it cannot open or
// read: its name, then "is a folder" or the system's reason. A process's
// memory file opens but refuses every read at its start.
TEST(Reliability, EveryReaderSaysWhyAFileCouldNotBeRead) {
  TTestFolder folder;
  struct TReader {
    const char* option;
    std::vector<std::string> args;  // the file's path goes after the option
  };
  const TReader readers[] = {
      {"--replay", {}},
      {"--from-csv", {"--plot", folder.File("plot.png")}},
      {"--resume", {"--csv", folder.File("out.csv")}},
  };
  struct TFile {
    const char* name;
    std::string path;
    std::string why;
  };
  const TFile files[] = {
      {"a folder", folder.Path(), "is a folder"},
      {"a missing file", folder.File("none"), "No such file or directory"},
      {"a file no read may take", "/proc/self/mem", "Input/output error"},
  };
  for (const TReader& reader : readers) {
    for (const TFile& file : files) {
      SCOPED_TRACE(std::string(reader.option) + " of " + file.name);
      std::vector<std::string> args = {reader.option, file.path};
      args.insert(args.end(), reader.args.begin(), reader.args.end());
      const auto noPlot = [](const TSweepSummary&, int, int) { return std::string(); };
      const TProcessResult run = args.front() == "--replay" ? Headless(args) : Sweep(args, noPlot);
      EXPECT_EQ(run.Status, 2);
      EXPECT_EQ(run.Err, "path-system: " + std::string(reader.option) + ": " + file.path + ": " + file.why + "\n");
      EXPECT_EQ(folder.Names(), Names{});
    }
  }
}

}  // namespace
