// The real window under a storm of random user events, with its timer
// running: clicks on every control, random text typed into Edit_size,
// scroll bar moves (the pace from 1 step a second to as fast as it goes
// among them), the magnified view opened and closed, Return on buttons,
// setups in between. Every message box is answered as a
// user would. Afterwards the window must still step and show a world whose
// grid matches the cell size of the last setup that succeeded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <random>

#include "platform/int_parse.h"
#include "platform/rounding.h"
#include "support/pixels.h"
#include "ui/CellForm.h"

namespace {

constexpr int kEvents = 3000;
constexpr int kWaitMs = 5000;

// Presses the default button of every message box as soon as it is up.
class TBoxAnswerer {
 public:
  TBoxAnswerer() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }
  std::vector<QString> Texts;  // of every box answered

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || answering_) return;
    answering_ = true;
    Texts.push_back(box->text());
    if (QAbstractButton* ok = box->defaultButton())
      QTest::mouseClick(ok, Qt::LeftButton);
    else
      box->done(0);
    answering_ = false;
  }
  QTimer timer_;
  bool answering_ = false;
};

// The cell size a setup with this text gives, or 0 when it must fail.
int32_t CellSizeOf(const QString& text) {
  const auto value = TryStrToInt(text.toStdString());
  return value && *value >= kMinCellSize && *value <= kMaxCellSize ? *value : 0;
}

QString ConvertMessage(const QString& text) { return "'" + text + "' is not a valid integer value"; }

