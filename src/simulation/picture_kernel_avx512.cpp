// The shading eight cells at a time: one register of eight doubles, their
// shades in one of eight integers. Built with -mavx512f and called only on
// processors that have AVX-512F.
#include <immintrin.h>

// GCC 12 warns about the undefined first operand its own AVX-512 max and min
// intrinsics pass on; nothing of ours is uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "simulation/picture_kernel_body.h"
#include "simulation/picture_kernel_ints8.h"

namespace {
struct TShadeLanes : TEightShades {
  static constexpr int N = 8;
  static constexpr int Registers = 1;
  using Reg = __m512d;
  static Reg Load(const double* p) { return _mm512_loadu_pd(p); }
  static Reg Set(double v) { return _mm512_set1_pd(v); }
  static Reg Sub(Reg a, Reg b) { return _mm512_sub_pd(a, b); }
  static Reg Mul(Reg a, Reg b) { return _mm512_mul_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm512_max_pd(v, m); }  // m where v is NaN
  static Reg Min(Reg v, Reg m) { return _mm512_min_pd(v, m); }
  static Ints Round(const Reg* shades) { return _mm512_cvtpd_epi32(shades[0]); }
};
}  // namespace

PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Avx512)
