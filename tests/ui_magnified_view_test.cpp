// The magnified view, the legend and the tooltips, and the form as its
// description builds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QNativeGestureEvent>
#include <QWheelEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "support/paused_form.h"
#include "support/pixels.h"
#include "ui/CellForm.h"
#include "run/cell_probe.h"
#include "run/pacer.h"

namespace {

constexpr int kWaitMs = 3000;

TEST(WholeScaleTest, LargestWholeScaleThatFitsInDevicePixels) {
  struct TCase {
    QSize area;
    qreal ratio;
    int scale;
  };
  const TCase cases[] = {
      {{808, 808}, 1.0, 2},    {{807, 808}, 1.0, 1},   {{808, 807}, 1.0, 1},  {{1300, 900}, 1.0, 2},
      {{404, 404}, 2.0, 2},    {{404, 404}, 1.5, 1},   {{606, 606}, 1.5, 2},  {{1700, 1700}, 1.25, 5},
      {{100, 100}, 1.0, 1},    {{0, 0}, 1.0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.area.width()) + "x" + std::to_string(c.area.height()) + " at " +
                 std::to_string(c.ratio));
    EXPECT_EQ(WholeScale(QSize(404, 404), c.area, c.ratio), c.scale);
    // The window that fits: exactly the scaled picture, in device-independent pixels.
    const QSize fitting = TMagnifiedView::FittingSize(QSize(404, 404), c.area, c.ratio);
    EXPECT_EQ(WholeScale(QSize(404, 404), fitting, c.ratio), c.scale);
    EXPECT_GE(fitting.width() * c.ratio, 404 * c.scale - 1e-9);
  }
}

constexpr int64_t kMs = 1000000;

class MagnifiedViewTest : public PausedFormTest {
 protected:
  // The paused form, its clock driven by the test.
  void Open(const char* cellSize = "4") {
    TFormOptions options = PausedOptions();
    options.CellSizeText = cellSize;
    options.Clock = [this] { return nowNs; };
    Show(options);
  }

  // A tick of the running timer as it comes a millisecond after the last;
  // no event loop runs, so no real tick steps meanwhile.
  void Tick() {
    nowNs += kMs;
    form->Timer1Tick();
  }

  int64_t nowNs = 1000 * kMs;
};

