#include "sweep/sweep.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <new>
#include <optional>

#include "headless/options.h"
#include "sweep/sweep_csv_sink.h"
#include "sweep/sweep_jobs.h"
#include "sweep/sweep_plan.h"
#include "headless/terminal_line.h"
#include "platform/atomic_file.h"
#include "platform/counted.h"
#include "platform/exit_status.h"
#include "platform/interrupt.h"
#include "platform/random.h"

namespace {

// Progress on a terminal line: runs done of the total, elapsed time and an
// estimate of the time left.
void ShowSweepProgress(TTerminalLine& line, int64_t done, int64_t total) {
  if (!line.Enabled()) return;
  const double elapsed = line.Seconds();
  constexpr int kWidth = 30;
  const int filled = total > 0 ? static_cast<int>(kWidth * done / total) : kWidth;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  char left[48] = "";
  if (done > 0 && done < total)
    std::snprintf(left, sizeof left, ", about %.0f s left", elapsed / done * (total - done));
  char text[160];
  std::snprintf(text, sizeof text, "[%s] %" PRId64 " of %" PRId64 " runs, %.0f s%s", bar.c_str(), done, total, elapsed,
                left);
  line.Show(text);
}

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

// What a failed run threw, in a few words.
std::string FailureText(const TSweepJobsOutcome& outcome) {
  const std::string run = "run " + std::to_string(outcome.FailedRun) + ": ";
  try {
    std::rethrow_exception(outcome.Failure);
  } catch (const std::bad_alloc&) {
    return run + "out of memory (too many agents for this machine)";
  } catch (const std::exception& e) {
    return run + e.what();
  } catch (...) {
    return run + "failed";
  }
}

// --verify: count of the merged runs, chosen at random, run again; each
// must give its merged row byte for byte. False with one line on err for
// the first that does not (or an interrupt).
bool VerifyMergedRuns(int32_t count, const TSweepPlan& plan, const std::vector<TKeptRows>& kept, std::FILE* err) {
  const std::vector<TSweepRun>& runs = plan.Runs;
  std::vector<size_t> slots(runs.size());
  for (size_t n = 0; n < slots.size(); ++n) slots[n] = n;
  const size_t chosen = std::min(static_cast<size_t>(count), slots.size());
  TRandom random(SeedFromClock());
  for (size_t n = 0; n < chosen; ++n) {
    const uint64_t left = slots.size() - n;
    std::swap(slots[n], slots[n + static_cast<size_t>(random.Next() % left)]);
  }
  slots.resize(chosen);
  std::sort(slots.begin(), slots.end());
  TWorld world;
  for (const size_t slot : slots) {
    TSweepResult again;
    if (!RunSweepPoint(world, runs[slot], again, InterruptRequested)) {
      std::fprintf(err, "path-system: interrupted while verifying; nothing written\n");
      return false;
    }
    std::string merged, rerun;
    AppendSweepRow(merged, runs[slot], plan.Results[slot]);
    AppendSweepRow(rerun, runs[slot], again);
    if (merged != rerun) {
      merged.pop_back();
      rerun.pop_back();
      std::string where;
      for (const TKeptRows& file : kept)
        for (const TSweepCsvRow& row : file.Rows)
          if (where.empty() && row.Run.Index == runs[slot].Index)
            where = file.Path + ": line " + std::to_string(row.Line);
      std::fprintf(err, "path-system: --verify: %s: run %" PRId64 " run again gives another row: %s (run again: %s)\n",
                   where.c_str(), runs[slot].Index, merged.c_str(), rerun.c_str());
      return false;
    }
  }
  TearDownWorld(world);
  std::fprintf(err, "verified: %zu of %zu runs, chosen at random, run again give their merged rows\n", chosen,
               runs.size());
  return true;
}

// The rows written before: an interrupted run's (--resume) or the shards'
// of a merge, and the option that named them, for messages.
struct TKeptInput {
  bool Merging = false;
  const char* Option = "--resume";
  std::vector<TKeptRows> Files;
};

// The files a sweep writes, claimed before any run.
struct TSweepOutputs {
  TSweepCsvSink Csv;
  TAtomicFile Plot;
};

// Reads the rows written before, before anything is claimed; without
// --seed, the sweep seed comes from the rows. False after one line on err.
bool ReadKeptRows(TSweepOptions& options, TKeptInput& kept, std::FILE* err) {
  std::string error;
  kept.Merging = !options.MergePaths.empty();
  kept.Option = kept.Merging ? "--merge" : "--resume";
  for (const std::string& path : kept.Merging ? options.MergePaths : std::vector<std::string>{options.ResumePath}) {
    if (path.empty()) continue;
    kept.Files.push_back({path, {}});
    std::string text;
    if (!ReadWholeInput(path, text, error)) {
      std::fprintf(err, "path-system: %s: %s: %s\n", kept.Option, path.c_str(), error.c_str());
      return false;
    }
    if (!ParseSweepCsv(text, kept.Files.back().Rows, error)) {
      // An empty file in a merge is a shard whose rows never came (a node
      // that failed): the runs it lacks are named with how to run them.
      kept.Files.back().Empty = kept.Merging && error == kSweepCsvEmpty;
      if (!kept.Files.back().Empty) {
        std::fprintf(err, "path-system: %s: %s: %s\n", kept.Option, path.c_str(), error.c_str());
        return false;
      }
    }
  }
  if (!TakeSweepSeed(options, kept.Files, error)) {
    std::fprintf(err, "path-system: %s: %s\n", kept.Option, error.c_str());
    return false;
  }
  if (!options.ResumePath.empty() && options.ShardCount > 1 && !options.Settings.Seed) {
    std::fprintf(err, "path-system: %s (%s has no rows to take it from)\n", kShardNeedsSeed,
                 InputName(options.ResumePath));
    return false;
  }
  // Without rows nor --seed the resumed sweep would take a new seed from
  // the clock: other runs than those of the sweep it goes on with.
  if (!kept.Merging && !options.ResumePath.empty() && !options.Settings.Seed) {
    std::fprintf(err, "path-system: --resume: %s has no rows to take the sweep seed from; give --seed\n",
                 InputName(options.ResumePath));
    return false;
  }
  if (kept.Merging && !options.Settings.Seed) {
    std::fprintf(err, "path-system: --merge: no rows in any file to take the sweep seed from; give --seed\n");
    return false;
  }
  return true;
}

// Claims the output files before any run, so an unwritable one is refused
// up front and nothing under the final names changes until the end. False
// after one line on err.
bool ClaimSweepOutputs(const TSweepOptions& options, std::FILE* out, TSweepOutputs& outputs, std::FILE* err) {
  std::string error;
  if (!outputs.Csv.Open(options.CsvPath, out, error)) {
    std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
    return false;
  }
  if (!options.PlotPath.empty() && !outputs.Plot.Open(options.PlotPath, error)) {
    std::fprintf(err, "path-system: --plot: %s\n", error.c_str());
    return false;
  }
  return true;
}

// The runs of the sweep with the kept rows taken as finished; a merge must
// hold them all and, with --verify, give some of them again. Prints the
// seed (and what is resumed). The exit status when the sweep ends here.
std::optional<int> PlanSweepRuns(const TSweepOptions& options, const TKeptInput& kept, TSweepPlan& plan,
                                 std::FILE* err) {
  std::string error;
  plan = PlanSweep(options, GivenOrClockSeed(options.Settings.Seed));
  if (!TakeKeptRows(plan, kept.Files,
                    kept.Merging ? "give --merge the options of the shards" : "give the options of the interrupted run",
                    error)) {
    std::fprintf(err, "path-system: %s: %s\n", kept.Option, error.c_str());
    return kExitBadInput;
  }
  const size_t count = plan.Runs.size();
  if (kept.Merging && plan.Kept != count) {
    std::fprintf(err, "path-system: --merge: %s\n", MissingRuns(plan, kept.Files).c_str());
    return kExitBadInput;
  }
  if (kept.Merging && options.Verify > 0 && !VerifyMergedRuns(options.Verify, plan, kept.Files, err))
    return InterruptRequested() ? kExitInterrupted : kExitBadInput;
  std::fprintf(err, "seed %" PRIu64 "\n", *plan.Options.Settings.Seed);
  if (!kept.Merging && plan.Kept > 0)
    std::fprintf(err, "resuming: %zu of %s finished in %s\n", plan.Kept, Counted(count, "run").c_str(),
                 InputName(options.ResumePath));
  return std::nullopt;
}

// Runs what the plan has left on threads, the rows into csv as they come in
// run order, with progress on a terminal line.
TSweepJobsOutcome RunPlannedJobs(TSweepPlan& plan, int64_t jobs, TSweepCsvSink& csv, const TThreadStarter& startThread,
                                 TTerminalLine& progress, std::FILE* err) {
  int64_t shownDone = -1;
  auto lastShown = std::chrono::steady_clock::now();
  TSweepJobsHooks hooks;
  hooks.Jobs = jobs;
  hooks.Stop = InterruptRequested;
  hooks.StartThread = startThread;
  hooks.Started = [&](int64_t started, int64_t asked, const std::string& why) {
    if (started == asked) return;
    if (started == 0)
      std::fprintf(err, "path-system: --jobs: no thread could be started (%s); the sweep did not run%s\n",
                   why.c_str(), csv.Direct() ? "" : " and wrote no file");
    else
      std::fprintf(err, "path-system: --jobs: only %" PRId64 " of %" PRId64 " threads could be started (%s); "
                   "running on %" PRId64 "\n", started, asked, why.c_str(), started);
  };
  hooks.Rows = &csv;
  hooks.Wait = [&](int64_t done, bool over) {
    const auto now = std::chrono::steady_clock::now();
    if (!over && (done != shownDone || now - lastShown > std::chrono::seconds(1))) {
      ShowSweepProgress(progress, done, static_cast<int64_t>(plan.Runs.size()));
      shownDone = done;
      lastShown = now;
    }
    return true;
  };
  return RunSweepJobs(plan, hooks);
}

// Stopped early: after the rows written so far come the other finished
// runs, still in run order. Never the final name: it keeps what it held.
// The finished runs go beside it, for --resume. Returns the exit status.
int KeepWhatIsDone(const TSweepOptions& options, const TSweepPlan& plan, int64_t done, TSweepCsvSink& csv,
                   std::FILE* err) {
  const size_t count = plan.Runs.size();
  size_t n = 0;
  while (n < count && plan.Finished[n]) ++n;
  for (; n < count; ++n)
    if (plan.Finished[n]) csv.Add(plan.Runs[n], plan.Results[n]);
  std::string keptPath, error;
  int status = kExitInterrupted;
  if (!csv.CommitPartial(done > 0, keptPath, error)) {
    std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
    status = kExitFailed;
  }
  std::fprintf(err, "path-system: interrupted: INCOMPLETE sweep, %" PRId64 " of %s finished", done,
               Counted(count, "run").c_str());
  if (!csv.Direct()) std::fprintf(err, "; %s left as it was", options.CsvPath.c_str());
  if (!keptPath.empty())
    std::fprintf(err, "; %s holds those rows in run order (go on with --resume %s)", keptPath.c_str(),
                 csv.ToStandardOutput() ? "FILE, the rows saved" : keptPath.c_str());
  std::fprintf(err, "%s\n", options.PlotPath.empty() ? "" : "; no plot written");
  return status;
}

// Every run finished: the CSV into place (the .partial file it resumed
// from goes), then the plot. Returns the exit status.
int CommitSweepOutputs(const TSweepOptions& options, const TSweepPlan& plan, TSweepOutputs& outputs,
                       TSweepPlotPainter plotPainter, std::FILE* err) {
  std::string error;
  int status = kExitOk;
  if (!outputs.Csv.Commit(error)) {
    std::fprintf(err, "path-system: --csv: %s\n", error.c_str());
    status = kExitFailed;
  }
  // The rows kept by an interrupted run of this CSV are in it now.
  if (status == 0 && !options.ResumePath.empty() && !outputs.Csv.Direct()) {
    std::string target;
    if (ResolveSymbolicLinks(options.CsvPath, target, error) && options.ResumePath != "-" &&
        NameTheSameFile(options.ResumePath, target + ".partial"))
      unlink(options.ResumePath.c_str());
  }
  if (outputs.Plot.IsOpen() &&
      !WritePlot(outputs.Plot,
                 SummarizeSweep(plan.Options, plan.Runs, plan.Results,
                                std::vector<bool>(plan.Finished.begin(), plan.Finished.end())),
                 plotPainter, err))
    status = kExitFailed;
  return status;
}

// The closing line: what was merged, or what ran, where and how long.
void PrintSweepDone(const TSweepOptions& options, const TSweepPlan& plan, const TKeptInput& kept,
                    int64_t threads, double seconds, std::FILE* err) {
  const size_t count = plan.Runs.size();
  if (kept.Merging) {
    std::fprintf(err, "done: merged %s of %s from %s\n", Counted(count, "run").c_str(),
                 Counted(options.Settings[TSettingId::Steps], "step").c_str(), Counted(kept.Files.size(), "file").c_str());
    return;
  }
  std::fprintf(err, "done: %s", Counted(count, "run").c_str());
  if (options.ShardCount > 1)
    std::fprintf(err, " (shard %d/%d of %" PRId64 ")", options.ShardIndex, options.ShardCount, plan.Total);
  if (plan.Kept > 0) std::fprintf(err, ", %zu of them resumed", plan.Kept);
  std::fprintf(err, " of %s on %s, %.2f s\n", Counted(options.Settings[TSettingId::Steps], "step").c_str(),
               Counted(threads, "thread").c_str(), seconds);
}

}  // namespace

