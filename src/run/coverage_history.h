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
  // Records steps steps at once, the share being that after the last of
  // them: the same as Record after each step, as long as no sample falls
  // among them before the last, i.e. for 1 <= steps <= StepsToNextSample().
  void RecordSteps(int64_t steps, double share) {
    steps_ += steps;
    latest_ = share;
    untilNext_ -= steps;
    if (untilNext_ == 0) Store(share);
  }
  // Steps until the next one that stores a sample, that one included.
  int64_t StepsToNextSample() const { return untilNext_; }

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
