// "save run" and "open run": the window's run record, saved and replayed
// headless and in the window, against stepping the same changes by hand.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "run/run_record.h"
#include "simulation/trace.h"
#include "support/pixels.h"
#include "support/process.h"
#include "support/reference_world.h"
#include "support/test_folder.h"
#include "ui/CellForm.h"

namespace {

constexpr int kWaitMs = 3000;

class RunRecordWindowTest : public ::testing::Test {
 protected:
  // A stopped form; errors and file dialogs go to the test.
  void Open(TFormOptions options = {}) {
    options.Paused = true;
    options.ShowError = [this](const std::string& message) { errors.push_back(message); };
    options.AskRunPath = [this](const std::string& name) {
      suggestedNames.push_back(name);
      return savePath;
    };
    options.AskOpenRunPath = [this] { return openPath; };
    form = std::make_unique<TForm1>(options);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void OpenWithSeed(uint64_t seed) {
    TFormOptions options;
    options.Settings.Seed = seed;
    Open(options);
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Click(form->B_oneStep);
  }
  bool WaitForScreen() {
    return QTest::qWaitFor([&] { return ScreenShowsWorld(*form); }, kWaitMs);
  }

  std::string Path(const char* name) const { return folder.File(name); }

  TTestFolder folder;
  std::vector<std::string> errors;
  std::vector<std::string> suggestedNames;
  std::string savePath;
  std::string openPath;
  std::unique_ptr<TForm1> form;
};

// The trace of stepping the changes by hand, one step at a time.
std::string TraceByHand(uint64_t seed, int64_t steps, TStepSettings settings,
                        const std::vector<std::pair<int64_t, TStepSettings>>& from) {
  TWorld world;
  SetupWorld(world, TSetupTexts(), seed);
  std::string trace = TraceHeader();
  for (int64_t step = 1; step <= steps; ++step) {
    for (const auto& [at, changed] : from)
      if (at == step) settings = changed;
    ReferenceStep(world, settings);
    AppendTraceRows(trace, world);
  }
  return trace;
}

// A run the way a user makes it: steps, thresholds turned with keys and the
// mouse at known steps (twice between two steps, once back), saved; the
// headless replay of the file shows the window's picture and runs the
// trace of the same changes stepped by hand.
TEST_F(RunRecordWindowTest, SavedRunReplaysHeadlessAsTheWindowShowedIt) {
  OpenWithSeed(11);
  QTest::keyClick(form->TrB_thresh, Qt::Key_PageDown);  // before the first step: the start, 157 + 5
  Steps(4);
  QTest::keyClick(form->TrB_thresh, Qt::Key_PageUp);  // 157, in force from step 5
  QTest::keyClick(form->TrB_thresh, Qt::Key_PageUp);  // 152, the last value before step 5 counts
  Steps(3);
  form->SB_wiggle->setFocus();
  QTest::keyClick(form->SB_wiggle, Qt::Key_Right);  // 1
  QTest::keyClick(form->SB_wiggle, Qt::Key_Left);   // back to 0: no change at step 8
  QTest::keyClick(form->SB_wiggle, Qt::Key_PageDown); // 5, from step 8
  form->StepWorld(10);                               // steps 8 to 17 as one tick of the timer
  QTest::mouseClick(form->TrB_thresh, Qt::LeftButton, {}, QPoint(3, 8));  // left arrow: 151 from step 18
  Steps(2);
  QTest::keyClick(form->SB_wiggle, Qt::Key_Home);  // 0 after the last step, before saving
  ASSERT_EQ(form->World.StepCount, 19);
  ASSERT_TRUE(errors.empty());

  savePath = Path("walk.run");
  Click(form->B_saveRun);
  ASSERT_EQ(suggestedNames, std::vector<std::string>{"path-system-11-step-19.run"});
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(ReadWholeFile(Path("walk.run")),
            "path-system run version 1\n"
            "seed 11\n"
            "cell-size 4\n"
            "agents 1\n"
            "steps 19\n"
            "angle 162\n"
            "wiggle 0\n"
            "selection hill\n"
            "at 5 angle 152\n"
            "at 8 wiggle 5\n"
            "at 18 angle 151\n"
            "at 20 wiggle 0\n"
            "end\n");
  ASSERT_TRUE(WaitForScreen());
  const QImage shown = GrabPanel(*form);

  const TProcessResult runner = RunProcess({{"--headless", "--replay", Path("walk.run"), "--snapshot",
                                             Path("replay.png"), "--trace", Path("replay.csv")}});
  ASSERT_EQ(runner.Status, 0) << runner.Err;
  const QImage replayed(QString::fromStdString(Path("replay.png")));
  ASSERT_EQ(replayed.size(), QSize(404, 404));
  EXPECT_TRUE(PixelsOf(replayed) == ComposedPicture(form->World));
  EXPECT_EQ(PanelDiffers(shown, PixelsOf(replayed)), 0);
  const std::string byHand = TraceByHand(11, 19, {162, 0, kHillClimbing},
                                         {{5, {152, 0, kHillClimbing}}, {8, {152, 5, kHillClimbing}},
                                          {18, {151, 5, kHillClimbing}}});
  EXPECT_TRUE(ReadWholeFile(Path("replay.csv")) == byHand);
}

// Opened in the window, a record sets up its world and moves the scroll
// bars at its steps; at its step count the timer stops and the user has
// the run as it was saved, its record too.
TEST_F(RunRecordWindowTest, OpenRunReplaysInTheWindowAndStopsAtTheSavedStep) {
  const std::string text =
      "path-system run version 1\nseed 11\ncell-size 5\nagents 1\nsteps 19\nangle 162\nwiggle 0\nselection hill\n"
      "at 5 angle 152\nat 8 wiggle 5\nat 18 angle 151\nat 20 wiggle 0\nend\n";
  WriteWholeFile(Path("walk.run"), text);
  TRunRecord record;
  std::string error;
  ASSERT_TRUE(ParseRunRecord(text, record, error));

  Open();
  openPath = Path("walk.run");
  Click(form->B_openRun);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(form->Replaying());
  EXPECT_EQ(form->World.Seed, 11u);
  EXPECT_EQ(form->World.CellSize, 5);
  EXPECT_EQ(form->World.StepCount, 0);
  EXPECT_EQ(form->Edit_size->text(), "5");
  for (int64_t step = 1; step <= 19; ++step) {
    SCOPED_TRACE("before step " + std::to_string(step));
    const TStepSettings expected = SettingsAtStep(record, step);
    EXPECT_EQ(form->TrB_thresh->value(), expected.AngleThreshold);
    EXPECT_EQ(form->SB_wiggle->value(), expected.WiggleThreshold);
    EXPECT_EQ(form->Lbl_B->text(), QString::number(expected.AngleThreshold) + " Grad");
    Click(form->B_oneStep);
  }
  EXPECT_FALSE(form->Replaying());
  EXPECT_EQ(form->SB_wiggle->value(), 0);  // the change made after the last step
  EXPECT_EQ(form->TrB_thresh->value(), 151);

  // The run as the window has it now is the record: saved again, the same text.
  savePath = Path("again.run");
  Click(form->B_saveRun);
  EXPECT_EQ(ReadWholeFile(Path("again.run")), text);

  // The same replay at the timer's pace: many steps in one tick stop at
  // the saved step, and the timer with them.
  Click(form->B_openRun);
  form->B_stopClick();
  ASSERT_TRUE(form->Timer1->isActive());
  form->StepWorld(1000);
  EXPECT_EQ(form->World.StepCount, 19);
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->Lbl_state->text(), "stopped");
  EXPECT_EQ(form->TrB_thresh->value(), 151);
  TWorld byHand;
  SetupWorld(byHand, {"5", "1"}, 11);
  for (int64_t step = 1; step <= 19; ++step) ReferenceStep(byHand, SettingsAtStep(record, step));
  EXPECT_TRUE(ComposedPicture(form->World) == ComposedPicture(byHand));
  EXPECT_EQ(form->World.VisitedCells, byHand.VisitedCells);
  form->ShowWorldNow();
  ASSERT_TRUE(WaitForScreen());
  EXPECT_EQ(form->lbl_Steps->text(), "19");
  EXPECT_TRUE(errors.empty());
}

// As fast as it goes a tick steps until the screen is due; a replay still
// stops at its saved step, within the tick.
TEST_F(RunRecordWindowTest, ReplayAtTheFastestPaceStopsAtTheSavedStep) {
  WriteWholeFile(Path("walk.run"),
            "path-system run version 1\nseed 3\ncell-size 4\nagents 1\nsteps 100\nangle 100\nwiggle 0\n"
            "selection hill\nat 50 angle 20\nend\n");
  TFormOptions options;
  options.Pace = kPaceMax;
  options.Clock = [this] { return form ? form->World.StepCount * 50000 : 0; };  // a frame: 320 steps
  Open(options);
  openPath = Path("walk.run");
  Click(form->B_openRun);
  form->B_stopClick();
  ASSERT_TRUE(form->Timer1->isActive());
  form->Timer1Tick();
  EXPECT_EQ(form->World.StepCount, 100);
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_FALSE(form->Replaying());
  TWorld byHand;
  SetupWorld(byHand, TSetupTexts(), 3);
  SimulationStep(byHand, {100, 0, kHillClimbing}, 49);
  SimulationStep(byHand, {20, 0, kHillClimbing}, 51);
  EXPECT_TRUE(ComposedPicture(form->World) == ComposedPicture(byHand));
  EXPECT_TRUE(errors.empty());
}

// A change of the user's own during a replay takes over: the recorded
// changes after it no longer come, and the record goes on from there.
TEST_F(RunRecordWindowTest, UserTakesOverAReplay) {
  WriteWholeFile(Path("walk.run"),
            "path-system run version 1\nseed 3\ncell-size 4\nagents 1\nsteps 30\nangle 100\nwiggle 0\nselection hill\n"
            "at 5 angle 90\nat 12 angle 80\nat 20 wiggle 9\nend\n");
  Open();
  openPath = Path("walk.run");
  Click(form->B_openRun);
  Steps(7);
  ASSERT_TRUE(form->Replaying());
  ASSERT_EQ(form->TrB_thresh->value(), 90);
  QTest::keyClick(form->SB_wiggle, Qt::Key_PageDown);  // wiggle 5 from step 8
  EXPECT_FALSE(form->Replaying());
  Steps(25);
  EXPECT_EQ(form->TrB_thresh->value(), 90);  // the change at step 12 never came
  EXPECT_EQ(form->SB_wiggle->value(), 5);
  EXPECT_EQ(form->World.StepCount, 32);
  savePath = Path("taken.run");
  Click(form->B_saveRun);
  EXPECT_EQ(ReadWholeFile(Path("taken.run")),
            "path-system run version 1\nseed 3\ncell-size 4\nagents 1\nsteps 32\nangle 100\nwiggle 0\n"
            "selection hill\nat 5 angle 90\nat 8 wiggle 5\nend\n");
  EXPECT_TRUE(errors.empty());
}

// A file that cannot be replayed brings up one message naming its line and
// changes nothing: the world, the controls, the record and the timer stay.
TEST_F(RunRecordWindowTest, BadFilesAreRefusedAndChangeNothing) {
  struct TCase {
    const char* name;
    std::string text;  // none: the file is missing
    std::string message;
  };
  const std::string head =
      "path-system run version 1\nseed 3\ncell-size 9\nagents 1\nsteps 30\nangle 100\nwiggle 0\nselection hill\n";
  const TCase cases[] = {
      {"missing", "", ": No such file or directory"},
      {"truncated", head + "at 5 angle 90\n", ": line 10: the record ends early: its 'end' line is missing"},
      {"reordered", head + "at 9 angle 90\nat 5 angle 80\nend\n",
       ": line 10: a change at step 5 after one at step 9 (changes come by step)"},
      {"out of range", head + "at 9 angle 190\nend\n", ": line 9: angle '190' is out of range (0 to 180)"},
      {"unknown version", "path-system run version 9\n", ": line 1: version '9' is not known (this program reads version 1)"},
  };
  OpenWithSeed(5);
  Steps(3);
  QTest::keyClick(form->TrB_thresh, Qt::Key_PageUp);
  const TRunRecord recordBefore = form->Record;
  const std::vector<TColor> pictureBefore = ComposedPicture(form->World);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    if (!c.text.empty()) WriteWholeFile(path, c.text);
    openPath = path;
    errors.clear();
    Click(form->B_openRun);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), "The run could not be opened: " + openPath + c.message);
    EXPECT_EQ(errors.front().find('\n'), std::string::npos);
    EXPECT_FALSE(form->Replaying());
    EXPECT_EQ(form->World.Seed, 5u);
    EXPECT_EQ(form->World.StepCount, 3);
    EXPECT_TRUE(ComposedPicture(form->World) == pictureBefore);
    EXPECT_EQ(form->Record, recordBefore);
    EXPECT_EQ(form->TrB_thresh->value(), 152);
    EXPECT_EQ(form->Edit_size->text(), "4");
    EXPECT_FALSE(form->Timer1->isActive());
  }
  // Cancelled dialogs change nothing either.
  errors.clear();
  openPath.clear();
  Click(form->B_openRun);
  savePath.clear();
  Click(form->B_saveRun);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form->Record, recordBefore);
  // A file that cannot be written: one message.
  savePath = Path("no/such/folder.run");
  Click(form->B_saveRun);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front().rfind("The run could not be saved: ", 0), 0u);
}