// The phases of a sweep: read what is kept, claim the outputs, plan, run,
// then finish or keep what is done.
int RunSweep(const TSweepOptions& given, std::FILE* out, std::FILE* err, TSweepPlotPainter plotPainter,
             const TThreadStarter& startThread) {
  if (!given.PlotPath.empty() && !plotPainter) {
    std::fprintf(err, "path-system: --plot: this build has no plotting (it needs QtGui)\n");
    return kExitBadInput;
  }
  if (!given.FromCsvPath.empty()) return PlotSweepCsv(given, err, plotPainter);
  TSweepOptions options = given;
  TKeptInput kept;
  if (!ReadKeptRows(options, kept, err)) return kExitBadInput;
  // Catch Ctrl-C and the like before any temporary file exists, so an
  // interrupt at any point still runs the destructors that remove them.
  const TInterruptScope interruptScope;
  TSweepOutputs outputs;
  if (!ClaimSweepOutputs(options, out, outputs, err)) return kExitBadInput;
  TSweepPlan plan;
  if (const std::optional<int> status = PlanSweepRuns(options, kept, plan, err)) return *status;

  TTerminalLine progress(err);
  const TSweepJobsOutcome jobs = RunPlannedJobs(plan, options.Jobs, outputs.Csv, startThread, progress, err);
  if (jobs.Started == 0 && jobs.Asked > 0) return kExitFailed;
  progress.Clear();
  if (jobs.Failure) {
    std::fprintf(err, "path-system: %s; the sweep stopped%s\n", FailureText(jobs).c_str(),
                 outputs.Csv.Direct() ? "" : " and wrote no CSV");
    return kExitFailed;
  }
  if (jobs.Done < static_cast<int64_t>(plan.Runs.size()))
    return KeepWhatIsDone(options, plan, jobs.Done, outputs.Csv, err);

  const int status = CommitSweepOutputs(options, plan, outputs, plotPainter, err);
  PrintSweepDone(options, plan, kept, jobs.Started, progress.Seconds(), err);
  return status;
}

int SweepMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
              TSweepPlotPainter plotPainter, const TThreadStarter& startThread) {
  return ParseAndRun(args, ParseSweepOptions, "--sweep", SweepUsage, out, err, [&](const TSweepOptions& options) {
    return RunSweep(options, out, err, plotPainter, startThread);
  });
}
