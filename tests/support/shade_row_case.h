#pragma once
// The shading of a row as TCell colours its cells, for the picture kernels'
// tests: values around every rounding edge (halves, the clamp at 0 and
// 0.5, shades beyond 255 (their low 8 bits), beyond the 32-bit range, NaN),
// every third cell visited, and the pen and brush TCell gives each.
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulation/cell_P.h"

struct TShadeRowCase {
  double ScaleMin = 10.0;
  double ScaleMax = 20.0;
  std::vector<double> Chemical;
  std::vector<uint8_t> Visited;
  std::vector<uint32_t> Pens;
  std::vector<uint32_t> Brushes;

  double Scale() const { return ShadeScale(ScaleMin, ScaleMax); }
  // The first `length` cells (rows of every length modulo the widest
  // register: from Chemical.size() - 9 on).
  static TShadeRowCase Make() {
    TShadeRowCase c;
    const double scale = c.Scale();
    // Shades 255 - u for u giving halves and integers on both sides of each.
    for (double shade : {255.0, 254.5, 253.5, 127.5, 128.5, 1.5, 0.5, 0.49, 0.51, 0.0, -3.0, 300.0, 510.0, 511.5})
      c.Chemical.push_back(c.ScaleMin + (255 - shade) / scale);
    for (int n = 0; n < 40; ++n) c.Chemical.push_back(c.ScaleMin + n * 0.37);
    c.Chemical.push_back(std::nan(""));
    c.Chemical.push_back(-1.0e12);  // a shade far beyond 2^31
    c.Chemical.push_back(INFINITY);
    for (size_t n = 0; n < c.Chemical.size(); ++n) {
      c.Visited.push_back(n % 3 == 1);
      TCell cell;
      cell.Chemical = c.Chemical[n];
      cell.ScaleMin = c.ScaleMin;
      cell.ScaleMax = c.ScaleMax;
      cell.Visited = c.Visited[n] != 0;
      cell.Shade = ShadeOf(cell.Chemical, cell.ScaleMin, cell.ScaleMax);
      c.Pens.push_back(cell.Colors().Pen);
      c.Brushes.push_back(cell.Colors().Brush);
    }
    return c;
  }
};
