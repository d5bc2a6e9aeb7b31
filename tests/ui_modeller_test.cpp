// What a modeller reaches for beyond the basic controls: the magnified
// view placed on the screen, a window that cannot be shrunk over its
// controls, the actual rate, the replay's progress line, the stop
// conditions, the keyboard shortcuts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "run/cell_probe.h"
#include "run/stop_rule.h"
#include "simulation/csv_columns.h"
#include "support/paused_form.h"
#include "support/plain_run.h"
#include "support/pixels.h"
#include "support/process.h"
#include "support/test_folder.h"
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
  // The view is the picture at its scale and the bar and line beside it
  // (80 wide, 22 high).
  const TCase cases[] = {
      // 750 + 888 fits 1920: beside on the right, level with the form.
      {"wide screen", {0, 0, 750, 584}, {0, 0, 1920, 1080}, 1.0, {}, {750, 0, 888, 830}},
      {"wide screen, frames", {0, 0, 752, 610}, {0, 0, 1920, 1080}, 1.0, {1, 25, 1, 1}, {753, 25, 888, 830}},
      // 1280 x 1024: no room for scale 2 beside; over the form, at the right edge.
      {"1280 x 1024", {0, 0, 750, 584}, {0, 0, 1280, 1024}, 1.0, {}, {392, 0, 888, 830}},
      // Scale factor 2 on 1600 x 1000: 800 x 500 here, the picture 202 at scale 1.
      {"scale factor 2", {0, 0, 750, 584}, {0, 0, 800, 500}, 2.0, {}, {316, 0, 484, 426}},
      // The form on the right of the screen: beside it on its left.
      {"form on the right", {1100, 100, 750, 584}, {0, 0, 1920, 1080}, 1.0, {}, {212, 100, 888, 830}},
      // Low on a screen: moved up so its bottom stays on it.
      {"form low", {0, 500, 750, 584}, {0, 0, 1920, 1080}, 1.0, {}, {750, 250, 888, 830}},
      // A large screen: the largest whole scale beside.
      {"4k", {0, 0, 750, 584}, {0, 0, 3840, 2160}, 1.0, {}, {750, 0, 2100, 2042}},
      // A panel of the desktop above: the available area starts lower.
      {"panel above", {0, 0, 750, 584}, {0, 40, 1280, 984}, 1.0, {}, {392, 40, 888, 830}},
      // 1280 x 800: no whole scale of 2 fits anywhere; over the form at
      // scale 2 all the same, as much of it as the screen holds.
      {"1280 x 800", {0, 0, 750, 584}, {0, 0, 1280, 800}, 1.0, {}, {392, 0, 888, 800}},
      {"1280 x 800, frames", {0, 0, 752, 609}, {0, 0, 1280, 800}, 1.0, {1, 20, 1, 5}, {391, 20, 888, 775}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QRect place = MagnifiedViewPlace(c.form, c.available, picture, c.ratio, c.frame);
    EXPECT_EQ(place, c.place);
    EXPECT_TRUE(c.available.contains(place.marginsAdded(c.frame)));
    // A whole scale: the size is that of one; below the opening scale the
    // picture at that scale, as much as the screen holds.
    const int scale = WholeScale(picture, place.size() - TMagnifiedView::Extra(), c.ratio);
    if (scale >= kOpeningScale) {
      EXPECT_EQ(place.size(), SizeAtScale(picture, scale, c.ratio) + TMagnifiedView::Extra());
    } else {
      EXPECT_EQ(place.size(), (SizeAtScale(picture, kOpeningScale, c.ratio) + TMagnifiedView::Extra())
                                  .boundedTo(c.available.marginsRemoved(c.frame).size()));
    }
  }
  // A screen smaller than the picture: the whole screen from its top-left corner.
  const QRect tiny = MagnifiedViewPlace({0, 0, 200, 200}, {0, 0, 300, 300}, picture, 1.0, {});
  EXPECT_EQ(tiny, QRect(0, 0, 300, 300));
}

