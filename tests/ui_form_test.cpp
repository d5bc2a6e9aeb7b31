// The main window driven as a user would: clicks, typing, scroll bar keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>

#include "support/pixels.h"
#include "support/process.h"
#include "support/reference_world.h"
#include "support/test_folder.h"
#include "ui/CellForm.h"

namespace {

// The upper limit of a wait. The waits poll and return as soon as their condition holds, so only a
// failing one takes this long.
constexpr int kWaitMs = 3000;

// The cell size is passed as text, the form in which the edit field holds it. The seed stays
// unset, and Build then fills in 7.
TFormOptions Options(bool paused, const char* cellSize = "4") {
  TFormOptions options;
  options.Paused = paused;
  options.CellSizeText = cellSize;
  return options;
}

// A form with a fixed seed whose errors are collected instead of shown.
class FormTest : public ::testing::Test {
 protected:
  void Open(TFormOptions options = {}) {
    Build(options);
    Show();
  }
  // The form as built, before the event loop has run: its timer cannot
  // have ticked yet, however fast or slow the machine.
  void Build(TFormOptions options = {}) {
    // Seed 7 is part of the tests' contract: ReferenceWalk and the headless runner are given the
    // same number to produce comparable worlds.
    if (!options.Settings.Seed) options.Settings.Seed = 7;
    options.ShowError = [this](const std::string& message) { errors.push_back(message); };
    // A test may open several forms in turn. The new form is built before the old one is
    // destroyed, so for a moment both exist.
    form = std::make_unique<TForm1>(options);
  }
  void Show() {
    form->show();
    form->activateWindow();
    // Qt gives keyboard focus to a control only in the active window, so the tests that send keys
    // need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // Selects the whole field and types text over it, key by key.
  void Retype(const QString& text) {
    // The field's handler sees each intermediate text, not just the final one. Typing 25 first
    // makes the field "2" and then "25", and typing -3 passes through a lone "-".
    QLineEdit* edit = form->Edit_size;
    edit->setFocus();
    edit->selectAll();
    // Typing an empty text would send no key and leave the old text in place, so the selection is
    // deleted with Backspace instead.
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Backspace);
    else
      QTest::keyClicks(edit, text);
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  bool WaitForStepLabel(const QString& text) {
    // The label is updated with the screen and may lag behind World.StepCount, so it is polled
    // while the event loop runs. The count itself can be read straight after a click.
    return QTest::qWaitFor([&] { return form->lbl_Steps->text() == text; }, kWaitMs);
  }

  // The screen follows the world within a screen interval or so.
  bool WaitUntilPanelShowsWorld() {
    return QTest::qWaitFor(
        [&] { return PanelDiffersFromWorld(*form) == 0; },
        kWaitMs);
  }

  // The ShowError callback writes here through this. Members are destroyed in reverse order, so
  // declaring errors before form keeps it alive until the form is gone.
  std::vector<std::string> errors;
  std::unique_ptr<TForm1> form;
};

// Position and heading of one agent. The defaulted comparison is what lets whole walks be compared
// with EXPECT_EQ.
struct TLeadState {
  int32_t Column, Row, Heading;
  bool operator==(const TLeadState&) const = default;
};

TLeadState Lead(const TWorld& world) {
  // The world must have at least one agent; the default setup makes exactly one.
  const TAgent& lead = world.Agents.front();
  return {lead.Column, lead.Row, lead.Heading};
}

// The lead agent's walk over steps steps of a world built headless.
std::vector<TLeadState> ReferenceWalk(uint64_t seed, const TStepSettings& settings, int steps) {
  TWorld world;
  // The default setup texts have to match the controls the form starts with, or the two walks
  // would differ from the first step.
  SetupWorld(world, TSetupTexts(), seed);
  std::vector<TLeadState> walk;
  for (int n = 0; n < steps; ++n) {
    ReferenceStep(world, settings);
    // The state is recorded after the step, so the start position is not in the walk and entry 0
    // belongs to step 1. The tests record after each click in the same way.
    walk.push_back(Lead(world));
  }
  return walk;
}

TEST_F(FormTest, ControlsStartWithTheirTextsPlacesAndStates) {
  // The start-up state, read before the running timer can step: no step
  // yet, and the label shows its name.
  Build();
  // The timer is already active, but it can tick only once events are processed, and nothing has
  // done that yet.
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->World.StepCount, 0);
  EXPECT_EQ(form->lbl_Steps->text(), "lbl_Steps");
  Show();
  EXPECT_EQ(form->windowTitle(), "path system");
  // The designed 750 x 455, taller by the run group below the thresholds
  // and the steps group below the legend.
  EXPECT_EQ(form->size(), QSize(750, 584));
  EXPECT_EQ(form->pos(), QPoint(0, 0));
  // A size in pixels, unlike one in points, does not change with the screen's resolution, and the
  // fixed positions below depend on that.
  EXPECT_EQ(form->font().pixelSize(), 10);
  EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));

  // Geometry is relative to the parent. B_setup at (6, 16) in GroupBox1, which is at (440, 8),
  // appears at (446, 24) on the form.
  struct TPlace {
    QWidget* control;
    QWidget* parent;
    QRect geometry;
  };
  // The two radio buttons are children of the form, not of RadioGroup1, though they lie within its
  // rectangle. Their coordinates are therefore those of the form.
  const TPlace places[] = {
      {form->ZeichenPanel, form.get(), {8, 9, 404, 404}},
      {form->TrB_thresh, form.get(), {440, 280, 145, 17}},
      {form->SB_wiggle, form.get(), {440, 328, 145, 17}},
      {form->RadioGroup1, form.get(), {440, 192, 257, 49}},
      {form->rb_rulette, form.get(), {448, 216, 81, 17}},
      {form->GroupBox1, form.get(), {440, 8, 257, 129}},
      {form->B_setup, form->GroupBox1, {6, 16, 75, 25}},
      {form->B_stop, form->GroupBox1, {86, 16, 75, 25}},
      {form->B_oneStep, form->GroupBox1, {166, 16, 75, 25}},
      {form->Edit_anzAg, form->GroupBox1, {8, 72, 41, 20}},
      {form->Edit_size, form->GroupBox1, {8, 96, 41, 20}},
      {form->rb_hill, form.get(), {576, 216, 81, 17}},
      {form->GroupBox2, form.get(), {440, 144, 257, 41}},
      {form->GB_run, form.get(), {440, 352, 257, 176}},
      {form->B_openRun, form->GB_run, {86, 144, 75, 25}},
      {form->B_saveRun, form->GB_run, {166, 144, 75, 25}},
  };
  for (const TPlace& place : places) {
    SCOPED_TRACE(place.control->metaObject()->className());
    EXPECT_EQ(place.control->parentWidget(), place.parent);
    EXPECT_EQ(place.control->geometry(), place.geometry);
  }

  // Labels size themselves to their captions from a fixed top-left corner.
  struct TCaption {
    QLabel* label;
    QWidget* parent;
    QPoint topLeft;
    const char* caption;
  };
  const TCaption captions[] = {
      {form->Lbl_B, form.get(), {530, 261}, "157 Grad"},
      {form->Label1, form.get(), {442, 261}, "angle threshold :"},
      {form->Lbl_wiggle, form.get(), {530, 309}, "0 Grad"},
      {form->Label3, form.get(), {442, 309}, "wiggle threshold :"},
      {form->Lbl_TextAnzahl, form->GroupBox1, {54, 76}, ": number of agents for setup"},
      {form->Label2, form->GroupBox1, {54, 100}, ": cell size -> number of cells "},
      {form->lbl_Steps, form->GroupBox2, {72, 18}, nullptr},  // the step count by now, checked above
  };
  for (const TCaption& caption : captions) {
    SCOPED_TRACE(caption.caption ? caption.caption : "lbl_Steps");
    EXPECT_EQ(caption.label->parentWidget(), caption.parent);
    EXPECT_EQ(caption.label->geometry().topLeft(), caption.topLeft);
    if (caption.caption) {
      EXPECT_EQ(caption.label->text(), caption.caption);
    }
    // A label narrower than its size hint would cut off its caption, so the width is checked
    // against the hint rather than against a fixed number.
    EXPECT_GE(caption.label->width(), caption.label->sizeHint().width());
  }
  // The mask drops the vertical alignment flags, which would otherwise make the comparison fail.
  EXPECT_EQ(form->lbl_Steps->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(form->lbl_Steps->layoutDirection(), Qt::RightToLeft);

  EXPECT_EQ(form->RadioGroup1->title(), "sniff chemicals with");
  EXPECT_EQ(form->GroupBox1->title(), "setup settings");
  EXPECT_EQ(form->GroupBox2->title(), "timesteps");
  EXPECT_EQ(form->B_setup->text(), "new Setup");
  EXPECT_EQ(form->B_stop->text(), "start / stop");
  EXPECT_EQ(form->B_oneStep->text(), "one step");
  EXPECT_EQ(form->rb_rulette->text(), "rulette wheel");
  EXPECT_EQ(form->rb_hill->text(), "hill climbing");
  EXPECT_FALSE(form->rb_rulette->isEnabled());
  EXPECT_FALSE(form->rb_rulette->isChecked());
  EXPECT_TRUE(form->rb_hill->isChecked());
  EXPECT_EQ(form->Edit_anzAg->text(), "1");
  EXPECT_FALSE(form->Edit_anzAg->isEnabled());
  EXPECT_EQ(form->Edit_size->text(), "4");
  EXPECT_TRUE(form->Edit_size->isEnabled());

  for (QScrollBar* bar : {form->TrB_thresh, form->SB_wiggle}) {
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 180);
    EXPECT_EQ(bar->pageStep(), 5);
  }
  EXPECT_EQ(form->TrB_thresh->value(), 157);
  EXPECT_EQ(form->SB_wiggle->value(), 0);

  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->Timer1->interval(), 1);
  EXPECT_EQ(form->Timer1->timerType(), Qt::PreciseTimer);

  // The world is built from the controls at start-up.
  EXPECT_TRUE(form->World.Exists);
  EXPECT_EQ(form->World.CellSize, 4);
  EXPECT_EQ(form->World.Columns, 101);
  EXPECT_EQ(form->World.Agents.size(), 1u);
  // The panel is 404 pixels wide and high, with an edge of 2 on each side: 404 - 2 * 2 = 400.
  EXPECT_EQ(form->ZeichenPanel->contentsRect(), QRect(2, 2, 400, 400));
  EXPECT_TRUE(errors.empty());
}

