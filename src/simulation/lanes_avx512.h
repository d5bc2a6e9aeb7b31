// A register of eight doubles with AVX-512F, for the kernels written over
// lanes; only for translation units built with -mavx512f and run on
// processors that have it. Internal linkage: each translation unit that
// includes it keeps the code built for its own instruction set.
#pragma once
#include <immintrin.h>

// GCC 12 warns about the undefined first operand its own AVX-512 max and min
// intrinsics pass on; nothing of ours is uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace {
struct TAvx512Lanes {
  static constexpr int N = 8;
  using Reg = __m512d;
  static Reg Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm512_storeu_pd(p, v); }
  static Reg Set(double v) { return _mm512_set1_pd(v); }
  static Reg Add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
  static Reg Sub(Reg a, Reg b) { return _mm512_sub_pd(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm512_mul_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm512_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm512_min_pd(v, m); }
  // The first n lanes (0 < n < 8).
  static constexpr bool Partial = true;
  static __mmask8 Mask(int n) { return static_cast<__mmask8>((1u << n) - 1); }
  static Reg LoadPart(const double* p, __mmask8 mask) { return _mm512_maskz_loadu_pd(mask, p); }
  static void StorePart(double* p, Reg v, __mmask8 mask) { _mm512_mask_storeu_pd(p, mask, v); }
  static Reg MaxPart(Reg v, Reg m, __mmask8 mask) { return _mm512_mask_max_pd(m, mask, v, m); }
  static Reg MinPart(Reg v, Reg m, __mmask8 mask) { return _mm512_mask_min_pd(m, mask, v, m); }
};
}  // namespace
