#pragma once
#include <QFrame>
#include <QPolygon>

#include "run/coverage_history.h"

// A small plot of the share of visited cells over the whole run so far,
// compressed to its width: grid lines at every 10 %, the top at the next
// 10 % above the latest share.
class TCoveragePlot : public QFrame {
 public:
  explicit TCoveragePlot(QWidget* parent);

  // Repaints only when the plotted pixels change.
  void ShowHistory(const TCoverageHistory& history);
  const TCoverageHistory& History() const { return history_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The scale and the line's points on the widget for history_.
  void PlotHistory(int& tenths, QPolygon& line) const;

  TCoverageHistory history_;
  int tenths_ = 1;  // the top of the scale, in tenths of the grid
  QPolygon line_;
};