// The settings' controls show the settings table: its ranges, defaults and
// help, as every other front end does.
TEST_F(FormTest, SettingsControlsFollowTheSettingsTable) {
  Open();
  struct TRow {
    const char* Name;
    QScrollBar* Bar;
    std::vector<QLabel*> Labels;  // beside the bar, with the same tip
    TSettingId Setting;
  };
  // The captions beside a bar carry its help too, so the tip appears wherever the mouse rests in
  // that row.
  const TRow rows[] = {
      {"angle", form->TrB_thresh, {form->Lbl_B, form->Label1}, TSettingId::Angle},
      {"wiggle", form->SB_wiggle, {form->Lbl_wiggle, form->Label3}, TSettingId::Wiggle},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // The expected values come from the table itself, so a changed range or default needs no
    // change here; the start-up test above has the numbers spelled out.
    const TSetting& setting = SettingOf(row.Setting);
    EXPECT_EQ(row.Bar->minimum(), setting.Min);
    EXPECT_EQ(row.Bar->maximum(), setting.Max);
    EXPECT_EQ(row.Bar->value(), setting.Default);
    EXPECT_EQ(row.Bar->toolTip().toStdString(), setting.Help);
    for (QLabel* label : row.Labels) EXPECT_EQ(label->toolTip().toStdString(), setting.Help) << label->objectName().toStdString();
  }
  EXPECT_EQ(form->Edit_anzAg->text().toStdString(), std::to_string(SettingDefault(TSettingId::Agents)));
  EXPECT_EQ(form->Edit_size->text().toStdString(), std::to_string(SettingDefault(TSettingId::CellSize)));
  EXPECT_EQ(form->rb_hill->isChecked(), SettingDefault(TSettingId::Selection) == kHillClimbing);
  EXPECT_EQ(form->rb_rulette->isChecked(), SettingDefault(TSettingId::Selection) == kRouletteWheel);
  // The world set up at start-up runs with them.
  EXPECT_EQ(form->StepSettings().AngleThreshold, SettingDefault(TSettingId::Angle));
  // StepSettings shows what the next step will use, so these checks cover the way from the
  // controls to the simulation, not just what is displayed.
  EXPECT_EQ(form->StepSettings().WiggleThreshold, SettingDefault(TSettingId::Wiggle));
  EXPECT_EQ(form->StepSettings().SelectionMode, SettingDefault(TSettingId::Selection));
  EXPECT_EQ(form->World.CellSize, SettingDefault(TSettingId::CellSize));
  EXPECT_EQ(static_cast<int64_t>(form->World.Agents.size()), SettingDefault(TSettingId::Agents));
}

