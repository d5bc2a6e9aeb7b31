#include "run/pacer.h"

#include <algorithm>

void TPacer::SetPace(int32_t pace) {
  pace_ = pace;
  Start();
}

int64_t TPacer::FirstTickOwed(int64_t nowMs, int64_t dueMs) const {
  return !ticking_ || nowMs - dueMs > kMaxLateTicks ? nowMs : nextTickMs_;
}

void TPacer::TimeoutAt(int64_t nowNs) {
  timeoutMs_ = nowNs / 1000000;
  nextTickMs_ = FirstTickOwed(timeoutMs_, nextTickMs_);
  ticking_ = true;
}

bool TPacer::AnotherTickDue() { return ++nextTickMs_ <= timeoutMs_; }

int64_t TPacer::StepsOfTick() { return StepsOfTicks(1); }

int64_t TPacer::StepsOfTicks(int64_t ticks) {
  credit_ += ticks * pace_;
  const int64_t steps = credit_ / kTicksPerSecond;
  credit_ %= kTicksPerSecond;
  return steps;
}

int64_t TPacer::NextSteppingTickMs() const {
  if (pace_ <= 0) return nextTickMs_;
  // The ticks up to and with the one whose pace brings the credit to a step.
  const int64_t ticks = (kTicksPerSecond - credit_ + pace_ - 1) / pace_;
  return nextTickMs_ + ticks - 1;
}

int64_t TPacer::StepsDueAt(int64_t nowNs) {
  if (pace_ == kPaceMax) return 0;
  const int64_t nowMs = nowNs / 1000000;
  if (!ticking_) nextTickMs_ = nowMs;
  ticking_ = true;
  if (nowMs < nextTickMs_) return 0;
  const int64_t stepping = NextSteppingTickMs();
  // Before the tick that steps, every tick is quiet: none is late. After
  // it, lateness counts from it; a pause ends with that tick alone.
  int64_t lastTick = nowMs;
  if (nowMs >= stepping && FirstTickOwed(nowMs, stepping) == nowMs) lastTick = stepping;
  const int64_t steps = StepsOfTicks(lastTick - nextTickMs_ + 1);
  nextTickMs_ = nowMs + 1;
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
