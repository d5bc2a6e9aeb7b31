// The field pass two values at a time (SSE2, on every x86-64 processor).
#include <emmintrin.h>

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
