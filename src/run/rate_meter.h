#pragma once
#include <cstdint>
#include <deque>
#include <optional>

// Steps per second over the last second, from a running count of steps
// noted at given times (nanoseconds from any fixed start). It reads no
// clock of its own: the window hands it the time, tests drive it.
class TRateMeter {
 public:
  static constexpr int64_t kSpanNs = 1'000'000'000;

  // Forgets what it saw: after a start, a change of pace. The next rate
  // comes a whole second after this.
  void Restart(int64_t nowNs, int64_t steps);
  // The running count at a moment; times and counts never go back.
  void Note(int64_t nowNs, int64_t steps);
  // Steps per second over the newest second at least: from the last note
  // at or before a second before the newest note, up to the newest. None
  // until a second has been seen since the restart.
  std::optional<double> Rate() const;

 private:
  struct TSample {
    int64_t TimeNs;
    int64_t Steps;
  };
  std::deque<TSample> samples_;
};

// The rate worth showing beside the chosen pace (steps per second; pace <
// 0 is as fast as it goes): at the fastest pace the measured rate itself,
// at any other pace only when it falls clearly short, by more than 5 % and
// more than one step per second. Rounded to whole steps per second.
std::optional<int64_t> RateToShow(std::optional<double> rate, int32_t pace);
