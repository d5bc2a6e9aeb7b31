#pragma once
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>

// A window of its own that shows the whole picture, scaled up by the
// largest whole number of device pixels per picture pixel that fits the
// window, each picture pixel a crisp square (nearest neighbour), centred
// on a dark ground. Resizable; the scale follows the window's size and the
// screen's device pixel ratio.
class TMagnifiedView : public QWidget {
 public:
  // A top-level window; parent only owns it.
  explicit TMagnifiedView(QWidget* parent);

  void ShowPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  // Device pixels per picture pixel at the window's present size.
  int Scale() const;
  // Where the picture lies in the window, in device pixels.
  QRect DevicePictureRect() const;
  // The window size (in device-independent pixels) that shows a picture of
  // this size at the largest whole scale fitting into area, at least 1.
  static QSize FittingSize(QSize picture, QSize area, qreal devicePixelRatio);

  static constexpr const char* kTitle = "path system: magnified";

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

// The largest whole number of device pixels per picture pixel at which
// the picture fits into an area of this many device-independent pixels at
// this device pixel ratio; at least 1.
int WholeScale(QSize picture, QSize area, qreal devicePixelRatio);
// The window size (device-independent pixels) that shows the picture at
// this whole scale.
QSize SizeAtScale(QSize picture, int scale, qreal devicePixelRatio);

// Where the magnified view opens, as the client area's rectangle in screen
// coordinates: beside the form (on its right, else on its left) where the
// picture fits there at a whole scale of 2 or more; otherwise over the form
// at the right edge of the screen. Either way at the largest whole scale
// that fits that room, and never off the available area, the window's frame
// included (frame: its margins around the client area).
QRect MagnifiedViewPlace(QRect formFrame, QRect available, QSize picture, qreal devicePixelRatio, QMargins frame);
