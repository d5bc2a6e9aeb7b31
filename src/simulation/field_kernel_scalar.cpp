// The plain field pass, one value at a time: the reference for the others.
#include "simulation/lanes_scalar.h"
#include "simulation/field_kernel_body.h"

PATH_SYSTEM_DEFINE_FIELD_KERNEL(Scalar, TScalarLanes)
