#pragma once
#include <cstdint>

#include "run/pace_table.h"

// When the window steps and when its screen is due, without widgets or a
// clock of its own: every question comes with the time, in nanoseconds from
// any fixed start.
//
// The step timer ticks once a millisecond. Below a pace of 1000 most ticks
// step nothing, above it each tick runs several steps: the pace is counted
// in thousandths of a step, so a second of ticks runs exactly the pace. The
// system wakes the program late now and then, and a timer drops the ticks
// it is more than an interval late for, so a timeout also delivers the
// ticks of the milliseconds it comes late for, up to kMaxLateTicks of them;
// after a longer pause (the timer stopped, a message box open) the count
// starts afresh. At kPaceMax a tick steps until the screen is due instead.
// The screen is shown at most once every kScreenIntervalNs.
class TPacer {
 public:
  static constexpr int64_t kTicksPerSecond = 1000;
  // The most ticks a late timeout delivers besides its own.
  static constexpr int64_t kMaxLateTicks = 8;
  // Shortest time between two screen updates: the refresh of a common
  // display. Steps in between are not shown.
  static constexpr int kScreenIntervalMs = 16;
  static constexpr int64_t kScreenIntervalNs = int64_t{kScreenIntervalMs} * 1000000;

  int32_t Pace() const { return pace_; }
  // A new pace (one of kPaces, or kPaceMax); the next tick steps at once.
  void SetPace(int32_t pace);
  // The timer starts: the next tick steps at once, whatever the pace.
  void Start() { credit_ = kTicksPerSecond - 1; }
  // The step timer's interval: 1 ms, or 0 at kPaceMax, where the next
  // tick follows as soon as the events between are handled.
  int TimerIntervalMs() const { return pace_ == kPaceMax ? 0 : 1; }

  // A timeout of the step timer at nowNs: its own tick is due, and
  // AnotherTickDue, asked after each tick delivered, says whether a tick it
  // came late for is still owed.
  void TimeoutAt(int64_t nowNs);
  bool AnotherTickDue();
  // The steps one tick runs at the pace (not at kPaceMax).
  int64_t StepsOfTick();

  // The screen was shown at nowNs; it is due again kScreenIntervalNs later.
  void ScreenShown(int64_t nowNs) { shownAtNs_ = nowNs; }
  int64_t ScreenDueAt() const { return shownAtNs_ + kScreenIntervalNs; }
  bool ScreenDue(int64_t nowNs) const { return nowNs >= ScreenDueAt(); }
  // Whole milliseconds until the screen is due, 0 to kScreenIntervalMs.
  int MillisecondsToScreen(int64_t nowNs) const;
  // At kPaceMax a tick steps until the screen is due, in runs sized to half
  // the time left at the rate measured so far, so that the clock is read
  // only a few times a screen: the run after `done` steps taken from
  // startNs to nowNs, at least one step.
  int64_t NextRunOfFrame(int64_t startNs, int64_t nowNs, int64_t done) const;

 private:
  int32_t pace_ = kDefaultPace;
  int64_t credit_ = 0;  // thousandths of a step owed
  bool ticking_ = false;    // a timeout has come since the window opened
  int64_t nextTickMs_ = 0;  // the millisecond of the next tick owed
  int64_t timeoutMs_ = 0;   // the millisecond of the last timeout
  int64_t shownAtNs_ = 0;
};