TEST_F(MagnifiedViewTest, ShowsTheWholePictureScaledUpCrisplyAtEverySize) {
  Open();
  for (int n = 0; n < 30; ++n) QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  EXPECT_FALSE(form->MagnifiedView->isVisible());
  QTest::mouseClick(form->B_view, Qt::LeftButton);
  TMagnifiedView* view = form->MagnifiedView;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  EXPECT_TRUE(view->isWindow());
  EXPECT_EQ(view->windowTitle(), "path system: magnified");
  // Shown at once, before the next screen tick: the world of the click.
  const QImage picture = PictureOf(ComposedPicture(form->World), 404, 404);
  EXPECT_TRUE(view->Picture().convertToFormat(QImage::Format_RGB32) == picture);

  // On this small screen it opened zoomed in, not at the scale that fits.
  EXPECT_GE(view->Scale(), kOpeningScale);
  // 0 fits it: then each size shows the whole picture at the largest whole
  // scale in device pixels, centred; this test also runs at device pixel
  // ratios 1.5 and 2.
  QTest::keyClick(view, Qt::Key_0);
  EXPECT_TRUE(view->Fitting());
  const qreal ratio = view->devicePixelRatioF();
  const int column = ratio == 1.0 ? 0 : ratio == 1.5 ? 1 : ratio == 2.0 ? 2 : -1;
  if (column < 0) GTEST_SKIP() << "no expectations for device pixel ratio " << ratio;
  struct TCase {
    QSize size;
    int scale[3];  // at device pixel ratios 1, 1.5 and 2
  };
  const TCase cases[] = {{{404, 404}, {1, 1, 2}},   {{900, 850}, {2, 3, 4}}, {{1300, 1250}, {3, 4, 6}},
                         {{500, 1300}, {1, 1, 2}},  {{300, 300}, {1, 1, 1}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + " at " +
                 std::to_string(ratio));
    // The size of the picture area: the bar and the line beside it.
    const QSize window = c.size + TMagnifiedView::Extra();
    view->resize(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == window; }, kWaitMs));
    ASSERT_EQ(view->PictureArea(), QRect(QPoint(0, 0), c.size));
    const int scale = c.scale[column];
    EXPECT_EQ(view->Scale(), scale);
    const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QSize device(static_cast<int>(c.size.width() * ratio), static_cast<int>(c.size.height() * ratio));
    ASSERT_EQ(grabbed.size(),
              QSize(static_cast<int>(window.width() * ratio), static_cast<int>(window.height() * ratio)));
    const QRect place = view->DevicePictureRect();
    const int side = 404 * scale;
    if (side > device.width() || side > device.height()) {
      // Too small for the whole picture: its top-left, one to one.
      EXPECT_EQ(place.topLeft(), QPoint(0, 0));
      const QRect shown(QPoint(0, 0), device);
      EXPECT_EQ(DifferingPixels(grabbed, shown, picture.copy(shown), 1), 0);
      continue;
    }
    EXPECT_EQ(place.left(), (device.width() - side) / 2);
    EXPECT_EQ(place.top(), (device.height() - side) / 2);
    EXPECT_EQ(DifferingPixels(grabbed, place, picture, scale), 0);
    // Around the picture, the dark ground.
    if (place.left() > 0) {
      EXPECT_EQ(grabbed.pixel(place.left() - 1, place.center().y()) & 0xFFFFFFu, 0x303030u);
    }
    if (place.top() > 0) {
      EXPECT_EQ(grabbed.pixel(place.center().x(), place.top() - 1) & 0xFFFFFFu, 0x303030u);
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(MagnifiedViewTest, FollowsTheWorldLiveAndOpensOnADoubleClick) {
  Open("7");
  // A double click on the panel opens it.
  QTest::mouseDClick(form->ZeichenPanel, Qt::LeftButton, {}, QPoint(100, 100));
  TMagnifiedView* view = form->MagnifiedView;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  view->resize(900, 900);

  // Steps, a running timer and a new setup all reach it with the screen.
  for (int n = 0; n < 12; ++n) QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  auto showsTheWorld = [&] {
    return view->Picture().convertToFormat(QImage::Format_RGB32) ==
           PictureOf(ComposedPicture(form->World), 404, 404);
  };
  EXPECT_TRUE(QTest::qWaitFor(showsTheWorld, kWaitMs));
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  ASSERT_TRUE(form->Timer1->isActive());
  for (int tick = 0; tick < 1000 && form->World.StepCount <= 200; ++tick) Tick();
  ASSERT_GT(form->World.StepCount, 200);
  // While it runs, the view shows the world within a screen's time.
  for (int tick = 0; tick < 2 * TPacer::kScreenIntervalMs && !showsTheWorld(); ++tick) Tick();
  EXPECT_TRUE(showsTheWorld()) << "step " << form->World.StepCount;
  QTest::mouseClick(form->B_stop, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(showsTheWorld, kWaitMs));
  const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(DifferingPixels(grabbed, view->DevicePictureRect(), view->Picture(), view->Scale()), 0);
  QTest::mouseClick(form->B_setup, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor(showsTheWorld, kWaitMs));

  // Closed, it opens again as the user sized it, with the world of now.
  view->close();
  EXPECT_FALSE(view->isVisible());
  QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  QTest::mouseClick(form->B_view, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  EXPECT_EQ(view->size(), QSize(900, 900));
  EXPECT_TRUE(QTest::qWaitFor(showsTheWorld, kWaitMs));
  // The form itself stays one to one.
  EXPECT_EQ(form->ZeichenPanel->size(), QSize(404, 404));
  EXPECT_TRUE(errors.empty());
}

// What the view shows of the picture: the device pixels of its picture area
// that differ from the picture scaled up at the view's place and scale
// (nearest neighbour); -1 where the picture leaves a gap at an edge of an
// area it is larger than.
int64_t DifferingInArea(TMagnifiedView& view, const QImage& picture) {
  const QImage grabbed = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = view.devicePixelRatioF();
  const QRect area(0, 0, static_cast<int>(view.PictureArea().width() * ratio + 1e-9),
                   static_cast<int>(view.PictureArea().height() * ratio + 1e-9));
  const QRect place = view.DevicePictureRect();
  const int scale = view.Scale();
  if (place.size() != picture.size() * scale) return -1;
  if (place.width() > area.width() && (place.left() > 0 || place.right() < area.right())) return -1;
  if (place.height() > area.height() && (place.top() > 0 || place.bottom() < area.bottom())) return -1;
  int64_t differing = 0;
  const QRect shown = place & area;
  for (int y = shown.top(); y <= shown.bottom(); ++y)
    for (int x = shown.left(); x <= shown.right(); ++x)
      if ((grabbed.pixel(x, y) | 0xFF000000u) !=
          (picture.pixel((x - place.left()) / scale, (y - place.top()) / scale) | 0xFF000000u))
        ++differing;
  return differing;
}

// Zoomed by keys, the wheel and a pinch, moved by the arrows and a drag:
// at every step the area shows the picture at a whole scale, each picture
// pixel a square of whole device pixels, never a gap at an edge; zooming
// keeps the picture pixel under the pointer (or the area's centre) where
// it is; the probe names the pixel under the pointer.
TEST_F(MagnifiedViewTest, ZoomsAndMovesThePictureCrisplyInWholeDevicePixels) {
  Open();
  for (int n = 0; n < 30; ++n) QTest::mouseClick(form->B_oneStep, Qt::LeftButton);
  QTest::mouseClick(form->B_view, Qt::LeftButton);
  TMagnifiedView* view = form->MagnifiedView;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  const QSize window = QSize(500, 400) + TMagnifiedView::Extra();
  view->resize(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == window; }, kWaitMs));
  QTest::keyClick(view, Qt::Key_0);
  const QImage picture = view->Picture().convertToFormat(QImage::Format_RGB32);
  const qreal ratio = view->devicePixelRatioF();
  const QPointF centre(view->PictureArea().width() / 2.0, view->PictureArea().height() / 2.0);
  const QPoint aside(130, 90);  // a point of the area off its centre
  // The picture point (in picture pixels) under a window point.
  const auto under = [&](QPointF at) {
    const QRect place = view->DevicePictureRect();
    return (at * ratio - QPointF(place.topLeft())) / view->Scale();
  };
  const auto wheel = [&](int angle, QPoint at) {
    QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
  };
  const auto pinch = [&](qreal value, QPoint at) {
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              view->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(view, &event);
  };
  // The pointer's events as the window system sends them, at once.
  const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  const auto drag = [&](QPoint from, QPoint by) {
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + by / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, from + by, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
  };
  // The whole picture fits this area only at scale 1, at every device pixel ratio tried.
  const int fit = view->Scale();
  ASSERT_EQ(fit, 1);
  struct TCase {
    const char* name;
    std::function<void()> act;
    int scale;          // after it
    QPointF anchor;     // stays over the same picture point; none when (-1, -1)
    QPoint moved;       // the picture's move in device pixels, where the anchor is none
  };
  const QPointF none(-1, -1);
  const int eighth = std::max(1, static_cast<int>(view->PictureArea().width() * ratio) / 8);
  const TCase cases[] = {
      {"+ zooms in about the centre", [&] { QTest::keyClick(view, Qt::Key_Plus); }, 2, centre, {}},
      {"= too", [&] { QTest::keyClick(view, Qt::Key_Equal); }, 3, centre, {}},
      {"a wheel's notch zooms in about the pointer", [&] { wheel(120, aside); }, 4, aside, {}},
      {"half a notch twice is a notch", [&] { wheel(60, aside); wheel(60, aside); }, 6, aside, {}},
      {"the arrow right shows more of the right", [&] { QTest::keyClick(view, Qt::Key_Right); }, 6,
       none, {-eighth, 0}},
      {"a drag moves the picture with the pointer", [&] { drag(QPoint(200, 200), QPoint(-30, 20)); },
       6, none, QPoint(static_cast<int>(-30 * ratio), static_cast<int>(20 * ratio))},
      {"a notch back zooms out about the pointer", [&] { wheel(-120, aside); }, 4, aside, {}},
      {"a pinch zooms in a step for each quarter", [&] { pinch(0.5, aside); }, 8, aside, {}},
      {"- zooms out about the centre", [&] { QTest::keyClick(view, Qt::Key_Minus); }, 6, centre, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QPointF before = under(c.anchor == none ? centre : c.anchor);
    const QPoint placeBefore = view->DevicePictureRect().topLeft();
    c.act();
    EXPECT_EQ(view->Scale(), c.scale);
    EXPECT_FALSE(view->Fitting());
    if (c.anchor != none) {
      // Within a device pixel's rounding.
      const QPointF after = under(c.anchor);
      EXPECT_NEAR(after.x(), before.x(), 1.0 / c.scale);
      EXPECT_NEAR(after.y(), before.y(), 1.0 / c.scale);
    } else {
      EXPECT_EQ(view->DevicePictureRect().topLeft() - placeBefore, c.moved);
    }
    EXPECT_EQ(DifferingInArea(*view, picture), 0);
    // The probe names the pixel under the pointer.
    mouse(QEvent::MouseMove, aside, Qt::NoButton);
    const QPointF point = under(aside);
    const QPoint pixel(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y())));
    ASSERT_EQ(view->PicturePixelAt(aside), std::optional<QPoint>(pixel));
    EXPECT_EQ(view->ProbeLine().toStdString(), ProbeText(*ProbeCell(form->World, pixel.x(), pixel.y())));
  }

  // At an edge the picture stops: no gap beyond it, however far moved.
  for (int n = 0; n < 200; ++n) QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(view->DevicePictureRect().bottom(), static_cast<int>(view->PictureArea().height() * ratio + 1e-9) - 1);
  drag(QPoint(100, 100), QPoint(0, -50));
  EXPECT_EQ(view->DevicePictureRect().bottom(), static_cast<int>(view->PictureArea().height() * ratio + 1e-9) - 1);
  EXPECT_EQ(DifferingInArea(*view, picture), 0);
  // Out to the smallest scale and no further; 0 fits again, centred, and
  // the fit follows the window's size.
  for (int n = 0; n < 20; ++n) QTest::keyClick(view, Qt::Key_Minus);
  EXPECT_EQ(view->Scale(), 1);
  QTest::keyClick(view, Qt::Key_0);
  EXPECT_TRUE(view->Fitting());
  EXPECT_EQ(view->Scale(), fit);
  EXPECT_EQ(DifferingInArea(*view, picture), 0);
  // The keys work while the check box has the focus too.
  view->CB_rings->setFocus();
  QTest::keyClick(view->CB_rings, Qt::Key_Plus);
  EXPECT_EQ(view->Scale(), fit + 1);
  EXPECT_FALSE(view->CB_rings->isChecked());
  // The scale is written at the foot of the bar.
  EXPECT_EQ(view->Lbl_zoom->text(), "zoom " + QString::number(fit + 1));
  QTest::keyClick(view, Qt::Key_0);
  EXPECT_EQ(view->Lbl_zoom->text(), "zoom " + QString::number(fit) + " (fit)");
  EXPECT_TRUE(errors.empty());
}

