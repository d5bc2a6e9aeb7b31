/*
 * Measures a step rate over a sliding window of samples, and decides whether it is worth showing
 * beside the pace.
 */
#include "run/rate_meter.h"

#include <cmath>

void TRateMeter::Restart(int64_t nowNs, int64_t steps) {
  samples_.clear();
  samples_.push_back({nowNs, steps});
}

void TRateMeter::Note(int64_t nowNs, int64_t steps) {
  if (samples_.empty()) {
    Restart(nowNs, steps);
    return;
  }
  samples_.push_back({nowNs, steps});
  // Keep one sample at or before a second ago as the start of the span.
  while (samples_.size() > 2 && samples_[1].TimeNs <= nowNs - kSpanNs) samples_.pop_front();
}

std::optional<double> TRateMeter::Rate() const {
  if (samples_.size() < 2) return std::nullopt;
  const TSample& first = samples_.front();
  const TSample& last = samples_.back();
  const int64_t span = last.TimeNs - first.TimeNs;
  // Too short a span gives no rate yet.
  if (span < kSpanNs) return std::nullopt;
  return static_cast<double>(last.Steps - first.Steps) * 1e9 / static_cast<double>(span);
}

std::optional<int64_t> RateToShow(std::optional<double> rate, int32_t pace) {
  if (!rate) return std::nullopt;
  const auto rounded = static_cast<int64_t>(std::llround(*rate));
  if (pace < 0) return rounded;
  // Both limits must be passed: at pace 1000, 949 is shown; at pace 10, 9.2 is below 9.5 but not
  // below 9, so it is not.
  if (*rate < 0.95 * pace && *rate < pace - 1.0) return rounded;
  return std::nullopt;
}
