// The plain shading, one cell at a time: the reference for the others.
#include "simulation/picture_kernel_body.h"

namespace {
using TShadeLanes = TOneCell;
}  // namespace

PATH_SYSTEM_DEFINE_PICTURE_KERNEL(Scalar)
