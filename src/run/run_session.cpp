#include "run/run_session.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "simulation/csv_columns.h"

namespace {

// A share as the line shows it: 12.5, 100, 33.3333 (six digits at most).
std::string ShortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// What a stop rule says when it stops the run.
std::string StopReason(const TStopRule& rule, int64_t step) {
  std::string reason;
  switch (rule.Kind) {
    case TStopKind::AtStep:
      reason = "the step asked for";
      break;
    case TStopKind::Coverage:
      reason = ShortNumber(rule.Percent) + " % of the cells visited";
      break;
    case TStopKind::FullCoverage:
      reason = "every cell visited for the first time";
      break;
    case TStopKind::Never:
      break;
  }
  return "stopped at step " + std::to_string(step) + ": " + reason;
}

}  // namespace

void TRunSession::Setup(const TSetupTexts& texts, uint64_t seed) {
  SetupWorld(World, texts, seed);
  replay_.reset();
  StartRun();
}

void TRunSession::StartRun() {
  Coverage.Clear();
  Record = NewRunRecord(World, Settings);
  recorded_ = Settings;
  goingTo_.reset();
  snapshots_.Clear();
  furthest_ = World.StepCount;
  KeepSnapshot();
}

TRunSession::TStop TRunSession::StartReplay(const TRunRecord& record, TSetupTexts texts, const std::string& name) {
  // The record's numbers, on the front end's panel.
  TSetup setup = SetupOf(record.Settings);
  setup.PanelWidth = texts.PanelWidth;
  setup.PanelHeight = texts.PanelHeight;
  SetupWorld(World, setup, record.Seed());
  replay_.reset();
  Settings = StepSettingsOf(record.Settings);
  StartRun();
  replay_ = record;
  replayWalk_ = TChangeWalk{};
  replayOfFile_ = true;
  replayName_ = name;
  Note.clear();
  noteOfStop_ = false;
  // A record saved right after its setup ends here.
  return FollowReplay() ? TStop::ReplayEnd : TStop::None;
}

std::string TRunSession::ReplayName() const { return replayName_.empty() ? "a run" : replayName_; }

bool TRunSession::FollowReplay() {
  // The run's own record follows the replayed one.
  Settings = WalkTo(*replay_, replayWalk_, World.StepCount + 1);
  RecordSettings();
  if (World.StepCount < replay_->Steps) return false;
  // Back at the furthest step of this run: it simply goes on.
  if (!replayOfFile_) {
    replay_.reset();
    return false;
  }
  // The moment the run was saved: the replay hands over to the user.
  Note = "replayed " + ReplayName() + " (seed " + std::to_string(replay_->Seed()) + ") to its last step, " +
         std::to_string(replay_->Steps);
  noteOfStop_ = true;
  replay_.reset();
  return true;
}

void TRunSession::ChangeSettings(const TStepSettings& settings) {
  TakeOver(settings);
  RecordSettings();
}

void TRunSession::ChangeSetting(TRecordedSetting setting, int32_t value) {
  TStepSettings settings = Settings;
  ApplyChange(settings, TSettingChange{World.StepCount + 1, setting, value});
  TakeOver(settings);
  if (!World.Exists) return;
  RecordChange(Record, World.StepCount + 1, setting, value);
  ApplyChange(recorded_, TSettingChange{World.StepCount + 1, setting, value});
}

void TRunSession::TakeOver(const TStepSettings& settings) {
  Settings = settings;
  // The user takes over a replay; the record goes on from here. Back over
  // this run, that is a new branch: the steps after this one are no longer
  // those of the record.
  if (replay_) {
    if (!replayOfFile_ && World.StepCount < replay_->Steps) {
      Note = "new branch from step " + std::to_string(World.StepCount) + ": the run's later steps (to " +
             std::to_string(replay_->Steps) + ") are dropped";
      noteOfStop_ = false;
    }
    // The copies ahead (a replay of a file gone back in has them too) are
    // of the steps no longer run.
    snapshots_.DropAfter(World.StepCount);
    furthest_ = World.StepCount;
    replay_.reset();
  }
}

