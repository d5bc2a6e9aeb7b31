// What the machine allows per instruction set, for the benchmarks to set
// the field pass against: `rounds` rounds of add, max and min on doubles
// held in registers (returns how many doubles a round takes and leaves a
// result in `sink`), and one read-modify-write pass (adding 1.0) over
// `count` doubles.
#pragma once
#include <cstdint>
#include <vector>

struct TMachineProbe {
  const char* Name;  // the instruction set, as the field kernels name them
  int (*AddMaxMinInRegisters)(int64_t rounds, double& sink);
  void (*ReadModifyWrite)(double* values, int64_t count);
};

// The probes this processor can run, in the order of AvailableFieldKernels.
std::vector<TMachineProbe> AvailableMachineProbes();

#define PATH_SYSTEM_MACHINE_PROBE(Isa)                           \
  int AddMaxMinInRegisters##Isa(int64_t rounds, double& sink); \
  void ReadModifyWrite##Isa(double* values, int64_t count);
PATH_SYSTEM_MACHINE_PROBE(Scalar)
PATH_SYSTEM_MACHINE_PROBE(Sse2)
PATH_SYSTEM_MACHINE_PROBE(Avx2)
PATH_SYSTEM_MACHINE_PROBE(Avx512)
#undef PATH_SYSTEM_MACHINE_PROBE
