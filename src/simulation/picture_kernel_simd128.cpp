// The shading four cells at a time with WebAssembly SIMD (built only for
// WebAssembly, with -msimd128): two registers of two doubles, their shades
// in one register of four integers.
#include "simulation/lanes_simd128.h"

#include "simulation/picture_kernel_body.h"

namespace {
struct TShadeLanes : TSimd128Lanes {
  static constexpr int Registers = 2;
  using Ints = v128_t;
  // nearest rounds halves to even, as the scalar kernel does; the shades
  // are clamped to 0 .. 2^31 - 1, so the conversion is exact.
  static Ints Round(const Reg* shades) {
    const v128_t low = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_nearest(shades[0]));
    const v128_t high = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_nearest(shades[1]));
    return wasm_i32x4_shuffle(low, high, 0, 1, 4, 5);
  }
  static Ints SetInts(uint32_t v) { return wasm_i32x4_splat(static_cast<int32_t>(v)); }
  static Ints And(Ints a, Ints b) { return wasm_v128_and(a, b); }
  static Ints Or(Ints a, Ints b) { return wasm_v128_or(a, b); }
  template <int Bits>
  static Ints ShiftLeft(Ints a) {
    return wasm_i32x4_shl(a, Bits);
  }
  static Ints VisitedMask(const uint8_t* visited) {
    const v128_t wide = wasm_u32x4_extend_low_u16x8(wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(visited)));
    return wasm_i32x4_ne(wide, wasm_i32x4_splat(0));
  }
  static Ints Select(Ints mask, Ints ifSet, Ints otherwise) { return wasm_v128_bitselect(ifSet, otherwise, mask); }
  static void Store(uint32_t* p, Ints v) { wasm_v128_store(p, v); }
};
}  // namespace

PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Simd128)
