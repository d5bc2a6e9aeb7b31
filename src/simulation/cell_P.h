#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/raster.h"
#include "platform/rounding.h"

// Grey levels per unit of chemical between the bounds of a paint.
inline double ShadeScale(double scaleMin, double scaleMax) { return 255 / (scaleMax - scaleMin); }

// Grey level of a chemical value for a paint with the given lower bound and
// ShadeScale: 255 at the lower bound, 0 at the upper bound and above.
inline int32_t ScaledShade(double chemical, double scaleMin, double scale) {
  const double u = (chemical - scaleMin) * scale;
  const double shade = 255 - u;
  // RoundHalfEven and then no less than 0: all up to 0.5 (and NaN) gives 0.
  if (!(shade > 0.5)) return 0;
  if (!(shade < 2147483647.5)) return std::numeric_limits<int32_t>::max();
  return RoundHalfEvenInRange(shade);
}

// Grey level of a chemical value between the bounds: 255 at ScaleMin, 0 at
// ScaleMax and above.
inline int32_t ShadeOf(double chemical, double scaleMin, double scaleMax) {
  return ScaledShade(chemical, scaleMin, ShadeScale(scaleMin, scaleMax));
}

// The pen and brush of a cell's square.
struct TCellColors {
  TColor Pen;
  TColor Brush;
};

// One grid cell: its place on the panel, its chemical value and what the
// last paint made of it. A plain class with public fields; the world keeps
// the cells' values in arrays of its own and puts a TCell together when one
// is wanted (CellAt).
class TCell {
 public:
  TCell() = default;
  TCell(int32_t positionX, int32_t positionY, int32_t size) : PositionX(positionX), PositionY(positionY), Size(size) {}

  // Paints the cell as a grey square, darker for more chemical, scaled
  // between ScaleMin and ScaleMax; green inside once visited. A cell whose
  // square would be empty (Size 0, at cell size 1) is its centre pixel, in
  // the colour of the inside; a square that is all border (Size 1, at cell
  // size 2) has its centre pixel, the lower right, in that colour.
  void Paint(TCanvas& canvas);
  // The colours of the square for the current Shade.
  TCellColors Colors() const {
    const uint32_t s = static_cast<uint32_t>(Shade) & 0xFF;
    return {RGB(s, s, s), Visited ? clGreen : RGB(s, s, s)};
  }

  double Chemical = 0.0;
  double ScaleMax = 0.0;  // grey-scale bounds for the next paint
  double ScaleMin = 0.0;
  int32_t Distance = 0;   // rounded pixel distance from the lead cell at the last update
  int32_t Shade = 0;      // grey level of the last paint

  int32_t PositionX = 0;  // pixel centre
  int32_t PositionY = 0;
  int32_t Size = 0;       // half the edge of the painted square
  int32_t State = 0;      // Kind of the last agent that moved onto the cell
  bool Visited = false;   // the lead agent has stood here
};
