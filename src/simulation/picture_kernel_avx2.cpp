// The shading eight cells at a time: two registers of four doubles, their
// shades in one of eight integers. Built with -mavx2 and called only on
// processors that have AVX2.
#include "simulation/lanes_avx2.h"
#include "simulation/picture_kernel_body.h"
#include "simulation/picture_kernel_ints8.h"

namespace {
struct TShadeLanes : TAvx2Lanes, TEightShades {
  static constexpr int Registers = 2;
  using TEightShades::Store;
  static Ints Round(const Reg* shades) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvtpd_epi32(shades[0])),
                                   _mm256_cvtpd_epi32(shades[1]), 1);
  }
};
}  // namespace

PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Avx2)
