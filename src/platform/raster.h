#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A colour as 0xFFRRGGBB, the layout of a 32-bit RGB screen image, so the
// window can show a layer's pixels without converting them.
using TColor = uint32_t;

constexpr TColor RGB(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clGray = RGB(128, 128, 128);

// A raster image layer with its drawing state: pen and brush colours, a pen
// position for lines. Pen widths 0 and 1 both draw one pixel wide. Pixels
// outside the layer are dropped.
class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TColor Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const std::vector<TColor>& Pixels() const { return pixels_; }
  // The pixels of row y, 0 <= y < Height(), for painting whole spans.
  TColor* Row(int y) { return Rows(y, y + 1); }
  // The pixels of rows y0 .. y1 - 1 (0 <= y0 < y1 <= Height()), one row
  // after the other, Width() apart.
  TColor* Rows(int y0, int y1) {
    MarkDrawn(0, y0, width_, y1);
    return &pixels_[static_cast<size_t>(y0) * width_];
  }
  void Fill(TColor color);
  // One pixel; outside the layer nothing.
  void SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    MarkDrawn(x, y, x + 1, y + 1);
    pixels_[static_cast<size_t>(y) * width_ + x] = color;
  }

  // Changes whenever a pixel may have been written (a number no other
  // canvas and no earlier state of this one has had; a copy keeps it along
  // with the pixels), so that a painter can tell that the layer still shows
  // what it left there.
  uint64_t Version() const { return version_; }

  int PenWidth = 1;
  TColor PenColor = 0xFF000000u;
  TColor BrushColor = clWhite;

  // Box x in [left, right-1], y in [top, bottom-1]: border in the pen
  // colour, inside in the brush colour; an empty box paints nothing.
  void Rectangle(int left, int top, int right, int bottom);
  // Pixels of the box whose centres lie inside the inscribed ellipse; those
  // with a 4-neighbour outside it take the pen colour, the rest the brush.
  void Ellipse(int left, int top, int right, int bottom);
  void MoveTo(int x, int y);
  // Bresenham line from the pen position to (x, y), the end pixel left out.
  void LineTo(int x, int y);

 private:
  void Plot(int x, int y, TColor color) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
      pixels_[static_cast<size_t>(y) * width_ + x] = color;
  }
  // Widens the drawn box by the pixels [x0, x1) x [y0, y1).
  void MarkDrawn(int x0, int y0, int x1, int y1);

  static uint64_t NewVersion();

  int width_ = 0;
  int height_ = 0;
  uint64_t version_ = NewVersion();
  int penX_ = 0;
  int penY_ = 0;
  std::vector<TColor> pixels_;
  // Every pixel outside the drawn box [drawnLeft_, drawnRight_) x
  // [drawnTop_, drawnBottom_) has the colour of the last fill, plainColor_,
  // so a fill in that colour only needs to cover the box: the agent layer
  // is wiped white every step, and only the agents were drawn on it since.
  TColor plainColor_ = clWhite;
  int drawnLeft_ = 0;
  int drawnTop_ = 0;
  int drawnRight_ = 0;
  int drawnBottom_ = 0;
};

// The picture the two layers make: the agent layer's pixel where it is not
// white, else the cell layer's. Both layers must have the same size.
std::vector<TColor> ComposeLayers(const TCanvas& cellLayer, const TCanvas& agentLayer);
// The same picture as bytes, four a pixel (red, green, blue, alpha), row by
// row, into rgba (resized to fit): what a browser's canvas takes.
void ComposeLayersRgba(const TCanvas& cellLayer, const TCanvas& agentLayer, std::vector<uint8_t>& rgba);