// The legend below the panel shows the colours the picture uses, and the
// thresholds explain themselves wherever the pointer rests on them.
TEST_F(MagnifiedViewTest, LegendAndTooltipsSayWhatThingsMean) {
  Open();
  QLabel* legend = form->Lbl_legend;
  ASSERT_TRUE(legend->isVisible());
  EXPECT_TRUE(legend->text().contains("chemical"));
  EXPECT_TRUE(legend->text().contains("visited by the lead agent"));
  EXPECT_TRUE(legend->text().contains("an agent"));
  const QImage drawn = legend->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (const QRgb colour : {clGray, clGreen, clRed}) {
    SCOPED_TRACE(std::to_string(colour));
    bool found = false;
    for (int y = 0; y < drawn.height() && !found; ++y)
      for (int x = 0; x < drawn.width() && !found; ++x) found = (drawn.pixel(x, y) | 0xFF000000u) == colour;
    EXPECT_TRUE(found);
  }
  // All of it inside the window, below the panel, where it hides nothing.
  EXPECT_TRUE(form->rect().contains(legend->geometry()));
  EXPECT_GT(legend->y(), form->ZeichenPanel->geometry().bottom());
  EXPECT_LE(legend->heightForWidth(legend->width()), legend->height());

  struct TTip {
    QWidget* control;
    QWidget* sameAs;
  };
  const TTip tips[] = {
      {form->ZeichenPanel, nullptr}, {form->TrB_thresh, nullptr}, {form->Label1, form->TrB_thresh},
      {form->Lbl_B, form->TrB_thresh}, {form->SB_wiggle, nullptr}, {form->Label3, form->SB_wiggle},
      {form->Lbl_wiggle, form->SB_wiggle}, {form->SB_pace, nullptr}, {form->Lbl_pace, form->SB_pace},
  };
  for (const TTip& tip : tips) {
    SCOPED_TRACE(tip.control->objectName().toStdString());
    const QString text = tip.control->toolTip();
    EXPECT_FALSE(text.isEmpty());
    if (tip.sameAs) {
      EXPECT_EQ(text, tip.sameAs->toolTip());
    }
  }
  // One sentence each for the thresholds.
  for (QWidget* threshold : {form->TrB_thresh, form->SB_wiggle}) {
    const QString text = threshold->toolTip();
    EXPECT_EQ(text.count('.'), 1) << text.toStdString();
    EXPECT_TRUE(text.endsWith('.')) << text.toStdString();
  }
}

