// What a modeller reaches for beyond the basic controls: the magnified
// view placed on the screen, a window that cannot be shrunk over its
// controls, the actual rate, the replay's progress line, the stop
// conditions, the keyboard shortcuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "headless/stop_rule.h"
#include "ui/CellForm.h"

namespace {

constexpr int kWaitMs = 3000;
constexpr int64_t kMs = 1000000;

TEST(MagnifiedViewPlaceTest, BesideTheFormWhereThereIsRoomElseOverItNeverOffTheScreen) {
  struct TCase {
    const char* name;
    QRect form;       // its frame
    QRect available;  // of the screen
    qreal ratio;
    QMargins frame;
    QRect place;  // the view's client area
  };
  const QSize picture(404, 404);
  const TCase cases[] = {
      // 750 + 808 fits 1920: beside on the right, level with the form.
      {"wide screen", {0, 0, 750, 584}, {0, 0, 1920, 1080}, 1.0, {}, {750, 0, 808, 808}},
      {"wide screen, frames", {0, 0, 752, 610}, {0, 0, 1920, 1080}, 1.0, {1, 25, 1, 1}, {753, 25, 808, 808}},
      // 1280 x 1024: no room for scale 2 beside; over the form, at the right edge.
      {"1280 x 1024", {0, 0, 750, 584}, {0, 0, 1280, 1024}, 1.0, {}, {472, 0, 808, 808}},
      // Scale factor 2 on 1600 x 1000: 800 x 500 here, the picture 202 at scale 1.
      {"scale factor 2", {0, 0, 750, 584}, {0, 0, 800, 500}, 2.0, {}, {396, 0, 404, 404}},
      // The form on the right of the screen: beside it on its left.
      {"form on the right", {1100, 100, 750, 584}, {0, 0, 1920, 1080}, 1.0, {}, {292, 100, 808, 808}},
      // Low on a screen: moved up so its bottom stays on it.
      {"form low", {0, 500, 750, 584}, {0, 0, 1920, 1080}, 1.0, {}, {750, 272, 808, 808}},
      // A large screen: the largest whole scale beside.
      {"4k", {0, 0, 750, 584}, {0, 0, 3840, 2160}, 1.0, {}, {750, 0, 2020, 2020}},
      // A panel of the desktop above: the available area starts lower.
      {"panel above", {0, 0, 750, 584}, {0, 40, 1280, 984}, 1.0, {}, {472, 40, 808, 808}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect place = MagnifiedViewPlace(c.form, c.available, picture, c.ratio, c.frame);
    EXPECT_EQ(place, c.place);
    EXPECT_TRUE(c.available.contains(place.marginsAdded(c.frame)));
    // A whole scale: the size is that of one.
    const int scale = WholeScale(picture, place.size(), c.ratio);
    EXPECT_EQ(place.size(), SizeAtScale(picture, scale, c.ratio));
  }
  // A screen smaller than the picture: at scale 1 from its top-left corner.
  const QRect tiny = MagnifiedViewPlace({0, 0, 200, 200}, {0, 0, 300, 300}, picture, 1.0, {});
  EXPECT_EQ(tiny.topLeft(), QPoint(0, 0));
  EXPECT_EQ(tiny.size(), picture);
}

class ModellerTest : public ::testing::Test {
 protected:
  // A paused form with seed 7, its clock driven by the test.
  void Open(const char* cellSize = "4") {
    TFormOptions options;
    options.Seed = 7;
    options.Paused = true;
    options.CellSizeText = cellSize;
    // At the fastest pace a tick runs until the clock says the screen is
    // due: there each step takes stepNs by the clock.
    options.Clock = [this] { return nowNs + (form ? form->World.StepCount * stepNs : 0); };
    options.ShowError = [this](const std::string& message) { errors.push_back(message); };
    options.AskImagePath = [this](const std::string& name) {
      imageDialogs.push_back(name);
      return std::string();
    };
    form = std::make_unique<TForm1>(options);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }

  // Ticks of Timer1 as the running timer would deliver them, the clock
  // moving on by msPerTick before each; no event loop runs, so no real
  // timer steps the world meanwhile.
  void Ticks(int count, int64_t msPerTick) {
    for (int i = 0; i < count && form->Timer1->isActive(); ++i) {
      nowNs += msPerTick * kMs;
      form->Timer1Tick();
    }
  }

  void ChooseStop(int choice, const QString& text) {
    form->CB_stopWhen->setCurrentIndex(choice);
    form->Edit_stopAt->setText(text);
  }

  int64_t nowNs = 1000 * kMs;
  int64_t stepNs = 0;
  std::vector<std::string> errors;
  std::vector<std::string> imageDialogs;
  std::unique_ptr<TForm1> form;
};

TEST_F(ModellerTest, TheWindowCannotBeShrunkOverItsControls) {
  Open();
  form->resize(300, 200);
  QTest::qWait(0);
  const QRect inside = form->rect();
  for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    SCOPED_TRACE(child->objectName().toStdString());
    EXPECT_TRUE(inside.contains(child->geometry()));
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(ModellerTest, PaceCaptionCountsStepsInTheRightNumber) {
  Open();
  const std::pair<int32_t, QString> paces[] = {{1, "1 step/s"}, {2, "2 steps/s"}, {1000, "1000 steps/s"},
                                               {kPaceMax, "as fast as it goes"}};
  for (const auto& [pace, caption] : paces) {
    form->SetPace(pace);
    EXPECT_EQ(form->Lbl_pace->text(), caption);
  }
}

TEST_F(ModellerTest, MagnifiedViewOpensWhollyOnTheScreen) {
  Open();
  QTest::mouseClick(form->B_view, Qt::LeftButton);
  TMagnifiedView* view = form->MagnifiedView;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(view->frameGeometry()))
      << view->frameGeometry().x() << "," << view->frameGeometry().y() << " " << view->width() << "x"
      << view->height() << " on " << screen.width() << "x" << screen.height();
  EXPECT_GE(view->Scale(), 1);
  EXPECT_EQ(view->size(), SizeAtScale(QSize(404, 404), view->Scale(), view->devicePixelRatioF()));
}

// The actual rate shows beside the run state when the machine falls short
// of the pace, and only then; here the clock says how fast it goes.
TEST_F(ModellerTest, ActualRateShowsWhenShortOfThePace) {
  Open();
  form->SetPace(100000);  // 100 steps a tick of 1 ms
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  ASSERT_TRUE(form->Timer1->isActive());
  // Keeping up: a tick every millisecond for two seconds.
  Ticks(2000, 1);
  form->ShowWorldNow();
  EXPECT_EQ(form->Lbl_rate->text(), "");
  // Falling behind: a tick only every 10 ms, the late ones given up.
  Ticks(200, 10);
  form->ShowWorldNow();
  EXPECT_EQ(form->Lbl_rate->text(), "only 10000 steps/s");
  // Stopped, it says nothing.
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  EXPECT_EQ(form->Lbl_rate->text(), "");
  // As fast as it goes, the rate always shows: steps of 0.05 ms by the
  // clock, 20000 a second.
  stepNs = 50000;
  form->SetPace(kPaceMax);
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  Ticks(100, 0);
  EXPECT_EQ(form->Lbl_rate->text(), "20000 steps/s");
  EXPECT_TRUE(errors.empty());
}

TEST_F(ModellerTest, ReplayShowsItsFileItsSeedAndItsProgress) {
  Open();
  TRunRecord record = NewRunRecord(form->World, form->StepSettings());
  record.Seed = 11;
  record.Steps = 50;
  form->StartReplay(record, "walk.run");
  EXPECT_EQ(form->Lbl_note->text(), "replaying walk.run (seed 11): step 0 of 50");
  EXPECT_EQ(form->Edit_seed->text(), "11");
  EXPECT_EQ(form->Lbl_seed->text(), "seed 11");
  for (int i = 0; i < 3; ++i) QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  form->ShowWorldNow();
  EXPECT_EQ(form->Lbl_note->text(), "replaying walk.run (seed 11): step 3 of 50");
  form->StepWorld(100);
  form->ShowWorldNow();
  EXPECT_FALSE(form->Replaying());
  EXPECT_EQ(form->World.StepCount, 50);
  EXPECT_EQ(form->Lbl_note->text(), "replayed walk.run (seed 11) to its last step, 50");
  EXPECT_TRUE(errors.empty());
}

// Each condition stops the running window exactly at the step where a
// world stepped one at a time first meets it, whatever the pace's batches.
TEST_F(ModellerTest, StopConditionsStopExactlyWhereTheyFirstHold) {
  struct TCase {
    const char* name;
    int choice;
    const char* text;
    int32_t pace;
  };
  const TCase cases[] = {
      {"at step 777, 100 steps a tick", 1, "777", 100000},
      {"at step 5, one step a tick", 1, "5", 1000},
      {"12.5 % visited, 100 steps a tick", 2, "12.5", 100000},
      {"first full coverage, as fast as it goes", 3, "", kPaceMax},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open("10");
    // Wide turns and wiggles: every cell visited within some 15,000 steps.
    form->Edit_seed->setText("4601199455465548305");
    form->TrB_thresh->setValue(180);
    form->SB_wiggle->setValue(180);
    QTest::mouseClick(form->B_setup, Qt::LeftButton);
    ChooseStop(c.choice, c.text);
    TStopRule rule = form->StopRule();
    ASSERT_EQ(rule.Kind, c.choice == 1 ? TStopKind::AtStep : c.choice == 2 ? TStopKind::Coverage : TStopKind::FullCoverage);

    // The step a plain world, one step at a time, first meets it.
    TWorld plain;
    TSetup setup;
    setup.CellSize = 10;
    setup.Layers = false;
    SetupWorld(plain, setup, 4601199455465548305u);
    const int64_t cells = static_cast<int64_t>(plain.CellCount());
    int64_t expected = -1;
    while (expected < 0 && plain.StepCount < 100000) {
      SimulationSteps(plain, {180, 180, kHillClimbing}, 1);
      if (rule.Kind == TStopKind::AtStep ? plain.StepCount == rule.Step
                                         : plain.VisitedCells >= CellsToCover(rule, cells))
        expected = plain.StepCount;
    }
    ASSERT_GT(expected, 0);

    stepNs = c.pace == kPaceMax ? 10000 : 0;
    form->SetPace(c.pace);
    QTest::mouseClick(form->B_stop, Qt::LeftButton);
    Ticks(100000, 1);
    EXPECT_FALSE(form->Timer1->isActive());
    form->ShowWorldNow();
    EXPECT_EQ(form->World.StepCount, expected);
    EXPECT_EQ(form->lbl_Steps->text(), QString::number(expected));
    EXPECT_EQ(form->Lbl_state->text(), "stopped");
    EXPECT_TRUE(form->Lbl_note->text().startsWith("stopped at step " + QString::number(expected) + ": "))
        << form->Lbl_note->text().toStdString();
    // Started again, it runs on past that step.
    QTest::mouseClick(form->B_stop, Qt::LeftButton);
    Ticks(20, 1);
    EXPECT_GT(form->World.StepCount, expected);
    EXPECT_TRUE(errors.empty());
    form.reset();
  }
}

TEST_F(ModellerTest, StopConditionTextThatDoesNotFitSaysSoAndStopsNothing) {
  Open();
  EXPECT_FALSE(form->Edit_stopAt->isEnabled());  // "never" needs no number
  ChooseStop(1, "12a");
  EXPECT_TRUE(form->Edit_stopAt->isEnabled());
  EXPECT_EQ(form->StopRule().Kind, TStopKind::Never);
  EXPECT_TRUE(form->Lbl_note->text().contains("'12a' is not a step number")) << form->Lbl_note->text().toStdString();
  form->Edit_stopAt->setText("3");
  EXPECT_EQ(form->StopRule().Kind, TStopKind::AtStep);
  EXPECT_EQ(form->Lbl_note->text(), "");
  ChooseStop(3, "");
  EXPECT_FALSE(form->Edit_stopAt->isEnabled());
  EXPECT_EQ(form->StopRule().Kind, TStopKind::FullCoverage);
  // A line of its own, not a box per keystroke.
  EXPECT_TRUE(errors.empty());
}

// The shortcuts act wherever the focus is: in a text field, in the
// magnified view; each button's tooltip names its keys.
TEST_F(ModellerTest, ShortcutsWorkWithoutFocusAndShowInTooltips) {
  Open();
  for (const TForm1::TShortcut& shortcut : TForm1::Shortcuts()) {
    QPushButton* button = form.get()->*shortcut.Button;
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_TRUE(button->toolTip().endsWith(QString("(") + shortcut.Keys + ")")) << button->toolTip().toStdString();
  }
  QWidget* field = form->Edit_seed;
  field->setFocus();
  QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(form->World.StepCount, 2);
  EXPECT_EQ(form->Edit_seed->text(), "7");  // the field took no keys
  QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(form->Timer1->isActive());
  QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
  EXPECT_FALSE(form->Timer1->isActive());
  QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(imageDialogs, std::vector<std::string>{"path-system-7-step-2.png"});
  QTest::keyClick(field, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(form->World.StepCount, 0);

  QTest::mouseClick(form->B_view, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->MagnifiedView));
  form->MagnifiedView->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form->MagnifiedView));
  QTest::keyClick(form->MagnifiedView, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(form->World.StepCount, 1);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
