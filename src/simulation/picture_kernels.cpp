#include "simulation/picture_kernels.h"

#include <cstring>

#include "simulation/field_kernels.h"

namespace {

const TPictureKernel kKernels[] = {
    {"scalar", &ShadeRowScalar},
#if defined(__wasm__)
#if defined(__wasm_simd128__)
    {"simd128", &ShadeRowSimd128},
#endif
#else
    {"sse2", &ShadeRowSse2},
    {"avx2", &ShadeRowAvx2},
    {"avx512", &ShadeRowAvx512},
#endif
};

}  // namespace

std::vector<TPictureKernel> AvailablePictureKernels() {
  std::vector<TPictureKernel> kernels;
  for (const TPictureKernel& kernel : kKernels)
    if (ProcessorHasInstructionSet(kernel.Name)) kernels.push_back(kernel);
  return kernels;
}

const TPictureKernel& ActivePictureKernel() {
  const char* name = ActiveFieldKernel().Name;
  for (const TPictureKernel& kernel : kKernels)
    if (std::strcmp(kernel.Name, name) == 0) return kernel;
  return kKernels[0];
}
