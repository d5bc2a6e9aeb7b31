#include "headless/sweep.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "headless/options.h"
#include "headless/sweep_missing.h"
#include "headless/terminal_line.h"
#include "platform/atomic_file.h"
#include "platform/counted.h"
#include "platform/exit_status.h"
#include "platform/interrupt.h"

namespace {

// The cores this process may run on (taskset, cgroup cpusets), at least 1.
int32_t UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int32_t>(count) : 1;
}

// A progress line on a terminal: runs done of the total, elapsed time and
// an estimate of the time left.
class TSweepProgress {
 public:
  TSweepProgress(std::FILE* err, int64_t total) : line_(err), total_(total) {}

  void Show(int64_t done) {
    if (!line_.Enabled()) return;
    const double elapsed = Seconds();
    constexpr int kWidth = 30;
    const int filled = total_ > 0 ? static_cast<int>(kWidth * done / total_) : kWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    char left[48] = "";
    if (done > 0 && done < total_)
      std::snprintf(left, sizeof left, ", about %.0f s left", elapsed / done * (total_ - done));
    char text[160];
    std::snprintf(text, sizeof text, "[%s] %" PRId64 " of %" PRId64 " runs, %.0f s%s", bar.c_str(), done, total_,
                  elapsed, left);
    line_.Show(text);
  }

  void Finish() { line_.Clear(); }
  double Seconds() const { return line_.Seconds(); }

 private:
  TTerminalLine line_;
  int64_t total_;
};

// Where the rows go: a file claimed before the sweep starts, or standard
// output.
struct TCsvSink {
  TAtomicFile File;
  std::FILE* Stream = nullptr;
  bool WriteOk = true;

  // Rows to standard output are flushed as they come, so a pipe sees each
  // finished run without waiting for a buffer to fill.
  bool FlushEach = false;

  void Write(std::string& text) {
    if (text.empty()) return;
    WriteOk = std::fwrite(text.data(), 1, text.size(), Stream) == text.size() && WriteOk;
    if (FlushEach) WriteOk = std::fflush(Stream) == 0 && WriteOk;
    text.clear();
  }
};

// Paints the summary into the claimed plot file and renames it into place.
bool WritePlot(TAtomicFile& file, const TSweepSummary& summary, TSweepPlotPainter painter, std::FILE* err) {
  std::string error;
  const std::string png = painter(summary, kSweepPlotWidth, kSweepPlotHeight);
  const bool written = std::fwrite(png.data(), 1, png.size(), file.Stream()) == png.size();
  if (written && file.Commit(error)) return true;
  if (!written) error = file.Path() + ": write failed";
  std::fprintf(err, "path-system: --plot: %s\n", error.c_str());
  file.Discard();
  return false;
}

// Plots a finished sweep's CSV instead of running one.
int PlotSweepCsv(const TSweepOptions& given, std::FILE* err, TSweepPlotPainter painter) {
  std::string text, error, xName, seriesName;
  if (!ReadWholeInput(given.FromCsvPath, text, error)) {
    std::fprintf(err, "path-system: --from-csv: %s: %s\n", given.FromCsvPath.c_str(), error.c_str());
    return kExitBadInput;
  }
  TSweepOptions options = given;
  std::vector<TSweepRun> runs;
  std::vector<TSweepResult> results;
  if (!ReadSweepCsv(text, options, runs, results, error)) {
    std::fprintf(err, "path-system: --from-csv: %s: %s\n", given.FromCsvPath.c_str(), error.c_str());
    return kExitBadInput;
  }
  if (!SweepPlotAxes(options, xName, seriesName, error)) {
    std::fprintf(err, "path-system: %s (in %s)\n", error.c_str(), given.FromCsvPath.c_str());
    return kExitBadInput;
  }
  TAtomicFile plotFile;
  if (!plotFile.Open(options.PlotPath, error)) {
    std::fprintf(err, "path-system: --plot: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (!WritePlot(plotFile, SummarizeSweep(options, runs, results, std::vector<bool>(runs.size(), true)), painter,
                 err))
    return kExitFailed;
  std::fprintf(err, "done: plotted %s of %s\n", Counted(runs.size(), "run").c_str(), InputName(given.FromCsvPath));
  return kExitOk;
}

// Rows a sweep wrote before: the rows kept by an interrupted run
// (--resume), or the shards' CSVs (--merge).
struct TKeptRows {
  std::string Path;
  std::vector<TSweepCsvRow> Rows;
};

