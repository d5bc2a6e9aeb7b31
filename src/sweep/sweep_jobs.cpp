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

}  // namespace

TSweepJobsOutcome RunSweepJobs(TSweepPlan& plan, const TSweepJobsHooks& hooks) {
  TSweepJobsOutcome outcome;
  const std::vector<size_t> pending = PendingRuns(plan);
  const int64_t pendingCount = static_cast<int64_t>(pending.size());
  outcome.Asked = pending.empty() ? 0
                                  : std::max<int64_t>(1, std::min<int64_t>(hooks.Jobs > 0 ? hooks.Jobs : UsableCores(),
                                                                           pendingCount));

  // Workers take the next run, each on its own world; results land in
  // their slot under the lock, and the calling thread hands them on in order.
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<bool> stopped{false};
  int64_t done = static_cast<int64_t>(plan.Kept);
  int64_t working = outcome.Asked;
  auto worker = [&] {
    tStopped = &stopped;
    tStop = hooks.Stop;
    TWorld world;
    while (!failed && !RunStops()) {
      const size_t taken = next++;
      if (taken >= pending.size()) break;
      const size_t n = pending[taken];
      TSweepResult result;
      bool complete = false;
      try {
        complete = RunSweepPoint(world, plan.Runs[n], result, RunStops);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failed.exchange(true)) {
          outcome.FailedRun = plan.Runs[n].Index;
          outcome.Failure = std::current_exception();
        }
      }
      if (!complete) break;
      std::lock_guard<std::mutex> lock(mutex);
      plan.Results[n] = result;
      plan.Finished[n] = 1;
      ++done;
      changed.notify_one();
    }
    TearDownWorld(world);
    std::lock_guard<std::mutex> lock(mutex);
    --working;
    changed.notify_one();
  };

  std::vector<std::thread> threads;
  std::string threadError;
  try {
    // Room for every thread first: a started thread never waits on an
    // allocation that could fail and leave it unjoined.
    threads.reserve(static_cast<size_t>(outcome.Asked));
    const std::function<void()> work = worker;
    for (int64_t t = 0; t < outcome.Asked; ++t)
      threads.push_back(hooks.StartThread ? hooks.StartThread(work) : std::thread(work));
  } catch (const std::exception& e) {
    threadError = e.what();
  }
  outcome.Started = static_cast<int64_t>(threads.size());
  {
    std::lock_guard<std::mutex> lock(mutex);
    working -= outcome.Asked - outcome.Started;
  }
  if (hooks.Started) hooks.Started(outcome.Started, outcome.Asked, threadError);
  if (outcome.Started == 0 && outcome.Asked > 0) {
    outcome.Done = done;
    return outcome;
  }

  size_t inOrder = 0;  // runs before this one are handed on
  std::vector<size_t> ready;
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (true) {
      ready.clear();
      while (inOrder < plan.Runs.size() && plan.Finished[inOrder]) ready.push_back(inOrder++);
      const int64_t nowDone = done;
      const bool over = working == 0;
      lock.unlock();
      for (const size_t slot : ready) {
        if (hooks.Rows) hooks.Rows->Add(plan.Runs[slot], plan.Results[slot]);
        if (hooks.InOrder) hooks.InOrder(slot);
      }
      if (hooks.Rows) hooks.Rows->Write();
      if (hooks.Wait && !hooks.Wait(nowDone, over)) stopped = true;
      lock.lock();
      if (over) break;
      changed.wait_for(lock, hooks.Period);
    }
  }
  for (std::thread& thread : threads) thread.join();
  outcome.Done = done;
  return outcome;
}
