/*
 * Splits a field pass between the calling thread and one helper thread through two counters.
 * AdvanceFieldPass stores the lower half in Work and raises Posted. The helper's Loop runs it and
 * sets Finished to the same number, which the caller awaits before merging the bounds. The
 * constructor puts the helper in a thread-local pointer, where AdvanceFieldPass finds it, and the
 * destructor puts the previous one back, so nested objects must end in reverse order on the thread
 * that made them.
 */
#include "simulation/field_threads.h"

#include <emmintrin.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <thread>

namespace {

// About a millisecond of pauses before a waiting thread goes to sleep: the
// gaps between the passes of a run are far shorter.
constexpr int kSpins = 20000;

// Waits until counter differs from seen: spinning first, then asleep.
uint64_t AwaitChange(const std::atomic<uint64_t>& counter, uint64_t seen) {
  for (int n = 0; n < kSpins; ++n) {
    const uint64_t now = counter.load(std::memory_order_acquire);
    if (now != seen) return now;
    _mm_pause();
  }
  for (;;) {
    // Sleeps only while the counter still equals seen, so a change made just before this call is
    // not missed.
    counter.wait(seen, std::memory_order_acquire);
    const uint64_t now = counter.load(std::memory_order_acquire);
    if (now != seen) return now;
  }
}

inline double Larger(double a, double b) { return a > b ? a : b; }
inline double Smaller(double a, double b) { return a < b ? a : b; }

thread_local TFieldPassThreads::THelper* t_helper = nullptr;

}  // namespace

struct TFieldPassThreads::THelper {
  std::atomic<uint64_t> Posted{0};    // passes handed over (and one more to stop)
  std::atomic<uint64_t> Finished{0};  // passes done
  std::atomic<bool> Quit{false};
  TFieldPass* Work = nullptr;         // written before Posted moves on
  std::thread Thread;

  void Loop() {
    uint64_t seen = 0;
    for (;;) {
      seen = AwaitChange(Posted, seen);
      if (Quit.load(std::memory_order_acquire)) return;
      ActiveFieldKernel().Advance(*Work);
      Finished.store(seen, std::memory_order_release);
      Finished.notify_one();
    }
  }
};

TFieldPassThreads::TFieldPassThreads(int threads) {
  if (threads < 2) return;
  helper_ = new THelper;
  helper_->Thread = std::thread([helper = helper_] { helper->Loop(); });
  previous_ = t_helper;
  t_helper = helper_;
}

TFieldPassThreads::~TFieldPassThreads() {
  if (!helper_) return;
  t_helper = previous_;
  // Quit is set before Posted moves, so the helper woken by the new count sees it and leaves
  // without running Work again.
  helper_->Quit.store(true, std::memory_order_release);
  helper_->Posted.fetch_add(1, std::memory_order_acq_rel);
  helper_->Posted.notify_one();
  helper_->Thread.join();
  delete helper_;
}

void AdvanceFieldPass(TFieldPass& pass) {
  TFieldPassThreads::THelper* const helper = t_helper;
  if (!helper || pass.Rows < 2 || static_cast<int64_t>(pass.Rows) * pass.Columns < kSplitFieldCells) {
    ActiveFieldKernel().Advance(pass);
    return;
  }
  // The helper takes the lower rows, this thread the upper ones.
  const int32_t half = pass.Rows / 2;
  // With 5 rows, upper gets rows 0 and 1, and lower gets 3 rows starting 2 * Columns cells into
  // Field.
  TFieldPass upper = pass, lower = pass;
  upper.Rows = half;
  lower.Rows = pass.Rows - half;
  lower.Field = pass.Field + static_cast<size_t>(half) * pass.Columns;
  for (int k = 0; k < pass.Steps && k < static_cast<int>(std::size(pass.RowRuns)); ++k)
    if (pass.RowRuns[k]) lower.RowRuns[k] = pass.RowRuns[k] + half;
  // lower lives on this stack frame, so the function must not return before Finished reaches the
  // ticket.
  helper->Work = &lower;
  const uint64_t ticket = helper->Posted.load(std::memory_order_relaxed) + 1;
  helper->Posted.store(ticket, std::memory_order_release);
  helper->Posted.notify_one();
  ActiveFieldKernel().Advance(upper);
  for (uint64_t done = helper->Finished.load(std::memory_order_acquire); done != ticket;)
    done = AwaitChange(helper->Finished, done);
  // Each half has bounds of its own rows only, so they are merged after the wait.
  if (pass.WantBounds) {
    pass.Max = Larger(upper.Max, lower.Max);
    pass.Min = Smaller(upper.Min, lower.Min);
  }
  if (pass.WantBefore) {
    pass.BeforeMax = Larger(upper.BeforeMax, lower.BeforeMax);
    pass.BeforeMin = Smaller(upper.BeforeMin, lower.BeforeMin);
  }
}
