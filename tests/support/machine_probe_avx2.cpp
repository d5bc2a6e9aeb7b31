// The probes four doubles at a time. Built with -mavx2 and run only on
// processors that have AVX2.
#include <immintrin.h>

#include "support/machine_probe_body.h"

namespace {
struct TLanes {
  static constexpr int N = 4;
  using Reg = __m256d;
  static Reg Load(const double* p) { return _mm256_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm256_storeu_pd(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm256_max_pd(v, m); }
  static Reg Min(Reg v, Reg m) { return _mm256_min_pd(v, m); }
  static Reg Set(double v) { return _mm256_set1_pd(v); }
};
}  // namespace

PATH_SYSTEM_DEFINE_MACHINE_PROBE(Avx2)
