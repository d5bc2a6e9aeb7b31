#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

// Copies of a run's state, kept every Interval() steps within a memory
// budget, so that going back to any step is a copy and at most an
// interval's steps. When a new copy would pass the budget, every second
// copy goes and the interval doubles: a run of any length keeps copies
// spread evenly over it, never more than the budget. A state larger than
// the whole budget is never kept (going back then starts from the setup).
template <class TState>
class TSnapshotRing {
 public:
  TSnapshotRing(size_t budgetBytes, int64_t firstInterval)
      : budget_(budgetBytes), firstInterval_(firstInterval < 1 ? 1 : firstInterval), interval_(firstInterval_) {}

  // Forgets every copy; the interval starts afresh.
  void Clear() {
    copies_.clear();
    bytes_ = 0;
    interval_ = firstInterval_;
  }

  int64_t Interval() const { return interval_; }
  size_t Bytes() const { return bytes_; }
  size_t Budget() const { return budget_; }
  size_t Count() const { return copies_.size(); }

  // Steps from step to the next step at which a copy is due (at least 1);
  // with no budget none ever is, and a run need not stop for one.
  int64_t StepsToNext(int64_t step) const {
    if (budget_ == 0) return INT64_MAX;
    return interval_ - ((step % interval_) + interval_) % interval_;
  }

  // Keeps a copy of state, which takes bytes, when one is due at step (a
  // multiple of the interval) and none is kept there yet. makeCopy is
  // called only then.
  template <class TMakeCopy>
  void Offer(int64_t step, size_t bytes, TMakeCopy&& makeCopy) {
    if (budget_ == 0 || step < 0 || step % interval_ != 0 || copies_.count(step) || bytes > budget_) return;
    while (bytes_ + bytes > budget_) {
      Thin();
      if (step % interval_ != 0) return;
    }
    copies_.emplace(step, TCopy{makeCopy(), bytes});
    bytes_ += bytes;
  }

  // The copy at the latest step at or before step, with its step; null if none.
  const std::pair<const int64_t, std::pair<TState, size_t>>* AtOrBefore(int64_t step) const {
    auto it = copies_.upper_bound(step);
    if (it == copies_.begin()) return nullptr;
    return &*std::prev(it);
  }

  // Forgets the copies after step: the run goes another way from there.
  void DropAfter(int64_t step) {
    for (auto it = copies_.upper_bound(step); it != copies_.end();) {
      bytes_ -= it->second.second;
      it = copies_.erase(it);
    }
  }

 private:
  using TCopy = std::pair<TState, size_t>;

  void Thin() {
    interval_ *= 2;
    for (auto it = copies_.begin(); it != copies_.end();) {
      if (it->first % interval_ != 0) {
        bytes_ -= it->second.second;
        it = copies_.erase(it);
      } else {
        ++it;
      }
    }
  }

  size_t budget_;
  int64_t firstInterval_;
  int64_t interval_;
  size_t bytes_ = 0;
  std::map<int64_t, TCopy> copies_;
};
