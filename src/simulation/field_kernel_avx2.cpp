// The field pass four values at a time. Built with -mavx2 and called only
// on processors that have AVX2.
#include <immintrin.h>

#include "simulation/field_kernel_body.h"
#include "simulation/field_kernel_colors8.h"

namespace {
struct TLanes {
  static constexpr int N = 4;
  using Reg = __m256d;
  static Reg Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm256_storeu_pd(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm256_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm256_min_pd(v, m); }
  static Reg Set(double v) { return _mm256_set1_pd(v); }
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

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Avx2)

// A row's colours eight cells at a time, as ShadeRowSse2 does four: the
// doubles four to a register, their integers eight.
void ShadeRowAvx2(const double* chemical, const uint8_t* visited, int32_t count, double scaleMin, double scale,
                  uint32_t* pens, uint32_t* brushes) {
  const __m256d low = _mm256_set1_pd(scaleMin), k = _mm256_set1_pd(scale), white = _mm256_set1_pd(255.0);
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(2147483647.0);
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    __m256d s0 = _mm256_sub_pd(white, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(chemical + j), low), k));
    __m256d s1 = _mm256_sub_pd(white, _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(chemical + j + 4), low), k));
    s0 = _mm256_min_pd(_mm256_max_pd(s0, zero), top);  // maxpd gives 0 for NaN
    s1 = _mm256_min_pd(_mm256_max_pd(s1, zero), top);
    const __m256i shade =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvtpd_epi32(s0)), _mm256_cvtpd_epi32(s1), 1);
    StoreColors8(shade, visited + j, pens + j, brushes + j);
  }
  ShadeRowFrom(j, chemical, visited, count, scaleMin, scale, pens, brushes);
}
