// A register of four doubles with AVX2, for the kernels written over lanes;
// only for translation units built with -mavx2 and run on processors that
// have it. Internal linkage: each translation unit that includes it keeps
// the code built for its own instruction set.
#pragma once
#include <immintrin.h>

namespace {
struct TAvx2Lanes {
  static constexpr int N = 4;
  using Reg = __m256d;
  static Reg Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm256_storeu_pd(p, v); }
  static Reg Set(double v) { return _mm256_set1_pd(v); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
  static Reg Sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm256_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm256_min_pd(v, m); }
  // The first n lanes (0 < n < 4).
  static constexpr bool Partial = true;
  static __m256i Mask(int n) { return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_set_epi64x(3, 2, 1, 0)); }
  static Reg LoadPart(const double* p, __m256i mask) { return _mm256_maskload_pd(p, mask); }
  static void StorePart(double* p, Reg v, __m256i mask) { _mm256_maskstore_pd(p, mask, v); }
  static Reg MaxPart(Reg v, Reg m, __m256i mask) {
    return _mm256_blendv_pd(m, _mm256_max_pd(v, m), _mm256_castsi256_pd(mask));
  }
  static Reg MinPart(Reg v, Reg m, __m256i mask) {
    return _mm256_blendv_pd(m, _mm256_min_pd(v, m), _mm256_castsi256_pd(mask));
  }
};
}  // namespace
