// The shading eight cells at a time: one register of eight doubles, their
// shades in one of eight integers. Built with -mavx512f and called only on
// processors that have AVX-512F.
#include "simulation/lanes_avx512.h"
#include "simulation/picture_kernel_body.h"
#include "simulation/picture_kernel_ints8.h"

namespace {
struct TShadeLanes : TAvx512Lanes, TEightShades {
  static constexpr int Registers = 1;
  using TEightShades::Store;
  static Ints Round(const Reg* shades) { return _mm512_cvtpd_epi32(shades[0]); }
};
}  // namespace

PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Avx512)