// Changes made while there is no world belong to no run: the next setup
// starts its record with the settings of that moment.
TEST_F(RunRecordWindowTest, ChangesWithoutAWorldStartTheNextRecord) {
  TFormOptions options;
  options.Settings.Seed = 9;
  options.CellSizeText = "x";
  Open(options);
  ASSERT_FALSE(form->World.Exists);
  ASSERT_EQ(errors.size(), 1u);
  QTest::keyClick(form->TrB_thresh, Qt::Key_PageUp);
  QTest::keyClick(form->SB_wiggle, Qt::Key_PageDown);
  form->Edit_size->setText("6");
  Click(form->B_setup);
  ASSERT_TRUE(form->World.Exists);
  EXPECT_EQ(form->Record.Seed(), 9u);
  EXPECT_EQ(form->Record.Settings[TSettingId::CellSize], 6);
  EXPECT_EQ(form->Record.Settings[TSettingId::Angle], 152);
  EXPECT_EQ(form->Record.Settings[TSettingId::Wiggle], 5);
  EXPECT_TRUE(form->Record.Changes.empty());
  // A new setup starts a new record: the earlier changes are gone.
  Steps(2);
  QTest::keyClick(form->TrB_thresh, Qt::Key_PageUp);
  ASSERT_EQ(form->Record.Changes.size(), 1u);
  // The selection too (its roulette button is shown disabled: set here as
  // a replay sets it).
  form->rb_rulette->setChecked(true);
  ASSERT_EQ(form->Record.Changes.size(), 2u);
  EXPECT_EQ(form->Record.Changes.back(), (TSettingChange{3, TRecordedSetting::Selection, kRouletteWheel}));
  Click(form->B_setup);
  EXPECT_TRUE(form->Record.Changes.empty());
  EXPECT_EQ(form->Record.Settings[TSettingId::Angle], 147);
  EXPECT_EQ(form->Record.Settings[TSettingId::Selection], kRouletteWheel);
}

// --replay FILE opens the window on the recorded world; a bad file shows
// its message and the window starts as without it.
TEST_F(RunRecordWindowTest, ReplayFromTheCommandLine) {
  WriteWholeFile(Path("walk.run"),
            "path-system run version 1\nseed 3\ncell-size 7\nagents 1\nsteps 4\nangle 60\nwiggle 2\nselection hill\nend\n");
  TFormOptions options;
  options.ReplayPath = Path("walk.run");
  Open(options);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(form->Replaying());
  EXPECT_EQ(form->World.CellSize, 7);
  EXPECT_EQ(form->World.Seed, 3u);
  EXPECT_EQ(form->TrB_thresh->value(), 60);
  EXPECT_EQ(form->SB_wiggle->value(), 2);
  form.reset();

  options.ReplayPath = Path("none.run");
  options.Settings.Seed = 4;
  Open(options);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), "The run could not be opened: " + options.ReplayPath + ": No such file or directory");
  EXPECT_FALSE(form->Replaying());
  EXPECT_EQ(form->World.Seed, 4u);
  EXPECT_EQ(form->World.CellSize, 4);
}

}  // namespace