void TRunSession::RecordSettings() {
  // Without a world there is no run: the next setup starts its record with
  // the settings of that moment.
  if (!World.Exists) return;
  ::RecordSettings(Record, World.StepCount + 1, Settings, recorded_);
}

void TRunSession::ChooseStopRule(TStopKind kind, const std::string& text) {
  std::string error;
  TStopRule rule;
  // While the number is being typed (or wrong), the run does not stop by
  // itself; the note says why.
  if (!ParseStopRule(kind, text, rule, error)) {
    StopRule = TStopRule();
    Note = "stop when: " + error;
  } else {
    StopRule = rule;
    Note.clear();
  }
  noteOfStop_ = false;
}

std::string TRunSession::NoteLine() const {
  // A stop in a replay: the stop, and the replay it holds up.
  if (replay_ && noteOfStop_ && !replayOfFile_)
    return Note + " (back in the run to step " + std::to_string(replay_->Steps) + ")";
  if (replay_ && noteOfStop_) return Note + " (replaying " + ReplayName() + " to step " + std::to_string(replay_->Steps) + ")";
  if (replay_ && !replayOfFile_)
    return "back at step " + std::to_string(World.StepCount) + " of " + std::to_string(replay_->Steps) +
           ": changing a setting here starts a new branch";
  if (replay_)
    return "replaying " + ReplayName() + " (seed " + std::to_string(replay_->Seed()) + "): step " +
           std::to_string(World.StepCount) + " of " + std::to_string(replay_->Steps);
  return Note;
}

size_t TRunSession::KeptCopyBytes() const {
  // What a copy holds: the cells' arrays, the agents and how the last
  // repaint drew them, and the coverage samples so far (the field table is
  // shared, not copied). The world holds no picture.
  return World.Chemical.size() * sizeof(double) + World.Visited.size() * sizeof(uint8_t) +
         World.State.size() * sizeof(int32_t) + World.Agents.size() * sizeof(TAgent) +
         World.PaintedAgents.size() * sizeof(TAgentMark) + Coverage.Samples().size() * sizeof(double) +
         sizeof(TRunState);
}

void TRunSession::KeepSnapshot() {
  snapshots_.Offer(World.StepCount, KeptCopyBytes(), [this] { return TRunState{World, Coverage}; });
}

TRunSession::TStop TRunSession::Step(int64_t steps) { return Advance(steps, StopRule); }

TRunSession::TStop TRunSession::Advance(int64_t steps, const TStopRule& rule) {
  if (!World.Exists || steps <= 0) return TStop::None;
  TStop stop = TStop::None;
  const int64_t cells = static_cast<int64_t>(World.CellCount());
  // In runs that end where the coverage history takes a sample, so the
  // history is the one that recording after every step would give; where
  // the rule must be looked at and where a copy is due; in a replay also
  // where a recorded change takes effect, and at the record's step count.
  while (steps > 0) {
    if (replay_ && FollowReplay()) {
      stop = TStop::ReplayEnd;
      break;
    }
    int64_t run = std::min({steps, Coverage.StepsToNextSample(), StepsBeforeStopCheck(rule, World),
                            snapshots_.StepsToNext(World.StepCount)});
    if (replay_) {
      const int64_t next = World.StepCount + 1;
      run = std::min({run, NextChangeAfter(*replay_, next) - next, replay_->Steps - World.StepCount});
    }
    const int64_t stepBefore = World.StepCount;
    const int64_t visitedBefore = World.VisitedCells;
    SimulationStep(World, Settings, run);
    stepsRun_ += run;
    // The run goes on: the news of its last stop is old.
    if (noteOfStop_) {
      Note.clear();
      noteOfStop_ = false;
    }
    Coverage.RecordSteps(run, ::Coverage(World.VisitedCells, cells));
    steps -= run;
    KeepSnapshot();
    furthest_ = std::max(furthest_, World.StepCount);
    if (StopRuleMet(rule, World, stepBefore, visitedBefore)) {
      // Exactly at the step the condition first holds.
      Note = StopReason(rule, World.StepCount);
      noteOfStop_ = true;
      stop = TStop::Rule;
      break;
    }
  }
  // Settings are those of the next step.
  if (replay_ && FollowReplay()) stop = TStop::ReplayEnd;
  return stop;
}

