#include "ui/zeichen_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int kBorder = 2;  // the panel's sunken edge, on each side
}

TZeichenPanel::TZeichenPanel(QWidget* parent) : QFrame(parent) {
  // A Windows-style sunken panel: two pixels of edge on each side.
  setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setLineWidth(kBorder);
}

void TZeichenPanel::ShowPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TZeichenPanel::ClearPicture() {
  picture_ = QImage();
  update();
}

void TZeichenPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect inside = contentsRect();
  QPainter painter(this);
  if (picture_.width() < inside.width() || picture_.height() < inside.height())
    painter.fillRect(inside, palette().color(QPalette::Window));
  // The picture's top-left pixels, one to one; what lies beyond the inside
  // stays hidden.
  if (!picture_.isNull())
    painter.drawImage(inside.topLeft(), picture_,
                      QRect(0, 0, std::min(inside.width(), picture_.width()),
                            std::min(inside.height(), picture_.height())));
}

void TZeichenPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && DoubleClicked) {
    DoubleClicked();
    return;
  }
  QFrame::mouseDoubleClickEvent(event);
}
