// The run group of the main window: the seed, the pace, the coverage figure
// and plot, and "save image", driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "support/pixels.h"
#include "support/process.h"
#include "support/reference_world.h"
#include "support/test_folder.h"
#include "ui/CellForm.h"

namespace {

constexpr int kWaitMs = 3000;

// Everything a step changes: cells, agents, field bounds, counters, layers.
void ExpectSameWorld(const TWorld& actual, const TWorld& expected) {
  ASSERT_EQ(actual.CellCount(), expected.CellCount());
  EXPECT_EQ(actual.StepCount, expected.StepCount);
  EXPECT_EQ(actual.VisitedCells, expected.VisitedCells);
  EXPECT_EQ(actual.FieldMax, expected.FieldMax);
  EXPECT_EQ(actual.FieldMin, expected.FieldMin);
  size_t differingCells = 0;
  const std::vector<TCell> actualCells = AllCells(actual), expectedCells = AllCells(expected);
  for (size_t i = 0; i < actual.CellCount(); ++i) {
    const TCell& a = actualCells[i];
    const TCell& e = expectedCells[i];
    if (a.Chemical != e.Chemical || a.Visited != e.Visited || a.Shade != e.Shade ||
        a.ScaleMax != e.ScaleMax || a.ScaleMin != e.ScaleMin || a.State != e.State)
      ++differingCells;
  }
  EXPECT_EQ(differingCells, 0u);
  ASSERT_EQ(actual.Agents.size(), expected.Agents.size());
  for (size_t i = 0; i < actual.Agents.size(); ++i) {
    EXPECT_EQ(actual.Agents[i].Column, expected.Agents[i].Column);
    EXPECT_EQ(actual.Agents[i].Row, expected.Agents[i].Row);
    EXPECT_EQ(actual.Agents[i].Heading, expected.Agents[i].Heading);
  }
  TPicture actualPicture, expectedPicture;
  Paint(actual, actualPicture);
  Paint(expected, expectedPicture);
  EXPECT_TRUE(actualPicture.CellLayer.Pixels() == expectedPicture.CellLayer.Pixels());
  EXPECT_TRUE(actualPicture.AgentLayer.Pixels() == expectedPicture.AgentLayer.Pixels());
}

int64_t CountVisited(const TWorld& world) {
  int64_t visited = 0;
  for (const TCell& cell : AllCells(world)) visited += cell.Visited ? 1 : 0;
  return visited;
}

class RunGroupTest : public ::testing::Test {
 protected:
  // A paused form with seed 7 unless options say otherwise; errors and
  // file dialogs go to the test.
  void Open(TFormOptions options = {}) {
    options.Paused = true;
    options.ShowError = [this](const std::string& message) { errors.push_back(message); };
    if (!options.AskImagePath)
      options.AskImagePath = [this](const std::string& name) {
        suggestedNames.push_back(name);
        if (duringDialog) duringDialog();
        return chosenPath;
      };
    form = std::make_unique<TForm1>(options);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  }
  void OpenWithSeed(uint64_t seed, const char* cellSize = "4") {
    TFormOptions options;
    options.Settings.Seed = seed;
    options.CellSizeText = cellSize;
    Open(options);
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(edit, text);
  }

  // One real tick of Timer1 through the event loop: the timer is stopped
  // right after its handler has run once.
  void OneTimerTick() {
    auto stop = QObject::connect(form->Timer1, &QTimer::timeout, form->Timer1, &QTimer::stop);
    int ticks = 0;
    auto count = QObject::connect(form->Timer1, &QTimer::timeout, [&] { ++ticks; });
    form->Timer1->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, kWaitMs));
    QObject::disconnect(stop);
    QObject::disconnect(count);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(form->Timer1->isActive());
  }

  // Waits until the screen shows the world's current step and picture.
  bool WaitForScreen() {
    return QTest::qWaitFor([&] { return ScreenShowsWorld(*form); }, kWaitMs);
  }

  uint64_t ShownSeed() const {
    const QString text = form->Lbl_seed->text();
    EXPECT_TRUE(text.startsWith("seed "));
    bool ok = false;
    const uint64_t seed = text.mid(5).toULongLong(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return seed;
  }

  std::vector<std::string> errors;
  std::vector<std::string> suggestedNames;
  std::string chosenPath;
  std::function<void()> duringDialog;
  std::unique_ptr<TForm1> form;
};