// Takes kept rows as finished runs: each must be the very run of this
// sweep (or shard) with its number, and no run may come twice. False with
// a message naming the file and line.
bool TakeKeptRows(const TSweepOptions& options, const TKeptRows& kept, const char* giveOptions,
                  const std::vector<TSweepRun>& runs, std::vector<TSweepResult>& results,
                  std::vector<char>& finished, std::vector<std::string>& takenFrom, std::string& error) {
  const int64_t total = SweepRunCount(options);
  for (const TSweepCsvRow& row : kept.Rows) {
    const TSweepRun& got = row.Run;
    const std::string at = kept.Path + ": line " + std::to_string(row.Line);
    const std::string where = at + ": ";
    if (got.Index >= total || got.Index % options.ShardCount != options.ShardIndex) {
      error = where + "run " + std::to_string(got.Index) + " is not a run of this sweep" +
              (options.ShardCount > 1 ? " shard" : "") + " (" + Counted(total, "run") + ")";
      return false;
    }
    const size_t slot = static_cast<size_t>((got.Index - options.ShardIndex) / options.ShardCount);
    const TSweepRun& want = runs[slot];
    if (!SameRun(got, want)) {
      error = where + "run " + std::to_string(got.Index) + " is not this sweep's run " +
              std::to_string(got.Index) + " (" + DescribeRun(want) + "); " + giveOptions;
      return false;
    }
    if (finished[slot]) {
      error = where + "run " + std::to_string(got.Index) + " comes twice (also in " + takenFrom[slot] + ")";
      return false;
    }
    results[slot] = row.Result;
    finished[slot] = 1;
    takenFrom[slot] = at;
  }
  return true;
}

}  // namespace

