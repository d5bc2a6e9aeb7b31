#include "ui/magnified_view.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

int WholeScale(QSize picture, QSize area, qreal devicePixelRatio) {
  if (picture.isEmpty()) return 1;
  // The area in device pixels, rounded down: a scale must fit whole.
  const auto device = [&](int length) { return static_cast<int>(std::floor(length * devicePixelRatio + 1e-9)); };
  const int scale = std::min(device(area.width()) / picture.width(), device(area.height()) / picture.height());
  return std::max(1, scale);
}

TMagnifiedView::TMagnifiedView(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(kTitle);
  setObjectName("MagnifiedView");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(100 + kBarWidth, 100 + kLineHeight);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  CB_rings = new QCheckBox("ring agents", this);
  CB_rings->setObjectName("CB_rings");
  CB_rings->setToolTip("Draws a ring around each agent here, where the panel shows a small red disc; the panel and saved pictures stay as they are.");
  QPalette light = CB_rings->palette();
  light.setColor(QPalette::WindowText, QColor(220, 220, 220));
  CB_rings->setPalette(light);
  connect(CB_rings, &QCheckBox::toggled, this, [this] { update(); });
  // The zoom keys work while the check box has the focus too.
  CB_rings->installEventFilter(this);
  Lbl_zoom = new QLabel(this);
  Lbl_zoom->setObjectName("Lbl_zoom");
  Lbl_zoom->setPalette(light);
  Lbl_zoom->setToolTip(
      "Device pixels per picture pixel. The wheel (or a pinch), + and - zoom; 0 fits the whole picture; the arrow "
      "keys or a drag move the picture.");
  ZoomChanged();
}

bool TMagnifiedView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::NativeGesture: {
      // A touchpad's pinch: a step of zoom for each kPinchStep of it.
      const auto* gesture = static_cast<QNativeGestureEvent*>(event);
      if (gesture->gestureType() == Qt::BeginNativeGesture) pinch_ = 0.0;
      if (gesture->gestureType() != Qt::ZoomNativeGesture) break;
      pointer_ = gesture->position().toPoint();
      pinch_ += gesture->value();
      for (; pinch_ >= kPinchStep; pinch_ -= kPinchStep) ZoomIn(gesture->position());
      for (; pinch_ <= -kPinchStep; pinch_ += kPinchStep) ZoomOut(gesture->position());
      return true;
    }
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      FitFrameOnScreen();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

bool TMagnifiedView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == CB_rings && event->type() == QEvent::KeyPress && TakeKey(*static_cast<QKeyEvent*>(event)))
    return true;
  return QWidget::eventFilter(watched, event);
}

void TMagnifiedView::ShowPicture(const QImage& picture, const TViewLegend& legend) {
  legend_ = legend;
  ShowPicture(picture);
}

QRect TMagnifiedView::PictureArea() const {
  return QRect(0, 0, std::max(1, width() - kBarWidth), std::max(1, height() - kLineHeight));
}

std::optional<QPoint> TMagnifiedView::PicturePixelAt(QPoint windowPoint) const {
  const QRect place = DevicePictureRect();
  if (place.isEmpty()) return std::nullopt;
  const qreal ratio = devicePixelRatioF();
  const int x = static_cast<int>(std::floor(windowPoint.x() * ratio)) - place.left();
  const int y = static_cast<int>(std::floor(windowPoint.y() * ratio)) - place.top();
  if (x < 0 || y < 0 || x >= place.width() || y >= place.height()) return std::nullopt;
  const int scale = Scale();
  return QPoint(x / scale, y / scale);
}

QString TMagnifiedView::ProbeLine() const {
  if (!hovered_ || !Probe) return QString();
  return QString::fromStdString(Probe(*hovered_));
}

void TMagnifiedView::resizeEvent(QResizeEvent*) {
  const QSize box = CB_rings->sizeHint();
  CB_rings->setGeometry(width() - box.width() - 4, height() - kLineHeight + (kLineHeight - box.height()) / 2,
                        box.width(), box.height());
  // At the foot of the bar's column.
  Lbl_zoom->setGeometry(width() - kBarWidth + 4, PictureArea().height() - 16, kBarWidth - 6, 16);
  ZoomChanged();
}

void TMagnifiedView::keyPressEvent(QKeyEvent* event) {
  if (!TakeKey(*event)) QWidget::keyPressEvent(event);
}

