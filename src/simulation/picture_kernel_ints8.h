// The eight 32-bit shades of a group for the picture kernels whose
// translation units are built with AVX2 or more. Internal linkage, so that
// each keeps the code built for its own instruction set.
#pragma once
#include <immintrin.h>

#include <cstdint>

namespace {
struct TEightShades {
  using Ints = __m256i;
  static Ints SetInts(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static Ints And(Ints a, Ints b) { return _mm256_and_si256(a, b); }
  static Ints Or(Ints a, Ints b) { return _mm256_or_si256(a, b); }
  template <int Bits>
  static Ints ShiftLeft(Ints a) {
    return _mm256_slli_epi32(a, Bits);
  }
  static Ints VisitedMask(const uint8_t* visited) {
    const __m256i flags = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(visited)));
    return _mm256_cmpgt_epi32(flags, _mm256_setzero_si256());
  }
  static Ints Select(Ints mask, Ints ifSet, Ints otherwise) { return _mm256_blendv_epi8(otherwise, ifSet, mask); }
  static void Store(uint32_t* p, Ints v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};
}  // namespace
