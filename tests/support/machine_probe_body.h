// The machine probes for one instruction set. Included only by the probes'
// own translation units, each of which names the lanes class the field
// kernel of its instruction set is built on (simulation/lanes_*.h: a
// register of N doubles with Load, Store, Add, Max, Min, Set). Internal
// linkage, so code built for one instruction set never stands in for
// another's.
#pragma once
#include <cstdint>

#include "support/machine_probes.h"

namespace {

// Four independent chains of add, max and min in registers: the most
// such work the processor does per second with this instruction set.
template <class L>
int AddMaxMinInRegistersWith(int64_t rounds, double& sink) {
  const typename L::Reg step = L::Set(1.0e-9);
  typename L::Reg a0 = L::Set(1.0), a1 = L::Set(2.0), a2 = L::Set(3.0), a3 = L::Set(4.0);
  typename L::Reg high = L::Set(0.0), low = L::Set(1.0e9);
  typename L::Reg high1 = high, low1 = low;
  for (int64_t r = 0; r < rounds; ++r) {
    a0 = L::Add(a0, step);
    a1 = L::Add(a1, step);
    a2 = L::Add(a2, step);
    a3 = L::Add(a3, step);
    high = L::Max(a0, high);
    low = L::Min(a1, low);
    high1 = L::Max(a2, high1);
    low1 = L::Min(a3, low1);
  }
  double lanes[L::N];
  L::Store(lanes, L::Add(L::Add(high, low), L::Add(high1, low1)));
  sink = lanes[0];
  return 4 * L::N;
}

template <class L>
void ReadModifyWriteWith(double* values, int64_t count) {
  const typename L::Reg one = L::Set(1.0);
  int64_t n = 0;
  for (; n + L::N <= count; n += L::N) L::Store(values + n, L::Add(L::Load(values + n), one));
  for (; n < count; ++n) values[n] += 1.0;
}

}  // namespace

#define PATH_SYSTEM_DEFINE_MACHINE_PROBE(Isa, Lanes)                                                      \
  int AddMaxMinInRegisters##Isa(int64_t rounds, double& sink) { return AddMaxMinInRegistersWith<Lanes>(rounds, sink); } \
  void ReadModifyWrite##Isa(double* values, int64_t count) { ReadModifyWriteWith<Lanes>(values, count); }