bool TMagnifiedView::TakeKey(const QKeyEvent& key) {
  if (key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
  const QSize area = DeviceArea();
  const QPointF centre(PictureArea().width() / 2.0, PictureArea().height() / 2.0);
  // An arrow moves the picture an eighth of the area, at least a picture pixel.
  const int across = std::max(Scale(), area.width() / 8);
  const int down = std::max(Scale(), area.height() / 8);
  switch (key.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      ZoomIn(centre);
      return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      ZoomOut(centre);
      return true;
    case Qt::Key_0:
      ZoomToFit();
      return true;
    case Qt::Key_Left:
      PanBy(QPoint(across, 0));  // the view goes left, the picture right
      return true;
    case Qt::Key_Right:
      PanBy(QPoint(-across, 0));
      return true;
    case Qt::Key_Up:
      PanBy(QPoint(0, down));
      return true;
    case Qt::Key_Down:
      PanBy(QPoint(0, -down));
      return true;
    default:
      return false;
  }
}

void TMagnifiedView::wheelEvent(QWheelEvent* event) {
  // A step of zoom a notch, about the pointer; a touchpad's small turns add up.
  pointer_ = event->position().toPoint();
  wheel_ += event->angleDelta().y();
  for (; wheel_ >= kWheelNotch; wheel_ -= kWheelNotch) ZoomIn(event->position());
  for (; wheel_ <= -kWheelNotch; wheel_ += kWheelNotch) ZoomOut(event->position());
  event->accept();
}

namespace {

QPoint DevicePoint(QPointF point, qreal ratio) {
  return QPoint(static_cast<int>(std::floor(point.x() * ratio)), static_cast<int>(std::floor(point.y() * ratio)));
}

}  // namespace

void TMagnifiedView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  dragFrom_ = DevicePoint(event->position(), devicePixelRatioF());
  setFocus();
}

void TMagnifiedView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragFrom_.reset();
  QWidget::mouseReleaseEvent(event);
}

void TMagnifiedView::mouseMoveEvent(QMouseEvent* event) {
  if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
    const QPoint at = DevicePoint(event->position(), devicePixelRatioF());
    PanBy(at - *dragFrom_);
    dragFrom_ = at;
  }
  pointer_ = event->position().toPoint();
  const std::optional<QPoint> pixel = PicturePixelAt(*pointer_);
  if (pixel == hovered_) return;
  hovered_ = pixel;
  update();
}

int TMagnifiedView::FitScale() const { return WholeScale(picture_.size(), PictureArea().size(), devicePixelRatioF()); }

QSize TMagnifiedView::DeviceArea() const {
  const QRect area = PictureArea();
  const qreal ratio = devicePixelRatioF();
  return QSize(static_cast<int>(std::floor(area.width() * ratio + 1e-9)),
               static_cast<int>(std::floor(area.height() * ratio + 1e-9)));
}

QPoint TMagnifiedView::PlacedOrigin(QPoint origin, int scale) const {
  const QSize area = DeviceArea();
  const auto along = [](int at, int side, int room) {
    return side <= room ? (room - side) / 2 : std::clamp(at, room - side, 0);
  };
  return QPoint(along(origin.x(), picture_.width() * scale, area.width()),
                along(origin.y(), picture_.height() * scale, area.height()));
}

QPointF TMagnifiedView::DeviceCentre() const {
  const QSize area = DeviceArea();
  return QPointF(area.width() / 2.0, area.height() / 2.0);
}

QPoint TMagnifiedView::OriginAt(int scale) const {
  const QPointF at = DeviceCentre() - centre_ * scale;
  return PlacedOrigin(QPoint(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y()))), scale);
}

void TMagnifiedView::Zoom(int scale, QPoint origin) {
  zoom_ = scale;
  // Kept as the picture point in the middle of the area, so a resized
  // window stays on it.
  centre_ = (DeviceCentre() - QPointF(PlacedOrigin(origin, scale))) / scale;
  ZoomChanged();
}

void TMagnifiedView::ZoomTo(int scale, QPointF anchor) {
  scale = std::clamp(scale, 1, kMaxZoom);
  if (picture_.isNull()) return;
  const QRect place = DevicePictureRect();
  const int before = Scale();
  // The picture point under the anchor stays under it.
  const QPointF at = anchor * devicePixelRatioF();
  const double x = (at.x() - place.left()) * scale / before;
  const double y = (at.y() - place.top()) * scale / before;
  Zoom(scale, QPoint(static_cast<int>(std::lround(at.x() - x)), static_cast<int>(std::lround(at.y() - y))));
}

void TMagnifiedView::ZoomIn(QPointF anchor) {
  const int scale = Scale();
  for (const int step : kZoomSteps)
    if (step > scale) return ZoomTo(step, anchor);
}

