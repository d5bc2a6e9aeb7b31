#include "run/coverage_history.h"

#include <algorithm>

TCoverageHistory::TCoverageHistory(size_t capacity) : capacity_(std::max<size_t>(2, capacity & ~size_t{1})) {
  samples_.reserve(capacity_);
}

void TCoverageHistory::Clear() {
  samples_.clear();
  stride_ = 1;
  untilNext_ = 1;
  steps_ = 0;
  latest_ = 0.0;
}

void TCoverageHistory::Store(double share) {
  samples_.push_back(share);
  untilNext_ = stride_;
  if (samples_.size() < capacity_) return;
  // Keep the samples at even multiples of the stride (indices 1, 3, 5 ...),
  // which are the multiples of the doubled one.
  for (size_t i = 1; i < samples_.size(); i += 2) samples_[i / 2] = samples_[i];
  samples_.resize(samples_.size() / 2);
  stride_ *= 2;
  untilNext_ = stride_;
}
