#include "sweep/sweep_jobs.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sweep/sweep_runs.h"
#include "simulation/world.h"

int32_t UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int32_t>(count) : 1;
}

namespace {

// What a run asks between its steps, set for each thread of the jobs: the
// jobs' own stop (a Wait that said no) and the caller's Stop.
thread_local const std::atomic<bool>* tStopped = nullptr;
thread_local bool (*tStop)() = nullptr;
bool RunStops() { return tStopped->load(std::memory_order_relaxed) || (tStop && tStop()); }

// What the threads of one RunSweepJobs share with the calling thread.
// Workers take the next run, each on its own world; results land in their
// slot under the lock, and the calling thread hands them on in order.
struct TJobsShared {
  TJobsShared(TSweepPlan& plan, const TSweepJobsHooks& hooks) : Plan(plan), Hooks(hooks) {}

  TSweepPlan& Plan;
  const TSweepJobsHooks& Hooks;
  const std::vector<size_t> Pending = PendingRuns(Plan);
  TSweepJobsOutcome Outcome;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::atomic<size_t> Next{0};
  std::atomic<bool> Failed{false};
  std::atomic<bool> Stopped{false};
  int64_t Done = static_cast<int64_t>(Plan.Kept);
  int64_t Working = 0;  // threads not ended
};

// One thread's work: the next run not taken, until none is left, one
// fails or the runs stop.
void Work(TJobsShared& jobs) {
  tStopped = &jobs.Stopped;
  tStop = jobs.Hooks.Stop;
  TSweepPlan& plan = jobs.Plan;
  TWorld world;
  while (!jobs.Failed && !RunStops()) {
    const size_t taken = jobs.Next++;
    if (taken >= jobs.Pending.size()) break;
    const size_t n = jobs.Pending[taken];
    TSweepResult result;
    bool complete = false;
    try {
      complete = RunSweepPoint(world, plan.Runs[n], result, RunStops);
    } catch (...) {
      std::lock_guard<std::mutex> lock(jobs.Mutex);
      if (!jobs.Failed.exchange(true)) {
        jobs.Outcome.FailedRun = plan.Runs[n].Index;
        jobs.Outcome.Failure = std::current_exception();
      }
    }
    if (!complete) break;
    std::lock_guard<std::mutex> lock(jobs.Mutex);
    plan.Results[n] = result;
    plan.Finished[n] = 1;
    ++jobs.Done;
    jobs.Changed.notify_one();
  }
  TearDownWorld(world);
  std::lock_guard<std::mutex> lock(jobs.Mutex);
  --jobs.Working;
  jobs.Changed.notify_one();
}

// Starts the threads asked for, as many as the system will; the reason
// when it would not start them all.
std::string StartThreads(TJobsShared& jobs, std::vector<std::thread>& threads) {
  const int64_t asked = jobs.Outcome.Asked;
  jobs.Working = asked;
  std::string threadError;
  try {
    // Room for every thread first: a started thread never waits on an
    // allocation that could fail and leave it unjoined.
    threads.reserve(static_cast<size_t>(asked));
    const std::function<void()> work = [&jobs] { Work(jobs); };
    for (int64_t t = 0; t < asked; ++t)
      threads.push_back(jobs.Hooks.StartThread ? jobs.Hooks.StartThread(work) : std::thread(work));
  } catch (const std::exception& e) {
    threadError = e.what();
  }
  jobs.Outcome.Started = static_cast<int64_t>(threads.size());
  std::lock_guard<std::mutex> lock(jobs.Mutex);
  jobs.Working -= asked - jobs.Outcome.Started;
  return threadError;
}

// The calling thread's part until every thread has ended: the finished
// runs handed on in run order, the rows written, Wait asked at each
// wake-up.
void HandOnInOrder(TJobsShared& jobs) {
  const TSweepPlan& plan = jobs.Plan;
  const TSweepJobsHooks& hooks = jobs.Hooks;
  size_t inOrder = 0;  // runs before this one are handed on
  std::vector<size_t> ready;
  std::unique_lock<std::mutex> lock(jobs.Mutex);
  while (true) {
    ready.clear();
    while (inOrder < plan.Runs.size() && plan.Finished[inOrder]) ready.push_back(inOrder++);
    const int64_t nowDone = jobs.Done;
    const bool over = jobs.Working == 0;
    lock.unlock();
    for (const size_t slot : ready) {
      if (hooks.Rows) hooks.Rows->Add(plan.Runs[slot], plan.Results[slot]);
      if (hooks.InOrder) hooks.InOrder(slot);
    }
    if (hooks.Rows) hooks.Rows->Write();
    if (hooks.Wait && !hooks.Wait(nowDone, over)) jobs.Stopped = true;
    lock.lock();
    if (over) break;
    jobs.Changed.wait_for(lock, hooks.Period);
  }
}

}  // namespace

TSweepJobsOutcome RunSweepJobs(TSweepPlan& plan, const TSweepJobsHooks& hooks) {
  TJobsShared jobs{plan, hooks};
  const int64_t pendingCount = static_cast<int64_t>(jobs.Pending.size());
  jobs.Outcome.Asked =
      jobs.Pending.empty()
          ? 0
          : std::max<int64_t>(1, std::min<int64_t>(hooks.Jobs > 0 ? hooks.Jobs : UsableCores(), pendingCount));
  std::vector<std::thread> threads;
  const std::string threadError = StartThreads(jobs, threads);
  if (hooks.Started) hooks.Started(jobs.Outcome.Started, jobs.Outcome.Asked, threadError);
  if (jobs.Outcome.Started == 0 && jobs.Outcome.Asked > 0) {
    jobs.Outcome.Done = jobs.Done;
    return jobs.Outcome;
  }
  HandOnInOrder(jobs);
  for (std::thread& thread : threads) thread.join();
  jobs.Outcome.Done = jobs.Done;
  return jobs.Outcome;
}
