// A "register" of one double, for the kernels written over lanes (the
// field pass, the shading, the machine probes): the plain reference the
// wider lanes give the bits of. Internal linkage, like every lanes class.
#pragma once

namespace {
struct TScalarLanes {
  static constexpr int N = 1;
  static constexpr bool Partial = false;
  using Reg = double;
  static Reg Load(const double* p) { return *p; }
  static void Store(double* p, Reg v) { *p = v; }
  static Reg Set(double v) { return v; }
  static Reg Add(Reg a, Reg b) { return a + b; }
  static Reg Sub(Reg a, Reg b) { return a - b; }
  static Reg Mul(Reg a, Reg b) { return a * b; }
  // m where v is NaN, as maxpd and minpd.
  static Reg Max(Reg v, Reg m) { return v > m ? v : m; }
  static Reg Min(Reg v, Reg m) { return v < m ? v : m; }
};
}  // namespace
