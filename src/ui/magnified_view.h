#pragma once
#include <QImage>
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
