// The field pass eight values at a time. Built with -mavx512f and called
// only on processors that have AVX-512F.
#include <immintrin.h>

// GCC 12 warns about the undefined first operand its own AVX-512 max and min
// intrinsics pass on; nothing of ours is uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "simulation/field_kernel_body.h"
#include "simulation/field_kernel_colors8.h"

namespace {
struct TLanes {
  static constexpr int N = 8;
  using Reg = __m512d;
  static Reg Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm512_storeu_pd(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm512_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm512_min_pd(v, m); }
  static Reg Set(double v) { return _mm512_set1_pd(v); }
  // The first n lanes (0 < n < 8).
  static constexpr bool Partial = true;
  static __mmask8 Mask(int n) { return static_cast<__mmask8>((1u << n) - 1); }
  static Reg LoadPart(const double* p, __mmask8 mask) { return _mm512_maskz_loadu_pd(mask, p); }
  static void StorePart(double* p, Reg v, __mmask8 mask) { _mm512_mask_storeu_pd(p, mask, v); }
  static Reg MaxPart(Reg v, Reg m, __mmask8 mask) { return _mm512_mask_max_pd(m, mask, v, m); }
  static Reg MinPart(Reg v, Reg m, __mmask8 mask) { return _mm512_mask_min_pd(m, mask, v, m); }
};
}  // namespace

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Avx512)

// A row's colours eight cells at a time, as ShadeRowSse2 does four.
void ShadeRowAvx512(const double* chemical, const uint8_t* visited, int32_t count, double scaleMin, double scale,
                    uint32_t* pens, uint32_t* brushes) {
  const __m512d low = _mm512_set1_pd(scaleMin), k = _mm512_set1_pd(scale), white = _mm512_set1_pd(255.0);
  const __m512d zero = _mm512_setzero_pd(), top = _mm512_set1_pd(2147483647.0);
  int32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    __m512d s = _mm512_sub_pd(white, _mm512_mul_pd(_mm512_sub_pd(_mm512_loadu_pd(chemical + j), low), k));
    s = _mm512_min_pd(_mm512_max_pd(s, zero), top);  // maxpd gives 0 for NaN
    StoreColors8(_mm512_cvtpd_epi32(s), visited + j, pens + j, brushes + j);
  }
  ShadeRowFrom(j, chemical, visited, count, scaleMin, scale, pens, brushes);
}
