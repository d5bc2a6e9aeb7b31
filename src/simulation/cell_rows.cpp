#include "simulation/cell_rows.h"

#include <emmintrin.h>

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
void TCellRowPainter::DrawLines(const TColor* pens, const TColor* brushes) {
  // Width is the width of a square when known at compile time (0 when not),
  // so that the usual squares are drawn without loops.
  const int width = Width > 0 ? Width : width_;
  TColor* const edge = edge_.data();
  TColor* const inside = inside_.data();
  if constexpr (Width >= 4) {
    // Four pixels a store: the square's top in the pen; its inside in the
    // brush but for the pen at both ends (where the width is not a multiple
    // of four, the last store overlaps the one before it).
    const __m128i first = _mm_set_epi32(0, 0, 0, -1), last = _mm_set_epi32(-1, 0, 0, 0);
    const int32_t columns = fullColumns_, step = cellSize_;
    TColor* e = edge;
    TColor* in = inside;
    for (int32_t j = 0; j < columns; ++j, e += step, in += step) {
      const __m128i p = _mm_set1_epi32(static_cast<int>(pens[j])), b = _mm_set1_epi32(static_cast<int>(brushes[j]));
      const auto select = [&](__m128i mask) { return _mm_or_si128(_mm_and_si128(mask, p), _mm_andnot_si128(mask, b)); };
      for (int x = 0; x + 4 <= Width; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(e + x), p);
      if constexpr (Width % 4 != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(e + Width - 4), p);
      if constexpr (Width == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(in), select(_mm_or_si128(first, last)));
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(in), select(first));
        for (int x = 4; x + 4 < Width; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(in + x), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(in + Width - 4), select(last));
      }
    }
  } else if constexpr (Width == 2) {
    // A square two pixels wide (cell size 2) is all border, but for its
    // centre, the lower right pixel, in the brush: the top line holds each
    // pen twice, the bottom line ("inside") pen and brush, four cells to two
    // stores each.
    const int32_t columns = fullColumns_;
    int32_t j = 0;
    if (cellSize_ == 2) {
      for (; j + 4 <= columns; j += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pens + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(brushes + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(edge + 2 * j), _mm_unpacklo_epi32(p, p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(edge + 2 * j + 4), _mm_unpackhi_epi32(p, p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(inside + 2 * j), _mm_unpacklo_epi32(p, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(inside + 2 * j + 4), _mm_unpackhi_epi32(p, b));
      }
    }
    for (; j < columns; ++j) {
      const int left = j * cellSize_;
      edge[left] = edge[left + 1] = inside[left] = pens[j];
      inside[left + 1] = brushes[j];
    }
  } else {
    for (int32_t j = 0; j < fullColumns_; ++j) {
      const TColor pen = pens[j], brush = brushes[j];
      const int left = j * cellSize_;
      for (int x = 0; x < width; ++x) edge[left + x] = pen;
      inside[left] = pen;
      for (int x = 1; x < width - 1; ++x) inside[left + x] = brush;
      inside[left + width - 1] = pen;
    }
  }
  // Squares cut by the layer's right edge: no pen column on the right.
  for (int32_t j = fullColumns_; j < columns_ && j * cellSize_ < end_; ++j) {
    const int left = j * cellSize_;
    std::fill(edge + left, edge + end_, pens[j]);
    std::fill(inside + left, inside + end_, brushes[j]);
    inside[left] = pens[j];
  }
}

void TCellRowPainter::SetDrawingState(const TColor* pens, const TColor* brushes) {
  layer_.PenWidth = 0;
  layer_.PenColor = pens[columns_ - 1];
  layer_.BrushColor = brushes[columns_ - 1];
}

void TCellRowPainter::DrawLinesOfWidth(const TColor* pens, const TColor* brushes) {
  switch (width_) {
    case 2: DrawLines<2>(pens, brushes); break;
    case 4: DrawLines<4>(pens, brushes); break;
    case 6: DrawLines<6>(pens, brushes); break;
    case 8: DrawLines<8>(pens, brushes); break;
    case 10: DrawLines<10>(pens, brushes); break;
    default: DrawLines<0>(pens, brushes); break;
  }
}

void TCellRowPainter::PaintRow(const TColor* pens, const TColor* brushes, int32_t row) {
  if (columns_ <= 0) return;
  SetDrawingState(pens, brushes);
  if (width_ <= 0) {
    // Empty squares: the centre pixels, which lie at (j * cellSize_, row *
    // cellSize_) when the half cell rounds to 0.
    const int y = row * cellSize_;
    if (y < 0 || y >= layer_.Height()) return;
    TColor* pixels = layer_.Row(y);
    if (cellSize_ == 1) {
      std::copy(brushes, brushes + std::min(columns_, layer_.Width()), pixels);
      return;
    }
    for (int32_t j = 0; j < columns_ && j * cellSize_ < layer_.Width(); ++j) pixels[j * cellSize_] = brushes[j];
    return;
  }
  const int top = row * cellSize_, bottom = top + width_;
  const int y0 = std::max(top, 0), y1 = std::min(bottom, layer_.Height());
  if (begin_ >= end_ || y0 >= y1) return;
  DrawLinesOfWidth(pens, brushes);
  TColor* pixels = layer_.Rows(y0, y1);
  for (int y = y0; y < y1; ++y, pixels += layer_.Width()) {
    TColor* line = LineAt(y, top, bottom);
    for (const auto& [gapBegin, gapEnd] : gaps_) std::copy(pixels + gapBegin, pixels + gapEnd, line + gapBegin);
    std::copy(line + begin_, line + end_, pixels + begin_);
  }
}

void TCellRowPainter::PaintChangedSquares(const TColor* pens, const TColor* brushes, const TColor* shownPens,
                                          const TColor* shownBrushes, int32_t row) {
  if (columns_ <= 0) return;
  if (width_ <= 0 || SquaresOverlap()) {
    PaintRow(pens, brushes, row);  // single pixels, or squares that depend on their neighbours
    return;
  }
  SetDrawingState(pens, brushes);
  const auto changed = [&](int32_t j) { return pens[j] != shownPens[j] || brushes[j] != shownBrushes[j]; };
  const int top = row * cellSize_, bottom = top + width_;
  const int y0 = std::max(top, 0), y1 = std::min(bottom, layer_.Height());
  if (begin_ >= end_ || y0 >= y1) return;
  // The pixel spans of the runs of changed squares on the layer. The lines
  // hold every square, so a span may as well take in a few unchanged ones:
  // only a long stretch of them is worth a copy of its own less.
  constexpr int kShortestSkip = 32;
  spans_.clear();
  for (int32_t j = 0; j < columns_ && j * cellSize_ < end_; ++j) {
    if (!changed(j)) continue;
    const int spanBegin = j * cellSize_, spanEnd = std::min(j * cellSize_ + width_, end_);
    if (!spans_.empty() && spanBegin - spans_.back().second < kShortestSkip)
      spans_.back().second = spanEnd;
    else
      spans_.emplace_back(spanBegin, spanEnd);
  }
  if (spans_.empty()) return;
  DrawLinesOfWidth(pens, brushes);
  TColor* pixels = layer_.Rows(y0, y1);
  for (int y = y0; y < y1; ++y, pixels += layer_.Width()) {
    TColor* line = LineAt(y, top, bottom);
    for (const auto& [gapBegin, gapEnd] : gaps_) std::copy(pixels + gapBegin, pixels + gapEnd, line + gapBegin);
    for (const auto& [spanBegin, spanEnd] : spans_) std::copy(line + spanBegin, line + spanEnd, pixels + spanBegin);
  }
}