// The offscreen platform warns on every message box it shows; hundreds of
// boxes would bury the test's own output.
QtMessageHandler previousHandler = nullptr;
void QuietBoxWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("does not support propagateSizeHints")) return;
  if (previousHandler)
    previousHandler(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

TEST(WindowAbuse, RandomUserEventsLeaveASteppingConsistentWindow) {
  previousHandler = qInstallMessageHandler(QuietBoxWarnings);
  struct TRestore {
    ~TRestore() { qInstallMessageHandler(previousHandler); }
  } restore;
  TFormOptions options;
  options.Settings.Seed = 11;  // the world is reproducible; the events are too
  auto form = std::make_unique<TForm1>(options);
  form->show();
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  TBoxAnswerer answerer;

  std::mt19937 random(20261215);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const QString typed = "0123456789-+ x";
  const Qt::Key barKeys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home,
                             Qt::Key_End};
  int32_t cellSize = 4;  // of the last setup that succeeded
  int setups = 0, failedSetups = 0, expectedBoxes = 0;

  for (int event = 0; event < kEvents; ++event) {
    switch (pick(12)) {
      case 0: {  // new Setup with whatever the field holds
        const QString text = form->Edit_size->text();
        const int32_t size = CellSizeOf(text);
        const size_t boxes = answerer.Texts.size();
        QTest::mouseClick(form->B_setup, Qt::LeftButton);
        ++setups;
        if (size) {
          cellSize = size;
          EXPECT_EQ(answerer.Texts.size(), boxes) << "setup with " << text.toStdString();
        } else {
          ++failedSetups;
          ++expectedBoxes;
          ASSERT_EQ(answerer.Texts.size(), boxes + 1) << "setup with " << text.toStdString();
          EXPECT_EQ(answerer.Texts.back(), ConvertMessage(text));
        }
        ASSERT_TRUE(form->World.Exists);
        ASSERT_EQ(form->World.CellSize, cellSize) << "after setup with " << text.toStdString();
        break;
      }
      case 1:
        QTest::mouseClick(form->B_stop, Qt::LeftButton);
        break;
      case 2:
        QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
        break;
      case 3: {  // the radio buttons and the disabled agent count
        QWidget* targets[] = {form->rb_hill, form->rb_rulette, form->Edit_anzAg, form->lbl_Steps};
        QTest::mouseClick(targets[pick(4)], Qt::LeftButton);
        break;
      }
      case 4:
      case 5: {  // typing into Edit_size: the field clamps or complains per key
        QLineEdit* edit = form->Edit_size;
        edit->setFocus();
        if (pick(2)) edit->selectAll();
        for (int keys = 1 + pick(3); keys > 0; --keys) {
          const QString before = edit->text();
          const size_t boxes = answerer.Texts.size();
          const int key = pick(typed.size() + 2);
          if (key == typed.size())
            QTest::keyClick(edit, Qt::Key_Backspace);
          else if (key == typed.size() + 1)
            QTest::keyClick(edit, Qt::Key_Delete);
          else
            QTest::keyClick(edit, typed[key].toLatin1());
          const QString after = edit->text();
          if (after == before) continue;
          // A text that is not an integer gets one box; an integer ends in range.
          if (!TryStrToInt(after.toStdString())) {
            ++expectedBoxes;
            ASSERT_EQ(answerer.Texts.size(), boxes + 1) << "typed to " << after.toStdString();
            EXPECT_EQ(answerer.Texts.back(), ConvertMessage(after));
          } else {
            EXPECT_EQ(answerer.Texts.size(), boxes) << "typed to " << after.toStdString();
            EXPECT_NE(CellSizeOf(after), 0) << after.toStdString();
          }
        }
        break;
      }
      case 6: {  // scroll bar keys
        QScrollBar* bar = pick(2) ? form->TrB_thresh : form->SB_wiggle;
        QTest::keyClick(bar, barKeys[pick(6)]);
        break;
      }
      case 7: {  // a click somewhere on a scroll bar: arrows, track or handle
        QScrollBar* bar = pick(2) ? form->TrB_thresh : form->SB_wiggle;
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(pick(bar->width()), pick(bar->height())));
        break;
      }
      case 8:  // a click anywhere on the panel or the form
        if (pick(2))
          QTest::mouseClick(form->ZeichenPanel, Qt::LeftButton, {}, QPoint(pick(404), pick(404)));
        else
          QTest::mouseClick(form.get(), Qt::LeftButton, {}, QPoint(pick(750), pick(455)));
        break;
      case 9:  // the pace, anywhere from slowest to fastest
        QTest::keyClick(form->SB_pace, barKeys[pick(6)]);
        break;
      case 10: {  // the view, or Return on a focused button
        if (pick(2)) {
          if (form->MagnifiedView->isVisible())
            form->MagnifiedView->close();
          else
            QTest::mouseClick(form->B_view, Qt::LeftButton);
          break;
        }
        QPushButton* buttons[] = {form->B_stop, form->B_oneStep, form->B_view};
        QPushButton* button = buttons[pick(3)];
        form->activateWindow();
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        break;
      }
      default:  // let the timer run a little
        QTest::qWait(pick(3));
        break;
    }
  }

  // Every box was the conversion error of a text, and none came unasked.
  EXPECT_EQ(static_cast<int>(answerer.Texts.size()), expectedBoxes);
  for (const QString& text : answerer.Texts)
    EXPECT_TRUE(text.startsWith('\'') && text.endsWith("' is not a valid integer value")) << text.toStdString();

  // The world is the one the last successful setup built.
  const TWorld& world = form->World;
  ASSERT_TRUE(world.Exists);
  EXPECT_EQ(world.CellSize, cellSize);
  const int32_t cells = RoundHalfEven(404.0 / cellSize);
  EXPECT_EQ(world.Columns, cells);
  EXPECT_EQ(world.Rows, cells);
  EXPECT_EQ(world.CellCount(), static_cast<size_t>(cells) * cells);
  ASSERT_EQ(world.Agents.size(), 1u);
  EXPECT_TRUE(world.Agents.front().Column >= 0 && world.Agents.front().Column < cells);
  EXPECT_TRUE(world.Agents.front().Row >= 0 && world.Agents.front().Row < cells);

  // The labels and the step settings follow the scroll bars.
  EXPECT_EQ(form->Lbl_B->text(), QString::number(form->TrB_thresh->value()) + " Grad");
  EXPECT_EQ(form->Lbl_wiggle->text(), QString::number(form->SB_wiggle->value()) + " Grad");
  EXPECT_EQ(form->StepSettings().AngleThreshold, form->TrB_thresh->value());
  EXPECT_EQ(form->StepSettings().WiggleThreshold, form->SB_wiggle->value());

  // The run state follows the timer; the view shows the world on the screen.
  EXPECT_EQ(form->Lbl_state->text(), form->Timer1->isActive() ? "running" : "stopped");
  if (form->MagnifiedView->isVisible()) {
    EXPECT_TRUE(form->MagnifiedView->Picture() == form->ZeichenPanel->Picture());
  }

  // It still steps on its timer, at the default pace...
  form->SetPace(kDefaultPace);
  if (!form->Timer1->isActive()) QTest::mouseClick(form->B_stop, Qt::LeftButton);
  ASSERT_TRUE(form->Timer1->isActive());
  const int64_t running = world.StepCount;
  EXPECT_TRUE(QTest::qWaitFor([&] { return world.StepCount >= running + 20; }, kWaitMs))
      << "from " << running << " to " << world.StepCount;
  // ... and by one on "one step" once stopped, shown in the label.
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  ASSERT_FALSE(form->Timer1->isActive());
  const int64_t stopped = world.StepCount;
  QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  EXPECT_EQ(world.StepCount, stopped + 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->lbl_Steps->text() == QString::number(stopped + 1); }, kWaitMs))
      << form->lbl_Steps->text().toStdString();
  // The panel shows that world.
  EXPECT_TRUE(QTest::qWaitFor([&] { return PanelDiffersFromWorld(*form) == 0; }, kWaitMs));

  std::printf("window abuse: %d events, %d setups (%d refused), %zu message boxes answered, %lld steps since "
              "the last setup\n",
              kEvents, setups, failedSetups, answerer.Texts.size(), static_cast<long long>(world.StepCount));
}

}  // namespace

namespace {

// At 1,000 steps a second the count passes 2^31 after about 25 days; the
// label must show it as it is, not wrapped to a negative number.
TEST(WindowLongRun, StepLabelShowsCountsPastTheThirtyTwoBitRange) {
  TFormOptions options;
  options.Settings.Seed = 5;
  options.Paused = true;
  TForm1 form(options);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.World.StepCount = 2147483647;
  QTest::mouseClick(form.B_oneStep, Qt::LeftButton);
  form.ShowWorldNow();
  EXPECT_EQ(form.lbl_Steps->text(), "2147483648");
  EXPECT_EQ(form.ShownStepCount(), int64_t{2147483648});
}

}  // namespace