int RunSweep(const TSweepOptions& given, std::FILE* out, std::FILE* err, TSweepPlotPainter plotPainter) {
  if (!given.PlotPath.empty() && !plotPainter) {
    std::fprintf(err, "path-system: --plot: this build has no plotting (it needs QtGui)\n");
    return kExitBadInput;
  }
  if (!given.FromCsvPath.empty()) return PlotSweepCsv(given, err, plotPainter);
  TSweepOptions options = given;
  std::string error;
  // Rows written before (an interrupted run's, or the shards' of a merge):
  // read before anything is claimed. Without --seed, the sweep seed comes
  // from the rows.
  const bool merging = !options.MergePaths.empty();
  const char* keptOption = merging ? "--merge" : "--resume";
  std::vector<TKeptRows> kept;
  for (const std::string& path : merging ? options.MergePaths : std::vector<std::string>{options.ResumePath}) {
    if (path.empty()) continue;
    kept.push_back({path, {}});
    std::string text;
    if (!ReadWholeInput(path, text, error) || !ParseSweepCsv(text, kept.back().Rows, error)) {
      std::fprintf(err, "path-system: %s: %s: %s%s\n", keptOption, path.c_str(), error.c_str(),
                   merging && error == kSweepCsvEmpty ? ": did the shard run?" : "");
      return kExitBadInput;
    }
    if (kept.back().Rows.empty()) continue;
    const TSweepCsvRow& first = kept.back().Rows.front();
    if (options.Seed && *options.Seed != first.Run.BaseSeed) {
      std::fprintf(err, "path-system: %s: %s: line %zu: a run of sweep seed %" PRIu64 ", not of %s %" PRIu64 "\n",
                   keptOption, path.c_str(), first.Line, first.Run.BaseSeed,
                   given.Seed ? "--seed" : ("the sweep seed of " + kept.front().Path).c_str(), *options.Seed);
      return kExitBadInput;
    }
    options.Seed = first.Run.BaseSeed;
  }
  size_t keptRowCount = 0;
  for (const TKeptRows& each : kept) keptRowCount += each.Rows.size();
  if (!options.ResumePath.empty() && options.ShardCount > 1 && !options.Seed) {
    std::fprintf(err, "path-system: %s (%s has no rows to take it from)\n", kShardNeedsSeed,
                 InputName(options.ResumePath));
    return kExitBadInput;
  }
  if (merging && !options.Seed) {
    std::fprintf(err, "path-system: --merge: no rows in any file to take the sweep seed from; give --seed\n");
    return kExitBadInput;
  }
  // Catch Ctrl-C and the like before any temporary file exists, so an
  // interrupt at any point still runs the destructors that remove them.
  const TInterruptScope interruptScope;
  // Claim the output files before any run, so an unwritable one is refused
  // up front and nothing under the final names changes until the end.
  TCsvSink csv;
  const bool csvToStdout = options.CsvPath.empty() || options.CsvPath == "-";
  if (!csvToStdout && !csv.File.Open(options.CsvPath, error)) {
    std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
    return kExitBadInput;
  }
  TAtomicFile plotFile;
  if (!options.PlotPath.empty() && !plotFile.Open(options.PlotPath, error)) {
    std::fprintf(err, "path-system: --plot: %s\n", error.c_str());
    return kExitBadInput;
  }
  csv.Stream = csvToStdout ? out : csv.File.Stream();
  csv.FlushEach = csvToStdout;
  const bool csvDirect = csvToStdout || csv.File.IsDirect();

  const int64_t total = SweepRunCount(options);
  const int64_t count = ShardRunCount(total, options.ShardIndex, options.ShardCount);
  const uint64_t seed = options.Seed ? *options.Seed : SeedFromClock();
  std::vector<TSweepRun> runs;
  runs.reserve(static_cast<size_t>(count));
  for (int64_t index = options.ShardIndex; index < total; index += options.ShardCount)
    runs.push_back(SweepRunAt(options, seed, index));
  std::vector<TSweepResult> results(runs.size());
  // Written under the lock only; vector<bool> would pack neighbours into one word.
  std::vector<char> finished(runs.size(), 0);
  std::vector<std::string> takenFrom(runs.size());
  for (const TKeptRows& each : kept)
    if (!TakeKeptRows(options, each, merging ? "give --merge the options of the shards" : "give the options of the interrupted run",
                      runs, results, finished, takenFrom, error)) {
      std::fprintf(err, "path-system: %s: %s\n", keptOption, error.c_str());
      return kExitBadInput;
    }
  if (merging && keptRowCount != runs.size()) {
    std::vector<TMergedFile> files;
    for (const TKeptRows& each : kept) {
      files.push_back({each.Path, {}});
      for (const TSweepCsvRow& row : each.Rows) files.back().Runs.push_back(row.Run.Index);
    }
    options.Seed = seed;
    std::fprintf(err, "path-system: --merge: %s\n", MissingRunsMessage(options, finished, files).c_str());
    return kExitBadInput;
  }
  std::fprintf(err, "seed %" PRIu64 "\n", seed);
  if (!merging && keptRowCount > 0)
    std::fprintf(err, "resuming: %zu of %s finished in %s\n", keptRowCount, Counted(runs.size(), "run").c_str(),
                 InputName(options.ResumePath));

  // The runs still to do, in run order.
  std::vector<size_t> pending;
  for (size_t n = 0; n < runs.size(); ++n)
    if (!finished[n]) pending.push_back(n);
  const int64_t pendingCount = static_cast<int64_t>(pending.size());
  const int64_t jobs =
      pending.empty() ? 0 : std::max<int64_t>(1, std::min<int64_t>(options.Jobs > 0 ? options.Jobs : UsableCores(), pendingCount));

  // Workers take the next run, each on its own world; results land in
  // their slot under the lock, and this thread writes the rows in order.
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  int64_t done = static_cast<int64_t>(keptRowCount);
  int64_t working = jobs;
  std::string failure;
  auto worker = [&] {
    TWorld world;
    while (!failed && !InterruptRequested()) {
      const size_t taken = next++;
      if (taken >= pending.size()) break;
      const size_t n = pending[taken];
      TSweepResult result;
      bool complete = false;
      try {
        complete = RunSweepPoint(world, runs[n], result, InterruptRequested);
      } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed.exchange(true))
          failure = "run " + std::to_string(runs[n].Index) + ": out of memory (too many agents for this machine)";
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed.exchange(true)) failure = "run " + std::to_string(runs[n].Index) + ": " + e.what();
      }
      if (!complete) break;
      std::lock_guard<std::mutex> lock(mutex);
      results[n] = result;
      finished[n] = 1;
      ++done;
      changed.notify_one();
    }
    TearDownWorld(world);
    std::lock_guard<std::mutex> lock(mutex);
    --working;
    changed.notify_one();
  };

  // Threads the system will not start (a memory or process limit) are
  // done without: the sweep runs on those that started, with the same rows.
  std::vector<std::thread> threads;
  std::string threadError;
  for (int64_t t = 0; t < jobs; ++t) {
    try {
      threads.emplace_back(worker);
    } catch (const std::exception& e) {
      threadError = e.what();
      break;
    }
  }
  const int64_t started = static_cast<int64_t>(threads.size());
  if (started < jobs) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      working -= jobs - started;
    }
    if (started == 0) {
      std::fprintf(err, "path-system: --jobs: no thread could be started (%s); the sweep did not run%s\n",
                   threadError.c_str(), csvDirect ? "" : " and wrote no file");
      return kExitFailed;
    }
    std::fprintf(err, "path-system: --jobs: only %" PRId64 " of %" PRId64 " threads could be started (%s); "
                 "running on %" PRId64 "\n", started, jobs, threadError.c_str(), started);
  }

  TSweepProgress progress(err, count);
  std::string text = SweepCsvHeader();
  size_t written = 0;  // rows before this one are out
  {
    std::unique_lock<std::mutex> lock(mutex);
    int64_t shownDone = -1;
    auto lastShown = std::chrono::steady_clock::now();
    while (true) {
      while (written < runs.size() && finished[written]) {
        AppendSweepRow(text, runs[written], results[written]);
        ++written;
      }
      const int64_t nowDone = done;
      const bool over = working == 0;
      lock.unlock();
      csv.Write(text);
      const auto now = std::chrono::steady_clock::now();
      if (!over && (nowDone != shownDone || now - lastShown > std::chrono::seconds(1))) {
        progress.Show(nowDone);
        shownDone = nowDone;
        lastShown = now;
      }
      lock.lock();
      if (over) break;
      changed.wait_for(lock, std::chrono::milliseconds(250));
    }
  }
  for (std::thread& thread : threads) thread.join();
  progress.Finish();

  if (failed) {
    std::fprintf(err, "path-system: %s; the sweep stopped%s\n", failure.c_str(),
                 csvDirect ? "" : " and wrote no CSV");
    return kExitFailed;
  }

  // Stopped early: after the rows written so far come the other finished
  // runs, still in run order.
  const bool complete = written == runs.size();
  for (size_t n = written; n < runs.size(); ++n)
    if (finished[n]) AppendSweepRow(text, runs[n], results[n]);
  csv.Write(text);

  if (!complete) {
    // Never the final name: it keeps what it held. The finished runs go
    // beside it, for --resume.
    std::string kept = csvToStdout ? "standard output" : options.CsvPath;
    int status = kExitInterrupted;
    if (!csvDirect && done == 0) {
      csv.File.Discard();
      kept.clear();
    } else if (!csvToStdout && (!csv.WriteOk || !csv.File.CommitWithSuffix(".partial", kept, error))) {
      if (!csv.WriteOk) error = options.CsvPath + ".partial: write failed";
      std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
      csv.File.Discard();
      kept.clear();
      status = kExitFailed;
    }
    std::fprintf(err, "path-system: interrupted: INCOMPLETE sweep, %" PRId64 " of %s finished", done,
                 Counted(runs.size(), "run").c_str());
    if (!csvDirect) std::fprintf(err, "; %s left as it was", options.CsvPath.c_str());
    if (!kept.empty())
      std::fprintf(err, "; %s holds those rows in run order (go on with --resume %s)", kept.c_str(),
                   csvToStdout ? "FILE, the rows saved" : kept.c_str());
    std::fprintf(err, "%s\n", options.PlotPath.empty() ? "" : "; no plot written");
    return status;
  }

  int status = kExitOk;
  if (csvToStdout) {
    if (!csv.WriteOk || std::fflush(out) != 0) {
      std::fprintf(err, "path-system: --csv: could not write to standard output\n");
      status = kExitFailed;
    }
  } else if (!csv.WriteOk || !csv.File.Commit(error)) {
    if (!csv.WriteOk) error = options.CsvPath + ": write failed";
    std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
    csv.File.Discard();
    status = kExitFailed;
  }
  // The rows kept by an interrupted run of this CSV are in it now.
  if (status == 0 && !options.ResumePath.empty() && !csvDirect) {
    std::string target;
    if (ResolveSymbolicLinks(options.CsvPath, target, error) && options.ResumePath != "-" &&
        NameTheSameFile(options.ResumePath, target + ".partial"))
      unlink(options.ResumePath.c_str());
  }

  if (plotFile.IsOpen() && !WritePlot(plotFile,
                                      SummarizeSweep(options, runs, results,
                                                     std::vector<bool>(finished.begin(), finished.end())),
                                      plotPainter, err))
    status = kExitFailed;

  if (merging) {
    std::fprintf(err, "done: merged %s of %s from %s\n", Counted(runs.size(), "run").c_str(),
                 Counted(options.Steps, "step").c_str(), Counted(kept.size(), "file").c_str());
    return status;
  }
  std::fprintf(err, "done: %s", Counted(runs.size(), "run").c_str());
  if (options.ShardCount > 1)
    std::fprintf(err, " (shard %d/%d of %" PRId64 ")", options.ShardIndex, options.ShardCount, total);
  if (keptRowCount > 0) std::fprintf(err, ", %zu of them resumed", keptRowCount);
  std::fprintf(err, " of %s on %s, %.2f s\n", Counted(options.Steps, "step").c_str(),
               Counted(started, "thread").c_str(), progress.Seconds());
  return status;
}

int SweepMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
              TSweepPlotPainter plotPainter) {
  TSweepOptions options;
  std::string error;
  if (!ParseSweepOptions(args, options, error)) {
    std::fprintf(err, "path-system: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (options.Help) {
    std::fprintf(out, "usage: path-system --sweep [options]\n%s", SweepUsage().c_str());
    return kExitOk;
  }
  return RunSweep(options, out, err, plotPainter);
}
