// The probes eight doubles at a time. Built with -mavx512f and run only on
// processors that have AVX-512F.
#include <immintrin.h>

// GCC 12 warns about the undefined first operand its own AVX-512 max and min
// intrinsics pass on; nothing of ours is uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "support/machine_probe_body.h"

namespace {
struct TLanes {
  static constexpr int N = 8;
  using Reg = __m512d;
  static Reg Load(const double* p) { return _mm512_loadu_pd(p); }
  static void Store(double* p, Reg v) { _mm512_storeu_pd(p, v); }
  static Reg Add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
  static Reg Max(Reg v, Reg m) { return _mm512_max_pd(v, m); }
  static Reg Min(Reg v, Reg m) { return _mm512_min_pd(v, m); }
  static Reg Set(double v) { return _mm512_set1_pd(v); }
};
}  // namespace

PATH_SYSTEM_DEFINE_MACHINE_PROBE(Avx512)