TEST_F(RunGroupTest, GroupSitsBelowTheThresholdsWithItsControls) {
  Open();
  EXPECT_EQ(form->GB_run->title(), "run");
  EXPECT_EQ(form->GB_run->geometry(), QRect(440, 352, 257, 176));
  EXPECT_EQ(form->GB_run->font(), form->GroupBox1->font());
  // Inside the window, clear of every control above it.
  EXPECT_LE(form->GB_run->geometry().bottom(), form->height() - 1);
  EXPECT_GT(form->GB_run->y(), form->SB_wiggle->geometry().bottom());
  for (QWidget* child : form->GB_run->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    SCOPED_TRACE(child->objectName().toStdString());
    EXPECT_TRUE(QRect(QPoint(0, 0), form->GB_run->size()).contains(child->geometry()));
  }
  EXPECT_EQ(form->B_saveImage->text(), "save image");
  EXPECT_EQ(form->B_view->text(), "magnify");
  EXPECT_EQ(form->B_openRun->text(), "open run");
  EXPECT_EQ(form->B_saveRun->text(), "save run");
  EXPECT_EQ(form->SB_pace->orientation(), Qt::Horizontal);
  EXPECT_EQ(form->Pace(), 1000);
  EXPECT_EQ(form->Lbl_pace->text(), "1000 steps/s");
  EXPECT_EQ(form->Lbl_visited->text(), "visited 0.0 %");
  EXPECT_EQ(form->Lbl_state->text(), "stopped");
  EXPECT_TRUE(errors.empty());
  // The longest pace caption still fits the group.
  QTest::keyClick(form->SB_pace, Qt::Key_End);
  EXPECT_EQ(form->Lbl_pace->text(), "as fast as it goes");
  EXPECT_TRUE(QRect(QPoint(0, 0), form->GB_run->size()).contains(form->Lbl_pace->geometry()));
}

