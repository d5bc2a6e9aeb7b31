// The field pass two values at a time (SSE2, on every x86-64 processor).
#include <emmintrin.h>

#include <cstring>

#include "simulation/field_kernel_body.h"

namespace {
struct TLanes {
  static constexpr int N = 2;
  static constexpr bool Partial = false;
  using Reg = __m128d;
  static Reg Load(const double* p) { return _mm_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm_storeu_pd(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm_add_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm_min_pd(v, m); }
  static Reg Set(double v) { return _mm_set1_pd(v); }
};
}  // namespace

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Sse2)

// A row's colours four cells at a time: the same subtraction,
// multiplication and subtraction as ScaledShade, then the rounding to the nearest integer
// (halves to even) of the conversion, after clamping to 0 .. 2^31 - 1
// (maxpd gives 0 for NaN, as ScaledShade does; up to 0.5 rounds to 0).
void ShadeRowSse2(const double* chemical, const uint8_t* visited, int32_t count, double scaleMin, double scale,
                  uint32_t* pens, uint32_t* brushes) {
  const __m128d low = _mm_set1_pd(scaleMin), k = _mm_set1_pd(scale), white = _mm_set1_pd(255.0);
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(2147483647.0);
  const __m128i byte = _mm_set1_epi32(0xFF), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i green = _mm_set1_epi32(static_cast<int>(kVisitedGreen));
  int32_t j = 0;
  for (; j + 4 <= count; j += 4) {
    __m128d s0 = _mm_sub_pd(white, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(chemical + j), low), k));
    __m128d s1 = _mm_sub_pd(white, _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(chemical + j + 2), low), k));
    s0 = _mm_min_pd(_mm_max_pd(s0, zero), top);
    s1 = _mm_min_pd(_mm_max_pd(s1, zero), top);
    const __m128i shade = _mm_unpacklo_epi64(_mm_cvtpd_epi32(s0), _mm_cvtpd_epi32(s1));
    const __m128i s = _mm_and_si128(shade, byte);
    const __m128i grey =
        _mm_or_si128(_mm_or_si128(s, _mm_slli_epi32(s, 8)), _mm_or_si128(_mm_slli_epi32(s, 16), opaque));
    int32_t flags;
    std::memcpy(&flags, visited + j, sizeof flags);
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(flags), _mm_setzero_si128()),
                                            _mm_setzero_si128());
    const __m128i isVisited = _mm_cmpgt_epi32(wide, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pens + j), grey);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(brushes + j),
                     _mm_or_si128(_mm_and_si128(isVisited, green), _mm_andnot_si128(isVisited, grey)));
  }
  ShadeRowFrom(j, chemical, visited, count, scaleMin, scale, pens, brushes);
}