// What the form description builds: every control under its own name, no
// two overlapping (the radio buttons sit on their frame by design), all
// inside their parents.
TEST_F(MagnifiedViewTest, EveryControlHasItsOwnNameAndPlace) {
  Open();
  std::vector<QWidget*> parents = {form.get(), form->GroupBox1, form->GroupBox2, form->GB_run, form->GB_steps};
  std::set<QString> names;
  for (QWidget* parent : parents) {
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
      if (child->isWindow()) continue;  // the magnified view
      SCOPED_TRACE(child->objectName().toStdString());
      EXPECT_FALSE(child->objectName().isEmpty());
      EXPECT_TRUE(names.insert(child->objectName()).second);
      EXPECT_EQ(form->findChild<QWidget*>(child->objectName()), child);
      EXPECT_TRUE(QRect(QPoint(0, 0), parent->size()).contains(child->geometry()));
      for (QWidget* other : children) {
        if (other == child || other->isWindow() || other == form->RadioGroup1 || child == form->RadioGroup1)
          continue;
        EXPECT_FALSE(child->geometry().intersects(other->geometry())) << other->objectName().toStdString();
      }
    }
  }
  EXPECT_EQ(form->objectName(), "Form1");
  EXPECT_EQ(form->Timer1->objectName(), "Timer1");
}

}  // namespace
