#include "simulation/cell_P.h"

#include "platform/raster.h"
#include "platform/rounding.h"

int32_t ShadeOf(double chemical, double scaleMin, double scaleMax) {
  const double k = 255 / (scaleMax - scaleMin);
  const double u = (chemical - scaleMin) * k;
  const int32_t shade = RoundHalfEven(255 - u);
  return shade < 0 ? 0 : shade;
}

void TCell::Paint(TCanvas& canvas) {
  canvas.PenWidth = 0;
  Shade = ShadeOf(Chemical, ScaleMin, ScaleMax);
  const uint32_t s = static_cast<uint32_t>(Shade) & 0xFF;
  canvas.PenColor = RGB(s, s, s);
  canvas.BrushColor = RGB(s, s, s);
  if (Visited) canvas.BrushColor = clGreen;
  canvas.Rectangle(PositionX - Size, PositionY - Size, PositionX + Size, PositionY + Size);
}