TEST_F(FormTest, TabKeyVisitsTheControlsInTabOrder) {
  Open(Options(true));
  // Disabled controls are skipped: Edit_anzAg is enabled here to show its
  // place. The radio buttons are one stop, the checked one.
  form->Edit_anzAg->setEnabled(true);
  // The walk starts on this scroll bar and the list of expected stops ends with it, which proves
  // that the tab order closes into a ring.
  form->TrB_thresh->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->TrB_thresh->hasFocus(); }, kWaitMs));
  const QWidget* expected[] = {form->SB_wiggle,  form->B_setup, form->B_stop,
                               form->B_oneStep,  form->Edit_anzAg, form->Edit_size,
                               form->rb_hill,    form->B_saveImage, form->Edit_seed,
                               form->SB_pace,    form->B_view,      form->B_recordMovie,
                               form->B_openRun,  form->B_saveRun,   form->Edit_goto,
                               form->B_goto,     form->SB_goto,     form->CB_stopWhen,
                               form->TrB_thresh};
  for (const QWidget* next : expected) {
    // The key goes to whichever control has the focus now. The assertion after it stops the test
    // before a null widget could receive the next key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(QApplication::focusWidget());
    // Names are compared instead of pointers so that a failure says which control was reached.
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), next->objectName().toStdString());
  }
}

