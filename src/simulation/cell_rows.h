#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/raster.h"

// Paints the squares of a grid row by row, with the same pixels as
// TCell::Paint on each cell in turn, left to right and top to bottom. The
// cells stand where CreateCells puts them: the cell in column j and row i
// has its centre at (j * cellSize + halfCell, i * cellSize + halfCell) and
// Size halfCell. The squares of a row therefore share their top and bottom,
// and a row is drawn once into two lines (the squares' top and bottom edge,
// and the pixel rows between) that are then copied into the layer. Where
// squares overlap (cell sizes 3 and 7) the later one wins, as when painted
// one by one; pixels no square covers (the seams at cell sizes 5 and 9)
// are left alone. Where the squares are empty (cell size 1) each cell is
// its centre pixel in the brush colour, and where they are all border (cell
// size 2) the centre pixel, their lower right, takes the brush colour after
// the square, as TCell::Paint draws them.
class TCellRowPainter {
 public:
  TCellRowPainter(TCanvas& layer, int32_t cellSize, int32_t halfCell, int32_t columns);

  // Paints the squares of grid row `row`: the square of column j with the
  // pen pens[j] and the brush brushes[j]. Leaves the canvas's pen and brush
  // as TCell::Paint on the last of them would.
  void PaintRow(const TColor* pens, const TColor* brushes, int32_t row);
  // False when no cell has a pixel on the layer.
  bool PaintsAnything() const { return width_ > 0 ? begin_ < end_ : columns_ > 0; }
  // True where a square reaches into the next one (cell sizes 3 and 7), so
  // that a square depends on whether its neighbour was drawn after it.
  bool SquaresOverlap() const { return width_ > cellSize_; }
  // As PaintRow, on a layer that shows the row painted with shownPens and
  // shownBrushes: draws only the squares whose pen or brush differs. Where
  // squares overlap, or are single pixels, it draws the whole row.
  void PaintChangedSquares(const TColor* pens, const TColor* brushes, const TColor* shownPens,
                           const TColor* shownBrushes, int32_t row);

 private:
  template <int Width>
  void DrawLines(const TColor* pens, const TColor* brushes);
  void DrawLinesOfWidth(const TColor* pens, const TColor* brushes);
  void SetDrawingState(const TColor* pens, const TColor* brushes);
  // The line of pixel row y of a square from top to bottom: the edge line
  // on the top and bottom rows, the inside line between. Two pixels high
  // (cell size 2), a square's bottom row is the inside line, which holds
  // its centre pixel.
  TColor* LineAt(int y, int top, int bottom) {
    return y == top || (y == bottom - 1 && width_ != 2) ? edge_.data() : inside_.data();
  }

  TCanvas& layer_;
  int32_t cellSize_;
  int32_t width_;        // of a square: 2 * halfCell
  int32_t columns_;
  int32_t fullColumns_;  // the first columns, whose squares the layer's edge does not cut
  int begin_ = 0;        // the squares cover [begin_, end_) of a pixel row,
  int end_ = 0;
  std::vector<std::pair<int, int>> gaps_;  // but for these [begin, end) between them
  std::vector<std::pair<int, int>> spans_;  // of the changed squares of a row
  std::vector<TColor> edge_;
  std::vector<TColor> inside_;
};