void TMagnifiedView::ZoomOut(QPointF anchor) {
  const int scale = Scale();
  int below = 1;
  for (const int step : kZoomSteps)
    if (step < scale) below = step;
  if (below < scale) ZoomTo(below, anchor);
}

void TMagnifiedView::ZoomToFit() {
  zoom_.reset();
  ZoomChanged();
}

void TMagnifiedView::ZoomAtLeast(int scale) {
  if (FitScale() >= scale) return ZoomToFit();
  zoom_ = std::clamp(scale, 1, kMaxZoom);
  // On the middle of the picture.
  centre_ = QPointF(picture_.width() / 2.0, picture_.height() / 2.0);
  ZoomChanged();
}

void TMagnifiedView::PanBy(QPoint devicePixels) {
  if (picture_.isNull()) return;
  const QPoint before = DevicePictureRect().topLeft();
  const QPoint after = PlacedOrigin(before + devicePixels, Scale());
  // A picture that fits stays put, and fitting.
  if (after == before) return;
  Zoom(Scale(), after);
}

void TMagnifiedView::ZoomChanged() {
  const QString text = "zoom " + QString::number(Scale()) + (Fitting() ? " (fit)" : "");
  if (Lbl_zoom->text() != text) Lbl_zoom->setText(text);
  const QSize side = picture_.size() * Scale();
  const QSize area = DeviceArea();
  const bool larger = side.width() > area.width() || side.height() > area.height();
  if (!dragFrom_) setCursor(larger ? Qt::OpenHandCursor : Qt::ArrowCursor);
  // Another pixel lies under a pointer that stayed where it was.
  if (pointer_) hovered_ = PicturePixelAt(*pointer_);
  update();
}

void TMagnifiedView::KeepFrameWithin(QRect available) {
  keepWithin_ = available;
  FitFrameOnScreen();
}

void TMagnifiedView::FitFrameOnScreen() {
  if (!keepWithin_ || !isVisible()) return;
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  // Not framed yet (or never, without a window manager): nothing known to fit.
  if (outer == inner) return;
  const QRect available = *keepWithin_;
  keepWithin_.reset();
  if (available.contains(outer)) return;
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  const QSize room = available.marginsRemoved(frame).size();
  const QSize size(std::min(inner.width(), room.width()), std::min(inner.height(), room.height()));
  const QSize framed = size.grownBy(frame);
  const int x = std::clamp(outer.left(), available.left(), available.right() + 1 - framed.width());
  const int y = std::clamp(outer.top(), available.top(), available.bottom() + 1 - framed.height());
  resize(size);
  move(x, y);  // the frame's top-left
}

void TMagnifiedView::leaveEvent(QEvent*) {
  pointer_.reset();
  hovered_.reset();
  update();
}

QSize SizeAtScale(QSize picture, int scale, qreal devicePixelRatio) {
  return QSize(static_cast<int>(std::ceil(picture.width() * scale / devicePixelRatio - 1e-9)),
               static_cast<int>(std::ceil(picture.height() * scale / devicePixelRatio - 1e-9)));
}

QSize TMagnifiedView::FittingSize(QSize picture, QSize area, qreal devicePixelRatio) {
  return SizeAtScale(picture, WholeScale(picture, area, devicePixelRatio), devicePixelRatio);
}

void TMagnifiedView::ShowPicture(const QImage& picture) {
  const bool resized = picture.size() != picture_.size();
  picture_ = picture;
  if (resized) ZoomChanged();
  if (isVisible()) update();
}

int TMagnifiedView::Scale() const { return zoom_ ? *zoom_ : FitScale(); }

QRect TMagnifiedView::DevicePictureRect() const {
  if (picture_.isNull()) return QRect();
  const int scale = Scale();
  const QSize side = picture_.size() * scale;
  // Starting on a whole device pixel, so every picture pixel covers the
  // same square of them.
  if (zoom_) return QRect(OriginAt(scale), side);
  // Fitting: centred; a picture larger than the area at scale 1 shows its top-left.
  const QSize area = DeviceArea();
  return QRect(std::max(0, (area.width() - side.width()) / 2), std::max(0, (area.height() - side.height()) / 2),
               side.width(), side.height());
}

