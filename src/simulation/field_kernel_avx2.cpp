// The field pass four values at a time. Built with -mavx2 and called only
// on processors that have AVX2.
#include "simulation/lanes_avx2.h"
#include "simulation/field_kernel_body.h"

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Avx2, TAvx2Lanes)
