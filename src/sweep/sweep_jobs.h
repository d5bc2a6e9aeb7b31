#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "sweep/sweep_csv_sink.h"
#include "sweep/sweep_plan.h"

// The runs of a sweep on threads, each run on a world of its own, for the
// command line and the Python module alike.

// The cores this process may run on (taskset, cgroup cpusets), at least 1.
int32_t UsableCores();

// Starts a thread doing the work, as std::thread does; throws (a
// std::system_error, say) when the system will not start one.
using TThreadStarter = std::function<std::thread(const std::function<void()>& work)>;

// What the calling thread does while the runs go on.
struct TSweepJobsHooks {
  // Threads asked for: at least 1, or 0 or less for one per core this
  // process may use; never more than runs to do.
  int64_t Jobs = 0;
  // Asked between the steps of every run: true stops the runs in progress
  // and starts no more. May be null.
  bool (*Stop)() = nullptr;
  // How long the calling thread sleeps when no run finishes.
  std::chrono::milliseconds Period{250};
  // Once the threads are started, with how many of how many asked for and,
  // when fewer started, why. May be empty.
  std::function<void(int64_t started, int64_t asked, const std::string& why)> Started;
  // Where the rows go: each finished run whose runs before it have all
  // finished is added, in run order, and the rows are written at every
  // wake-up. May be null (Python keeps plan.Results instead).
  TSweepCsvSink* Rows = nullptr;
  // Each finished run whose runs before it have all finished, in run order,
  // by its place in plan.Runs (after its row is added). May be empty.
  std::function<void(size_t slot)> InOrder;
  // After each wake-up's rows are written, with the runs finished so far (kept
  // ones included) and whether every thread has ended; false stops the
  // runs as Stop does. May be empty.
  std::function<bool(int64_t done, bool over)> Wait;
  // Starts each thread; empty: std::thread. Tests give one that refuses
  // past a count, as a thread or memory limit does.
  TThreadStarter StartThread;
};

struct TSweepJobsOutcome {
  int64_t Asked = 0;    // threads asked for
  int64_t Started = 0;  // threads that started
  // The first run that failed (out of memory, ...) and what it threw; the
  // other threads take no further run after it.
  int64_t FailedRun = -1;
  std::exception_ptr Failure;
  // Runs finished, kept ones included: plan.Finished tells which.
  int64_t Done = 0;
};

// Runs every run of the plan not finished yet, taking them in run order,
// on the calling thread's behalf: it only starts the threads, calls the
// hooks and waits. Results land in plan.Results and plan.Finished. Threads
// the system will not start (a memory or process limit) are done without:
// the runs go on those that started, with the same results; when none
// started, nothing runs.
TSweepJobsOutcome RunSweepJobs(TSweepPlan& plan, const TSweepJobsHooks& hooks);
