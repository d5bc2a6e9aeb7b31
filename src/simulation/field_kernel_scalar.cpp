// The plain field pass, one value at a time: the reference for the others.
#include "simulation/field_kernel_body.h"

namespace {
struct TLanes {
  static constexpr int N = 1;
  static constexpr bool Partial = false;
  using Reg = double;
  static Reg Load(const double* p) { return *p; }
  static void Store(double* p, Reg v) { *p = v; }
  static Reg Add(Reg a, Reg b) { return a + b; }
  static Reg Max(Reg v, Reg m) { return MaxOf(v, m); }
  static Reg Min(Reg v, Reg m) { return MinOf(v, m); }
  static Reg Set(double v) { return v; }
};
}  // namespace

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Scalar)