void TMagnifiedView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(48, 48, 48));
  if (picture_.isNull()) return;
  // Drawn in device pixels: undo the device pixel ratio's scaling.
  const qreal ratio = devicePixelRatioF();
  painter.scale(1.0 / ratio, 1.0 / ratio);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect place = DevicePictureRect();
  // The picture area's own clip: a picture larger than it stays out of the bar and the line.
  const QRect area = PictureArea();
  painter.save();
  const QRect areaInDevice(QPoint(0, 0), DeviceArea());
  painter.setClipRect(areaInDevice);
  const int scale = Scale();
  // The picture pixels that show, whole, each scale x scale device pixels.
  const QRect shown = place & areaInDevice;
  if (!shown.isEmpty()) {
    const QPoint first((shown.left() - place.left()) / scale, (shown.top() - place.top()) / scale);
    const QPoint last((shown.right() - place.left()) / scale, (shown.bottom() - place.top()) / scale);
    const QRect source(first, last);
    painter.drawImage(QRect(place.topLeft() + first * scale, source.size() * scale), picture_, source);
  }
  if (CB_rings->isChecked()) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0, 200, 255), std::max(2, scale / 2)));
    painter.setBrush(Qt::NoBrush);
    const double radius = (legend_.AgentRadius + 3.0) * scale + 4;
    for (const QPoint& centre : legend_.AgentCentres)
      painter.drawEllipse(QPointF(place.left() + (centre.x() + 0.5) * scale, place.top() + (centre.y() + 0.5) * scale),
                          radius, radius);
  }
  painter.restore();
  painter.scale(ratio, ratio);  // back to device-independent pixels

  // The grey-scale bar: black at the upper bound, white at the lower.
  const int barLeft = width() - kBarWidth + 8;
  const int barTop = 16;
  // Below the bar its lower bound, then the scale.
  const int barHeight = std::max(16, area.height() - 48);
  QLinearGradient greys(0, barTop, 0, barTop + barHeight);
  greys.setColorAt(0, Qt::black);
  greys.setColorAt(1, Qt::white);
  painter.fillRect(QRect(barLeft, barTop, 14, barHeight), greys);
  painter.setPen(QColor(220, 220, 220));
  const QString top = QString::number(legend_.ShadeMax, 'g', 6);
  const QString bottom = QString::number(legend_.ShadeMin, 'g', 6);
  painter.drawText(QRect(barLeft - 4, 0, kBarWidth - 4, barTop), Qt::AlignLeft | Qt::AlignVCenter, top);
  painter.drawText(QRect(barLeft - 4, barTop + barHeight, kBarWidth - 4, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   bottom);
  // The cell under the pointer.
  painter.drawText(QRect(6, height() - kLineHeight, width() - CB_rings->width() - 12, kLineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, ProbeLine());
}

namespace {

// The largest whole scale at which the picture fits into room with the
// frame around it; 0 when not even scale 1 does.
int ScaleInRoom(QSize picture, QRect room, qreal ratio, QMargins frame) {
  const QSize inside = room.marginsRemoved(frame).size() - TMagnifiedView::Extra();
  if (room.isEmpty() || inside.isEmpty()) return 0;
  for (int scale = WholeScale(picture, inside, ratio); scale >= 1; --scale) {
    const QSize size = SizeAtScale(picture, scale, ratio);
    if (size.width() <= inside.width() && size.height() <= inside.height()) return scale;
  }
  return 0;
}

}  // namespace

QRect MagnifiedViewPlace(QRect formFrame, QRect available, QSize picture, qreal devicePixelRatio, QMargins frame) {
  const QRect right(QPoint(std::max(formFrame.right() + 1, available.left()), available.top()), available.bottomRight());
  const QRect left(available.topLeft(), QPoint(std::min(formFrame.left() - 1, available.right()), available.bottom()));
  const auto placed = [&](QRect room, int scale, bool atRight) {
    // As much of the picture at that scale as the screen holds.
    const QSize whole = SizeAtScale(picture, scale, devicePixelRatio) + TMagnifiedView::Extra();
    const QSize size = whole.boundedTo(available.marginsRemoved(frame).size().expandedTo(QSize(1, 1)));
    const QSize outer = size.grownBy(frame);
    const int x = atRight ? room.left() : room.right() + 1 - outer.width();
    // Level with the form where the screen allows, else as low as fits.
    const int y = std::clamp(formFrame.top(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height()));
    return QRect(QPoint(x + frame.left(), y + frame.top()), size);
  };
  for (const auto& [room, atRight] : {std::pair{right, true}, std::pair{left, false}}) {
    const int scale = ScaleInRoom(picture, room, devicePixelRatio, frame);
    if (scale >= kOpeningScale) return placed(room, scale, atRight);
  }
  // Over the form, against the right edge of the screen; magnified even
  // where the whole picture then does not fit.
  const int scale = std::max(kOpeningScale, ScaleInRoom(picture, available, devicePixelRatio, frame));
  QRect place = placed(available, scale, false);
  // A window larger than the screen: its top-left stays on it.
  if (place.left() - frame.left() < available.left()) place.moveLeft(available.left() + frame.left());
  return place;
}
