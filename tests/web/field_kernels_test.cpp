// Every field kernel of the WebAssembly build (the WebAssembly SIMD one)
// against the rule of the field update, value by value: the same bits in
// every value and the same bounds, for every number of updates in a pass,
// rows of every length modulo two, and the values the bounds' rule treats
// specially (NaN never counts, infinity does, zeros of both signs). And
// every picture kernel against TCell's colours, for values around every
// rounding edge, in rows of every length modulo four. Built with emscripten
// and run by Node; prints each failing case, exit status 1 when any fails.
#include <cstdio>
#include <string>
#include <vector>

#include "simulation/field_kernels.h"
#include "simulation/picture_kernels.h"
#include "support/field_pass_case.h"
#include "support/shade_row_case.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::printf("FAILED: %s\n", what.c_str());
}

void CheckCase(const std::vector<TFieldKernel>& kernels, const TFieldPassCase& c) {
  for (const TFieldKernel& kernel : kernels) {
    const std::string what = std::string(kernel.Name) + ", " + c.Name();
    std::vector<double> field = c.Start;
    TFieldPass pass = c.Pass(field);
    kernel.Advance(pass);
    Check(c.SameField(field), what + ": values");
    Check(c.SameBound(pass.Max, c.High), what + ": max");
    Check(c.SameBound(pass.Min, c.Low), what + ": min");
    if (c.Before) {
      Check(c.SameBound(pass.BeforeMax, c.HighBefore), what + ": max before");
      Check(c.SameBound(pass.BeforeMin, c.LowBefore), what + ": min before");
    }
  }
}

void CheckShading(const std::vector<TPictureKernel>& kernels) {
  const TShadeRowCase c = TShadeRowCase::Make();
  for (size_t length = c.Chemical.size() - 9; length <= c.Chemical.size(); ++length)
    for (const TPictureKernel& kernel : kernels) {
      std::vector<uint32_t> pens(length), brushes(length);
      kernel.ShadeRow(c.Chemical.data(), c.Visited.data(), static_cast<int32_t>(length), c.ScaleMin, c.Scale(),
                      pens.data(), brushes.data());
      for (size_t n = 0; n < length; ++n) {
        const std::string what = std::string(kernel.Name) + " picture kernel, " + std::to_string(length) +
                                 " cells, cell " + std::to_string(n);
        Check(pens[n] == c.Pens[n], what + ": pen");
        Check(brushes[n] == c.Brushes[n], what + ": brush");
      }
    }
}

}  // namespace

int main() {
  const std::vector<TFieldKernel> kernels = AvailableFieldKernels();
  Check(kernels.size() == 2 && std::string(kernels[0].Name) == "scalar" && std::string(kernels[1].Name) == "simd128",
        "the kernels are scalar and simd128");
  ForEachFieldPassCase([&](const TFieldPassCase& c) {
    CheckCase(kernels, c);
    return true;
  });
  const std::vector<TPictureKernel> pictureKernels = AvailablePictureKernels();
  Check(pictureKernels.size() == 2 && std::string(pictureKernels[0].Name) == "scalar" &&
            std::string(pictureKernels[1].Name) == "simd128",
        "the picture kernels are scalar and simd128");
  CheckShading(pictureKernels);
  // Pictures are shaded for the instruction set of the field kernel in use.
  for (const TFieldKernel& kernel : kernels) {
    std::string error;
    Check(SelectFieldKernel(kernel.Name, error), error);
    Check(std::string(ActivePictureKernel().Name) == kernel.Name,
          std::string("the picture kernel with field kernel ") + kernel.Name);
  }
  std::printf("%s\n", failures ? "some cases failed" : "every kernel gives the rule's bits");
  return failures ? 1 : 0;
}