TEST_F(RunGroupTest, SeedShownIsTheSeedUsedAndReproducesTheRunHeadless) {
  Open();  // no seed: from the clock
  EXPECT_EQ(form->Edit_seed->text(), "");
  const uint64_t shown = ShownSeed();
  EXPECT_EQ(shown, form->World.Seed);

  form->SetPace(10000);  // 10 steps per tick
  for (int n = 0; n < 3; ++n) OneTimerTick();
  Click(form->B_oneStep);
  ASSERT_EQ(form->World.StepCount, 31);
  ASSERT_TRUE(WaitForScreen());

  // The shown seed, copied into a headless run, gives the same picture.
  TTestFolder folder;
  const std::string snapshot = folder.File("run.png");
  const TProcessResult runner = RunProcess(
      {{"--headless", "--seed", form->Lbl_seed->text().mid(5).toStdString(), "--steps", "31", "--snapshot", snapshot}});
  ASSERT_EQ(runner.Status, 0) << runner.Err;
  const std::vector<TColor> headless = PixelsOf(QImage(QString::fromStdString(snapshot)));
  EXPECT_TRUE(headless == ComposedPicture(form->World));
  EXPECT_EQ(PanelDiffers(GrabPanel(*form), headless), 0);

  // A typed seed is used by the next setup, with or without blanks around
  // it; an empty field draws from the clock again.
  struct TCase {
    const char* typed;
    std::optional<uint64_t> seed;  // none: from the clock
  };
  const TCase cases[] = {
      {"424242", 424242}, {" 99 ", 99}, {"0", 0}, {"18446744073709551615", 18446744073709551615ull},
      {"", std::nullopt}, {"", std::nullopt}};
  uint64_t previous = shown;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Retype(form->Edit_seed, c.typed);
    Click(form->B_setup);
    EXPECT_EQ(form->World.StepCount, 0);
    EXPECT_EQ(ShownSeed(), form->World.Seed);
    if (c.seed)
      EXPECT_EQ(form->World.Seed, *c.seed);
    else
      EXPECT_NE(form->World.Seed, previous);
    previous = form->World.Seed;
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(RunGroupTest, SeedOptionFillsTheFieldAndEverySetupUsesIt) {
  OpenWithSeed(7);
  EXPECT_EQ(form->Edit_seed->text(), "7");
  EXPECT_EQ(form->Lbl_seed->text(), "seed 7");
  EXPECT_EQ(form->World.Seed, 7u);
  Click(form->B_oneStep);
  const TAgent first = form->World.Agents.front();
  Click(form->B_setup);
  Click(form->B_oneStep);
  EXPECT_EQ(form->World.Seed, 7u);
  EXPECT_EQ(form->World.Agents.front().Column, first.Column);
  EXPECT_EQ(form->World.Agents.front().Row, first.Row);
  EXPECT_EQ(form->World.Agents.front().Heading, first.Heading);
}

TEST_F(RunGroupTest, BadSeedTextShowsTheErrorAndKeepsTheWorld) {
  const char* const texts[] = {"12x", "-5", "18446744073709551616", "1 2", "seed 7"};
  OpenWithSeed(7);
  for (int n = 0; n < 5; ++n) Click(form->B_oneStep);
  ASSERT_TRUE(WaitForScreen());
  const std::vector<TColor> picture = ComposedPicture(form->World);
  // A valid new cell size must not take effect either.
  Retype(form->Edit_size, "10");
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    errors.clear();
    Retype(form->Edit_seed, text);
    Click(form->B_setup);
    EXPECT_EQ(errors, std::vector<std::string>{"'" + std::string(QString(text).trimmed().toStdString()) +
                                               "' is not a valid seed (digits only, 0 to "
                                               "18446744073709551615)"});
    ASSERT_TRUE(form->World.Exists);
    EXPECT_EQ(form->World.Seed, 7u);
    EXPECT_EQ(form->World.StepCount, 5);
    EXPECT_EQ(form->World.CellSize, 4);
    EXPECT_EQ(form->Lbl_seed->text(), "seed 7");
    EXPECT_TRUE(ComposedPicture(form->World) == picture);
    EXPECT_EQ(form->PB_coverage->History().Steps(), 5);
  }
  // And it goes on stepping.
  Click(form->B_oneStep);
  EXPECT_EQ(form->World.StepCount, 6);
}

