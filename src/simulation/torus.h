#pragma once
#include <cmath>
#include <cstdint>

#include "platform/rounding.h"

// Distances and neighbours on the torus: the grid's last column borders its
// first, its last row its first. The world and the field table both measure
// with these, and neither needs the other to do so.

// An index one step outside a ring of `count` cells (-1 or count) brought
// back onto it; an index on the ring stays as it is.
inline int32_t WrapIndex(int32_t index, int32_t count) {
  if (index < 0) return index + count;
  if (index > count - 1) return index - count;
  return index;
}

// How far index lies from lead the short way round a ring of count cells,
// 0 .. count / 2. A cell more than half the ring away is measured from its
// copy on the other side; at exactly half both ways are equally long.
inline int32_t RingOffset(int32_t index, int32_t lead, int32_t count) {
  int32_t offset = index - lead;
  if (offset < 0) offset += count;
  return offset <= count - offset ? offset : count - offset;
}

// Integer distance of two pixel points: the rounded Euclidean distance.
inline int32_t PixelDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double dx = static_cast<double>(x1) - x2;
  const double dy = static_cast<double>(y1) - y2;
  return RoundHalfEven(std::sqrt(dx * dx + dy * dy));
}
