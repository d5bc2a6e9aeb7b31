/*
 * Pairs each instruction set's two probes with its name and returns, in table order, those whose
 * name ProcessorHasInstructionSet accepts, so callers get only functions this processor can
 * execute.
 */
#include "support/machine_probes.h"

#include "simulation/field_kernels.h"

std::vector<TMachineProbe> AvailableMachineProbes() {
  static const TMachineProbe kProbes[] = {
      {"scalar", &AddMaxMinInRegistersScalar, &ReadModifyWriteScalar},
      {"sse2", &AddMaxMinInRegistersSse2, &ReadModifyWriteSse2},
      {"avx2", &AddMaxMinInRegistersAvx2, &ReadModifyWriteAvx2},
      {"avx512", &AddMaxMinInRegistersAvx512, &ReadModifyWriteAvx512},
  };
  std::vector<TMachineProbe> probes;
  for (const TMachineProbe& probe : kProbes)
    if (ProcessorHasInstructionSet(probe.Name)) probes.push_back(probe);
  return probes;
}