TEST_F(RunGroupTest, EachPaceStepsAsSteppingOneAtATimeWould) {
  OpenWithSeed(7);
  TWorld reference;
  SetupWorld(reference, TSetupTexts(), 7);
  // The pace is set with the keys a user would press on the scroll bar;
  // the ticks are Timer1's handler, called as the 1 ms timer would.
  struct TCase {
    const char* name;
    std::vector<Qt::Key> keys;
    const char* caption;
    int ticks;
    int64_t steps;  // what those ticks run
  };
  const TCase cases[] = {
      {"the default, one step per tick", {}, "1000 steps/s", 5, 5},
      {"two positions faster", {Qt::Key_Right, Qt::Key_Right}, "5000 steps/s", 3, 15},
      // The first tick after a change steps at once; then one a second.
      {"slowest", {Qt::Key_Home}, "1 step/s", 2000, 2},
      {"two positions up from the slowest", {Qt::Key_Right, Qt::Key_Right}, "5 steps/s", 1000, 5},
      {"fastest below max", {Qt::Key_End, Qt::Key_Left}, "100000 steps/s", 2, 200},
      {"half a step per tick", {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left,
                                Qt::Key_Left, Qt::Key_Left}, "500 steps/s", 9, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (Qt::Key key : c.keys) QTest::keyClick(form->SB_pace, key);
    EXPECT_EQ(form->Lbl_pace->text(), c.caption);
    const int64_t before = form->World.StepCount;
    for (int tick = 0; tick < c.ticks; ++tick) form->Timer1Timer();
    EXPECT_EQ(form->World.StepCount, before + c.steps);
    for (int64_t n = 0; n < c.steps; ++n) ReferenceStep(reference, TStepSettings());
    ExpectSameWorld(form->World, reference);
    // The screen shows the true count and the picture of the last step.
    EXPECT_TRUE(WaitForScreen());
    EXPECT_EQ(form->PB_coverage->History().Steps(), form->World.StepCount);
  }
  // "one step" stays one step at any pace.
  const int64_t before = form->World.StepCount;
  Click(form->B_oneStep);
  ReferenceStep(reference, TStepSettings());
  ExpectSameWorld(form->World, reference);
  EXPECT_EQ(form->World.StepCount, before + 1);

  // Running freely, every tick adds the whole pace.
  form->SetPace(20000);
  Click(form->B_stop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->World.StepCount >= before + 1 + 300; }, kWaitMs * 10));
  Click(form->B_stop);
  EXPECT_EQ((form->World.StepCount - before - 1) % 20, 0);
  EXPECT_TRUE(WaitForScreen());
  EXPECT_TRUE(errors.empty());
}

