#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/raster.h"
#include "simulation/cell_P.h"

// Paints the squares of a grid row by row, with the same pixels as
// TCell::Paint on each cell in turn, left to right and top to bottom. The
// cells stand where CreateCells puts them: the cell in column j and row i
// has its centre at (j * cellSize + halfCell, i * cellSize + halfCell) and
// Size halfCell. The squares of a row therefore share their top and bottom,
// and a row is drawn once into two lines (the squares' top and bottom edge,
// and the pixel rows between) that are then copied into the layer. Where
// squares overlap (cell sizes 3 and 7) the later one wins, as when painted
// one by one; pixels no square covers (the seams at cell sizes 5 and 9)
// are left alone.
class TCellRowPainter {
 public:
  TCellRowPainter(TCanvas& layer, int32_t cellSize, int32_t halfCell, int32_t columns);

  // Paints the squares of grid row `row`, whose cells are cells[0 ..
  // columns - 1], in the colours of their Shade, and leaves the canvas's pen
  // and brush as TCell::Paint on the last of them would.
  void PaintRow(const TCell* cells, int32_t row);

 private:
  template <int Width>
  void DrawLines(const TCell* cells);

  TCanvas& layer_;
  int32_t cellSize_;
  int32_t width_;        // of a square: 2 * halfCell
  int32_t columns_;
  int32_t fullColumns_;  // the first columns, whose squares the layer's edge does not cut
  int begin_ = 0;        // the squares cover [begin_, end_) of a pixel row,
  int end_ = 0;
  std::vector<std::pair<int, int>> gaps_;  // but for these [begin, end) between them
  std::vector<TColor> edge_;
  std::vector<TColor> inside_;
};
