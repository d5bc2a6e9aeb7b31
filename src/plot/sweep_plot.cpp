#include "plot/sweep_plot.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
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

// The axis title the summary gives, else the setting's name.
QString AxisTitle(const std::string& title, const std::string& name) {
  return QString::fromStdString(title.empty() ? name : title);
}

// Distinct colours that stay apart on white, for up to ten lines; more
// lines reuse them.
const QColor kSeriesColors[] = {QColor(31, 119, 180), QColor(214, 39, 40),  QColor(44, 160, 44),
                                QColor(255, 127, 14), QColor(148, 103, 189), QColor(140, 86, 75),
                                QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                                QColor(23, 190, 207)};

}  // namespace

namespace {

// Calls paint with a GUI application in place: fonts need one; the
// offscreen platform needs no display.
template <typename Paint>
auto WithGuiApplication(Paint paint) {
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
  auto result = paint();
  if (app) {
    app.reset();
    qInstallMessageHandler(previousHandler);
  }
  return result;
}

QFont PlotFont() {
  QFont font;
  font.setFamily(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  return font;
}

void DrawTitles(QPainter& painter, const TSweepSummary& summary, const QRectF& area, int width, const QString& yTitle) {
  const QFont font = painter.font();
  painter.setPen(Qt::black);
  painter.drawText(QRectF(area.left(), area.bottom() + 28, area.width(), 22), Qt::AlignHCenter | Qt::AlignTop,
                   AxisTitle(summary.XTitle, summary.XName));
  painter.save();
  painter.translate(16, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, -10, area.height(), 22), Qt::AlignCenter, yTitle);
  painter.restore();
  QFont titleFont = font;
  titleFont.setPixelSize(15);
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.drawText(QRectF(8, 8, width - 16, 26), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::fromStdString(summary.Title));
  painter.setFont(font);
}

// A colour from dark blue through green to yellow for t in [0, 1] (close
// to matplotlib's viridis): even steps of t look like even steps of colour.
QColor HeatColour(double t) {
  static const int kStops[][3] = {{68, 1, 84},    {72, 40, 120},  {62, 74, 137},  {49, 104, 142}, {38, 130, 142},
                                  {31, 158, 137}, {53, 183, 121}, {110, 206, 88}, {181, 222, 43}, {253, 231, 37}};
  constexpr int kLast = static_cast<int>(std::size(kStops)) - 1;
  t = std::clamp(t, 0.0, 1.0) * kLast;
  const int at = std::min(static_cast<int>(t), kLast - 1);
  const double f = t - at;
  int rgb[3];
  for (int c = 0; c < 3; ++c)
    rgb[c] = static_cast<int>(std::lround(kStops[at][c] + (kStops[at + 1][c] - kStops[at][c]) * f));
  return QColor(rgb[0], rgb[1], rgb[2]);
}

// The phase diagram: one cell per pair of values, the first setting
// across, the second up, coloured by mean coverage, with a colour bar.
void PaintHeatMap(QPainter& painter, const TSweepSummary& summary, int width, int height) {
  const QFontMetrics metrics(painter.font());
  int yLabelWidth = 0;
  for (const std::string& label : summary.SeriesLabels)
    yLabelWidth = std::max(yLabelWidth, metrics.horizontalAdvance(QString::fromStdString(label)));
  const double left = 36 + yLabelWidth + 10;
  const QRectF area(left, 44, width - left - 110, height - 44 - 62);
  const size_t columns = summary.XLabels.size();
  const size_t rows = summary.Points.size();
  double top = 0.0;
  for (const auto& line : summary.Points)
    for (const TSweepPoint& point : line)
      if (point.Runs > 0) top = std::max(top, point.Mean);
  const double step = NiceStep(top > 0.0 ? top : 1.0, 5);
  top = top > 0.0 ? std::ceil(top / step - 1e-9) * step : step;

  const double cellWidth = area.width() / std::max<size_t>(columns, 1);
  const double cellHeight = area.height() / std::max<size_t>(rows, 1);
  auto cellRect = [&](size_t x, size_t y) {
    // Whole pixels, so neighbouring cells meet without seams.
    const double x0 = std::round(area.left() + x * cellWidth), x1 = std::round(area.left() + (x + 1) * cellWidth);
    const double y0 = std::round(area.bottom() - (y + 1) * cellHeight), y1 = std::round(area.bottom() - y * cellHeight);
    return QRectF(x0, y0, x1 - x0, y1 - y0);
  };
  painter.setPen(Qt::NoPen);
  for (size_t y = 0; y < rows; ++y)
    for (size_t x = 0; x < columns; ++x) {
      const TSweepPoint& point = summary.Points[y][x];
      painter.setBrush(point.Runs > 0 ? HeatColour(point.Mean / top) : QColor(235, 235, 235));
      painter.drawRect(cellRect(x, y));
    }

  // Tick labels: every value when they fit, else every k-th.
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  int xLabelWidth = 1;
  for (const std::string& label : summary.XLabels)
    xLabelWidth = std::max(xLabelWidth, metrics.horizontalAdvance(QString::fromStdString(label)) + 8);
  const size_t xEvery = std::max<size_t>(1, static_cast<size_t>(std::ceil(xLabelWidth / cellWidth)));
  for (size_t x = 0; x < columns; x += xEvery) {
    const double cx = cellRect(x, 0).center().x();
    painter.drawLine(QPointF(cx, area.bottom()), QPointF(cx, area.bottom() + 5));
    painter.drawText(QRectF(cx - 40, area.bottom() + 6, 80, 18), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(summary.XLabels[x]));
  }
  const size_t yEvery = std::max<size_t>(1, static_cast<size_t>(std::ceil(18 / cellHeight)));
  for (size_t y = 0; y < rows && y < summary.SeriesLabels.size(); y += yEvery) {
    const double cy = cellRect(0, y).center().y();
    painter.drawLine(QPointF(area.left() - 5, cy), QPointF(area.left(), cy));
    painter.drawText(QRectF(0, cy - 10, area.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(summary.SeriesLabels[y]));
  }
  painter.drawRect(area);
  DrawTitles(painter, summary, area, width, AxisTitle(summary.SeriesTitle, summary.SeriesName));

  // The colour bar: mean coverage from 0 at the bottom to the top tick.
  const QRectF bar(area.right() + 24, area.top(), 18, area.height());
  for (int y = 0; y < static_cast<int>(bar.height()); ++y) {
    painter.setPen(HeatColour((y + 0.5) / bar.height()));
    painter.drawLine(QPointF(bar.left(), bar.bottom() - 1 - y), QPointF(bar.right() - 1, bar.bottom() - 1 - y));
  }
  painter.setPen(Qt::black);
  painter.drawRect(bar);
  for (double v = 0.0; v <= top + step * 1e-6; v += step) {
    const double y = bar.bottom() - v / top * bar.height();
    painter.drawLine(QPointF(bar.right(), y), QPointF(bar.right() + 4, y));
    painter.drawText(QRectF(bar.right() + 6, y - 10, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, TickText(v, step));
  }
  painter.save();
  painter.translate(width - 8, bar.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-bar.height() / 2, -14, bar.height(), 18), Qt::AlignCenter,
                   QStringLiteral("mean coverage (visited cells / cells)"));
  painter.restore();
}

// Where the line plot's values land: x over the swept values (categories
// at 0, 1, ... with half a slot of room at both ends), y from 0 to a tick
// at or above the largest coverage drawn.
struct TLineAxes {
  QRectF Area;
  double Left = 0.0, Right = 1.0;
  double Top = 1.0, YStep = 1.0;

  double X(double x) const { return Area.left() + (x - Left) / (Right - Left) * Area.width(); }
  double Y(double y) const { return Area.bottom() - y / Top * Area.height(); }
};

TLineAxes LineAxes(const TSweepSummary& summary, const QRectF& area) {
  TLineAxes axes;
  axes.Area = area;
  double top = 0.0;
  for (const auto& line : summary.Points)
    for (const TSweepPoint& point : line)
      if (point.Runs > 0) top = std::max(top, point.Max);
  if (top <= 0.0) top = 1.0;
  axes.YStep = NiceStep(top, 6);
  top = std::min(1.0, std::ceil(top / axes.YStep - 1e-9) * axes.YStep);
  axes.Top = top <= 0.0 ? axes.YStep : top;

  double left = summary.XValues.empty() ? 0.0 : summary.XValues.front();
  double right = summary.XValues.empty() ? 1.0 : summary.XValues.back();
  if (!summary.XNumeric) {
    left -= 0.5;
    right += 0.5;
  }
  if (right <= left) right = left + 1.0;
  axes.Left = left;
  axes.Right = right;
  return axes;
}

// Grid, ticks and tick labels, and the frame.
void DrawLineGrid(QPainter& painter, const TSweepSummary& summary, const TLineAxes& axes) {
  const QRectF& area = axes.Area;
  const double top = axes.Top, yStep = axes.YStep;
  painter.setPen(QPen(QColor(225, 225, 225), 1));
  for (double y = 0.0; y <= top + yStep * 1e-6; y += yStep)
    painter.drawLine(QPointF(area.left(), axes.Y(y)), QPointF(area.right(), axes.Y(y)));
  painter.setPen(QPen(Qt::black, 1));
  for (double y = 0.0; y <= top + yStep * 1e-6; y += yStep) {
    const QString text = TickText(y, yStep);
    painter.drawLine(QPointF(area.left() - 5, axes.Y(y)), QPointF(area.left(), axes.Y(y)));
    painter.drawText(QRectF(0, axes.Y(y) - 10, area.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter, text);
  }
  std::vector<std::pair<double, QString>> xTicks;
  if (summary.XNumeric) {
    const double xStep = std::max(1.0, NiceStep(axes.Right - axes.Left, 8));
    for (double x = std::ceil(axes.Left / xStep) * xStep; x <= axes.Right + 1e-9; x += xStep)
      xTicks.emplace_back(x, TickText(x, xStep));
  } else {
    for (size_t i = 0; i < summary.XValues.size(); ++i)
      xTicks.emplace_back(summary.XValues[i], QString::fromStdString(summary.XLabels[i]));
  }
  for (const auto& [x, text] : xTicks) {
    painter.drawLine(QPointF(axes.X(x), area.bottom()), QPointF(axes.X(x), area.bottom() + 5));
    painter.drawText(QRectF(axes.X(x) - 40, area.bottom() + 6, 80, 18), Qt::AlignHCenter | Qt::AlignTop, text);
  }
  painter.drawRect(area);
}

// Each line's min-max band; each run of consecutive points with data gets
// its own band, a lone point a min-max bar.
void DrawBands(QPainter& painter, const TSweepSummary& summary, const TLineAxes& axes) {
  const size_t lines = summary.Points.size();
  for (size_t s = 0; s < lines; ++s) {
    QColor band = kSeriesColors[s % std::size(kSeriesColors)];
    band.setAlpha(lines > 1 ? 45 : 70);
    const auto& line = summary.Points[s];
    for (size_t start = 0; start < line.size();) {
      if (line[start].Runs == 0) {
        ++start;
        continue;
      }
      size_t end = start;
      while (end < line.size() && line[end].Runs > 0) ++end;
      QPolygonF polygon;
      for (size_t x = start; x < end; ++x) polygon << QPointF(axes.X(summary.XValues[x]), axes.Y(line[x].Max));
      for (size_t x = end; x-- > start;) polygon << QPointF(axes.X(summary.XValues[x]), axes.Y(line[x].Min));
      if (end - start == 1) {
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
}

// Each line's means, joined where the points next to each other have data,
// with a dot at every point.
void DrawMeanLines(QPainter& painter, const TSweepSummary& summary, const TLineAxes& axes) {
  for (size_t s = 0; s < summary.Points.size(); ++s) {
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
      const QPointF point(axes.X(summary.XValues[x]), axes.Y(line[x].Mean));
      if (open)
        path.lineTo(point);
      else
        path.moveTo(point);
      open = true;
    }
    painter.drawPath(path);
    painter.setBrush(color);
    for (size_t x = 0; x < line.size(); ++x)
      if (line[x].Runs > 0) painter.drawEllipse(QPointF(axes.X(summary.XValues[x]), axes.Y(line[x].Mean)), 3, 3);
  }
}

// The legend at (x0, top), legendWidth wide: the series' title, then a
// line of each series' colour and its label, as many as fit in height.
void DrawLegend(QPainter& painter, const TSweepSummary& summary, double x0, double top, int legendWidth,
                int height) {
  double y = top;
  painter.setPen(Qt::black);
  painter.drawText(QRectF(x0, y, legendWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   AxisTitle(summary.SeriesTitle, summary.SeriesName));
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

// The coverage over one swept setting: a line per value of the second one
// (with a legend on the right when there are several), each with its
// min-max band.
void PaintLinePlot(QPainter& painter, const TSweepSummary& summary, int width, int height) {
  const QFontMetrics metrics(PlotFont());
  const bool legend = !summary.SeriesName.empty();
  int legendWidth = 0;
  if (legend) {
    legendWidth = metrics.horizontalAdvance(AxisTitle(summary.SeriesTitle, summary.SeriesName)) + 8;
    for (const std::string& label : summary.SeriesLabels)
      legendWidth = std::max(legendWidth, metrics.horizontalAdvance(QString::fromStdString(label)) + 48);
  }
  const TLineAxes axes = LineAxes(summary, QRectF(72, 44, width - 72 - 24 - legendWidth, height - 44 - 62));
  DrawLineGrid(painter, summary, axes);
  DrawTitles(painter, summary, axes.Area, width, QStringLiteral("coverage (visited cells / cells)"));

  // Bands first, so no band hides another line's mean.
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipRect(axes.Area.adjusted(-4, -4, 4, 4));
  DrawBands(painter, summary, axes);
  DrawMeanLines(painter, summary, axes);
  painter.setClipping(false);
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (legend) DrawLegend(painter, summary, axes.Area.right() + 18, axes.Area.top() + 4, legendWidth, height);
}

QImage PaintSweepImage(const TSweepSummary& summary, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (summary.Heat) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(PlotFont());
    PaintHeatMap(painter, summary, width, height);
    return image;
  }
  {
    QPainter painter(&image);
    // Frame, grid and ticks crisp on whole pixels; the data lines smooth.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(PlotFont());
    PaintLinePlot(painter, summary, width, height);
  }
  return image;
}

}  // namespace

std::vector<TColor> PaintSweepPlot(const TSweepSummary& summary, int width, int height) {
  return WithGuiApplication([&] {
    const QImage image = PaintSweepImage(summary, width, height);
    std::vector<TColor> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.data() + static_cast<size_t>(y) * width, image.constScanLine(y), sizeof(TColor) * width);
    return pixels;
  });
}

std::string SweepPlotPng(const TSweepSummary& summary, int width, int height) {
  return WithGuiApplication([&] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    PaintSweepImage(summary, width, height).save(&buffer, "PNG");
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  });
}
