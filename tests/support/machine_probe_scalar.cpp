// The probes one double at a time.
#include "simulation/lanes_scalar.h"
#include "support/machine_probe_body.h"

PATH_SYSTEM_DEFINE_MACHINE_PROBE(Scalar, TScalarLanes)
