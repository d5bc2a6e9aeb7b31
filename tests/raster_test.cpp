// The pixel rules of the raster layers, on small layers drawn as text maps:
// '.' white, 'P' pen colour, 'B' brush colour, '?' anything else.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster.h"
#include "simulation/agenten.h"
#include "simulation/cell_P.h"

namespace {

constexpr TColor kPen = RGB(10, 20, 30);
constexpr TColor kBrush = RGB(200, 100, 50);

std::vector<std::string> Map(const TCanvas& canvas, TColor pen = kPen, TColor brush = kBrush) {
  std::vector<std::string> rows;
  for (int y = 0; y < canvas.Height(); ++y) {
    std::string row;
    for (int x = 0; x < canvas.Width(); ++x) {
      const TColor c = canvas.Pixel(x, y);
      row += c == clWhite ? '.' : c == pen ? 'P' : c == brush ? 'B' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TCanvas Layer(int width, int height) {
  TCanvas canvas(width, height);
  canvas.PenColor = kPen;
  canvas.BrushColor = kBrush;
  return canvas;
}

// A rectangle or an ellipse drawn into its box on a fresh layer.
struct TBoxCase {
  const char* Name;
  bool Ellipse;  // else a rectangle
  int Width, Height;  // the layer
  int Left, Top, Right, Bottom;
  std::vector<std::string> Expected;
};

const TBoxCase kBoxes[] = {
    // Rectangles: the border takes the pen, the inside the brush; the right
    // column and the bottom row of the box are left out.
    {"RectangleBorderPenInsideBrush", false, 7, 6, 1, 1, 6, 5,
     {".......", ".PPPPP.", ".PBBBP.", ".PBBBP.", ".PPPPP.", "......."}},
    {"RectangleOfOnePixelIsAllBorder", false, 4, 4, 1, 1, 2, 2, {"....", ".P..", "....", "...."}},
    {"RectangleTwoByTwoHasNoInside", false, 4, 4, 1, 1, 3, 3, {"....", ".PP.", ".PP.", "...."}},
    {"RectangleOfOneRow", false, 4, 4, 0, 1, 4, 2, {"....", "PPPP", "....", "...."}},
    {"RectangleOfZeroWidth", false, 4, 4, 2, 2, 2, 4, {"....", "....", "....", "...."}},
    {"RectangleOfZeroHeight", false, 4, 4, 0, 3, 4, 3, {"....", "....", "....", "...."}},
    {"RectangleRightAndBottomBeforeLeftAndTop", false, 4, 4, 3, 3, 1, 1, {"....", "....", "....", "...."}},
    // Pixels outside the layer are dropped, and their border with them.
    {"RectangleTopLeftOffTheLayerShowsOnlyRightAndBottomBorder", false, 4, 4, -3, -3, 3, 3,
     {"BBP.", "BBP.", "PPP.", "...."}},
    {"RectangleBottomRightOffTheLayerShowsOnlyLeftAndTopBorder", false, 4, 4, 1, 1, 9, 9,
     {"....", ".PPP", ".PBB", ".PBB"}},
    {"RectangleWiderThanTheLayerOnBothSides", false, 4, 4, -2, 1, 6, 4, {"....", "PPPP", "BBBB", "PPPP"}},
    {"RectangleRightOfTheLayer", false, 4, 4, 4, 0, 8, 4, {"....", "....", "....", "...."}},
    {"RectangleAboveAndLeftOfTheLayer", false, 4, 4, -5, -5, 0, 0, {"....", "....", "....", "...."}},
    // Ellipses.
    {"EllipseFourByFourIsARingOfEightAroundATwoByTwoCentre", true, 6, 6, 1, 1, 5, 5,
     {"......", "..PP..", ".PBBP.", ".PBBP.", "..PP..", "......"}},
    {"EllipseWideBoxUsesItsOwnRadiusPerAxis", true, 8, 4, 0, 0, 8, 4,
     {".PPPPPP.", "PBBBBBBP", "PBBBBBBP", ".PPPPPP."}},
    // The disc's centre lies on the layer's corner: the pixels inside the
    // layer whose neighbours are inside the disc keep the brush.
    {"EllipseClippedKeepsItsRingWhereTheLayerEnds", true, 4, 3, -2, -2, 2, 2, {"BP..", "P...", "...."}},
};

void PrintTo(const TBoxCase& c, std::ostream* out) { *out << c.Name; }

class BoxOnALayer : public ::testing::TestWithParam<TBoxCase> {};

TEST_P(BoxOnALayer, PaintsThePixelsOfTheMap) {
  const TBoxCase& c = GetParam();
  TCanvas canvas = Layer(c.Width, c.Height);
  if (c.Ellipse)
    canvas.Ellipse(c.Left, c.Top, c.Right, c.Bottom);
  else
    canvas.Rectangle(c.Left, c.Top, c.Right, c.Bottom);
  EXPECT_EQ(Map(canvas), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BoxOnALayer, ::testing::ValuesIn(kBoxes),
                         [](const ::testing::TestParamInfo<TBoxCase>& info) { return std::string(info.param.Name); });

TEST(LineTo, DrawsFromThePenPositionAndLeavesOutTheEndPixel) {
  TCanvas canvas = Layer(6, 5);
  canvas.MoveTo(1, 1);
  canvas.LineTo(5, 1);  // (1..4, 1)
  canvas.LineTo(5, 4);  // continues from (5, 1): (5, 1..3)
  canvas.MoveTo(3, 4);
  canvas.LineTo(0, 1);  // backwards diagonal: (3,4) (2,3) (1,2)
  EXPECT_EQ(Map(canvas), (std::vector<std::string>{
                             "......",
                             ".PPPPP",
                             ".P...P",
                             "..P..P",
                             "...P..",
                         }));
}

TEST(LineTo, ZeroLengthPaintsNothingAndOffLayerPixelsAreDropped) {
  TCanvas canvas = Layer(4, 4);
  canvas.MoveTo(2, 2);
  canvas.LineTo(2, 2);
  canvas.MoveTo(-3, 1);
  canvas.LineTo(7, 1);
  EXPECT_EQ(Map(canvas), (std::vector<std::string>{"....", "PPPP", "....", "...."}));
}

TEST(ComposeLayers, AgentLayerShowsWhereverItIsNotWhite) {
  TCanvas cells(3, 2);
  cells.Fill(RGB(50, 50, 50));
  TCanvas agents(3, 2);  // starts white
  // The bottom-left pixel is coloured, as when a disc covers it: white must
  // still be the see-through colour, not the bottom-left pixel's colour.
  agents.PenColor = clRed;
  agents.MoveTo(0, 1);
  agents.LineTo(1, 1);
  agents.PenColor = RGB(254, 255, 255);  // almost white is opaque
  agents.MoveTo(2, 0);
  agents.LineTo(3, 0);
  const std::vector<TColor> composed = ComposeLayers(cells, agents);
  const std::vector<TColor> expected = {RGB(50, 50, 50), RGB(50, 50, 50), RGB(254, 255, 255),
                                        clRed,           RGB(50, 50, 50), RGB(50, 50, 50)};
  EXPECT_EQ(composed, expected);
}

// The green pixels an agent's painting leaves on a white 404 x 404 layer.
std::set<std::pair<int, int>> GreenPixels(const TCanvas& canvas) {
  std::set<std::pair<int, int>> green;
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (canvas.Pixel(x, y) == clGreen) green.insert({x, y});
  return green;
}

TEST(AgentPaint, StrokeRunsSixPixelsTowardsTheRoundedDirection) {
  struct Case {
    int heading;
    int dx, dy;  // direction of the stroke
  };
  const Case cases[] = {
      {0, 1, 0},   {45, 1, 1},    {30, 1, 1},   {60, 0, 1},    {90, 0, 1},   {120, -1, 1},
      {150, -1, 0}, {180, -1, 0}, {210, -1, -1}, {240, 0, -1}, {270, 0, -1}, {300, 1, -1},
      {329, 1, -1}, {330, 1, 0},  {360, 1, 0},
  };
  for (const Case& c : cases) {
    TCanvas canvas(404, 404);
    TAgent agent;
    agent.CenterX = 202;
    agent.CenterY = 202;
    agent.Radius = 2;
    agent.Heading = c.heading;
    agent.Paint(canvas);
    std::set<std::pair<int, int>> expected;
    for (int k = 0; k < 6; ++k) expected.insert({202 + k * c.dx, 202 + k * c.dy});
    EXPECT_EQ(GreenPixels(canvas), expected) << "heading " << c.heading;
    EXPECT_EQ(canvas.Pixel(202 + 6 * c.dx, 202 + 6 * c.dy), clWhite) << "heading " << c.heading;
  }
}

TEST(AgentPaint, DiscIsAGreyRingAroundARedCentreUnderTheStroke) {
  TCanvas canvas(8, 8);
  TAgent agent;
  agent.CenterX = 4;
  agent.CenterY = 4;
  agent.Radius = 2;
  agent.Heading = 270;  // stroke from (4, 4) up to (4, -2), cut at the top
  agent.Paint(canvas);
  EXPECT_EQ(Map(canvas, clGray, clRed), (std::vector<std::string>{
                                            "....?...",
                                            "....?...",
                                            "...P?...",
                                            "..PB?P..",
                                            "..PB?P..",
                                            "...PP...",
                                            "........",
                                            "........",
                                        }));
  EXPECT_EQ(canvas.Pixel(4, 4), clGreen);
}

TEST(CellPaint, ShadeScalesTheChemicalBetweenTheBounds) {
  struct Case {
    double chemical, scaleMin, scaleMax;
    int32_t shade;
  };
  const Case cases[] = {
      {0.0, 0.0, 1.0, 255},  // at the lower bound: white
      {1.0, 0.0, 1.0, 0},    // at the upper bound: black
      {7.5, 0.0, 1.0, 0},    // above it: still black, never negative
      {0.5, 0.0, 1.0, 128},  // 127.5 rounds to the even 128
      {0.25, 0.0, 1.0, 191},
      {3.0, 2.0, 6.0, 191},  // (3 - 2) * 255 / 4 = 63.75
      {0.997, 0.0, 1.0, 1},     // 0.765 rounds up, not down to 0
      {1.0, 0.0, 510.0, 254},  // 254.5 goes to the even 254
  };
  for (const Case& c : cases) {
    TCell cell(10, 10, 2);
    cell.Chemical = c.chemical;
    cell.ScaleMin = c.scaleMin;
    cell.ScaleMax = c.scaleMax;
    TCanvas canvas(20, 20);
    cell.Paint(canvas);
    EXPECT_EQ(cell.Shade, c.shade) << "chemical " << c.chemical;
    const uint32_t s = static_cast<uint32_t>(c.shade);
    EXPECT_EQ(canvas.Pixel(8, 8), RGB(s, s, s)) << "chemical " << c.chemical;
    EXPECT_EQ(canvas.Pixel(9, 9), RGB(s, s, s)) << "chemical " << c.chemical;
  }
}

TEST(CellPaint, SquareCoversTwiceItsSizeAndAVisitedCellIsGreenInside) {
  // Cell size 4: Size 2 at (10, 10) covers the pixels 8 to 11.
  TCell cell(10, 10, 2);
  cell.Chemical = 0.5;
  cell.ScaleMax = 1.0;
  cell.Visited = true;
  TCanvas canvas(14, 14);
  cell.Paint(canvas);
  const TColor grey = RGB(128, 128, 128);
  EXPECT_EQ(Map(canvas, grey, clGreen), (std::vector<std::string>{
                                            "..............",
                                            "..............",
                                            "..............",
                                            "..............",
                                            "..............",
                                            "..............",
                                            "..............",
                                            "..............",
                                            "........PPPP..",
                                            "........PBBP..",
                                            "........PBBP..",
                                            "........PPPP..",
                                            "..............",
                                            "..............",
                                        }));
}

TEST(CellPaint, ColourTakesTheLowEightBitsOfTheShade) {
  // A chemical below the lower bound gives a shade above 255; the colour
  // uses its low 8 bits: 510 -> 254.
  TCell cell(1, 1, 1);
  cell.Chemical = -1.0;
  cell.ScaleMax = 1.0;
  TCanvas canvas(2, 2);
  cell.Paint(canvas);
  EXPECT_EQ(cell.Shade, 510);
  EXPECT_EQ(canvas.Pixel(0, 0), RGB(254, 254, 254));
}

// Cell size 1: the square (Size 0) would be empty, so the cell shows as
// its centre pixel, grey by its shade or green once visited.
TEST(CellPaint, AnEmptySquareIsItsCentrePixel) {
  struct Case {
    const char* name;
    bool visited;
    double chemical;
    TColor expected;
  };
  const Case cases[] = {
      {"unvisited, mid grey", false, 0.5, RGB(128, 128, 128)},
      {"unvisited, white", false, 0.0, clWhite},
      {"visited", true, 0.5, clGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCell cell(3, 2, 0);
    cell.Chemical = c.chemical;
    cell.ScaleMax = 1.0;
    cell.Visited = c.visited;
    TCanvas canvas(5, 4);
    canvas.Fill(RGB(1, 2, 3));
    cell.Paint(canvas);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(canvas.Pixel(x, y), x == 3 && y == 2 ? c.expected : RGB(1, 2, 3)) << x << "," << y;
  }
}

}  // namespace
