#include "run/pacer.h"

#include <algorithm>

void TPacer::SetPace(int32_t pace) {
  pace_ = pace;
  Start();
}

void TPacer::TimeoutAt(int64_t nowNs) {
  timeoutMs_ = nowNs / 1000000;
  if (!ticking_ || timeoutMs_ - nextTickMs_ > kMaxLateTicks) nextTickMs_ = timeoutMs_;
  ticking_ = true;
}

bool TPacer::AnotherTickDue() { return ++nextTickMs_ <= timeoutMs_; }

int64_t TPacer::StepsOfTick() {
  credit_ += pace_;
  const int64_t steps = credit_ / kTicksPerSecond;
  credit_ %= kTicksPerSecond;
  return steps;
}

int TPacer::MillisecondsToScreen(int64_t nowNs) const {
  const int64_t wait = ScreenDueAt() - nowNs;
  return static_cast<int>(std::clamp<int64_t>((wait + 999999) / 1000000, 0, kScreenIntervalMs));
}

int64_t TPacer::NextRunOfFrame(int64_t startNs, int64_t nowNs, int64_t done) const {
  const int64_t perStep = std::max<int64_t>(1, (nowNs - startNs) / std::max<int64_t>(1, done));
  return std::max<int64_t>(1, (ScreenDueAt() - nowNs) / perStep / 2);
}
