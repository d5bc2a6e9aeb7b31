#pragma once
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;

// What the view shows beside the picture: the bounds its greys span, and
// where the agents' discs are (picture pixels) for the rings.
struct TViewLegend {
  double ShadeMin = 0.0;  // white
  double ShadeMax = 1.0;  // black
  std::vector<QPoint> AgentCentres;
  int AgentRadius = 0;
};

// A window of its own that shows the whole picture, scaled up by the
// largest whole number of device pixels per picture pixel that fits its
// picture area, each picture pixel a crisp square (nearest neighbour),
// centred on a dark ground. Resizable; the scale follows the window's size
// and the screen's device pixel ratio. On the right a grey-scale bar with
// the bounds of its greys; below, the cell under the pointer and the
// choice to ring the agents (drawn over the magnified picture only).
class TMagnifiedView : public QWidget {
 public:
  // A top-level window; parent only owns it.
  explicit TMagnifiedView(QWidget* parent);

  void ShowPicture(const QImage& picture);
  void ShowPicture(const QImage& picture, const TViewLegend& legend);
  const QImage& Picture() const { return picture_; }
  const TViewLegend& Legend() const { return legend_; }
  // Device pixels per picture pixel at the window's present size.
  int Scale() const;
  // Where the picture lies in the window, in device pixels.
  QRect DevicePictureRect() const;
  // The part of the window the picture is fitted into (device-independent
  // pixels): all but the bar on the right and the line at the foot.
  QRect PictureArea() const;
  // The picture pixel under a point of the window; none off the picture.
  std::optional<QPoint> PicturePixelAt(QPoint windowPoint) const;
  // The line at the foot: what Probe says of the pixel under the pointer.
  QString ProbeLine() const;

  // Says what lies under a picture pixel, in one line ("" for nothing).
  std::function<std::string(QPoint picturePixel)> Probe;
  QCheckBox* CB_rings = nullptr;  // ring the agents

  // Room beside the picture area: the bar's width, the line's height.
  static constexpr int kBarWidth = 80;
  static constexpr int kLineHeight = 22;
  static QSize Extra() { return QSize(kBarWidth, kLineHeight); }
  // The window size (in device-independent pixels) that shows a picture of
  // this size at the largest whole scale fitting into area, at least 1.
  static QSize FittingSize(QSize picture, QSize area, qreal devicePixelRatio);

  static constexpr const char* kTitle = "path system: magnified";

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QImage picture_;
  TViewLegend legend_;
  std::optional<QPoint> hovered_;  // the picture pixel under the pointer
};

// The largest whole number of device pixels per picture pixel at which
// the picture fits into an area of this many device-independent pixels at
// this device pixel ratio; at least 1.
int WholeScale(QSize picture, QSize area, qreal devicePixelRatio);
// The window size (device-independent pixels) that shows the picture at
// this whole scale.
QSize SizeAtScale(QSize picture, int scale, qreal devicePixelRatio);

// Where the magnified view opens (with its bar and line), as the client area's rectangle in screen
// coordinates: beside the form (on its right, else on its left) where the
// picture fits there at a whole scale of 2 or more; otherwise over the form
// at the right edge of the screen. Either way at the largest whole scale
// that fits that room, and never off the available area, the window's frame
// included (frame: its margins around the client area).
QRect MagnifiedViewPlace(QRect formFrame, QRect available, QSize picture, qreal devicePixelRatio, QMargins frame);
