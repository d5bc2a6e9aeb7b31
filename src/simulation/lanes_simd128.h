// A register of two doubles with WebAssembly SIMD, for the kernels written
// over lanes (built only for WebAssembly, with -msimd128). Internal
// linkage, like every lanes class.
#pragma once
#include <wasm_simd128.h>

namespace {
struct TSimd128Lanes {
  static constexpr int N = 2;
  static constexpr bool Partial = false;
  using Reg = v128_t;
  static Reg Load(const double* p) { return wasm_v128_load(p); }
  static void Store(double* p, Reg v) { wasm_v128_store(p, v); }
  static Reg Set(double v) { return wasm_f64x2_splat(v); }
  static Reg Add(Reg a, Reg b) { return wasm_f64x2_add(a, b); }
  static Reg Sub(Reg a, Reg b) { return wasm_f64x2_sub(a, b); }
  static Reg Mul(Reg a, Reg b) { return wasm_f64x2_mul(a, b); }
  // pmax(m, v) is m < v ? v : m and pmin(m, v) is v < m ? v : m: the
  // scalar ones, m where v is NaN. (max and min would give NaN.)
  static Reg Max(Reg v, Reg m) { return wasm_f64x2_pmax(m, v); }
  static Reg Min(Reg v, Reg m) { return wasm_f64x2_pmin(m, v); }
};
}  // namespace
