// The field pass two values at a time (SSE2, on every x86-64 processor).
#include "simulation/lanes_sse2.h"
#include "simulation/field_kernel_body.h"

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Sse2, TSse2Lanes)
