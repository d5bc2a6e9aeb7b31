// The probes eight doubles at a time. Built with -mavx512f and run only on
// processors that have AVX-512F.
#include "simulation/lanes_avx512.h"
#include "support/machine_probe_body.h"

PATH_SYSTEM_DEFINE_MACHINE_PROBE(Avx512, TAvx512Lanes)