// At the fastest pace a tick steps until the screen is due and then shows
// it. The clock here moves 50 us with every step, so a 16 ms frame holds
// 320 steps exactly.
TEST(FastestPaceTest, ATickFillsTheFrameWithStepsThenShowsThem) {
  constexpr int64_t kStepNs = 50000;
  TForm1* stepped = nullptr;
  int64_t pause = 0;  // time that passes without steps
  TFormOptions options;
  options.Settings.Seed = 7;
  options.Paused = true;
  options.Pace = kPaceMax;
  options.Clock = [&] { return pause + (stepped ? stepped->World.StepCount * kStepNs : 0); };
  std::vector<std::string> errors;
  options.ShowError = [&](const std::string& message) { errors.push_back(message); };
  TForm1 form(options);
  stepped = &form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.Lbl_pace->text(), "as fast as it goes");
  EXPECT_EQ(form.Pace(), kPaceMax);
  // A tick fills a frame; the next follows at once, not a millisecond on,
  // and the specified 1 ms comes back with any other pace.
  EXPECT_EQ(form.Timer1->interval(), 0);
  form.SetPace(1000);
  EXPECT_EQ(form.Timer1->interval(), 1);
  form.SetPace(kPaceMax);
  EXPECT_EQ(form.Timer1->interval(), 0);

  TWorld reference;
  SetupWorld(reference, TSetupTexts(), 7);
  const int64_t frame = TPacer::kScreenIntervalNs / kStepNs;
  ASSERT_EQ(frame, 320);
  struct TCase {
    const char* name;
    int64_t pauseBefore;
    int64_t steps;
  };
  const TCase cases[] = {
      {"first frame", 0, frame},
      {"second frame", 0, frame},
      // The screen is long overdue: one step, and it shows at once.
      {"after a pause", 5000000000, 1},
      {"the frame after that", 0, frame},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    pause += c.pauseBefore;
    const int64_t before = form.World.StepCount;
    form.Timer1Tick();
    EXPECT_EQ(form.World.StepCount, before + c.steps);
    // Shown at the end of the tick, not later.
    EXPECT_EQ(form.lbl_Steps->text(), QString::number(form.World.StepCount));
    for (int64_t n = 0; n < c.steps; ++n) ReferenceStep(reference, TStepSettings());
    ExpectSameWorld(form.World, reference);
    EXPECT_TRUE(form.ZeichenPanel->Picture().convertToFormat(QImage::Format_RGB32) ==
                QImage(reinterpret_cast<const uchar*>(ComposedPicture(reference).data()), 404, 404,
                       QImage::Format_RGB32));
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(RunGroupTest, RunStateShowsWhetherTheTimerSteps) {
  for (const bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "started paused" : "started running");
    TFormOptions options;
    options.Settings.Seed = 7;
    options.Paused = paused;
    options.ShowError = [this](const std::string& message) { errors.push_back(message); };
    form.reset();
    form = std::make_unique<TForm1>(options);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const char* state[] = {"running", "stopped"};
    EXPECT_EQ(form->Lbl_state->text(), state[paused]);
    EXPECT_EQ(form->Timer1->isActive(), !paused);
    Click(form->B_stop);
    EXPECT_EQ(form->Lbl_state->text(), state[!paused]);
    EXPECT_EQ(form->Timer1->isActive(), paused);
    // The caption of the button stays as it is.
    EXPECT_EQ(form->B_stop->text(), "start / stop");
    Click(form->B_stop);
    EXPECT_EQ(form->Lbl_state->text(), state[paused]);
    // "new Setup" and "one step" leave the timer, and so the state, alone.
    Click(form->B_setup);
    Click(form->B_oneStep);
    EXPECT_EQ(form->Lbl_state->text(), state[paused]);
    EXPECT_TRUE(QRect(QPoint(0, 0), form->GB_run->size()).contains(form->Lbl_state->geometry()));
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(RunGroupTest, CoverageIsTheVisitedShareAndThePlotFollowsTheRunFromSetup) {
  OpenWithSeed(7, "10");  // 40 x 40 cells
  form->SetPace(100000);  // 100 steps per tick
  for (int tick = 1; tick <= 6; ++tick) {
    SCOPED_TRACE(tick);
    OneTimerTick();
    ASSERT_TRUE(WaitForScreen());
    const int64_t visited = CountVisited(form->World);
    ASSERT_GT(visited, 0);
    EXPECT_EQ(form->Lbl_visited->text(), QString::asprintf("visited %.1f %%", 100.0 * visited / 1600));
    // The plot holds the whole run so far, ending at the share shown.
    const TCoverageHistory& plotted = form->PB_coverage->History();
    EXPECT_EQ(plotted.Steps(), form->World.StepCount);
    EXPECT_EQ(plotted.Latest(), visited / 1600.0);
  }

  // Drawn: a green line from the bottom-left corner (nothing visited at
  // setup) to the right edge.
  const QImage plot = form->PB_coverage->grab().toImage();
  const QRect inside = form->PB_coverage->contentsRect();
  auto greenInColumn = [&](int x) {
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      if ((plot.pixel(x, y) & 0xFFFFFFu) == 0x008000u) return y;
    return -1;
  };
  EXPECT_EQ(greenInColumn(inside.left()), inside.bottom());
  EXPECT_GE(greenInColumn(inside.right()), inside.top());
  EXPECT_LT(greenInColumn(inside.right()), inside.bottom());

  // Showing the same run again does not repaint the plot.
  struct TPaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  // The last real change reaches the screen first, however long that takes.
  form->ShowWorldNow();
  form->PB_coverage->repaint();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  form->PB_coverage->installEventFilter(&counter);
  for (int n = 0; n < 3; ++n) {
    form->ShowWorldNow();
    QTest::qWait(20);
  }
  EXPECT_EQ(counter.paints, 0);
  form->PB_coverage->removeEventFilter(&counter);

  // A new setup clears figure and plot.
  Click(form->B_setup);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->Lbl_visited->text() == "visited 0.0 %"; }, kWaitMs));
  EXPECT_EQ(form->PB_coverage->History().Steps(), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage cleared = form->PB_coverage->grab().toImage();
        for (int y = 0; y < cleared.height(); ++y)
          for (int x = 0; x < cleared.width(); ++x)
            if ((cleared.pixel(x, y) & 0xFFFFFFu) == 0x008000u) return false;
        return true;
      },
      kWaitMs));
}

