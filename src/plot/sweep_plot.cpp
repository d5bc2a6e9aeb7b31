#include "plot/sweep_plot.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

QtMessageHandler previousHandler = nullptr;

// A plot needs no runtime folder; drop Qt's note that XDG_RUNTIME_DIR is
// unset (usual under sudo, cron and batch schedulers), pass on the rest.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
  if (previousHandler) previousHandler(type, context, message);
}

// Tick spacing of 1, 2 or 5 times a power of ten giving about `target` ticks.
double NiceStep(double span, int target) {
  if (span <= 0) return 1.0;
  const double rough = span / target;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double factor : {1.0, 2.0, 5.0})
    if (factor * power >= rough) return factor * power;
  return 10.0 * power;
}

QString TickText(double value, double step) {
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return QString::number(value, 'f', decimals);
}

QString AxisTitle(const std::string& name) {
  if (name == "angle") return QStringLiteral("angle threshold (degrees)");
  if (name == "wiggle") return QStringLiteral("wiggle threshold (degrees)");
  if (name == "cell_size") return QStringLiteral("cell size (pixels)");
  if (name == "selection") return QStringLiteral("selection method");
  return QString::fromStdString(name);
}

// Distinct colours that stay apart on white, for up to ten lines; more
// lines reuse them.
const QColor kSeriesColors[] = {QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44),
                                QColor(255, 127, 14), QColor(148, 103, 189), QColor(140, 86, 75),
                                QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                                QColor(23, 190, 207)};

}  // namespace

