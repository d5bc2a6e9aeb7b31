#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <string>
#include <vector>

#include "plot/sweep_plot.h"

namespace {

// A 3 x 2 plane whose mean coverage rises to the right and upwards, one
// cell without runs.
TSweepSummary Plane() {
  TSweepSummary summary;
  summary.Heat = true;
  summary.XName = "angle";
  summary.XTitle = "angle threshold (degrees)";
  summary.XValues = {0, 90, 180};
  summary.XLabels = {"0", "90", "180"};
  summary.SeriesName = "wiggle";
  summary.SeriesTitle = "wiggle threshold (degrees)";
  summary.SeriesLabels = {"0", "20"};
  auto point = [](double mean) {
    TSweepPoint p;
    p.Mean = p.Min = p.Max = mean;
    p.Runs = mean < 0 ? 0 : 3;
    return p;
  };
  summary.Points = {{point(0.0), point(0.05), point(0.1)}, {point(0.1), point(0.15), point(-1)}};
  summary.Title = "Mean coverage";
  return summary;
}

int Brightness(TColor c) { return static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)); }

// The colour at the centre of cell (x, y) of a plot area found as the
// block of non-white pixels left of the colour bar.
struct TCells {
  std::vector<TColor> Pixels;
  int Width, Height, Left = -1, Right = -1, Top = -1, Bottom = -1;
  TColor At(int x, int y, int columns, int rows) const {
    const int px = Left + (2 * x + 1) * (Right - Left) / (2 * columns);
    const int py = Bottom - (2 * y + 1) * (Bottom - Top) / (2 * rows);
    return Pixels[static_cast<size_t>(py) * Width + px];
  }
};

// The plot area's frame: the rows and columns black over most of its size
// (the first such column is its left edge, the next more than 100 pixels on
// its right edge; the colour bar lies beyond).
TCells Find(const std::vector<TColor>& pixels, int width, int height) {
  TCells cells{pixels, width, height};
  auto black = [&](int x, int y) { return pixels[static_cast<size_t>(y) * width + x] == 0xFF000000u; };
  for (int y = 0; y < height; ++y) {
    int count = 0;
    for (int x = 0; x < width; ++x) count += black(x, y);
    if (count >= 300) {
      if (cells.Top < 0) cells.Top = y;
      cells.Bottom = y;
    }
  }
  for (int x = 0; x < width; ++x) {
    int count = 0;
    for (int y = 0; y < height; ++y) count += black(x, y);
    if (count < 200) continue;
    if (cells.Left < 0)
      cells.Left = x;
    else if (cells.Right < 0 && x - cells.Left > 100)
      cells.Right = x;
  }
  return cells;
}

TEST(SweepHeatPlotTest, CellsGetBrighterWithMeanCoverageAndEmptyCellsStayGrey) {
  const int width = kSweepPlotWidth, height = kSweepPlotHeight;
  const TCells cells = Find(PaintSweepPlot(Plane(), width, height), width, height);
  ASSERT_GT(cells.Right - cells.Left, 300);
  ASSERT_GT(cells.Bottom - cells.Top, 200);
  // Along the bottom row and up the first column, the colour brightens
  // with the mean; equal means give equal colours.
  EXPECT_LT(Brightness(cells.At(0, 0, 3, 2)), Brightness(cells.At(1, 0, 3, 2)));
  EXPECT_LT(Brightness(cells.At(1, 0, 3, 2)), Brightness(cells.At(2, 0, 3, 2)));
  EXPECT_LT(Brightness(cells.At(1, 0, 3, 2)), Brightness(cells.At(1, 1, 3, 2)));
  EXPECT_EQ(cells.At(2, 0, 3, 2), cells.At(0, 1, 3, 2));
  EXPECT_EQ(cells.At(2, 1, 3, 2), RGB(235, 235, 235)) << "a cell without runs";
}

// The file --plot writes is saved by QImage: read back, it has every pixel
// of the painted picture.
TEST(SweepHeatPlotTest, PngHoldsThePaintedPixels) {
  for (const bool heat : {true, false}) {
    SCOPED_TRACE(heat ? "heat map" : "line plot");
    TSweepSummary summary = Plane();
    summary.Heat = heat;
    const std::string png = SweepPlotPng(summary, 400, 300);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    image = image.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.width(), 400);
    ASSERT_EQ(image.height(), 300);
    const std::vector<TColor> pixels = PaintSweepPlot(summary, 400, 300);
    size_t differ = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) differ += image.pixel(x, y) != pixels[static_cast<size_t>(y) * 400 + x];
    EXPECT_EQ(differ, 0u);
  }
}

}  // namespace
