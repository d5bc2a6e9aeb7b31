#include "platform/raster.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

TCanvas::TCanvas(int width, int height)
    : width_(width), height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), clWhite) {}

namespace {

// Fills count pixels. A colour whose four bytes are alike (white, black)
// is a byte fill, which the C library does with the widest stores the
// machine has; the agent layer is wiped white every step.
void FillPixels(TColor* first, size_t count, TColor color) {
  if (color == (color & 0xFFu) * 0x01010101u)
    std::memset(first, static_cast<int>(color & 0xFFu), count * sizeof(TColor));
  else
    std::fill(first, first + count, color);
}

}  // namespace

uint64_t TCanvas::NewVersion() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TCanvas::Fill(TColor color) {
  version_ = NewVersion();
  if (color == plainColor_) {
    for (int y = drawnTop_; y < drawnBottom_; ++y)
      FillPixels(&pixels_[static_cast<size_t>(y) * width_ + drawnLeft_],
                 static_cast<size_t>(drawnRight_ - drawnLeft_), color);
  } else {
    FillPixels(pixels_.data(), pixels_.size(), color);
  }
  plainColor_ = color;
  drawnLeft_ = drawnTop_ = drawnRight_ = drawnBottom_ = 0;
}

void TCanvas::MarkDrawn(int x0, int y0, int x1, int y1) {
  version_ = NewVersion();
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width_);
  y1 = std::min(y1, height_);
  if (x0 >= x1 || y0 >= y1) return;
  if (drawnLeft_ >= drawnRight_) {
    drawnLeft_ = x0;
    drawnTop_ = y0;
    drawnRight_ = x1;
    drawnBottom_ = y1;
    return;
  }
  drawnLeft_ = std::min(drawnLeft_, x0);
  drawnTop_ = std::min(drawnTop_, y0);
  drawnRight_ = std::max(drawnRight_, x1);
  drawnBottom_ = std::max(drawnBottom_, y1);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (left >= right || top >= bottom) return;
  const int lastX = right - 1;
  const int lastY = bottom - 1;
  // Clip once, then fill row by row.
  const int x0 = std::max(left, 0), x1 = std::min(lastX, width_ - 1);
  const int y0 = std::max(top, 0), y1 = std::min(lastY, height_ - 1);
  if (x0 > x1 || y0 > y1) return;
  if (x0 == 0 && y0 == 0 && x1 == width_ - 1 && y1 == height_ - 1 && PenColor == BrushColor) {
    Fill(PenColor);  // the same pixels, and the layer known to be plain again
    return;
  }
  MarkDrawn(x0, y0, x1 + 1, y1 + 1);
  for (int y = y0; y <= y1; ++y) {
    TColor* row = &pixels_[static_cast<size_t>(y) * width_];
    if (y == top || y == lastY) {
      FillPixels(row + x0, static_cast<size_t>(x1 - x0 + 1), PenColor);
      continue;
    }
    FillPixels(row + x0, static_cast<size_t>(x1 - x0 + 1), BrushColor);
    if (left == x0) row[left] = PenColor;
    if (lastX == x1) row[lastX] = PenColor;
  }
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  if (left >= right || top >= bottom) return;
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double rx = (right - left) / 2.0, ry = (bottom - top) / 2.0;
  auto inside = [&](int x, int y) {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
    return u * u + v * v <= 1.0;
  };
  MarkDrawn(left, top, right, bottom);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!inside(x, y)) continue;
      const bool edge = !inside(x - 1, y) || !inside(x + 1, y) ||
                        !inside(x, y - 1) || !inside(x, y + 1);
      Plot(x, y, edge ? PenColor : BrushColor);
    }
  }
}

void TCanvas::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

void TCanvas::LineTo(int x, int y) {
  int x0 = penX_, y0 = penY_;
  const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
  const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
  int err = dx + dy;
  MarkDrawn(std::min(x0, x), std::min(y0, y), std::max(x0, x) + 1, std::max(y0, y) + 1);
  while (x0 != x || y0 != y) {
    Plot(x0, y0, PenColor);
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
  penX_ = x;
  penY_ = y;
}

std::vector<TColor> ComposeLayers(const TCanvas& cellLayer, const TCanvas& agentLayer) {
  const auto& cells = cellLayer.Pixels();
  const auto& agents = agentLayer.Pixels();
  std::vector<TColor> out(cells.size());
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = agents[i] != clWhite ? agents[i] : cells[i];
  return out;
}

void ComposeLayersRgba(const TCanvas& cellLayer, const TCanvas& agentLayer, std::vector<uint8_t>& rgba) {
  // A pixel a word: on a little-endian machine (x86-64, WebAssembly) the
  // bytes R, G, B, A are the word 0xAABBGGRR, the colour 0xAARRGGBB with
  // red and blue swapped. Whole words, with no branch, let the compiler
  // work on several pixels at once (the byte by byte loop took most of the
  // time of a browser's picture at the larger cell sizes).
  static_assert(std::endian::native == std::endian::little, "the words below are little-endian");
  // Plain pointers and count: the bytes written may alias anything, so
  // the vectors' own pointers would be read again for every pixel.
  const size_t count = cellLayer.Pixels().size();
  rgba.resize(count * 4);
  const TColor* const cells = cellLayer.Pixels().data();
  const TColor* const agents = agentLayer.Pixels().data();
  uint8_t* const out = rgba.data();
  for (size_t i = 0; i < count; ++i) {
    // Both read, then one chosen: no branch.
    const uint32_t agent = agents[i], cell = cells[i];
    const uint32_t color = agent != clWhite ? agent : cell;
    const uint32_t word = (color & 0xFF00FF00u) | ((color >> 16) & 0xFFu) | ((color & 0xFFu) << 16);
    std::memcpy(out + 4 * i, &word, sizeof word);
  }
}
