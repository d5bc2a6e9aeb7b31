// The shading four cells at a time (SSE2, on every x86-64 processor): two
// registers of two doubles, their shades in one of four integers.
#include <cstring>

#include "simulation/lanes_sse2.h"
#include "simulation/picture_kernel_body.h"

namespace {
struct TShadeLanes : TSse2Lanes {
  static constexpr int Registers = 2;
  using Ints = __m128i;
  static Ints Round(const Reg* shades) {
    return _mm_unpacklo_epi64(_mm_cvtpd_epi32(shades[0]), _mm_cvtpd_epi32(shades[1]));
  }
  static Ints SetInts(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static Ints And(Ints a, Ints b) { return _mm_and_si128(a, b); }
  static Ints Or(Ints a, Ints b) { return _mm_or_si128(a, b); }
  template <int Bits>
  static Ints ShiftLeft(Ints a) {
    return _mm_slli_epi32(a, Bits);
  }
  static Ints VisitedMask(const uint8_t* visited) {
    int32_t flags;
    std::memcpy(&flags, visited, sizeof flags);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(flags), zero), zero);
    return _mm_cmpgt_epi32(wide, zero);
  }
  static Ints Select(Ints mask, Ints ifSet, Ints otherwise) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
  }
  static void Store(uint32_t* p, Ints v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};
}  // namespace

PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Sse2)
