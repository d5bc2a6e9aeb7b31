// The shading of a row of cells for one instruction set. Included only by
// the picture kernels' own translation units, each of which defines a
// TShadeLanes class: the register of N doubles of its instruction set
// (lanes_*.h: Load, Set, Sub, Mul, Max, Min), how many of them make a group
// (Registers), and a register of the group's shades as 32-bit integers
// (Round, SetInts, And, Or, ShiftLeft, VisitedMask, Select, Store). The
// formula stands here once; a kernel gives only its registers. Everything
// here has internal linkage, so code built for one instruction set never
// stands in for another's.
#pragma once
#include <cstdint>

#include "simulation/lanes_scalar.h"
#include "simulation/picture_kernels.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kVisitedGreen = 0xFF008000u;
// The largest shade before the rounding: the largest 32-bit integer.
constexpr double kShadeTop = 2147483647.0;

// One cell at a time: the plain kernel, and every kernel's last cells of a
// row.
struct TOneCell : TScalarLanes {
  static constexpr int Registers = 1;
  using Ints = uint32_t;
  // To the nearest integer with halves to even, as the conversion of the
  // wider kernels does in the default rounding mode, for 0 .. 2^31 - 1.
  static Ints Round(const Reg* shades) {
    constexpr double kShift = 6755399441055744.0;  // 2^52 + 2^51
    return static_cast<uint32_t>(static_cast<int32_t>((shades[0] + kShift) - kShift));
  }
  static Ints SetInts(uint32_t v) { return v; }
  static Ints And(Ints a, Ints b) { return a & b; }
  static Ints Or(Ints a, Ints b) { return a | b; }
  template <int Bits>
  static Ints ShiftLeft(Ints a) {
    return a << Bits;
  }
  static Ints VisitedMask(const uint8_t* visited) { return *visited ? ~0u : 0u; }
  static Ints Select(Ints mask, Ints ifSet, Ints otherwise) { return (mask & ifSet) | (~mask & otherwise); }
  static void Store(uint32_t* p, Ints v) { *p = v; }
};

// The shade of a chemical value: 255 - (chemical - scaleMin) * scale, as
// TCell's ScaledShade works it out, clamped to 0 .. 2^31 - 1 (NaN to 0) so
// that the rounding gives ScaledShade's value: up to 0.5 rounds to 0, and
// the largest integer stands for everything above it.
template <class L>
typename L::Reg ClampedShade(typename L::Reg chemical, typename L::Reg scaleMin, typename L::Reg scale) {
  const typename L::Reg shade = L::Sub(L::Set(255.0), L::Mul(L::Sub(chemical, scaleMin), scale));
  return L::Min(L::Max(shade, L::Set(0.0)), L::Set(kShadeTop));
}

// The grey pen of each shade (its low 8 bits in red, green and blue) and
// the brush: green where the cell was visited, else the pen.
template <class L>
void StoreColors(typename L::Ints shades, const uint8_t* visited, uint32_t* pens, uint32_t* brushes) {
  const typename L::Ints s = L::And(shades, L::SetInts(0xFF));
  const typename L::Ints grey = L::Or(L::Or(s, L::template ShiftLeft<8>(s)),
                                      L::Or(L::template ShiftLeft<16>(s), L::SetInts(kOpaque)));
  L::Store(pens, grey);
  L::Store(brushes, L::Select(L::VisitedMask(visited), L::SetInts(kVisitedGreen), grey));
}

// The cells from `j` on, a group at a time while a whole group is left;
// `j` ends at the first cell not done.
template <class L>
void ShadeGroups(int32_t& j, const double* chemical, const uint8_t* visited, int32_t count, double scaleMin,
                 double scale, uint32_t* pens, uint32_t* brushes) {
  constexpr int kCells = L::Registers * L::N;
  const typename L::Reg low = L::Set(scaleMin), k = L::Set(scale);
  for (; j + kCells <= count; j += kCells) {
    typename L::Reg shades[L::Registers];
    for (int r = 0; r < L::Registers; ++r) shades[r] = ClampedShade<L>(L::Load(chemical + j + r * L::N), low, k);
    StoreColors<L>(L::Round(shades), visited + j, pens + j, brushes + j);
  }
}

template <class L>
void ShadeRowWith(const double* chemical, const uint8_t* visited, int32_t count, double scaleMin, double scale,
                  uint32_t* pens, uint32_t* brushes) {
  int32_t j = 0;
  ShadeGroups<L>(j, chemical, visited, count, scaleMin, scale, pens, brushes);
  ShadeGroups<TOneCell>(j, chemical, visited, count, scaleMin, scale, pens, brushes);
}

}  // namespace

#define PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Isa)                                                            \
  void ShadeRow##Isa(const double* chemical, const uint8_t* visited, int32_t count, double scaleMin,      \
                     double scale, uint32_t* pens, uint32_t* brushes) {                                   \
    ShadeRowWith<TShadeLanes>(chemical, visited, count, scaleMin, scale, pens, brushes);                  \
  }
