#include "ui/magnified_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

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

QSize TMagnifiedView::FittingSize(QSize picture, QSize area, qreal devicePixelRatio) {
  const int scale = WholeScale(picture, area, devicePixelRatio);
  return QSize(static_cast<int>(std::ceil(picture.width() * scale / devicePixelRatio - 1e-9)),
               static_cast<int>(std::ceil(picture.height() * scale / devicePixelRatio - 1e-9)));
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
