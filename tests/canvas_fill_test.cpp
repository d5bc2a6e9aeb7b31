// A fill rewrites only what was drawn since the last fill of the same
// colour; whatever drew the pixels, the fill must leave none behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/raster.h"

namespace {

constexpr TColor kGrey = RGB(90, 90, 90);
constexpr TColor kBlue = RGB(0, 0, 200);

int PixelsNotOf(const TCanvas& canvas, TColor color) {
  int count = 0;
  for (TColor pixel : canvas.Pixels()) count += pixel != color;
  return count;
}

struct TDrawing {
  const char* Name;
  std::function<void(TCanvas&)> Draw;
};

TEST(CanvasFill, LeavesNothingOfAnyDrawingBehind) {
  const TDrawing drawings[] = {
      {"rectangle", [](TCanvas& c) { c.Rectangle(3, 2, 9, 7); }},
      {"rectangle over the edge", [](TCanvas& c) { c.Rectangle(-4, 10, 5, 40); }},
      {"rectangle in two colours over everything", [](TCanvas& c) { c.Rectangle(0, 0, 20, 15); }},
      {"ellipse", [](TCanvas& c) { c.Ellipse(12, 8, 19, 14); }},
      {"ellipse over the corner", [](TCanvas& c) { c.Ellipse(-3, -3, 4, 4); }},
      {"line", [](TCanvas& c) { c.MoveTo(18, 1); c.LineTo(2, 13); }},
      {"line leaving the canvas", [](TCanvas& c) { c.MoveTo(5, 5); c.LineTo(40, -9); }},
      {"pixels of a row", [](TCanvas& c) { c.Row(14)[19] = kBlue; c.Row(0)[0] = kBlue; }},
      {"two far apart", [](TCanvas& c) { c.Rectangle(0, 0, 2, 2); c.MoveTo(19, 14); c.LineTo(17, 12); }},
  };
  for (const TDrawing& drawing : drawings) {
    SCOPED_TRACE(drawing.Name);
    for (TColor plain : {clWhite, kGrey}) {
      TCanvas canvas(20, 15);
      canvas.Fill(plain);
      canvas.PenColor = kBlue;
      canvas.BrushColor = clRed;
      drawing.Draw(canvas);
      ASSERT_GT(PixelsNotOf(canvas, plain), 0) << "the drawing left the canvas plain";
      canvas.Fill(plain);
      EXPECT_EQ(PixelsNotOf(canvas, plain), 0);
      // Drawn again after the fill, and filled in another colour.
      drawing.Draw(canvas);
      canvas.Fill(kGrey == plain ? clWhite : kGrey);
      EXPECT_EQ(PixelsNotOf(canvas, kGrey == plain ? clWhite : kGrey), 0);
    }
  }
}

TEST(CanvasFill, RectangleOverTheWholeCanvasInOneColourActsAsAFill) {
  // The agent layer's wipe: a white rectangle over all of it, also after
  // pixels were drawn anywhere.
  TCanvas canvas(30, 20);
  canvas.PenColor = kBlue;
  canvas.BrushColor = kBlue;
  canvas.Rectangle(0, 0, 30, 20);
  EXPECT_EQ(PixelsNotOf(canvas, kBlue), 0);
  canvas.Row(19)[29] = clRed;
  canvas.MoveTo(0, 0);
  canvas.LineTo(7, 3);
  canvas.PenColor = clWhite;
  canvas.BrushColor = clWhite;
  canvas.Rectangle(-5, -5, 40, 40);
  EXPECT_EQ(PixelsNotOf(canvas, clWhite), 0);
  // A pen unlike the brush still draws the frame.
  canvas.PenColor = kBlue;
  canvas.Rectangle(0, 0, 30, 20);
  EXPECT_EQ(canvas.Pixel(0, 0), kBlue);
  EXPECT_EQ(canvas.Pixel(29, 19), kBlue);
  EXPECT_EQ(canvas.Pixel(15, 10), clWhite);
  EXPECT_EQ(PixelsNotOf(canvas, clWhite), 2 * 30 + 2 * 18);
}

}  // namespace