TEST_F(FormTest, CellSizeTextIsClampedAsTyped) {
  struct TCase {
    const char* typed;
    const char* left;
    std::vector<std::string> errors;
  };
  // Clamping happens at every key. 25 passes "2" unchanged and turns into 10 at the second key. -3
  // reports an error for the lone "-", then becomes a number below 1 and is raised to 1. A text
  // that is no number is reported and left as it is, so the user can go on editing it.
  const TCase cases[] = {
      {"25", "10", {}},
      {"10", "10", {}},
      {"0", "1", {}},
      {"-3", "1", {"'-' is not a valid integer value"}},
      {"", "", {"'' is not a valid integer value"}},
      {"4a", "4a", {"'4a' is not a valid integer value"}},
  };
  Open(Options(true));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    errors.clear();
    Retype(c.typed);
    EXPECT_EQ(form->Edit_size->text(), c.left);
    EXPECT_EQ(errors, c.errors);
  }
  // A text set by the program is clamped the same way.
  errors.clear();
  form->Edit_size->setText("25");
  EXPECT_EQ(form->Edit_size->text(), "10");
  // Set in one go, -3 has no intermediate "-" and so reports nothing, unlike the typed case.
  form->Edit_size->setText("-3");
  EXPECT_EQ(form->Edit_size->text(), "1");
  // A text within the range is not rewritten, even with leading zeros; the setup below reads it as
  // 7.
  form->Edit_size->setText("007");
  EXPECT_EQ(form->Edit_size->text(), "007");
  EXPECT_TRUE(errors.empty());
  // The text only takes effect at the next setup.
  EXPECT_EQ(form->World.CellSize, 4);
  Click(form->B_setup);
  EXPECT_EQ(form->World.CellSize, 7);
}

