#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "plot/sweep_plot.h"

namespace {

constexpr TColor kFirstLine = RGB(31, 119, 180);
constexpr TColor kSecondLine = RGB(214, 39, 40);
constexpr TColor kBlack = RGB(0, 0, 0);

TSweepPoint Point(double mean, double min, double max) {
  TSweepPoint point;
  point.Mean = mean;
  point.Min = min;
  point.Max = max;
  point.Runs = 5;
  return point;
}

TSweepSummary TwoLines() {
  TSweepSummary summary;
  summary.XName = "angle";
  summary.XValues = {0, 90, 180};
  summary.XLabels = {"0", "90", "180"};
  summary.SeriesName = "wiggle";
  summary.SeriesLabels = {"0", "20"};
  summary.Points = {{Point(0.2, 0.15, 0.25), Point(0.2, 0.15, 0.25), Point(0.2, 0.15, 0.25)},
                    {Point(0.6, 0.5, 0.7), Point(0.6, 0.5, 0.7), Point(0.6, 0.5, 0.7)}};
  summary.Steps = 100;
  summary.Title = "Coverage after 100 steps";
  return summary;
}

// Rows holding the colour in at least `least` pixels left of the legend.
std::vector<int> RowsWith(const std::vector<TColor>& pixels, int width, int height, TColor color, int least) {
  std::vector<int> rows;
  for (int y = 0; y < height; ++y) {
    int count = 0;
    for (int x = 0; x < width - 200; ++x) count += pixels[static_cast<size_t>(y) * width + x] == color;
    if (count >= least) rows.push_back(y);
  }
  return rows;
}

double Middle(const std::vector<int>& rows) { return (rows.front() + rows.back()) / 2.0; }

TEST(SweepPlotTest, LinesSitAtTheirMeansAboveTheXAxis) {
  const int width = kSweepPlotWidth, height = kSweepPlotHeight;
  const std::vector<TColor> pixels = PaintSweepPlot(TwoLines(), width, height);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);

  // The frame: full-width black rows at the top and bottom of the plot area.
  const std::vector<int> frame = RowsWith(pixels, width, height, kBlack, 300);
  ASSERT_GE(frame.size(), 2u);
  const double axis = frame.back();
  const std::vector<int> low = RowsWith(pixels, width, height, kFirstLine, 200);
  const std::vector<int> high = RowsWith(pixels, width, height, kSecondLine, 200);
  ASSERT_FALSE(low.empty());
  ASSERT_FALSE(high.empty());
  // Each line is straight (its means are equal) and the 0.6 line lies three
  // times as high above the axis as the 0.2 line.
  EXPECT_LE(low.back() - low.front(), 3);
  EXPECT_LE(high.back() - high.front(), 3);
  EXPECT_LT(Middle(high), Middle(low));
  EXPECT_NEAR((axis - Middle(high)) / (axis - Middle(low)), 3.0, 0.1);
}

TEST(SweepPlotTest, BandsSpanFromMinToMax) {
  const int width = kSweepPlotWidth, height = kSweepPlotHeight;
  const std::vector<TColor> pixels = PaintSweepPlot(TwoLines(), width, height);
  const std::vector<int> frame = RowsWith(pixels, width, height, kBlack, 300);
  ASSERT_GE(frame.size(), 2u);
  const double axis = frame.back();
  const double line = Middle(RowsWith(pixels, width, height, kFirstLine, 200));
  const double unit = (axis - line) / 0.2;  // pixels per unit of coverage
  // The tinted band of the lower line: in a column between two points, the
  // pixels that are neither white nor grid grey.
  const int x = 300;
  std::vector<int> tinted;
  for (int y = static_cast<int>(line); y < axis; ++y) {
    const TColor c = pixels[static_cast<size_t>(y) * width + x];
    if (c != RGB(255, 255, 255) && c != RGB(225, 225, 225) && c != kFirstLine) tinted.push_back(y);
  }
  ASSERT_FALSE(tinted.empty());
  EXPECT_NEAR(tinted.back(), axis - 0.15 * unit, 2.0);
}

TEST(SweepPlotTest, CategoriesAndPointsWithoutRuns) {
  TSweepSummary summary;
  summary.XName = "selection";
  summary.XNumeric = false;
  summary.XValues = {0, 1};
  summary.XLabels = {"hill", "roulette"};
  summary.Points = {{Point(0.3, 0.2, 0.4), TSweepPoint()}};
  summary.Steps = 10;
  const std::vector<TColor> pixels = PaintSweepPlot(summary, 400, 300);
  ASSERT_EQ(pixels.size(), 400u * 300u);
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), kFirstLine), 0) << "the one point with runs is drawn";
}

}  // namespace
