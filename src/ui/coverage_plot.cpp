/*
 * Draws the share of visited cells over a run's steps as a line in a sunken frame. ShowHistory
 * keeps a copy of the history, and PlotHistory turns it into a vertical scale and pixel points,
 * which paintEvent draws. A resize works the points out again from that copy.
 */
#include "ui/coverage_plot.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// The plot's vertical scale: tenths of the whole grid, at least one.
int TopTenths(double share) {
  // A share of 0.234 gives 2.34 and so 3 tenths; the small subtraction keeps rounding noise above
  // a whole tenth from adding another.
  return std::clamp(static_cast<int>(std::ceil(share * 10.0 - 1e-9)), 1, 10);
}

}  // namespace

TCoveragePlot::TCoveragePlot(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
}

void TCoveragePlot::ShowHistory(const TCoverageHistory& history) {
  history_ = history;
  int tenths = 1;
  QPolygon line;
  PlotHistory(tenths, line);
  // Steps that move no pixel and leave the scale alone cost no repaint.
  if (tenths == tenths_ && line == line_) return;
  tenths_ = tenths;
  line_.swap(line);
  update();
}

void TCoveragePlot::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlotHistory(tenths_, line_);
}

void TCoveragePlot::PlotHistory(int& tenths, QPolygon& line) const {
  tenths = TopTenths(history_.Latest());
  line.clear();
  const QRect inside = contentsRect();
  const int64_t steps = history_.Steps();
  // The line stays empty here, which also avoids dividing by zero steps; paintEvent then draws
  // only the background and grid.
  if (steps == 0 || inside.width() < 2 || inside.height() < 2) return;
  const double width = inside.width() - 1;
  const double height = inside.height() - 1;
  // From the setup (nothing visited) through every sample to the latest
  // step; samples that fall on the pixel before them add nothing.
  auto add = [&](int64_t step, double share) {
    const QPoint point(
        static_cast<int>(std::lround(inside.left() + static_cast<double>(step) / steps * width)),
        static_cast<int>(std::lround(inside.bottom() - share * 10.0 / tenths * height)));
    if (line.isEmpty() || line.back() != point) line << point;
  };
  add(0, 0.0);
  const std::vector<double>& samples = history_.Samples();
  for (size_t i = 0; i < samples.size(); ++i) add(static_cast<int64_t>(i + 1) * history_.Stride(), samples[i]);
  // The latest step may lie between two stored samples, so it is added separately to bring the
  // line to the right edge.
  add(steps, history_.Latest());
}

void TCoveragePlot::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect inside = contentsRect();
  QPainter painter(this);
  painter.fillRect(inside, Qt::white);
  painter.setPen(QColor(208, 208, 208));
  for (int tenth = 1; tenth < tenths_; ++tenth) {
    const int y = static_cast<int>(
        std::lround(inside.bottom() - static_cast<double>(tenth) / tenths_ * (inside.height() - 1)));
    painter.drawLine(inside.left(), y, inside.right(), y);
  }
  if (line_.isEmpty()) return;
  painter.setPen(QColor(0, 128, 0));
  painter.drawPolyline(line_);
  painter.drawPoint(line_.back());  // a thin line leaves out its end point
}

