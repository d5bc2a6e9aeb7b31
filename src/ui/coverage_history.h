#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The share of visited cells over the steps of one run, in bounded memory.
// Sample i holds the share after step (i + 1) * Stride(). When the samples
// fill their capacity, every second one goes and the stride doubles, so a
// run of any length keeps at most Capacity() samples spread evenly over it.
// Recording is a countdown per step; only every Stride()-th step stores.
class TCoverageHistory {
 public:
  // capacity: even, at least 2.
  explicit TCoverageHistory(size_t capacity = 512);

  void Clear();
  // Called once after every step since the last Clear, with the share then.
  void Record(double share) {
    ++steps_;
    latest_ = share;
    if (--untilNext_ == 0) Store(share);
  }

  int64_t Steps() const { return steps_; }
  double Latest() const { return latest_; }  // 0 before the first step
  int64_t Stride() const { return stride_; }
  size_t Capacity() const { return capacity_; }
  const std::vector<double>& Samples() const { return samples_; }

 private:
  void Store(double share);

  size_t capacity_;
  std::vector<double> samples_;
  int64_t stride_ = 1;
  int64_t untilNext_ = 1;
  int64_t steps_ = 0;
  double latest_ = 0.0;
};
