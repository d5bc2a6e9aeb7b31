#include "simulation/cell_rows.h"

#include <algorithm>

TCellRowPainter::TCellRowPainter(TCanvas& layer, int32_t cellSize, int32_t halfCell, int32_t columns)
    : layer_(layer), cellSize_(cellSize), width_(2 * halfCell), columns_(columns),
      edge_(static_cast<size_t>(layer.Width())), inside_(edge_.size()) {
  const int layerWidth = layer.Width();
  fullColumns_ = 0;
  while (fullColumns_ < columns && fullColumns_ * cellSize + width_ <= layerWidth) ++fullColumns_;
  if (width_ <= 0 || columns <= 0 || layerWidth <= 0) return;
  begin_ = 0;
  end_ = std::min((columns - 1) * cellSize + width_, layerWidth);
  for (int32_t j = 0; j + 1 < columns && width_ < cellSize; ++j) {
    const int gapBegin = j * cellSize + width_, gapEnd = std::min((j + 1) * cellSize, end_);
    if (gapBegin < gapEnd) gaps_.emplace_back(gapBegin, gapEnd);
  }
}

template <int Width>
void TCellRowPainter::DrawLines(const TCell* cells) {
  // Width is the width of a square when known at compile time (0 when not),
  // so that the usual squares are drawn without loops.
  const int width = Width > 0 ? Width : width_;
  TColor* const edge = edge_.data();
  TColor* const inside = inside_.data();
  for (int32_t j = 0; j < fullColumns_; ++j) {
    const TCellColors colors = cells[j].Colors();
    const int left = j * cellSize_;
    for (int x = 0; x < width; ++x) edge[left + x] = colors.Pen;
    inside[left] = colors.Pen;
    for (int x = 1; x < width - 1; ++x) inside[left + x] = colors.Brush;
    inside[left + width - 1] = colors.Pen;
  }
  // Squares cut by the layer's right edge: no pen column on the right.
  for (int32_t j = fullColumns_; j < columns_ && j * cellSize_ < end_; ++j) {
    const TCellColors colors = cells[j].Colors();
    const int left = j * cellSize_;
    std::fill(edge + left, edge + end_, colors.Pen);
    std::fill(inside + left, inside + end_, colors.Brush);
    inside[left] = colors.Pen;
  }
}

void TCellRowPainter::PaintRow(const TCell* cells, int32_t row) {
  if (columns_ <= 0) return;
  const TCellColors last = cells[columns_ - 1].Colors();
  layer_.PenWidth = 0;
  layer_.PenColor = last.Pen;
  layer_.BrushColor = last.Brush;
  const int top = row * cellSize_, bottom = top + width_;
  const int y0 = std::max(top, 0), y1 = std::min(bottom, layer_.Height());
  if (begin_ >= end_ || y0 >= y1) return;
  switch (width_) {
    case 2: DrawLines<2>(cells); break;
    case 4: DrawLines<4>(cells); break;
    case 6: DrawLines<6>(cells); break;
    case 8: DrawLines<8>(cells); break;
    case 10: DrawLines<10>(cells); break;
    default: DrawLines<0>(cells); break;
  }
  for (int y = y0; y < y1; ++y) {
    TColor* pixels = layer_.Row(y);
    TColor* line = (y == top || y == bottom - 1) ? edge_.data() : inside_.data();
    for (const auto& [gapBegin, gapEnd] : gaps_) std::copy(pixels + gapBegin, pixels + gapEnd, line + gapBegin);
    std::copy(line + begin_, line + end_, pixels + begin_);
  }
}
