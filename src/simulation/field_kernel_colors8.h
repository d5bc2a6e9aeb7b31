// The colours of eight cells from their rounded shades, for the kernels
// whose translation units are built with AVX2 or more. Internal linkage, so
// that each keeps the code built for its own instruction set.
#pragma once
#include <immintrin.h>

#include <cstdint>

#include "simulation/field_kernel_body.h"

namespace {

// The grey pen of each shade (its low 8 bits in red, green and blue) and the
// brush: green where the cell was visited, else the pen.
inline void StoreColors8(__m256i shades, const uint8_t* visited, uint32_t* pens, uint32_t* brushes) {
  const __m256i v = _mm256_and_si256(shades, _mm256_set1_epi32(0xFF));
  const __m256i grey = _mm256_or_si256(_mm256_or_si256(v, _mm256_slli_epi32(v, 8)),
                                       _mm256_or_si256(_mm256_slli_epi32(v, 16),
                                                       _mm256_set1_epi32(static_cast<int>(kOpaque))));
  const __m256i flags = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(visited)));
  const __m256i isVisited = _mm256_cmpgt_epi32(flags, _mm256_setzero_si256());
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pens), grey);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(brushes),
                      _mm256_blendv_epi8(grey, _mm256_set1_epi32(static_cast<int>(kVisitedGreen)), isVisited));
}

}  // namespace