TEST_F(FormTest, OneStepWhileStoppedRaisesTheCountByOne) {
  Open(Options(true));
  EXPECT_FALSE(form->Timer1->isActive());
  // Long enough for many ticks of a 1 ms timer, so a count still at 0 shows that the timer is
  // really off.
  QTest::qWait(50);
  EXPECT_EQ(form->World.StepCount, 0);
  EXPECT_EQ(form->lbl_Steps->text(), "lbl_Steps");
  for (int n = 1; n <= 3; ++n) {
    Click(form->B_oneStep);
    EXPECT_EQ(form->World.StepCount, n);
    EXPECT_TRUE(WaitForStepLabel(QString::number(n)));
  }
  EXPECT_FALSE(form->Timer1->isActive());

  // A new setup starts the count again, and the label shows it.
  Click(form->B_setup);
  EXPECT_EQ(form->World.StepCount, 0);
  // After a setup the label shows the number 0; its own name appears only before the first update.
  EXPECT_TRUE(WaitForStepLabel("0"));
  Click(form->B_oneStep);
  EXPECT_TRUE(WaitForStepLabel("1"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(FormTest, StartStopTogglesTheTimer) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    // Started paused, the timer is on after one click and off after two; started running, it is
    // the other way round. That is why the checks compare with paused and !paused.
    Open(Options(paused));
    Click(form->B_stop);
    EXPECT_EQ(form->Timer1->isActive(), paused);
    Click(form->B_stop);
    EXPECT_EQ(form->Timer1->isActive(), !paused);
    // "new Setup" leaves the timer alone.
    Click(form->B_setup);
    EXPECT_EQ(form->Timer1->isActive(), !paused);
  }
}

TEST_F(FormTest, ReturnEnterAndSpaceClickTheFocusedButton) {
  TFormOptions options = Options(true);
  int imageDialogs = 0;
  // The callback takes the place of a file dialog, which would wait for a user, and counts how
  // often one was asked for.
  options.AskImagePath = [&](const std::string&) {
    ++imageDialogs;
    return std::string();
  };
  Open(options);
  const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};
  int64_t stepsBeforeStartStop = -1;
  // The order matters. A setup sets the count back to 0, so it comes before the steps. B_stop
  // comes last because it starts the timer, after which the count would no longer be fixed.
  for (QPushButton* button : {form->B_setup, form->B_oneStep, form->B_saveImage, form->B_view, form->B_stop}) {
    if (button == form->B_stop) stepsBeforeStartStop = form->World.StepCount;
    for (const Qt::Key key : keys) {
      SCOPED_TRACE(button->objectName().toStdString() + ", key " + std::to_string(key));
      int clicks = 0;
      // The connection refers to the local clicks, so it has to be removed before this round ends.
      const auto counter = QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
      // Pressing B_view opens a second window that can take the activation, so the form is
      // activated again before each key.
      form->activateWindow();
      button->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, kWaitMs));
      QTest::keyClick(button, key);
      QObject::disconnect(counter);
      EXPECT_EQ(clicks, 1);
    }
  }
  // And the clicks did what the buttons do: three steps after the setups,
  // three dialogs, the view open, the timer switched three times.
  EXPECT_EQ(stepsBeforeStartStop, 3);
  // Three switches from a stopped timer: on, off, on.
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(imageDialogs, 3);
  EXPECT_TRUE(form->MagnifiedView->isVisible());
  // Return in a text field is no click on any button.
  Click(form->B_stop);
  // The count is read with the timer stopped, so a change after Return could only come from a
  // click.
  const int64_t steps = form->World.StepCount;
  form->activateWindow();
  form->Edit_size->setFocus();
  QTest::keyClick(form->Edit_size, Qt::Key_Return);
  EXPECT_EQ(form->World.StepCount, steps);
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(imageDialogs, 3);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FormTest, RunningTimerStepsAndTheScreenFollowsNoFasterThanTheDisplay) {
  Open();
  int panelPaints = 0;
  // Returning false lets each paint event go on to the panel; the filter counts without changing
  // what is drawn.
  struct TPaintCounter : QObject {
    int* count;
    explicit TPaintCounter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter(&panelPaints);
  form->ZeichenPanel->installEventFilter(&counter);
  // Let the event loop run the timer undisturbed for a while.
  QElapsedTimer clock;
  // The clock runs from before the loop until after the click that stops the timer, so it covers
  // the whole time in which steps could cause paints.
  clock.start();
  QEventLoop loop;
  QTimer::singleShot(400, &loop, &QEventLoop::quit);
  loop.exec();
  Click(form->B_stop);
  const qint64 elapsed = clock.elapsed();
  const int64_t steps = form->World.StepCount;
  ASSERT_GT(steps, 0);
  // The last state reaches the screen even though no step follows it.
  EXPECT_TRUE(WaitForStepLabel(QString::number(steps)));
  EXPECT_EQ(PanelDiffersFromWorld(*form), 0);
  // The limit depends on time and not on steps. If the screen interval were 20 ms, 410 ms would
  // allow 20 + 3 = 23 paints, however many steps were done. The extra 3 leave room for paints at
  // the edges of the period, such as the last one after the stop.
  EXPECT_LE(panelPaints, elapsed / TPacer::kScreenIntervalMs + 3)
      << steps << " steps in " << elapsed << " ms";
}

TEST_F(FormTest, NewSetupWithAnotherCellSizeChangesTheGrid) {
  Open(Options(true));
  Click(form->B_oneStep);
  Retype("10");
  // The typed size must not touch the existing world, whose grid still has cells of 4.
  EXPECT_EQ(form->World.CellSize, 4);
  Click(form->B_setup);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form->World.CellSize, 10);
  EXPECT_EQ(form->World.HalfCell, 5);
  EXPECT_EQ(form->World.Columns, 40);
  EXPECT_EQ(form->World.Rows, 40);
  EXPECT_EQ(form->World.StepCount, 0);
  EXPECT_TRUE(WaitUntilPanelShowsWorld());

  Retype("3");
  Click(form->B_setup);
  // The three column counts agree with 404 divided by the cell size and rounded to the nearest
  // whole number: 404 / 4 = 101, 404 / 10 = 40.4 gives 40, and 404 / 3 = 134.67 gives 135.
  EXPECT_EQ(form->World.Columns, 135);
  Click(form->B_oneStep);
  EXPECT_TRUE(WaitUntilPanelShowsWorld());
  EXPECT_EQ(form->lbl_Steps->text(), "1");
}