TRunSession::TStop TRunSession::GoTo(int64_t step) {
  BeginGoTo(step);
  return GoOn(INT64_MAX);
}

void TRunSession::BeginGoTo(int64_t step) {
  goingTo_.reset();
  // A going-to stopped before is old news now.
  if (stoppedGoingTo_ && Note == *stoppedGoingTo_) {
    Note.clear();
    noteOfStop_ = false;
  }
  stoppedGoingTo_.reset();
  if (!World.Exists || step < 0 || step == World.StepCount) return;
  if (step < World.StepCount) {
    // The way on from the step gone back to: the file's record in a replay
    // of one, else this run's record up to the furthest step it reached.
    TRunRecord ahead = replay_ ? *replay_ : Record;
    if (!replay_) ahead.Steps = std::max(furthest_, World.StepCount);
    const bool fromFile = replay_.has_value() && replayOfFile_;
    if (const auto* copy = snapshots_.AtOrBefore(step)) {
      World = copy->second.first.World;
      Coverage = copy->second.first.Coverage;
    } else {
      TSetup setup = SetupOf(ahead.Settings);
      setup.PanelWidth = World.PanelWidth;
      setup.PanelHeight = World.PanelHeight;
      TearDownWorld(World);
      SetupWorld(World, setup, ahead.Seed());
      Coverage.Clear();
    }
    // The record as it stood at that step; the settings follow the way on.
    Record.Changes.erase(std::remove_if(Record.Changes.begin(), Record.Changes.end(),
                                        [&](const TSettingChange& change) { return change.Step > World.StepCount + 1; }),
                         Record.Changes.end());
    recorded_ = SettingsAtStep(Record, World.StepCount + 1);
    replay_ = ahead;
    replayWalk_ = TChangeWalk{};
    replayOfFile_ = fromFile;
    FollowReplay();
  } else {
    SkipAheadTowards(step);
  }
  goingTo_ = step;
}

void TRunSession::SkipAheadTowards(int64_t step) {
  // Copies after the world's step are of the steps already run on this
  // branch (a change of setting drops them): the latest at or before the
  // step asked for stands for stepping there. A replayed file's end is
  // stepped to, where it stops the run.
  if (!replay_) return;
  const int64_t last = replayOfFile_ ? std::min(step, replay_->Steps - 1) : step;
  const auto* copy = snapshots_.AtOrBefore(last);
  if (!copy || copy->first <= World.StepCount) return;
  // The record as stepping would leave it: each change of the replay on
  // the way noted at its step, as FollowReplay notes it there.
  const int64_t to = copy->first;
  for (int64_t at = NextChangeAfter(*replay_, World.StepCount + 1); at <= to + 1; at = NextChangeAfter(*replay_, at)) {
    Settings = WalkTo(*replay_, replayWalk_, at);
    ::RecordSettings(Record, at, Settings, recorded_);
  }
  World = copy->second.first.World;
  Coverage = copy->second.first.Coverage;
  if (noteOfStop_) {
    Note.clear();
    noteOfStop_ = false;
  }
  FollowReplay();
}

TRunSession::TStop TRunSession::GoOn(int64_t maxSteps) {
  if (!goingTo_) return TStop::None;
  // No stop condition on the way.
  const TStop stop = Advance(std::min(maxSteps, *goingTo_ - World.StepCount), TStopRule());
  if (stop != TStop::None || World.StepCount >= *goingTo_) goingTo_.reset();
  return stop;
}

void TRunSession::CancelGoTo() {
  if (!goingTo_) return;
  Note = "stopped going to step " + std::to_string(*goingTo_) + " at step " + std::to_string(World.StepCount);
  noteOfStop_ = true;
  stoppedGoingTo_ = Note;
  goingTo_.reset();
}
