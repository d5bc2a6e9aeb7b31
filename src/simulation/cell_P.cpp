#include "simulation/cell_P.h"

void TCell::Paint(TCanvas& canvas) {
  canvas.PenWidth = 0;
  Shade = ShadeOf(Chemical, ScaleMin, ScaleMax);
  const TCellColors colors = Colors();
  canvas.PenColor = colors.Pen;
  canvas.BrushColor = colors.Brush;
  if (Size <= 0) {
    // The square is empty (cell size 1): the cell shows as the one pixel at
    // its centre, in the colour of its inside.
    canvas.SetPixel(PositionX, PositionY, colors.Brush);
    return;
  }
  canvas.Rectangle(PositionX - Size, PositionY - Size, PositionX + Size, PositionY + Size);
  // A square two pixels wide (cell size 2) is all border: its centre pixel,
  // the lower right, shows the inside colour, so a visited cell is green.
  if (Size == 1) canvas.SetPixel(PositionX, PositionY, colors.Brush);
}