class ModellerTest : public PausedFormTest {
 protected:
  // The paused form, its clock driven by the test.
  void Open(const char* cellSize = "4") {
    TFormOptions options = PausedOptions();
    options.CellSizeText = cellSize;
    // At the fastest pace a tick runs until the clock says the screen is
    // due: there each step takes stepNs by the clock.
    options.Clock = [this] { return nowNs + (form ? form->World.StepCount * stepNs : 0); };
    options.AskImagePath = [this](const std::string& name) {
      imageDialogs.push_back(name);
      return std::string();
    };
    Show(options);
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
  std::vector<std::string> imageDialogs;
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
  // Magnified: at the opening scale at least, and the whole picture where
  // the screen holds it, else as much as it holds.
  EXPECT_GE(view->Scale(), kOpeningScale);
  const QMargins frame(view->geometry().left() - view->frameGeometry().left(),
                       view->geometry().top() - view->frameGeometry().top(),
                       view->frameGeometry().right() - view->geometry().right(),
                       view->frameGeometry().bottom() - view->geometry().bottom());
  EXPECT_EQ(view->size(), (SizeAtScale(QSize(404, 404), view->Scale(), view->devicePixelRatioF()) +
                           TMagnifiedView::Extra())
                              .boundedTo(screen.marginsRemoved(frame).size()));
}

// Hovering the magnified view tells of the cell under the pointer; a bar
// beside it gives the bounds of the greys; rings mark the agents there and
// nowhere else.
TEST_F(ModellerTest, MagnifiedViewProbesCellsShowsTheBoundsAndRingsTheAgents) {
  Open();
  form->StepWorld(300);
  QTest::mouseClick(form->B_view, Qt::LeftButton);
  TMagnifiedView* view = form->MagnifiedView;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  view->resize(QSize(808, 808) + TMagnifiedView::Extra());
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->Scale() == 2 * view->devicePixelRatioF(); }, kWaitMs));
  form->ShowWorldNow();
  EXPECT_EQ(view->Legend().ShadeMin, form->World.ShadeMin);
  EXPECT_EQ(view->Legend().ShadeMax, form->World.ShadeMax);
  EXPECT_LT(form->World.ShadeMin, form->World.ShadeMax);

  const qreal ratio = view->devicePixelRatioF();
  const QRect place = view->DevicePictureRect();
  const int scale = view->Scale();
  // The window point over the middle of picture pixel (x, y).
  const auto over = [&](int x, int y) {
    return QPoint(static_cast<int>((place.left() + x * scale + scale / 2) / ratio),
                  static_cast<int>((place.top() + y * scale + scale / 2) / ratio));
  };
  const TAgent agent = form->World.Agents.front();
  const QPoint agentPixel(agent.Column * 4 + 1, agent.Row * 4 + 3);
  QTest::mouseMove(view, over(agentPixel.x(), agentPixel.y()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !view->ProbeLine().isEmpty(); }, kWaitMs));
  const auto probe = ProbeCell(form->World, agentPixel.x(), agentPixel.y());
  ASSERT_TRUE(probe);
  EXPECT_EQ(view->ProbeLine().toStdString(), ProbeText(*probe));
  EXPECT_TRUE(view->ProbeLine().contains(", an agent here")) << view->ProbeLine().toStdString();
  // The line follows the world as it steps.
  form->StepWorld(1);
  form->ShowWorldNow();
  EXPECT_EQ(view->ProbeLine().toStdString(), ProbeText(*ProbeCell(form->World, agentPixel.x(), agentPixel.y())));
  // Off the picture, over the bar: nothing.
  QTest::mouseMove(view, QPoint(view->width() - 10, 100));
  EXPECT_TRUE(QTest::qWaitFor([&] { return view->ProbeLine().isEmpty(); }, kWaitMs));

  // The bar: black at the top (the upper bound), white at the foot.
  QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int barX = static_cast<int>((view->width() - TMagnifiedView::kBarWidth + 15) * ratio);
  EXPECT_LT(qGray(grabbed.pixel(barX, static_cast<int>(20 * ratio))), 20);
  EXPECT_GT(qGray(grabbed.pixel(barX, static_cast<int>((view->PictureArea().height() - 36) * ratio))), 235);

  // Rings: drawn over the magnified picture around the disc, only there.
  const QImage before = grabbed.copy(place);
  view->CB_rings->setChecked(true);
  grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage after = grabbed.copy(place);
  const TAgentMark mark = form->World.PaintedAgents.front();
  int ringPixels = 0, changedFarAway = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      if (after.pixel(x, y) == before.pixel(x, y)) continue;
      const int dx = x / scale - mark.CenterX, dy = y / scale - mark.CenterY;
      if (dx * dx + dy * dy <= (mark.Radius + 8) * (mark.Radius + 8))
        ++ringPixels;
      else
        ++changedFarAway;
    }
  EXPECT_GT(ringPixels, 20);
  EXPECT_EQ(changedFarAway, 0);
  // The panel and the view's picture stay as specified.
  EXPECT_TRUE(form->ZeichenPanel->Picture() == view->Picture());
  EXPECT_TRUE(errors.empty());
}

