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
class QKeyEvent;
class QLabel;

// What the view shows beside the picture: the bounds its greys span, and
// where the agents' discs are (picture pixels) for the rings.
struct TViewLegend {
  double ShadeMin = 0.0;  // white
  double ShadeMax = 1.0;  // black
  std::vector<QPoint> AgentCentres;
  int AgentRadius = 0;
};

// A window of its own that shows the picture, scaled up by a whole number
// of device pixels per picture pixel, each picture pixel a crisp square
// (nearest neighbour) on whole device pixels, on a dark ground. Until the
// user zooms, the scale is the largest that fits the whole picture into its
// picture area, centred, and follows the window's size and the screen's
// device pixel ratio; zoomed (wheel, pinch, + and -), the scale stays and
// the picture can be moved (arrows, a drag) within its edges; 0 fits it
// again. On the right a grey-scale bar with the bounds of its greys and the
// scale; below, the cell under the pointer and the choice to ring the agents
// (drawn over the magnified picture only).
class TMagnifiedView : public QWidget {
 public:
  // A top-level window; parent only owns it.
  explicit TMagnifiedView(QWidget* parent);

  void ShowPicture(const QImage& picture);
  void ShowPicture(const QImage& picture, const TViewLegend& legend);
  const QImage& Picture() const { return picture_; }
  const TViewLegend& Legend() const { return legend_; }
  // Device pixels per picture pixel: the zoom chosen, else FitScale().
  int Scale() const;
  // The largest whole scale at which the whole picture fits the picture area.
  int FitScale() const;
  // Whether the scale follows the window's size (no zoom chosen).
  bool Fitting() const { return !zoom_; }
  // Zooms to scale (1 to kMaxZoom), keeping the picture point under anchor
  // (a point of the window) where it is, as far as the picture's edges allow.
  void ZoomTo(int scale, QPointF anchor);
  // The next scale of kZoomSteps above or below the present one.
  void ZoomIn(QPointF anchor);
  void ZoomOut(QPointF anchor);
  // Back to the scale that fits the whole picture, centred.
  void ZoomToFit();
  // Moves the picture by this many device pixels, as far as its edges allow:
  // a picture larger than the area never leaves a gap at an edge.
  void PanBy(QPoint devicePixels);
  // Where the whole picture fits only below scale, zoomed in to it about
  // the picture's centre; else fitting.
  void ZoomAtLeast(int scale);
  // The zoom and pan keys: + (or =), - , 0, the arrows. Whether it took key.
  bool TakeKey(const QKeyEvent& key);
  // Once the window manager has framed the view, moves (and if need be
  // shrinks) it so that its frame, title bar included, lies in available.
  void KeepFrameWithin(QRect available);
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
  QLabel* Lbl_zoom = nullptr;     // the scale, and how to change it (its tooltip)

  // The scales zooming steps through; a fitting scale may lie between them.
  static constexpr int kZoomSteps[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
  static constexpr int kMaxZoom = 64;
  // A wheel's notch, and the pinch that zooms one step.
  static constexpr int kWheelNotch = 120;
  static constexpr double kPinchStep = 0.25;
  // Room beside the picture area: the bar's width, the line's height.
  static constexpr int kBarWidth = 80;
  static constexpr int kLineHeight = 22;
  static QSize Extra() { return QSize(kBarWidth, kLineHeight); }
  // The window size (in device-independent pixels) that shows a picture of
  // this size at the largest whole scale fitting into area, at least 1.
  static QSize FittingSize(QSize picture, QSize area, qreal devicePixelRatio);

  static constexpr const char* kTitle = "path system: magnified";

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The picture area in whole device pixels.
  QSize DeviceArea() const;
  // The top-left a zoomed picture of this scale takes for origin: centred
  // along a side where it fits, else within its edges.
  QPoint PlacedOrigin(QPoint origin, int scale) const;
  // The middle of the picture area, device pixels.
  QPointF DeviceCentre() const;
  // The zoomed picture's top-left in the area at this scale, placed.
  QPoint OriginAt(int scale) const;
  // Zoomed to scale with the picture's top-left at origin, placed.
  void Zoom(int scale, QPoint origin);
  void ZoomChanged();
  void FitFrameOnScreen();

  QImage picture_;
  TViewLegend legend_;
  std::optional<QPoint> hovered_;  // the picture pixel under the pointer
  std::optional<QPoint> pointer_;  // where the pointer is over the window, if it is
  std::optional<int> zoom_;        // the scale chosen; none: fitting
  QPointF centre_;                 // zoomed: the picture point in the area's middle (picture pixels)
  int wheel_ = 0;                  // wheel turns towards the next notch
  double pinch_ = 0.0;             // pinching towards the next step
  std::optional<QPoint> dragFrom_;  // the last point of a drag, device pixels
  std::optional<QRect> keepWithin_;  // until the frame is known: the area it must lie in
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
// whole picture fits there at a whole scale of 2 or more; otherwise over
// the form at the right edge of the screen, at the largest whole scale that
// fits there and at least at kOpeningScale, as much of it as the screen
// holds (the view opens zoomed in then). Never off the available area, the
// window's frame included (frame: its margins around the client area).
constexpr int kOpeningScale = 2;
QRect MagnifiedViewPlace(QRect formFrame, QRect available, QSize picture, qreal devicePixelRatio, QMargins frame);
