// The field pass two values at a time with WebAssembly SIMD (built only
// for WebAssembly, with -msimd128).
#include "simulation/lanes_simd128.h"
#include "simulation/field_kernel_body.h"

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Simd128, TSimd128Lanes)
