#pragma once
#include <cstdint>
#include <vector>

// The colours of a row of cells for a picture (0xFFRRGGBB): the grey of
// each cell's shade between the paint's lower bound and scale (the low 8
// bits of TCell::Shade) as the pen, and green instead as the brush of a
// visited cell. Every kernel gives the bits of the scalar one.
using TShadeRowFunction = void (*)(const double* chemical, const uint8_t* visited, int32_t count,
                                   double scaleMin, double scale, uint32_t* pens, uint32_t* brushes);

struct TPictureKernel {
  const char* Name;  // the instruction set, as the field kernels name them
  TShadeRowFunction ShadeRow;
};

// The picture kernels this processor can run, the plain scalar one first.
std::vector<TPictureKernel> AvailablePictureKernels();
// The kernel a picture is painted with: the one for the instruction set of
// the active field kernel (PATH_SYSTEM_KERNEL, SelectFieldKernel), or the
// scalar one where that set has none.
const TPictureKernel& ActivePictureKernel();

// The kernels one by one; each lives in a translation unit of its own,
// compiled for its instruction set.
#define PATH_SYSTEM_PICTURE_KERNEL(Isa)                                                             \
  void ShadeRow##Isa(const double* chemical, const uint8_t* visited, int32_t count, double scaleMin, \
                     double scale, uint32_t* pens, uint32_t* brushes);
PATH_SYSTEM_PICTURE_KERNEL(Scalar)
PATH_SYSTEM_PICTURE_KERNEL(Sse2)
PATH_SYSTEM_PICTURE_KERNEL(Avx2)
PATH_SYSTEM_PICTURE_KERNEL(Avx512)
PATH_SYSTEM_PICTURE_KERNEL(Simd128)
#undef PATH_SYSTEM_PICTURE_KERNEL
