/*
 * Lists the picture kernels built for the target and picks the one matching the active field
 * kernel's name.
 */
#include "simulation/picture_kernels.h"

#include "simulation/kernel_table.h"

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

std::vector<TPictureKernel> AvailablePictureKernels() { return KernelsThisProcessorRuns(kKernels); }

const TPictureKernel& ActivePictureKernel() {
  const TPictureKernel* kernel = KernelNamed(kKernels, ActiveFieldKernel().Name);
  // Without a match row 0 serves, so the scalar kernel must stay first.
  return kernel ? *kernel : kKernels[0];
}