// Going to a step, back or forward, gives the world, the picture and the
// coverage plot of a plain run to that step, and the picture of the
// headless runner; going back and changing a setting starts a new branch.
TEST_F(ModellerTest, GoToAnyStepBackAndForwardIsThePlainRunToThatStep) {
  TTestFolder folder;
  Open();
  form->StepWorld(1500);
  form->TrB_thresh->setValue(90);  // from step 1501 on
  form->StepWorld(1500);
  ASSERT_EQ(form->FurthestStep(), 3000);
  TRunRecord record = form->Record;
  record.Steps = 3000;
  std::string error;
  ASSERT_TRUE(WriteRunRecordFile(folder.File("run.run"), record, error)) << error;

  // The headless runner's picture at a step: the plain command before the
  // change, the record's replay after it.
  const auto headless = [&](int64_t steps, const std::string& recordPath) {
    const std::string png = folder.File("step-" + std::to_string(steps) + ".png");
    std::vector<std::string> args = {"--headless", "--steps", std::to_string(steps), "--snapshot", png};
    if (recordPath.empty()) {
      args.insert(args.end(), {"--seed", "7"});
    } else {
      args.insert(args.end(), {"--replay", recordPath});
    }
    const TProcessResult result = RunProcess({args});
    EXPECT_EQ(result.Status, 0) << result.Err;
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
  };
  const auto expectAt = [&](int64_t step, const TRunRecord& steps, const std::string& recordPath) {
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_EQ(form->World.StepCount, step);
    EXPECT_EQ(form->lbl_Steps->text(), QString::number(step));
    const TPlainRun plain = PlainRun(steps, step);
    EXPECT_TRUE(form->World.Chemical == plain.World.Chemical);
    EXPECT_TRUE(form->World.Visited == plain.World.Visited);
    EXPECT_EQ(form->World.Agents.front().Column, plain.World.Agents.front().Column);
    EXPECT_EQ(form->World.Agents.front().Row, plain.World.Agents.front().Row);
    EXPECT_EQ(form->World.Agents.front().Heading, plain.World.Agents.front().Heading);
    const TCoverageHistory& shown = form->PB_coverage->History();
    EXPECT_EQ(shown.Samples(), plain.Coverage.Samples());
    EXPECT_EQ(shown.Steps(), plain.Coverage.Steps());
    EXPECT_EQ(shown.Latest(), plain.Coverage.Latest());
    const QImage runner = headless(step, recordPath);
    ASSERT_EQ(runner.size(), QSize(404, 404));
    EXPECT_EQ(DifferingPixels(form->ZeichenPanel->Picture().convertToFormat(QImage::Format_RGB32),
                              QRect(0, 0, 404, 404), runner),
              0);
  };

  struct TCase {
    int64_t step;
    bool afterTheChange;
  };
  // Back before the change, forward over it, to the last step, back to the
  // setup, forward past the furthest step, back between two copies.
  const TCase cases[] = {{1000, false}, {2500, true}, {3000, true}, {0, false},
                         {3500, true},  {1499, false}, {1501, true}, {777, false}};
  for (const TCase& c : cases) {
    form->GoToStep(c.step);
    expectAt(c.step, record, c.afterTheChange ? folder.File("run.run") : "");
    if (c.step < 3000) {
      EXPECT_TRUE(form->Lbl_note->text().startsWith("back at step " + QString::number(c.step)))
          << form->Lbl_note->text().toStdString();
    }
  }
  EXPECT_EQ(form->FurthestStep(), 3500);
  EXPECT_EQ(form->TrB_thresh->value(), 157);  // the settings of step 778

  // The bar and the field go there too.
  form->SB_goto->setValue(2000);
  expectAt(2000, record, folder.File("run.run"));
  EXPECT_EQ(form->TrB_thresh->value(), 90);
  form->Edit_goto->setText("1200");
  QTest::mouseClick(form->B_goto, Qt::LeftButton);
  ASSERT_EQ(form->World.StepCount, 1200);

  // A change here: a new branch, the old steps past 1200 dropped.
  form->SB_wiggle->setValue(20);
  EXPECT_TRUE(form->Lbl_note->text().startsWith("new branch from step 1200"))
      << form->Lbl_note->text().toStdString();
  EXPECT_EQ(form->FurthestStep(), 1200);
  form->StepWorld(800);
  TRunRecord branch = form->Record;
  branch.Steps = 2000;
  EXPECT_EQ(branch.Changes, (std::vector<TSettingChange>{{1201, TRecordedSetting::Wiggle, 20}}));
  ASSERT_TRUE(WriteRunRecordFile(folder.File("branch.run"), branch, error)) << error;
  form->ShowWorldNow();
  expectAt(2000, branch, folder.File("branch.run"));
  form->GoToStep(1700);
  expectAt(1700, branch, folder.File("branch.run"));
  form->GoToStep(1100);
  expectAt(1100, branch, folder.File("run.run"));
  EXPECT_TRUE(errors.empty());
}