TEST_F(RunGroupTest, SaveImageWritesThePictureOfTheClickUnderItsSeedAndStep) {
  TTestFolder folder;
  OpenWithSeed(7);
  for (int n = 0; n < 5; ++n) Click(form->B_oneStep);
  const std::vector<TColor> picture = ComposedPicture(form->World);
  chosenPath = folder.File("saved.png");
  // The world steps on while the dialog is open.
  duringDialog = [&] { form->B_oneStepClick(); };
  Click(form->B_saveImage);
  EXPECT_EQ(suggestedNames, std::vector<std::string>{"path-system-7-step-5.png"});
  EXPECT_TRUE(errors.empty());
  const QImage saved(QString::fromStdString(chosenPath));
  ASSERT_EQ(saved.size(), QSize(404, 404));
  EXPECT_TRUE(PixelsOf(saved) == picture);
  EXPECT_EQ(form->World.StepCount, 6);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"saved.png"});

  // Cancelling writes nothing.
  duringDialog = nullptr;
  chosenPath.clear();
  Click(form->B_saveImage);
  EXPECT_EQ(suggestedNames.back(), "path-system-7-step-6.png");
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(folder.Names(), std::set<std::string>{"saved.png"});
}

TEST_F(RunGroupTest, UnwritablePathShowsTheBoxAndWritesNothing) {
  TTestFolder folder;
  ASSERT_TRUE(std::filesystem::create_directory(folder.File("a folder")));
  struct TCase {
    std::string path;
    std::string reason;
  };
  const TCase cases[] = {
      {folder.File("missing/x.png"), "No such file or directory"},
      {folder.File("a folder"), "is a folder"},
  };
  OpenWithSeed(7);
  Click(form->B_oneStep);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    errors.clear();
    chosenPath = c.path;
    Click(form->B_saveImage);
    EXPECT_EQ(errors, std::vector<std::string>{"The image could not be saved: " + chosenPath + ": " +
                                               c.reason});
    EXPECT_EQ(form->World.StepCount, 1);
    EXPECT_FALSE(form->Timer1->isActive());
  }
  // No file and no temporary file anywhere in the folder.
  EXPECT_EQ(folder.Names(), std::set<std::string>{"a folder"});
  EXPECT_TRUE(std::filesystem::is_empty(folder.File("a folder")));
}

// The real file dialog: it proposes the name, and what the user picks there
// is written.
TEST(SaveImageDialogTest, ProposesTheNameAndWritesWhereTheUserChose) {
  TTestFolder folder;
  TFormOptions options;
  options.Settings.Seed = 31;
  options.Paused = true;
  std::vector<std::string> errors;
  options.ShowError = [&](const std::string& message) { errors.push_back(message); };
  TForm1 form(options);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (int n = 0; n < 12; ++n) form.B_oneStepClick();

  QString proposed;
  bool answered = false;
  const QString target = QString::fromStdString(folder.File("chosen"));  // the dialog adds ".png"
  std::function<void()> answer = [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) dialog = found;
    if (!dialog) {
      QTimer::singleShot(10, answer);
      return;
    }
    const QStringList selected = dialog->selectedFiles();
    if (!selected.isEmpty()) proposed = QFileInfo(selected.front()).fileName();
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (nameField) {
      nameField->setText(target);
      QTest::keyClick(nameField, Qt::Key_Return);
    } else {
      dialog->reject();
    }
    answered = true;
  };
  QTimer::singleShot(0, answer);
  QTest::mouseClick(form.B_saveImage, Qt::LeftButton);
  ASSERT_TRUE(answered);
  EXPECT_EQ(proposed, "path-system-31-step-12.png");
  EXPECT_TRUE(errors.empty());
  const QImage saved(target + ".png");
  ASSERT_EQ(saved.size(), QSize(404, 404));
  EXPECT_TRUE(PixelsOf(saved) == ComposedPicture(form.World));
}

}  // namespace
