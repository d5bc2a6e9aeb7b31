#pragma once
#include <cstdint>

#include "run/pace_table.h"

// When a front end steps and when its screen is due, without widgets or a
// clock of its own: every question comes with the time, in nanoseconds from
// any fixed start. The window and the browser page pace their runs by this
// one rule.
//
// The step timer ticks once a millisecond. Below a pace of 1000 most ticks
// step nothing, above it each tick runs several steps: the pace is counted
// in thousandths of a step, so a second of ticks runs exactly the pace.
// When the front end comes late (the system woke the program late, the
// steps of the last tick took long), it also delivers the ticks of the
// milliseconds it came late for, up to kMaxLateTicks of them; after a
// longer pause (the timer stopped, a message box open, a hidden tab) the
// count starts afresh, so the world slows down rather than the front end
// catching up. At kPaceMax a tick steps until the screen is due instead.
// The screen is shown at most once every kScreenIntervalNs.
//
// The window's timer fires every millisecond (TimeoutAt, AnotherTickDue,
// StepsOfTick). The page's worker sleeps through the ticks that step
// nothing, until NextSteppingTickMs, and asks StepsDueAt when it wakes:
// the ticks it slept through are on time, not late.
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
  // The timer starts: the next tick steps at once, whatever the pace, and
  // no tick before it is owed.
  void Start() {
    credit_ = kTicksPerSecond - 1;
    ticking_ = false;
  }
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

  // For a front end that wakes when it chooses: the steps of the ticks due
  // at nowNs since the last one delivered, by the rule above (0 before the
  // next tick owed, and at kPaceMax).
  int64_t StepsDueAt(int64_t nowNs);
  // The millisecond (of the clock of nowNs) of the next tick that steps,
  // the time to wake at; not at kPaceMax.
  int64_t NextSteppingTickMs() const;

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

  // The first tick owed by a front end that comes at nowMs, the tick it
  // came for being due at dueMs: the rule on late ticks.
  int64_t FirstTickOwed(int64_t nowMs, int64_t dueMs) const;
  int64_t StepsOfTicks(int64_t ticks);
};