// Going far forward does not block the window: it steps a slice of time
// at a time from the event loop, the count shown as it goes; meanwhile the
// timer and "one step" do not step, and "start / stop" or Escape stops it
// where it is. Time is the test's: each step takes 1 us by the clock, so a
// slice is about 16000 steps.
TEST_F(ModellerTest, GoingFarForwardStepsInSlicesFromTheEventLoopAndCanBeStopped) {
  Open("10");
  stepNs = 1000;
  const auto slicesUntilThere = [&] {
    int slices = 0;
    while (form->GoingToStep() && slices < 1000) {
      const int64_t before = form->World.StepCount;
      QCoreApplication::processEvents();
      if (form->World.StepCount != before) ++slices;
    }
    return slices;
  };

  form->Edit_goto->setText("200000");
  QTest::mouseClick(form->B_goto, Qt::LeftButton);
  ASSERT_TRUE(form->GoingToStep()) << "went the whole way in one go";
  const int64_t first = form->World.StepCount;
  EXPECT_GT(first, 10000);
  EXPECT_LT(first, 20000) << "a slice is about a screen's time";
  EXPECT_EQ(form->lbl_Steps->text(), QString::number(first));
  EXPECT_EQ(form->Lbl_note->text(), "going to step 200000: step " + QString::number(first) +
                                        " (Escape or start / stop stops it)");
  QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  form->B_stopClick();  // stops the going, not the timer
  EXPECT_FALSE(form->GoingToStep());
  EXPECT_EQ(form->World.StepCount, first) << "\"one step\" stepped while going";
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->Lbl_note->text(), "stopped going to step 200000 at step " + QString::number(first));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(form->World.StepCount, first) << "went on after it was stopped";

  // Again, with the timer running: its ticks do not step, the slices do,
  // and the world at the end is the plain run's.
  form->B_stopClick();
  ASSERT_TRUE(form->Timer1->isActive());
  form->GoToStep(200000);
  const int64_t second = form->World.StepCount;
  Ticks(5, 1);
  EXPECT_EQ(form->World.StepCount, second) << "the timer stepped while going";
  form->Timer1->stop();  // from here the event loop runs: no real ticks in it
  EXPECT_GE(slicesUntilThere(), 5);
  ASSERT_EQ(form->World.StepCount, 200000);
  EXPECT_EQ(form->lbl_Steps->text(), "200000");
  EXPECT_EQ(form->Lbl_note->text(), "");
  TRunRecord record = form->Record;
  const TPlainRun plain = PlainRun(record, 200000);
  EXPECT_TRUE(form->World.Chemical == plain.World.Chemical);
  EXPECT_TRUE(form->World.Visited == plain.World.Visited);
  EXPECT_EQ(form->World.Agents.front().Column, plain.World.Agents.front().Column);
  EXPECT_EQ(form->World.Agents.front().Row, plain.World.Agents.front().Row);
  EXPECT_EQ(form->PB_coverage->History().Samples(), plain.Coverage.Samples());
  // The timer steps again once there.
  form->Timer1->start();
  Ticks(1, 1);
  form->Timer1->stop();
  EXPECT_GT(form->World.StepCount, 200000);

  // Escape stops it too, from wherever the focus is.
  form->GoToStep(400000);
  ASSERT_TRUE(form->GoingToStep());
  const int64_t third = form->World.StepCount;
  QTest::keyClick(form->Edit_size, Qt::Key_Escape);
  EXPECT_FALSE(form->GoingToStep());
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(form->World.StepCount, third);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ModellerTest, GoToRefusesWhatIsNotAStepAndTheKeysFindTheField) {
  Open();
  form->Edit_goto->setText("-3");
  QTest::mouseClick(form->B_goto, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.front().find("'-3' is not a step number"), std::string::npos);
  EXPECT_EQ(form->World.StepCount, 0);
  form->Edit_seed->setFocus();
  QTest::keyClick(form->Edit_seed, Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(form->Edit_goto->hasFocus());
  QTest::keyClicks(form->Edit_goto, "25");
  QTest::keyClick(form->Edit_goto, Qt::Key_Return);
  EXPECT_EQ(form->World.StepCount, 25);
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
  record.Settings.Seed = 11;
  record.Steps = 50;
  form->StartReplay(record, "walk.run");
  EXPECT_EQ(form->Lbl_note->text(), "replaying walk.run (seed 11): step 0 of 50");
  EXPECT_EQ(form->Edit_seed->text(), "11");
  EXPECT_EQ(form->Lbl_seed->text(), "seed 11");
  for (int i = 0; i < 3; ++i) QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  form->ShowWorldNow();
  EXPECT_EQ(form->Lbl_note->text(), "replaying walk.run (seed 11): step 3 of 50");
  // A stop in the replay says so, and goes when the replay goes on.
  ChooseStop(1, "10");
  form->StepWorld(100);
  form->ShowWorldNow();
  EXPECT_EQ(form->World.StepCount, 10);
  EXPECT_EQ(form->Lbl_note->text(), "stopped at step 10: the step asked for (replaying walk.run to step 50)");
  QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  form->ShowWorldNow();
  EXPECT_EQ(form->Lbl_note->text(), "replaying walk.run (seed 11): step 11 of 50");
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
    SetupWorld(plain, setup, 4601199455465548305u);
    const int64_t cells = static_cast<int64_t>(plain.CellCount());
    int64_t expected = -1;
    while (expected < 0 && plain.StepCount < 100000) {
      SimulationStep(plain, {180, 180, kHillClimbing}, 1);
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
    // Started again, it runs on past that step, and the line of the stop goes.
    QTest::mouseClick(form->B_stop, Qt::LeftButton);
    Ticks(20, 1);
    EXPECT_GT(form->World.StepCount, expected);
    form->ShowWorldNow();
    EXPECT_EQ(form->Lbl_note->text(), "");
    EXPECT_TRUE(errors.empty());
    form.reset();
  }
}

// A mouse event with the buttons held, as the window system sends it.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// A control the user is moving keeps what the user gives it while the run
// steps and shows its steps: the go-to bar dragged while the timer runs
// stays under the pointer (and its field with it) and goes where it is let
// go; keys pressed on a threshold faster than the timer ticks, in a replay
// whose record would set it, end at the last key's value, on the screen
// and in the run.
TEST_F(ModellerTest, AControlBeingMovedIsNotSetBackByTheRun) {
  Open();
  form->StepWorld(3000);
  form->ShowWorldNow();
  QScrollBar* bar = form->SB_goto;
  ASSERT_EQ(bar->maximum(), 3000);
  ASSERT_EQ(bar->value(), 3000);
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  ASSERT_TRUE(form->Timer1->isActive());
  // The handle, pressed and dragged a third of the way back.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.state |= QStyle::State_Horizontal;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  ASSERT_FALSE(handle.isEmpty());
  SendMouse(bar, QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
  SendMouse(bar, QEvent::MouseMove, handle.center() - QPoint(bar->width() / 3, 0), Qt::LeftButton);
  ASSERT_TRUE(bar->isSliderDown());
  const int held = bar->sliderPosition();
  ASSERT_LT(held, 2500);
  ASSERT_GT(held, 0);
  EXPECT_EQ(form->Edit_goto->text(), QString::number(held));
  // The run goes on and shows its steps meanwhile.
  Ticks(100, 1);
  form->ShowWorldNow();
  ASSERT_GT(form->World.StepCount, 3000);
  EXPECT_EQ(bar->sliderPosition(), held);
  EXPECT_EQ(form->Edit_goto->text(), QString::number(held));
  SendMouse(bar, QEvent::MouseButtonRelease, handle.center() - QPoint(bar->width() / 3, 0), Qt::NoButton);
  EXPECT_EQ(form->World.StepCount, held);
  form->ShowWorldNow();
  EXPECT_EQ(bar->value(), held);
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  form.reset();

  // A replay whose record turns the angle threshold at every tenth step.
  Open();
  TRunRecord record = NewRunRecord(form->World, form->StepSettings());
  record.Steps = 5000;
  for (int64_t step = 10; step < 5000; step += 10)
    RecordChange(record, step, TRecordedSetting::Angle, static_cast<int32_t>(20 + step % 150));
  form->StartReplay(record, "turns.run");
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  Ticks(25, 1);
  ASSERT_TRUE(form->Replaying());
  const int start = form->TrB_thresh->value();
  ASSERT_GE(start, 40);
  // Forty presses of the arrow left, three between two ticks.
  for (int press = 1; press <= 40; ++press) {
    QTest::keyClick(form->TrB_thresh, Qt::Key_Left);
    if (press % 3 == 0) Ticks(1, 1);
  }
  Ticks(100, 1);
  form->ShowWorldNow();
  EXPECT_FALSE(form->Replaying());
  EXPECT_EQ(form->TrB_thresh->value(), start - 40);
  EXPECT_EQ(form->Session.Settings.AngleThreshold, start - 40);
  EXPECT_EQ(form->Lbl_B->text(), QString::number(start - 40) + " Grad");
  ASSERT_FALSE(form->Record.Changes.empty());
  EXPECT_EQ(form->Record.Changes.back().Setting, TRecordedSetting::Angle);
  EXPECT_EQ(form->Record.Changes.back().Value, start - 40);
  EXPECT_LT(form->Record.Changes.back().Step, form->World.StepCount);
  EXPECT_TRUE(errors.empty());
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
