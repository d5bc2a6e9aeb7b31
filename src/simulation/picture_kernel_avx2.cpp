// The shading eight cells at a time: two registers of four doubles, their
// shades in one of eight integers. Built with -mavx2 and called only on
// processors that have AVX2.
#include <immintrin.h>

#include "simulation/picture_kernel_body.h"
#include "simulation/picture_kernel_ints8.h"

namespace {
struct TShadeLanes : TEightShades {
  static constexpr int N = 4;
  static constexpr int Registers = 2;
  using Reg = __m256d;
  static Reg Load(const double* p) { return _mm256_loadu_pd(p); }
  static Reg Set(double v) { return _mm256_set1_pd(v); }
  static Reg Sub(Reg a, Reg b) { return _mm256_sub_pd(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm256_mul_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm256_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm256_min_pd(v, m); }
  static Ints Round(const Reg* shades) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvtpd_epi32(shades[0])),
                                   _mm256_cvtpd_epi32(shades[1]), 1);
  }
};
}  // namespace

PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Avx2)
