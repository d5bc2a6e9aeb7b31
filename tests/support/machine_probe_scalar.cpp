// The probes one double at a time.
#include "support/machine_probe_body.h"

namespace {
struct TLanes {
  static constexpr int N = 1;
  using Reg = double;
  static Reg Load(const double* p) { return *p; }
  static void Store(double* p, Reg v) { *p = v; }
  static Reg Add(Reg a, Reg b) { return a + b; }
  static Reg Max(Reg v, Reg m) { return v > m ? v : m; }
  static Reg Min(Reg v, Reg m) { return v < m ? v : m; }
  static Reg Set(double v) { return v; }
};
}  // namespace

PATH_SYSTEM_DEFINE_MACHINE_PROBE(Scalar)
