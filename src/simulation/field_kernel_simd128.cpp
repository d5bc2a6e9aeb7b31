// The field pass two values at a time with WebAssembly SIMD (built only
// for WebAssembly, with -msimd128).
#include <wasm_simd128.h>

#include "simulation/field_kernel_body.h"

namespace {
struct TLanes {
  static constexpr int N = 2;
  static constexpr bool Partial = false;
  using Reg = v128_t;
  static Reg Load(const double* p) { return wasm_v128_load(p); }
  static void Store(double* p, Reg v) { wasm_v128_store(p, v); }
  static Reg Add(Reg a, Reg b) { return wasm_f64x2_add(a, b); }
  // pmax(m, v) is m < v ? v : m and pmin(m, v) is v < m ? v : m: the
  // scalar MaxOf and MinOf, m where v is NaN. (max and min would give NaN.)
  static Reg Max(Reg v, Reg m) { return wasm_f64x2_pmax(m, v); }
  static Reg Min(Reg v, Reg m) { return wasm_f64x2_pmin(m, v); }
  static Reg Set(double v) { return wasm_f64x2_splat(v); }
};
}  // namespace

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Simd128)
