// The window's run without its widgets: stepping in runs of any length,
// stop conditions, replays of a record, going to a step back and forward
// (at once or in slices), new branches; each checked against a plain run
// of one step at a time with the record's settings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "simulation/csv_columns.h"
#include "support/plain_run.h"
#include "run/run_session.h"

namespace {

void ExpectPlainRun(const TRunSession& session, const TRunRecord& record, int64_t step) {
  SCOPED_TRACE("at step " + std::to_string(step));
  ASSERT_EQ(session.World.StepCount, step);
  const TPlainRun plain = PlainRun(record, step);
  EXPECT_TRUE(session.World.Chemical == plain.World.Chemical) << "the chemical differs";
  EXPECT_TRUE(session.World.Visited == plain.World.Visited) << "the visited cells differ";
  EXPECT_EQ(session.World.VisitedCells, plain.World.VisitedCells);
  ASSERT_EQ(session.World.Agents.size(), plain.World.Agents.size());
  for (size_t i = 0; i < plain.World.Agents.size(); ++i) {
    EXPECT_EQ(session.World.Agents[i].Column, plain.World.Agents[i].Column) << "agent " << i;
    EXPECT_EQ(session.World.Agents[i].Row, plain.World.Agents[i].Row) << "agent " << i;
    EXPECT_EQ(session.World.Agents[i].Heading, plain.World.Agents[i].Heading) << "agent " << i;
  }
  EXPECT_EQ(session.Coverage.Samples(), plain.Coverage.Samples());
  EXPECT_EQ(session.Coverage.Steps(), plain.Coverage.Steps());
  EXPECT_EQ(session.Coverage.Latest(), plain.Coverage.Latest());
}

TSetupTexts Texts(int32_t cellSize) {
  TSetupTexts texts;
  texts.CellSizeText = std::to_string(cellSize);
  return texts;
}

TStepSettings Angle(int32_t angle) {
  TStepSettings settings;
  settings.AngleThreshold = angle;
  return settings;
}

// A record of a run at cell size 10 (40 x 40 cells, quick to step), one
// agent, from seed, saved at step steps, with start in force from step 1
// and the changes noted as the window notes them.
TRunRecord RecordAtCellSize10(uint64_t seed, int64_t steps, const std::vector<TSettingChange>& changes = {},
                              const TStepSettings& start = {}) {
  TRunRecord record;
  record.Settings.Seed = seed;
  record.Settings[TSettingId::CellSize] = 10;
  record.Steps = steps;
  PutStepSettings(record.Settings, start);
  for (const TSettingChange& change : changes) RecordChange(record, change.Step, change.Setting, change.Value);
  return record;
}

// A run at cell size 10, seed 7.
void Start(TRunSession& session) {
  session.Settings = TStepSettings();
  session.Setup(Texts(10), 7);
}

// That run for `before` steps, then the angle changed (from the next step
// on) and `after` steps more.
void StartWithAChange(TRunSession& session, int64_t before, int32_t angle, int64_t after) {
  Start(session);
  session.Step(before);
  session.ChangeSettings(Angle(angle));
  session.Step(after);
}

TEST(RunSessionTest, StepsInRunsOfAnyLengthAreThoseOfOneAtATime) {
  struct TCase {
    const char* name;
    std::vector<int64_t> runs;
  };
  // Runs that cross the coverage history's samples, the copies every 1000
  // steps and the setting changed at step 1301 at odd places.
  const TCase cases[] = {
      {"one at a time", std::vector<int64_t>(2100, 1)},
      {"one long run", {2100}},
      {"uneven runs", {1, 999, 2, 297, 511, 290}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRunSession session;
    Start(session);
    for (const int64_t run : c.runs) {
      const int64_t left = 1300 - session.World.StepCount;
      if (left > 0 && left < run) {
        // The change falls inside this run: split it there, as the window
        // does when the scroll bar moves between two ticks.
        EXPECT_EQ(session.Step(left), TRunSession::TStop::None);
        session.ChangeSettings(Angle(60));
        EXPECT_EQ(session.Step(run - left), TRunSession::TStop::None);
        continue;
      }
      EXPECT_EQ(session.Step(run), TRunSession::TStop::None);
      if (session.World.StepCount == 1300) session.ChangeSettings(Angle(60));
    }
    TRunRecord record = session.Record;
    ASSERT_EQ(record.Changes.size(), 1u);
    EXPECT_EQ(record.Changes.front().Step, 1301);
    ExpectPlainRun(session, record, 2100);
    EXPECT_EQ(session.FurthestStep(), 2100);
    EXPECT_EQ(session.StepsRun(), 2100);
    EXPECT_EQ(session.SnapshotCount(), 3u) << "copies at steps 0, 1000 and 2000";
  }
}

TEST(RunSessionTest, AStopConditionEndsTheStepsExactlyWhereItFirstHolds) {
  // Where a plain run first reaches 10 % of its cells.
  TPlainRun plain = PlainRun(RecordAtCellSize10(7, 0), 0);
  const int64_t tenth = CellsToCover({TStopKind::Coverage, 0, 10.0}, static_cast<int64_t>(plain.World.CellCount()));
  int64_t tenthStep = 0;
  while (plain.World.VisitedCells < tenth) {
    SimulationStep(plain.World, TStepSettings(), 1);
    ++tenthStep;
  }

  struct TCase {
    const char* name;
    TStopKind kind;
    const char* text;
    int64_t run;    // steps asked for at once
    int64_t stop;   // where they end
    TRunSession::TStop why;
    std::string note;
  };
  const TCase cases[] = {
      {"at a step inside a long run", TStopKind::AtStep, "37", 1000, 37, TRunSession::TStop::Rule,
       "stopped at step 37: the step asked for"},
      {"at the last step of the run", TStopKind::AtStep, "1000", 1000, 1000, TRunSession::TStop::Rule,
       "stopped at step 1000: the step asked for"},
      {"a share of the cells", TStopKind::Coverage, "10", 100000, tenthStep, TRunSession::TStop::Rule,
       "stopped at step " + std::to_string(tenthStep) + ": 10 % of the cells visited"},
      {"never", TStopKind::Never, "", 500, 500, TRunSession::TStop::None, ""},
      {"a text that does not fit stops nothing", TStopKind::AtStep, "0", 500, 500, TRunSession::TStop::None, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRunSession session;
    Start(session);
    session.ChooseStopRule(c.kind, c.text);
    EXPECT_EQ(session.Step(c.run), c.why);
    ExpectPlainRun(session, session.Record, c.stop);
    if (std::string(c.text) == "0") {
      EXPECT_EQ(session.StopRule.Kind, TStopKind::Never);
      EXPECT_EQ(session.NoteLine().rfind("stop when: ", 0), 0u) << session.NoteLine();
    } else {
      EXPECT_EQ(session.NoteLine(), c.note);
    }
    // The condition held at that one step: on from there, the run goes on.
    EXPECT_EQ(session.Step(10), TRunSession::TStop::None);
    EXPECT_EQ(session.World.StepCount, c.stop + 10);
  }
}

TEST(RunSessionTest, AReplayFollowsItsRecordAndEndsAtItsStepCount) {
  TRunRecord record = RecordAtCellSize10(11, 900,
                                         {{300, TRecordedSetting::Angle, 45},
                                          {300, TRecordedSetting::Wiggle, 30},
                                          {700, TRecordedSetting::Selection, kRouletteWheel}},
                                         Angle(120));

  TRunSession session;
  Start(session);
  ASSERT_EQ(session.StartReplay(record, Texts(4), "walk.run"), TRunSession::TStop::None);
  EXPECT_EQ(session.World.CellSize, 10) << "the record's cell size, not the field's";
  EXPECT_EQ(session.World.Seed, 11u);
  EXPECT_TRUE(session.Replaying());
  EXPECT_EQ(session.ReplaySteps(), 900);
  EXPECT_EQ(session.NoteLine(), "replaying walk.run (seed 11): step 0 of 900");
  EXPECT_EQ(session.Step(299), TRunSession::TStop::None);
  EXPECT_EQ(session.Settings.AngleThreshold, 45) << "the settings of the next step, step 300";
  EXPECT_EQ(session.Settings.WiggleThreshold, 30);
  // More steps than the record has: they end at its step count.
  EXPECT_EQ(session.Step(5000), TRunSession::TStop::ReplayEnd);
  ExpectPlainRun(session, record, 900);
  EXPECT_FALSE(session.Replaying());
  EXPECT_EQ(session.ReplaySteps(), -1);
  EXPECT_EQ(session.NoteLine(), "replayed walk.run (seed 11) to its last step, 900");
  // The run's own record is the one replayed, to the step it stands at.
  TRunRecord own = session.Record;
  own.Steps = record.Steps;
  EXPECT_EQ(own, record);

  // A record saved right after its setup ends at once; a record without a
  // name is "a run".
  record.Steps = 0;
  record.Changes.clear();
  EXPECT_EQ(session.StartReplay(record, Texts(4), ""), TRunSession::TStop::ReplayEnd);
  EXPECT_EQ(session.NoteLine(), "replayed a run (seed 11) to its last step, 0");
  EXPECT_EQ(session.World.StepCount, 0);

  // A record whose setup is bad changes nothing.
  TRunRecord bad = record;
  bad.Settings[TSettingId::CellSize] = 11;
  EXPECT_ANY_THROW(session.StartReplay(bad, Texts(4), "bad.run"));
  EXPECT_EQ(session.World.CellSize, 10);
  EXPECT_FALSE(session.Replaying());
}

// A replay of a record with a change at every step, each of the angle (so
// the other settings' last change is the start): the run's own record
// follows it change for change, also after going back to its middle and on
// to its end. Each change once looked back through the whole record.
TEST(RunSessionTest, AReplayOfAChangeAtEveryStepFollowsItWhole) {
  constexpr int64_t kChanges = 100'000;
  std::vector<TSettingChange> changes;
  for (int64_t n = 0; n < kChanges; ++n) changes.push_back({n + 2, TRecordedSetting::Angle, static_cast<int32_t>(10 + n % 170)});
  const TRunRecord record = RecordAtCellSize10(3, kChanges + 1, changes, Angle(157));
  ASSERT_EQ(record.Changes, changes);

  TRunSession session;
  Start(session);
  ASSERT_EQ(session.StartReplay(record, Texts(4), "every-step.run"), TRunSession::TStop::None);
  EXPECT_EQ(session.Step(record.Steps), TRunSession::TStop::ReplayEnd);
  TRunRecord own = session.Record;
  own.Steps = record.Steps;
  EXPECT_EQ(own, record);

  session.GoTo(kChanges / 2);
  EXPECT_EQ(session.Settings.AngleThreshold, 10 + (kChanges / 2 - 1) % 170) << "the settings of the next step";
  session.GoTo(record.Steps);
  ASSERT_EQ(session.World.StepCount, record.Steps);
  own = session.Record;
  own.Steps = record.Steps;
  EXPECT_EQ(own, record);
}

TEST(RunSessionTest, ChangingASettingTakesOverAReplay) {
  const TRunRecord record = RecordAtCellSize10(5, 400, {{200, TRecordedSetting::Angle, 30}});
  TRunSession session;
  Start(session);
  session.StartReplay(record, Texts(4), "r.run");
  session.Step(100);
  session.ChangeSettings(Angle(90));
  EXPECT_FALSE(session.Replaying());
  EXPECT_EQ(session.NoteLine(), "") << "a replay of a file taken over starts no branch";
  EXPECT_EQ(session.Step(300), TRunSession::TStop::None) << "no longer stops at the record's end";
  TRunRecord expected = record;
  expected.Changes = {{101, TRecordedSetting::Angle, 90}};
  ExpectPlainRun(session, expected, 400);
}

TEST(RunSessionTest, GoingToAStepBackAndForwardIsThePlainRunToIt) {
  TRunSession session;
  StartWithAChange(session, 1500, 90, 1500);  // 90 from step 1501 on
  TRunRecord record = session.Record;

  struct TCase {
    const char* name;
    int64_t step;
  };
  const TCase cases[] = {
      {"back before the change, between two copies", 1234}, {"forward over the change", 2500},
      {"to the furthest step", 3000},                        {"back to the setup", 0},
      {"forward past the furthest step", 3500},              {"back to a copy's own step", 1000},
      {"the step before the change", 1500},                  {"the first step after it", 1501},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(session.GoTo(c.step), TRunSession::TStop::None);
    ExpectPlainRun(session, record, c.step);
    EXPECT_EQ(session.Settings.AngleThreshold, c.step >= 1500 ? 90 : 157) << "the settings of the next step";
    if (c.step < session.FurthestStep()) {
      EXPECT_EQ(session.NoteLine(), "back at step " + std::to_string(c.step) + " of " +
                                        std::to_string(session.FurthestStep()) +
                                        ": changing a setting here starts a new branch");
    }
  }
  EXPECT_EQ(session.FurthestStep(), 3500);

  // A stop condition does not hold on the way.
  session.ChooseStopRule(TStopKind::AtStep, "2000");
  session.GoTo(100);
  EXPECT_EQ(session.GoTo(2600), TRunSession::TStop::None);
  EXPECT_EQ(session.World.StepCount, 2600);
}

TEST(RunSessionTest, ASettingChangedAfterGoingBackStartsANewBranch) {
  TRunSession session;
  StartWithAChange(session, 1200, 90, 1800);
  session.GoTo(1100);
  session.ChangeSettings(Angle(20));  // from step 1101 on
  EXPECT_EQ(session.NoteLine(), "new branch from step 1100: the run's later steps (to 3000) are dropped");
  EXPECT_FALSE(session.Replaying());
  EXPECT_EQ(session.FurthestStep(), 1100);
  EXPECT_EQ(session.SnapshotCount(), 2u) << "the copy at step 2000 belonged to the dropped steps";
  TRunRecord record = session.Record;
  ASSERT_EQ(record.Changes.size(), 1u) << "the change at step 1201 went with its branch";
  EXPECT_EQ(record.Changes.front(), (TSettingChange{1101, TRecordedSetting::Angle, 20}));
  session.Step(900);
  ExpectPlainRun(session, record, 2000);
  // Back over the new branch: its copies, its settings.
  session.GoTo(1500);
  ExpectPlainRun(session, record, 1500);
  EXPECT_EQ(session.Settings.AngleThreshold, 20);
}

TEST(RunSessionTest, GoingToAStepInSlicesIsGoingThereAtOnce) {
  TRunSession session;
  StartWithAChange(session, 700, 100, 600);
  const TRunRecord record = session.Record;

  // Forward in slices of 97 steps, each leaving a world on the way.
  session.BeginGoTo(5000);
  int slices = 0;
  while (session.GoingTo()) {
    const int64_t before = session.World.StepCount;
    session.GoOn(97);
    EXPECT_LE(session.World.StepCount - before, 97);
    ++slices;
  }
  EXPECT_EQ(slices, (5000 - 1300 + 96) / 97);
  ExpectPlainRun(session, record, 5000);

  // Back, then cancelled half way: the world stays at a step of the run.
  session.BeginGoTo(900);
  EXPECT_EQ(session.GoingTo(), std::optional<int64_t>(900));
  session.GoOn(50);
  session.CancelGoTo();
  EXPECT_FALSE(session.GoingTo());
  const int64_t at = session.World.StepCount;
  // The stop, not hidden behind the line of the way back.
  EXPECT_EQ(session.NoteLine(),
            "stopped going to step 900 at step " + std::to_string(at) + " (back in the run to step 5000)");
  EXPECT_EQ(session.Note, "stopped going to step 900 at step " + std::to_string(at));
  EXPECT_LT(at, 900);
  ExpectPlainRun(session, record, at);
  EXPECT_EQ(session.GoOn(100), TRunSession::TStop::None);
  EXPECT_EQ(session.World.StepCount, at) << "a cancelled going-to does not go on";

  // Going past the end of a replayed file ends with the replay there.
  TRunRecord file = record;
  file.Steps = 1000;
  session.StartReplay(file, Texts(10), "f.run");
  session.BeginGoTo(1500);
  TRunSession::TStop stop = TRunSession::TStop::None;
  while (session.GoingTo()) stop = session.GoOn(300);
  EXPECT_EQ(stop, TRunSession::TStop::ReplayEnd);
  EXPECT_EQ(session.World.StepCount, 1000);
  EXPECT_EQ(session.NoteLine(), "replayed f.run (seed 7) to its last step, 1000");
}

// Forward over steps the run has already been through, the copies kept on
// the way stand for stepping: at most an interval's steps are run, and the
// world, the coverage and the record are those of stepping there.
TEST(RunSessionTest, GoingForwardOverStepsAlreadyRunStartsFromTheCopiesKept) {
  const TRunRecord file = RecordAtCellSize10(11, 6000,
                                             {{2500, TRecordedSetting::Angle, 45},
                                              {4200, TRecordedSetting::Wiggle, 20},
                                              {4200, TRecordedSetting::Selection, kRouletteWheel},
                                              {5001, TRecordedSetting::Angle, 60}},
                                             Angle(120));

  struct TCase {
    const char* name;
    bool ofFile;        // a replay of the file, gone back in; else the run's own steps
    int64_t back;       // gone back to
    int64_t forward;    // then forward to
    int64_t mostSteps;  // steps run at most on the way forward
    TRunSession::TStop stop;
  };
  const TCase cases[] = {
      {"the run's own, over changes to a copy's step", false, 700, 5000, 0, TRunSession::TStop::None},
      {"the run's own, between copies", false, 1234, 4567, 567, TRunSession::TStop::None},
      {"the run's own, to its furthest step", false, 10, 6000, 0, TRunSession::TStop::None},
      {"the run's own, past its furthest step", false, 10, 6300, 300, TRunSession::TStop::None},
      {"the run's own, just before the next copy", false, 1500, 1999, 499, TRunSession::TStop::None},
      {"a file's, over its changes", true, 100, 5999, 999, TRunSession::TStop::None},
      {"a file's, to its end: stepped there, where it stops", true, 100, 6000, 1000, TRunSession::TStop::ReplayEnd},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRunSession session;
    Start(session);
    session.StartReplay(file, Texts(4), "f.run");
    if (c.ofFile) {
      session.Step(5999);  // the replay goes on to step 6000
    } else {
      EXPECT_EQ(session.Step(6000), TRunSession::TStop::ReplayEnd);  // then the run's own
    }
    session.GoTo(c.back);
    const int64_t before = session.StepsRun();
    EXPECT_EQ(session.GoTo(c.forward), c.stop);
    EXPECT_LE(session.StepsRun() - before, c.mostSteps);
    ExpectPlainRun(session, file, c.forward);
    // The run's record to here is the file's: every change on the way at its step.
    TRunRecord own = session.Record;
    own.Steps = file.Steps;
    TRunRecord upToHere = file;
    std::erase_if(upToHere.Changes, [&](const TSettingChange& change) { return change.Step > c.forward + 1; });
    EXPECT_EQ(own.Changes, upToHere.Changes);
    // And on from there as stepping would go.
    if (c.stop == TRunSession::TStop::None && c.forward < file.Steps) {
      EXPECT_EQ(session.Step(file.Steps - c.forward), c.ofFile ? TRunSession::TStop::ReplayEnd : TRunSession::TStop::None);
      ExpectPlainRun(session, file, file.Steps);
    }
  }
}

// A setting changed in a replayed file gone back in starts the run anew
// from there: the copies kept of the file's later steps go, so neither
// going back nor forward lands on a world of steps no longer run.
TEST(RunSessionTest, ASettingChangedInAFileGoneBackInDropsTheFilesLaterCopies) {
  const TRunRecord file = RecordAtCellSize10(5, 4000);
  TRunSession session;
  Start(session);
  session.StartReplay(file, Texts(4), "f.run");
  session.Step(3500);
  session.GoTo(1100);
  session.ChangeSettings(Angle(20));  // from step 1101 on
  EXPECT_EQ(session.FurthestStep(), 1100);
  const TRunRecord record = session.Record;
  ASSERT_EQ(record.Changes, (std::vector<TSettingChange>{{1101, TRecordedSetting::Angle, 20}}));
  session.Step(1500);
  ExpectPlainRun(session, record, 2600);
  for (const int64_t step : {2100, 3000, 1900, 2600}) {
    EXPECT_EQ(session.GoTo(step), TRunSession::TStop::None);
    ExpectPlainRun(session, record, step);
  }
}

// The line below the stop condition tells of the state the run is in: a
// stop's news goes when the run goes on, a stop in a replay is not hidden
// behind the replay's line, a stop condition that does not fit stays said.
TEST(RunSessionTest, TheNoteLineBelongsToTheStateThatCausedIt) {
  const TRunRecord file = RecordAtCellSize10(11, 900);
  struct TCase {
    const char* name;
    std::function<void(TRunSession&)> make;
    std::string line;       // then
    std::string lineOnAfter;  // after a step more
  };
  const auto atStep = [](TRunSession& session, const char* step) { session.ChooseStopRule(TStopKind::AtStep, step); };
  const TCase cases[] = {
      {"a stop condition met",
       [&](TRunSession& s) {
         atStep(s, "500");
         s.Step(800);
       },
       "stopped at step 500: the step asked for", ""},
      {"the end of a replayed file",
       [&](TRunSession& s) {
         s.StartReplay(file, Texts(4), "f.run");
         s.Step(1000);
       },
       "replayed f.run (seed 11) to its last step, 900", ""},
      {"a going-to stopped",
       [&](TRunSession& s) {
         s.BeginGoTo(5000);
         s.GoOn(300);
         s.CancelGoTo();
       },
       "stopped going to step 5000 at step 300", ""},
      {"a stop condition met in a replayed file",
       [&](TRunSession& s) {
         s.StartReplay(file, Texts(4), "f.run");
         atStep(s, "500");
         s.Step(800);
       },
       "stopped at step 500: the step asked for (replaying f.run to step 900)",
       "replaying f.run (seed 11): step 501 of 900"},
      {"a stop condition met back in the run",
       [&](TRunSession& s) {
         s.Step(900);
         s.GoTo(100);
         atStep(s, "500");
         s.Step(800);
       },
       "stopped at step 500: the step asked for (back in the run to step 900)",
       "back at step 501 of 900: changing a setting here starts a new branch"},
      {"a stop condition that does not fit stays said",
       [&](TRunSession& s) {
         atStep(s, "x");
         s.Step(10);
       },
       "stop when: 'x' is not a step number (1 or more)", "stop when: 'x' is not a step number (1 or more)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRunSession session;
    Start(session);
    c.make(session);
    EXPECT_EQ(session.NoteLine(), c.line);
    session.Step(1);
    EXPECT_EQ(session.NoteLine(), c.lineOnAfter);
  }
}

// What a copy of the run must hold for each cell: its chemical, its
// visited flag and its state. The agents, how they were drawn and the
// coverage samples take far less than kSlack more.
constexpr size_t kCellBytes = sizeof(double) + sizeof(uint8_t) + sizeof(int32_t);
constexpr size_t kSlack = size_t{64} << 10;

// The page changes one setting at a time: each is noted in the order made,
// also where several take effect at one step; a change back to the value
// in force at that step is none.
TEST(RunSessionTest, OneSettingChangedAtATimeIsNotedInTheOrderMade) {
  TRunSession session;
  Start(session);
  session.Step(250);
  session.ChangeSetting(TRecordedSetting::Selection, kRouletteWheel);
  session.ChangeSetting(TRecordedSetting::Wiggle, 120);
  session.ChangeSetting(TRecordedSetting::Angle, 30);
  session.ChangeSetting(TRecordedSetting::Angle, TStepSettings().AngleThreshold);
  EXPECT_EQ(session.Settings.SelectionMode, kRouletteWheel);
  EXPECT_EQ(session.Settings.WiggleThreshold, 120);
  const std::vector<TSettingChange> expected = {{251, TRecordedSetting::Selection, kRouletteWheel},
                                                {251, TRecordedSetting::Wiggle, 120}};
  EXPECT_EQ(session.Record.Changes, expected);
  session.Step(100);
  TRunRecord record = session.Record;
  ExpectPlainRun(session, record, 350);
}

TEST(RunSessionTest, TheCopiesKeptForGoingBackCountWhatTheyHold) {
  struct TCase {
    const char* name;
    int32_t cellSize;
    int64_t steps;
  };
  const TCase cases[] = {
      {"cell size 1, the largest grid, at its setup", 1, 0},
      {"cell size 4, three copies on", 4, 3000},
      {"cell size 10, many coverage samples", 10, 5000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRunSession session;
    session.Settings = TStepSettings();
    session.Setup(Texts(c.cellSize), 7);
    session.Step(c.steps);
    const size_t cells = session.World.CellCount();
    const size_t copies = static_cast<size_t>(c.steps / TRunSession::kFirstSnapshotInterval) + 1;
    ASSERT_EQ(session.SnapshotCount(), copies);
    EXPECT_GE(session.SnapshotBytes(), copies * cells * kCellBytes) << "the cells' arrays are not all counted";
    EXPECT_LE(session.SnapshotBytes(), copies * (cells * kCellBytes + kSlack))
        << "a copy is counted with more than the world holds";
    EXPECT_GE(session.KeptCopyBytes(), cells * kCellBytes);
    EXPECT_LE(session.KeptCopyBytes(), cells * kCellBytes + kSlack);
  }
}

TEST(RunSessionTest, HowManyCopiesABudgetKeepsFollowsTheGridsSize) {
  TRunSession probe;
  probe.Setup(Texts(4), 7);
  // Room for four copies of a run at cell size 4, with some to spare, and
  // for none at cell size 1.
  const size_t budget = 4 * (probe.World.CellCount() * kCellBytes + kSlack);
  struct TCase {
    const char* name;
    int32_t cellSize;
    int64_t steps;
    size_t copies;
    int64_t interval;
  };
  const TCase cases[] = {
      {"cell size 4: a copy every 1000 steps, all four kept", 4, 3000, 4, 1000},
      {"cell size 4: the fifth copy thins them to every 2000 steps", 4, 5000, 3, 2000},
      {"cell size 1: a copy is larger than the whole budget", 1, 0, 0, 1000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRunSession session(budget);
    session.Settings = TStepSettings();
    session.Setup(Texts(c.cellSize), 7);
    session.Step(c.steps);
    EXPECT_EQ(session.SnapshotCount(), c.copies);
    EXPECT_EQ(session.SnapshotInterval(), c.interval);
    EXPECT_LE(session.SnapshotBytes(), budget);
  }
}

// The browser page's run keeps no copies (a budget of none): it steps and
// replays as any run, and going back starts from the setup.
TEST(RunSessionTest, WithoutABudgetForCopiesARunKeepsNoneAndStillGoesBack) {
  const TRunRecord record = RecordAtCellSize10(11, 2500, {{1200, TRecordedSetting::Angle, 45}});
  TRunSession session(0);
  ASSERT_EQ(session.StartReplay(record, Texts(4), ""), TRunSession::TStop::None);
  EXPECT_EQ(session.Step(2500), TRunSession::TStop::ReplayEnd);
  ExpectPlainRun(session, record, 2500);
  EXPECT_EQ(session.SnapshotCount(), 0u);
  EXPECT_EQ(session.SnapshotBytes(), 0u);
  EXPECT_EQ(session.GoTo(1700), TRunSession::TStop::None);
  ExpectPlainRun(session, record, 1700);
}

}  // namespace
