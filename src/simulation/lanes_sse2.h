// A register of two doubles with SSE2 (every x86-64 processor), for the
// kernels written over lanes. Internal linkage: each translation unit that
// includes it keeps the code built for its own instruction set.
#pragma once
#include <emmintrin.h>

namespace {
struct TSse2Lanes {
  static constexpr int N = 2;
  static constexpr bool Partial = false;
  using Reg = __m128d;
  static Reg Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm_storeu_pd(p, v); }
  static Reg Set(double v) { return _mm_set1_pd(v); }
  static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
  static Reg Sub(Reg a, Reg b) { return _mm_sub_pd(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm_mul_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm_min_pd(v, m); }
};
}  // namespace