TEST_F(FormTest, NewSetupWithAnInvalidTextKeepsTheRunningWorld) {
  Open();
  Retype("");
  ASSERT_EQ(errors, std::vector<std::string>{"'' is not a valid integer value"});
  // A few steps first, so that a world wrongly rebuilt by the setup would differ from this one in
  // its count.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->World.StepCount >= 5; }, kWaitMs));
  // With the timer stopped, any difference found after the next click comes from the setup alone.
  Click(form->B_stop);
  const int64_t steps = form->World.StepCount;
  const TLeadState lead = Lead(form->World);
  const std::vector<TColor> picture = ComposedPicture(form->World);

  Click(form->B_setup);
  // The setup reports the same bad text a second time. It has to do so before it changes anything,
  // since count, grid, agent and picture are all expected to be unchanged.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors.back(), "'' is not a valid integer value");
  ASSERT_TRUE(form->World.Exists);
  EXPECT_EQ(form->World.StepCount, steps);
  EXPECT_EQ(form->World.Columns, 101);
  EXPECT_EQ(Lead(form->World), lead);
  EXPECT_EQ(ComposedPicture(form->World), picture);

  // And it goes on stepping.
  Click(form->B_stop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->World.StepCount > steps + 3; }, kWaitMs));
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(FormTest, ThresholdsAndSelectionReachTheNextStep) {
  constexpr int kSteps = 40;
  struct TCase {
    const char* name;
    // Qt::Key_unknown in a case means that no key is pressed on that bar.
    Qt::Key angleKey;   // pressed on TrB_thresh
    Qt::Key wiggleKey;  // pressed on SB_wiggle, twice
    TStepSettings expected;
    const char* angleCaption;
    const char* wiggleCaption;
  };
  // Each case moves one threshold and leaves the other at its default of 157 or 0. A page is 5, so
  // two presses of PageDown bring the wiggle from 0 to 10.
  const TCase cases[] = {
      {"angle to the right end", Qt::Key_End, Qt::Key_unknown, {180, 0, kHillClimbing}, "180 Grad", "0 Grad"},
      {"angle to the left end", Qt::Key_Home, Qt::Key_unknown, {0, 0, kHillClimbing}, "0 Grad", "0 Grad"},
      {"wiggle up two pages", Qt::Key_unknown, Qt::Key_PageDown, {157, 10, kHillClimbing}, "157 Grad",
       "10 Grad"},
  };
  const std::vector<TLeadState> defaultWalk = ReferenceWalk(7, TStepSettings(), kSteps);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Options(true));
    if (c.angleKey != Qt::Key_unknown) QTest::keyClick(form->TrB_thresh, c.angleKey);
    if (c.wiggleKey != Qt::Key_unknown) {
      QTest::keyClick(form->SB_wiggle, c.wiggleKey);
      QTest::keyClick(form->SB_wiggle, c.wiggleKey);
    }
    EXPECT_EQ(form->Lbl_B->text(), c.angleCaption);
    EXPECT_EQ(form->Lbl_wiggle->text(), c.wiggleCaption);
    const std::vector<TLeadState> expected = ReferenceWalk(7, c.expected, kSteps);
    // If a setting made no difference within 40 steps, the walks would match even with the setting
    // ignored. This stops such a case from passing for nothing.
    ASSERT_NE(expected, defaultWalk) << "this case must change the walk to show anything";
    std::vector<TLeadState> walk;
    for (int n = 0; n < kSteps; ++n) {
      // The agent can be read right after the click because the step is done within it; only the
      // screen follows later.
      Click(form->B_oneStep);
      walk.push_back(Lead(form->World));
    }
    EXPECT_EQ(walk, expected);
  }

  // The disabled roulette button cannot be chosen; once enabled, it is the
  // one choice of its group and the steps use the roulette wheel.
  Open(Options(true));
  QTest::mouseClick(form->rb_rulette, Qt::LeftButton);
  EXPECT_TRUE(form->rb_hill->isChecked());
  EXPECT_EQ(form->StepSettings().SelectionMode, kHillClimbing);
  form->rb_rulette->setEnabled(true);
  // The click goes to the left end of the button at half its height, where its circle is, instead
  // of to the middle of the widget.
  QTest::mouseClick(form->rb_rulette, Qt::LeftButton, {}, QPoint(5, 8));
  EXPECT_TRUE(form->rb_rulette->isChecked());
  EXPECT_FALSE(form->rb_hill->isChecked());
  EXPECT_EQ(form->StepSettings().SelectionMode, kRouletteWheel);
}

