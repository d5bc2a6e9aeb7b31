// The probes two doubles at a time (SSE2).
#include "simulation/lanes_sse2.h"
#include "support/machine_probe_body.h"

PATH_SYSTEM_DEFINE_MACHINE_PROBE(Sse2, TSse2Lanes)
