#include "ui/magnified_view.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>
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
  CB_rings = new QCheckBox("ring agents", this);
  CB_rings->setObjectName("CB_rings");
  CB_rings->setToolTip("Draws a ring around each agent here, where the panel shows a small red disc; the panel and saved pictures stay as they are.");
  QPalette light = CB_rings->palette();
  light.setColor(QPalette::WindowText, QColor(220, 220, 220));
  CB_rings->setPalette(light);
  connect(CB_rings, &QCheckBox::toggled, this, [this] { update(); });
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
}

void TMagnifiedView::mouseMoveEvent(QMouseEvent* event) {
  const std::optional<QPoint> pixel = PicturePixelAt(event->position().toPoint());
  if (pixel == hovered_) return;
  hovered_ = pixel;
  update();
}

void TMagnifiedView::leaveEvent(QEvent*) {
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
  picture_ = picture;
  if (isVisible()) update();
}

int TMagnifiedView::Scale() const { return WholeScale(picture_.size(), PictureArea().size(), devicePixelRatioF()); }

QRect TMagnifiedView::DevicePictureRect() const {
  if (picture_.isNull()) return QRect();
  const int scale = Scale();
  const qreal ratio = devicePixelRatioF();
  const int width = picture_.width() * scale;
  const int height = picture_.height() * scale;
  // Centred, starting on a whole device pixel, so every picture pixel
  // covers the same square of them.
  const QRect area = PictureArea();
  const int left = std::max(0, (static_cast<int>(std::floor(area.width() * ratio + 1e-9)) - width) / 2);
  const int top = std::max(0, (static_cast<int>(std::floor(area.height() * ratio + 1e-9)) - height) / 2);
  return QRect(left, top, width, height);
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
  painter.setClipRect(QRect(0, 0, static_cast<int>(std::floor(area.width() * ratio + 1e-9)),
                            static_cast<int>(std::floor(area.height() * ratio + 1e-9))));
  painter.drawImage(place, picture_);
  if (CB_rings->isChecked()) {
    const int scale = Scale();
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
  const int barHeight = std::max(16, area.height() - 32);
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
    const QSize size = SizeAtScale(picture, scale, devicePixelRatio) + TMagnifiedView::Extra();
    const QSize outer = size.grownBy(frame);
    const int x = atRight ? room.left() : room.right() + 1 - outer.width();
    // Level with the form where the screen allows, else as low as fits.
    const int y = std::clamp(formFrame.top(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height()));
    return QRect(QPoint(x + frame.left(), y + frame.top()), size);
  };
  for (const auto& [room, atRight] : {std::pair{right, true}, std::pair{left, false}}) {
    const int scale = ScaleInRoom(picture, room, devicePixelRatio, frame);
    if (scale >= 2) return placed(room, scale, atRight);
  }
  // Over the form, against the right edge of the screen.
  const int scale = std::max(1, ScaleInRoom(picture, available, devicePixelRatio, frame));
  QRect place = placed(available, scale, false);
  // A picture larger than the screen even at scale 1: its top-left stays on it.
  if (place.left() - frame.left() < available.left()) place.moveLeft(available.left() + frame.left());
  return place;
}
