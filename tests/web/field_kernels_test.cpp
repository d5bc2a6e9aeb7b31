// Every field kernel of the WebAssembly build (the WebAssembly SIMD one)
// against the rule of the field update, value by value: the same bits in
// every value and the same bounds, for every number of updates in a pass,
// rows of every length modulo two, and the values the bounds' rule treats
// specially (NaN never counts, infinity does, zeros of both signs). Built
// with emscripten and run by Node; prints each failing case, exit status 1
// when any fails.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "simulation/field_kernels.h"
#include "simulation/world.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::printf("FAILED: %s\n", what.c_str());
}

void CheckShape(const std::vector<TFieldKernel>& kernels, int32_t columns, int32_t rows, int steps, bool before,
                const char* special) {
  const size_t count = static_cast<size_t>(columns) * rows;
  std::vector<double> start(count), increment(3 * count + 64);
  for (size_t n = 0; n < count; ++n) start[n] = 1.0 + static_cast<double>((n * 7919) % 1000) / 7.0;
  for (size_t n = 0; n < increment.size(); ++n) increment[n] = std::sqrt(static_cast<double>(n % 577) * 0.01);
  const std::string name = special;
  if (name == "NaN") start[count / 2] = std::nan("");
  if (name == "infinity") start[count - 1] = INFINITY;
  if (name == "-infinity") start[0] = -INFINITY;
  const bool zeros = name == "zeros";
  if (zeros) {
    // -0 + 0 is 0: -0 stays only where every increment is -0 too.
    for (size_t n = 0; n < count; ++n) start[n] = n % 2 ? -0.0 : 0.0;
    for (double& v : increment) v = -0.0;
  }
  std::vector<std::vector<uint32_t>> rowRuns(steps, std::vector<uint32_t>(rows));
  std::vector<uint32_t> shifts(steps);
  for (int k = 0; k < steps; ++k) {
    shifts[k] = static_cast<uint32_t>(k * 5 % 11);
    for (int32_t i = 0; i < rows; ++i) rowRuns[k][i] = static_cast<uint32_t>((i * 37 + k * 101) % (2 * count));
  }

  std::vector<double> expected = start;
  double high = 0.1, low = 99999999999.0, highBefore = 0.1, lowBefore = 99999999999.0;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      double& v = expected[static_cast<size_t>(i) * columns + j];
      for (int k = 0; k < steps; ++k) {
        if (k + 1 == steps) {
          if (v > highBefore) highBefore = v;
          if (v < lowBefore) lowBefore = v;
        }
        v += increment[rowRuns[k][i] + shifts[k] + j];
      }
      if (v > high) high = v;
      if (v < low) low = v;
    }
  }
  for (const TFieldKernel& kernel : kernels) {
    const std::string what = std::string(kernel.Name) + ", " + std::to_string(columns) + " x " +
                             std::to_string(rows) + ", " + std::to_string(steps) + " updates" +
                             (before ? ", bounds before" : "") + ", " + special;
    std::vector<double> field = start;
    TFieldPass pass;
    pass.Field = field.data();
    pass.Columns = columns;
    pass.Rows = rows;
    pass.Steps = steps;
    pass.Increment = increment.data();
    for (int k = 0; k < steps; ++k) {
      pass.RowRuns[k] = rowRuns[k].data();
      pass.Shift[k] = shifts[k];
    }
    pass.WantBefore = before;
    kernel.Advance(pass);
    Check(std::memcmp(field.data(), expected.data(), count * sizeof(double)) == 0, what + ": values");
    // A bound of 0 and -0: which sign it keeps depends on the order in
    // which the lanes meet, in the scalar kernel too (a world's field never
    // holds -0: it starts at 0 and its increments are square roots).
    const auto same = [&](double a, double b) { return zeros ? a == b : std::memcmp(&a, &b, sizeof a) == 0; };
    Check(same(pass.Max, high), what + ": max");
    Check(same(pass.Min, low), what + ": min");
    if (before) {
      Check(same(pass.BeforeMax, highBefore), what + ": max before");
      Check(same(pass.BeforeMin, lowBefore), what + ": min before");
    }
  }
}

}  // namespace

int main() {
  const std::vector<TFieldKernel> kernels = AvailableFieldKernels();
  Check(kernels.size() == 2 && std::string(kernels[0].Name) == "scalar" && std::string(kernels[1].Name) == "simd128",
        "the kernels are scalar and simd128");
  struct TShape {
    int32_t Columns, Rows;
  };
  const TShape shapes[] = {{404, 3}, {101, 5}, {40, 4}, {17, 2}, {1, 3}, {15, 1}};
  for (const TShape& shape : shapes)
    for (int steps = 1; steps <= kMaxStepsPerPass; ++steps)
      for (bool before : {false, true})
        for (const char* special : {"plain", "NaN", "infinity", "-infinity", "zeros"})
          CheckShape(kernels, shape.Columns, shape.Rows, steps, before, special);
  std::printf("%s\n", failures ? "some cases failed" : "every kernel gives the rule's bits");
  return failures ? 1 : 0;
}
