#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "run/run_record.h"
#include "run/snapshot_ring.h"
#include "run/stop_rule.h"
#include "platform/raster.h"
#include "simulation/world.h"
#include "run/coverage_history.h"

// The run the window shows, without its widgets: the world, the record of
// the run since its setup, the record a replay follows (of a file, or of
// this run after going back; the world's step count is its cursor), the
// copies of the world kept for going back, and the share of visited cells
// over the run. The form reads its controls into settings, hands them
// here, and shows what this holds.
class TRunSession {
 public:
  // Copies of the world kept for going back, and their memory budget.
  static constexpr size_t kSnapshotBudgetBytes = size_t{256} << 20;
  static constexpr int64_t kFirstSnapshotInterval = 1000;

  TRunSession() = default;
  // With another budget for the copies kept for going back.
  explicit TRunSession(size_t snapshotBudgetBytes) : snapshots_{snapshotBudgetBytes, kFirstSnapshotInterval} {}

  TWorld World;
  // The run since the last setup: its seed and setup, and every change of
  // the step settings with the step at which it first takes effect.
  TRunRecord Record;
  TCoverageHistory Coverage;
  // The settings of the next step: the user's, or in a replay the record's.
  TStepSettings Settings;
  // The condition under which the run stops by itself.
  TStopRule StopRule;
  // The last thing that happened worth a line: a stop, the end of a
  // replay, a new branch, a stop condition that does not fit.
  std::string Note;

  // Why steps ended before all were run.
  enum class TStop { None, Rule, ReplayEnd };

  // A new run of the user's own from the texts and seed, with Settings as
  // its first step's; a replay ends. Throws (SetupError) with nothing
  // changed when a text is bad.
  void Setup(const TSetupTexts& texts, uint64_t seed);
  // Sets up the recorded world and follows the record: Settings become the
  // recorded ones step by step, until the record's step count, where the
  // replay ends (ReplayEnd, with a note). name: the record's file name, for
  // the lines. Throws with nothing changed when the record's setup is bad.
  TStop StartReplay(const TRunRecord& record, TSetupTexts texts, const std::string& name);
  // The user's settings for the next step: noted in the record. A replay
  // ends here; back over this run, that starts a new branch from this step
  // (the later steps and copies are dropped, and the note says so).
  void ChangeSettings(const TStepSettings& settings);
  // The same for one setting: only it is noted, so changes of several
  // settings at one step stay in the record in the order they were made.
  void ChangeSetting(TRecordedSetting setting, int32_t value);
  // The choice of stop condition and its text; a text that does not fit
  // leaves the run without one until mended, and the note says why.
  void ChooseStopRule(TStopKind kind, const std::string& text);

  // Advances the world by steps, as stepping one at a time would: the
  // coverage history, the copies and the replay follow. Ends early at the
  // step where the stop condition first holds, or where a replay of a file
  // reaches its end; the steps still owed are dropped.
  TStop Step(int64_t steps);

  // Goes to a step of this run, back or forward: the world and the
  // coverage history become exactly those of stepping there from the setup
  // with the run's record. Back: from the latest copy at or before it (or
  // the setup), then stepping; on from there the record's later changes are
  // followed until a setting is changed. Forward: stepping. Stop conditions
  // do not apply; a replay of a file still ends at its end (ReplayEnd).
  // In slices: BeginGoTo, then GoOn while GoingTo() holds a step.
  TStop GoTo(int64_t step);
  void BeginGoTo(int64_t step);
  // Up to maxSteps more steps towards the step asked for; the going-to
  // ends there, or where a replay of a file reaches its end.
  TStop GoOn(int64_t maxSteps);
  // The step a going-to heads for, while it has not arrived.
  std::optional<int64_t> GoingTo() const { return goingTo_; }
  // Stops going to the step asked for where the world is; the note says so.
  void CancelGoTo();

  bool Replaying() const { return replay_.has_value(); }
  // The step count the record being replayed reaches, where its replay
  // ends; -1 when not replaying.
  int64_t ReplaySteps() const { return replay_ ? replay_->Steps : -1; }
  // The line below the stop condition: the replay's progress, else Note.
  std::string NoteLine() const;
  // The furthest step the present branch of the run has reached.
  int64_t FurthestStep() const { return furthest_; }
  size_t SnapshotCount() const { return snapshots_.Count(); }
  // The memory the copies kept take, as counted against the budget.
  size_t SnapshotBytes() const { return snapshots_.Bytes(); }
  // What a copy of the world and coverage history as they are now takes.
  size_t KeptCopyBytes() const;
  int64_t SnapshotInterval() const { return snapshots_.Interval(); }
  // Steps run since the session began, whatever their world.
  int64_t StepsRun() const { return stepsRun_; }

 private:
  void StartRun();
  bool FollowReplay();
  // Notes Settings in the record, as taking effect at the next step.
  void RecordSettings();
  // The user's settings for the next step; a replay ends (a new branch
  // back over this run).
  void TakeOver(const TStepSettings& settings);
  void KeepSnapshot();
  TStop Advance(int64_t steps, const TStopRule& rule);
  // Going forward over steps this branch has run: the world from the
  // latest copy kept on the way, as if stepped there.
  void SkipAheadTowards(int64_t step);
  std::string ReplayName() const;

  std::optional<TRunRecord> replay_;
  TChangeWalk replayWalk_;     // through replay_'s changes; a new one with each replay_
  TStepSettings recorded_;     // in force at the end of Record
  bool replayOfFile_ = false;  // a replay of a file stops at its end; one of this run goes on
  std::string replayName_;
  std::optional<int64_t> goingTo_;
  std::optional<std::string> stoppedGoingTo_;  // the note of the last going-to stopped
  bool noteOfStop_ = false;  // Note tells of a stop: it goes when the run goes on
  int64_t furthest_ = 0;
  int64_t stepsRun_ = 0;
  struct TRunState {
    TWorld World;
    TCoverageHistory Coverage;
  };
  TSnapshotRing<TRunState> snapshots_{kSnapshotBudgetBytes, kFirstSnapshotInterval};
};