TEST_F(FormTest, ArrowKeysMoveTheScrollBarsTheWayTheyPoint) {
  Open(Options(true));
  struct TCase {
    QScrollBar* bar;
    QLabel* label;
    Qt::Key key;
    const char* caption;
  };
  // The cases share one form and build on each other: 157 goes to 158, back to 157, then to 156.
  // The last one presses Left at the minimum and must stay at 0.
  const TCase cases[] = {
      {form->TrB_thresh, form->Lbl_B, Qt::Key_Right, "158 Grad"},
      {form->TrB_thresh, form->Lbl_B, Qt::Key_Left, "157 Grad"},
      {form->TrB_thresh, form->Lbl_B, Qt::Key_Left, "156 Grad"},
      {form->SB_wiggle, form->Lbl_wiggle, Qt::Key_Right, "1 Grad"},
      {form->SB_wiggle, form->Lbl_wiggle, Qt::Key_Left, "0 Grad"},
      {form->SB_wiggle, form->Lbl_wiggle, Qt::Key_Left, "0 Grad"},
  };
  for (const TCase& c : cases) {
    QTest::keyClick(c.bar, c.key);
    EXPECT_EQ(c.label->text(), c.caption);
  }
}

TEST_F(FormTest, PanelShowsTheComposedLayersPixelForPixel) {
  // 4 divides the 404 pixels evenly, 7 does not, and 1 is the smallest size allowed.
  for (const char* size : {"4", "7", "1"}) {
    SCOPED_TRACE(size);
    Open(Options(true, size));
    for (int n = 0; n < 25; ++n) Click(form->B_oneStep);
    // The grab must wait for the screen to catch up; taken straight after the last click, it could
    // show an earlier step.
    EXPECT_TRUE(WaitForStepLabel("25"));
    const QImage panel = GrabPanel(*form);
    EXPECT_EQ(PanelDiffers(panel, ComposedPicture(form->World)), 0);
    // The edge is the panel's own, not the picture's.
    EXPECT_NE(panel.pixel(0, 0), panel.pixel(2, 2));
  }
}

TEST_F(FormTest, ThreeStepsShowWhatTheHeadlessRunnerSnapshots) {
  TTestFolder folder;
  const std::string snapshot = folder.File("f.png");
  const TProcessResult runner = RunProcess({{"--headless", "--seed", "7", "--steps", "3", "--snapshot", snapshot}});
  // Without a snapshot there is nothing to compare with, so the test stops here and shows what the
  // runner said.
  ASSERT_EQ(runner.Status, 0) << runner.Err;
  const QImage picture(QString::fromStdString(snapshot));
  ASSERT_EQ(picture.size(), QSize(404, 404));
  const std::vector<TColor> pixels = PixelsOf(picture);

  Open(Options(true));  // seed 7
  for (int n = 0; n < 3; ++n) Click(form->B_oneStep);
  EXPECT_TRUE(WaitForStepLabel("3"));
  EXPECT_EQ(PanelDiffers(GrabPanel(*form), pixels), 0);
  // This compares the two pictures without the screen in between. If it holds while the check
  // above fails, the fault lies in the painting and not in the world.
  EXPECT_EQ(ComposedPicture(form->World), pixels);
}

