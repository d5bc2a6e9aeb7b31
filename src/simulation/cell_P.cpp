#include "simulation/cell_P.h"

void TCell::Paint(TCanvas& canvas) {
  canvas.PenWidth = 0;
  Shade = ShadeOf(Chemical, ScaleMin, ScaleMax);
  const TCellColors colors = Colors();
  canvas.PenColor = colors.Pen;
  canvas.BrushColor = colors.Brush;
  canvas.Rectangle(PositionX - Size, PositionY - Size, PositionX + Size, PositionY + Size);
}
