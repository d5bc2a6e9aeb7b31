// The probes four doubles at a time. Built with -mavx2 and run only on
// processors that have AVX2.
#include "simulation/lanes_avx2.h"
#include "support/machine_probe_body.h"

PATH_SYSTEM_DEFINE_MACHINE_PROBE(Avx2, TAvx2Lanes)