std::vector<TColor> PaintSweepPlot(const TSweepSummary& summary, int width, int height) {
  // Fonts need a GUI application; the offscreen platform needs no display.
  int argc = 3;
  char arg0[] = "path-system";
  char arg1[] = "-platform";
  char arg2[] = "offscreen";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  std::unique_ptr<QGuiApplication> app;
  if (!QGuiApplication::instance()) {
    previousHandler = qInstallMessageHandler(QuietMessages);
    app = std::make_unique<QGuiApplication>(argc, argv);
  }

  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    // Frame, grid and ticks crisp on whole pixels; the data lines smooth.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    // Legend on the right when there are several lines.
    const bool legend = !summary.SeriesName.empty();
    int legendWidth = 0;
    if (legend) {
      legendWidth = metrics.horizontalAdvance(AxisTitle(summary.SeriesName)) + 8;
      for (const std::string& label : summary.SeriesLabels)
        legendWidth = std::max(legendWidth, metrics.horizontalAdvance(QString::fromStdString(label)) + 48);
    }
    const QRectF area(72, 44, width - 72 - 24 - legendWidth, height - 44 - 62);

    // y from 0 to a tick at or above the largest coverage drawn.
    double top = 0.0;
    for (const auto& line : summary.Points)
      for (const TSweepPoint& point : line)
        if (point.Runs > 0) top = std::max(top, point.Max);
    if (top <= 0.0) top = 1.0;
    const double yStep = NiceStep(top, 6);
    top = std::min(1.0, std::ceil(top / yStep - 1e-9) * yStep);
    if (top <= 0.0) top = yStep;

    // x over the swept values; categories sit at 0, 1, ... with half a slot
    // of room at both ends.
    double left = summary.XValues.empty() ? 0.0 : summary.XValues.front();
    double right = summary.XValues.empty() ? 1.0 : summary.XValues.back();
    if (!summary.XNumeric) {
      left -= 0.5;
      right += 0.5;
    }
    if (right <= left) right = left + 1.0;
    auto px = [&](double x) { return area.left() + (x - left) / (right - left) * area.width(); };
    auto py = [&](double y) { return area.bottom() - y / top * area.height(); };

    // Grid, ticks and tick labels.
    painter.setPen(QPen(QColor(225, 225, 225), 1));
    for (double y = 0.0; y <= top + yStep * 1e-6; y += yStep) painter.drawLine(QPointF(area.left(), py(y)), QPointF(area.right(), py(y)));
    painter.setPen(QPen(Qt::black, 1));
    for (double y = 0.0; y <= top + yStep * 1e-6; y += yStep) {
      const QString text = TickText(y, yStep);
      painter.drawLine(QPointF(area.left() - 5, py(y)), QPointF(area.left(), py(y)));
      painter.drawText(QRectF(0, py(y) - 10, area.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    std::vector<std::pair<double, QString>> xTicks;
    if (summary.XNumeric) {
      const double xStep = std::max(1.0, NiceStep(right - left, 8));
      for (double x = std::ceil(left / xStep) * xStep; x <= right + 1e-9; x += xStep)
        xTicks.emplace_back(x, TickText(x, xStep));
    } else {
      for (size_t i = 0; i < summary.XValues.size(); ++i)
        xTicks.emplace_back(summary.XValues[i], QString::fromStdString(summary.XLabels[i]));
    }
    for (const auto& [x, text] : xTicks) {
      painter.drawLine(QPointF(px(x), area.bottom()), QPointF(px(x), area.bottom() + 5));
      painter.drawText(QRectF(px(x) - 40, area.bottom() + 6, 80, 18), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    painter.drawRect(area);

    // Axis titles and the plot's title.
    painter.drawText(QRectF(area.left(), area.bottom() + 28, area.width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                     AxisTitle(summary.XName));
    painter.save();
    painter.translate(16, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 22), Qt::AlignCenter,
                     QStringLiteral("coverage (visited cells / cells)"));
    painter.restore();
    QFont titleFont = font;
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.drawText(QRectF(8, 8, width - 16, 26), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromStdString(summary.Title));
    painter.setFont(font);

    // Bands first, so no band hides another line's mean.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(area.adjusted(-4, -4, 4, 4));
    const size_t lines = summary.Points.size();
    for (size_t s = 0; s < lines; ++s) {
      QColor band = kSeriesColors[s % std::size(kSeriesColors)];
      band.setAlpha(lines > 1 ? 45 : 70);
      const auto& line = summary.Points[s];
      // Each run of consecutive points with data gets its own band.
      for (size_t start = 0; start < line.size();) {
        if (line[start].Runs == 0) {
          ++start;
          continue;
        }
        size_t end = start;
        while (end < line.size() && line[end].Runs > 0) ++end;
        QPolygonF polygon;
        for (size_t x = start; x < end; ++x) polygon << QPointF(px(summary.XValues[x]), py(line[x].Max));
        for (size_t x = end; x-- > start;) polygon << QPointF(px(summary.XValues[x]), py(line[x].Min));
        if (end - start == 1) {
          // A lone point: a min-max bar.
          painter.setPen(QPen(band, 6, Qt::SolidLine, Qt::FlatCap));
          painter.drawLine(polygon[0], polygon[1]);
        } else {
          painter.setPen(Qt::NoPen);
          painter.setBrush(band);
          painter.drawPolygon(polygon);
        }
        start = end;
      }
    }
    for (size_t s = 0; s < lines; ++s) {
      const QColor color = kSeriesColors[s % std::size(kSeriesColors)];
      const auto& line = summary.Points[s];
      painter.setPen(QPen(color, 2));
      painter.setBrush(Qt::NoBrush);
      QPainterPath path;
      bool open = false;
      for (size_t x = 0; x < line.size(); ++x) {
        if (line[x].Runs == 0) {
          open = false;
          continue;
        }
        const QPointF point(px(summary.XValues[x]), py(line[x].Mean));
        if (open)
          path.lineTo(point);
        else
          path.moveTo(point);
        open = true;
      }
      painter.drawPath(path);
      painter.setBrush(color);
      for (size_t x = 0; x < line.size(); ++x)
        if (line[x].Runs > 0) painter.drawEllipse(QPointF(px(summary.XValues[x]), py(line[x].Mean)), 3, 3);
    }
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (legend) {
      const double x0 = area.right() + 18;
      double y = area.top() + 4;
      painter.setPen(Qt::black);
      painter.drawText(QRectF(x0, y, legendWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       AxisTitle(summary.SeriesName));
      y += 22;
      for (size_t s = 0; s < summary.SeriesLabels.size() && y + 18 <= height; ++s, y += 20) {
        const QColor color = kSeriesColors[s % std::size(kSeriesColors)];
        painter.setPen(QPen(color, 2));
        painter.drawLine(QPointF(x0, y + 9), QPointF(x0 + 26, y + 9));
        painter.setBrush(color);
        painter.drawEllipse(QPointF(x0 + 13, y + 9), 3, 3);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x0 + 34, y, legendWidth - 34, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(summary.SeriesLabels[s]));
      }
    }
  }

  std::vector<TColor> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels.data() + static_cast<size_t>(y) * width, image.constScanLine(y), sizeof(TColor) * width);
  if (app) {
    app.reset();
    qInstallMessageHandler(previousHandler);
  }
  return pixels;
}
