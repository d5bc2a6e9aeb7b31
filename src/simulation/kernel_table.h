// A table of kernels, one per instruction set, each with its Name (as
// ProcessorHasInstructionSet knows them): the field kernels and the picture
// kernels are chosen from theirs by the same rules.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "simulation/field_kernels.h"

// The kernels of the table this processor can run, in the table's order.
template <class TKernel, size_t Count>
std::vector<TKernel> KernelsThisProcessorRuns(const TKernel (&table)[Count]) {
  std::vector<TKernel> kernels;
  for (const TKernel& kernel : table)
    if (ProcessorHasInstructionSet(kernel.Name)) kernels.push_back(kernel);
  return kernels;
}

// The kernel of that name in the table, whether this processor can run it
// or not; null when none has it.
template <class TKernel, size_t Count>
const TKernel* KernelNamed(const TKernel (&table)[Count], const std::string& name) {
  for (const TKernel& kernel : table)
    if (name == kernel.Name) return &kernel;
  return nullptr;
}
