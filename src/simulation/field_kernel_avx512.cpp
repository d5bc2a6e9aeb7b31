// The field pass eight values at a time. Built with -mavx512f and called
// only on processors that have AVX-512F.
#include "simulation/lanes_avx512.h"
#include "simulation/field_kernel_body.h"

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Avx512, TAvx512Lanes)