// The real box, not the tests' stand-in: a critical message box with the
// message alone, one at a time, while the world keeps stepping.
TEST(ErrorBoxTest, ShowsOneCriticalBoxPerChangeWhileTheWorldRuns) {
  // ShowError is left unset, so the form uses its real message box.
  TFormOptions options;
  options.Settings.Seed = 7;
  TForm1 form(options);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  int boxesSeen = 0;
  int boxesOpenAtOnce = 0;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int64_t stepsWhenOpened = 0, stepsWhenClosed = 0;
  // The function schedules itself again by name until a box is visible, which is why it is a
  // std::function and not a plain lambda. It captures by reference and so must run before this
  // test returns.
  std::function<void()> answer = [&] {
    QMessageBox* box = nullptr;
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible()) {
        box = found;
        ++open;
      }
    if (!box) {
      QTimer::singleShot(10, answer);
      return;
    }
    ++boxesSeen;
    text = box->text();
    icon = box->icon();
    stepsWhenOpened = form.World.StepCount;
    // This wait runs the event loop inside the callback, which gives the form's timer its chance
    // to step and a second box its chance to appear before the boxes are counted.
    QTest::qWait(150);  // the timer goes on while the box is open
    stepsWhenClosed = form.World.StepCount;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(widget) && widget->isVisible()) ++boxesOpenAtOnce;
    QTest::keyClick(box, Qt::Key_Return);
  };
  // The answer is scheduled before the key because the key click does not return while the box is
  // open; nothing after it could close the box.
  QTimer::singleShot(0, answer);
  form.Edit_size->setFocus();
  QTest::keyClick(form.Edit_size, Qt::Key_Minus);  // "4-"

  EXPECT_EQ(boxesSeen, 1);
  EXPECT_EQ(boxesOpenAtOnce, 1);
  EXPECT_EQ(text, "'4-' is not a valid integer value");
  EXPECT_EQ(icon, QMessageBox::Critical);
  // Comparing the counts from before and after the wait shows that an open box does not hold up
  // the world.
  EXPECT_GT(stepsWhenClosed, stepsWhenOpened);
  // The program goes on: the text stays as typed, the timer runs.
  EXPECT_EQ(form.Edit_size->text(), "4-");
  EXPECT_TRUE(form.Timer1->isActive());
  const int64_t steps = form.World.StepCount;
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.World.StepCount > steps; }, kWaitMs));
}

// A screen too small for the form at its designed size (a high scale
// factor) shows it in a scroll area whose window fits that screen, and
// every control can be scrolled into view; where there is room, the form is
// its own window as designed.
TEST(ShowFittedTest, TheFormScrollsInAWindowThatFitsAScreenTooSmallForIt) {
  struct TCase {
    const char* name;
    QRect available;
    bool scrolls;
  };
  // Exactly 750 x 584 counts as enough room. In the scaled case 1600 x 1000 becomes 800 x 500,
  // which is wide enough but lower than 584. The last case is too small both ways and starts away
  // from (0, 0), so the window has to be placed inside the area as well as sized for it.
  const TCase cases[] = {
      {"room to spare", {0, 0, 1280, 1024}, false},
      {"just room", {0, 0, 750, 584}, false},
      {"1600 x 1000 at a scale factor of 2", {0, 0, 800, 500}, true},
      {"too narrow", {0, 0, 700, 900}, true},
      {"a panel above and on the left", {60, 40, 740, 460}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFormOptions options = Options(true);
    options.Settings.Seed = 7;
    TForm1 form(options);
    std::unique_ptr<QScrollArea> scroller = ShowFitted(form, c.available);
    ASSERT_EQ(scroller != nullptr, c.scrolls);
    EXPECT_EQ(form.size(), QSize(750, 584)) << "the form keeps its designed size";
    if (!scroller) {
      EXPECT_TRUE(form.isWindow());
      EXPECT_TRUE(form.isVisible());
      continue;
    }
    EXPECT_TRUE(scroller->isVisible());
    EXPECT_EQ(scroller->windowTitle(), "path system");
    // frameGeometry includes the title bar and borders, so the whole window has to fit and not
    // just its contents.
    const QRect outer = scroller->frameGeometry();
    EXPECT_TRUE(c.available.contains(outer))
        << "the window with its frame at " << outer.x() << "," << outer.y() << ", " << outer.width() << " x "
        << outer.height();
    // Only direct children are visited; a control inside a group box comes into view with its box.
    for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A child that is a window of its own does not lie in the scroll area.
      if (control->isWindow()) continue;
      SCOPED_TRACE(control->objectName().toStdString());
      scroller->ensureWidgetVisible(control, 0, 0);
      // The position is taken in viewport coordinates after scrolling. The control must fit in
      // whole, so the viewport has to be at least 404 x 404 for the panel.
      const QRect shown(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(scroller->viewport()->rect().contains(shown)) << "cannot be scrolled into view";
    }
    // A QScrollArea deletes the widget it holds. The form is a local variable here, so it has to
    // be taken back before the scroller is destroyed.
    scroller->takeWidget();
  }
}

}  // namespace
