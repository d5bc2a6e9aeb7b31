#include "ui/magnified_view.h"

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
  setMinimumSize(100, 100);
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

int TMagnifiedView::Scale() const { return WholeScale(picture_.size(), size(), devicePixelRatioF()); }

QRect TMagnifiedView::DevicePictureRect() const {
  if (picture_.isNull()) return QRect();
  const int scale = Scale();
  const qreal ratio = devicePixelRatioF();
  const int width = picture_.width() * scale;
  const int height = picture_.height() * scale;
  // Centred, starting on a whole device pixel, so every picture pixel
  // covers the same square of them.
  const int left = std::max(0, (static_cast<int>(std::floor(this->width() * ratio + 1e-9)) - width) / 2);
  const int top = std::max(0, (static_cast<int>(std::floor(this->height() * ratio + 1e-9)) - height) / 2);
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
  painter.drawImage(DevicePictureRect(), picture_);
}

namespace {

// The largest whole scale at which the picture fits into room with the
// frame around it; 0 when not even scale 1 does.
int ScaleInRoom(QSize picture, QRect room, qreal ratio, QMargins frame) {
  const QSize inside = room.marginsRemoved(frame).size();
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
    const QSize size = SizeAtScale(picture, scale, devicePixelRatio);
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
