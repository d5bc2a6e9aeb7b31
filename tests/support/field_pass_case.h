#pragma once
// Field passes over made-up fields for the field kernels' tests, each with
// what the rule of the field update gives for it, value by value. Plain
// C++ without the test framework: the WebAssembly build's kernel test, run
// by Node, uses it as the native one does.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "simulation/field_kernels.h"
#include "simulation/world.h"  // kMaxStepsPerPass

// Values the rules of the bounds treat specially, put into the start field:
// NaN never counts, infinities do, and -0 + 0 is 0.
enum class TFieldSpecial { Plain, NaN, Infinity, NegativeInfinity, Zeros };

struct TFieldPassCase {
  int32_t Columns = 0;
  int32_t Rows = 0;
  int Steps = 0;
  bool Before = false;  // the bounds before the last update wanted too
  TFieldSpecial Special = TFieldSpecial::Plain;
  std::vector<double> Start;
  std::vector<double> Increment;
  std::vector<std::vector<uint32_t>> RowRuns;  // per update, per row
  std::vector<uint32_t> Shifts;                // per update
  // What the rule gives.
  std::vector<double> Expected;
  double High = 0.1, Low = 99999999999.0, HighBefore = 0.1, LowBefore = 99999999999.0;

  std::string Name() const {
    static const char* const kSpecials[] = {"", ", NaN", ", infinity", ", -infinity", ", zeros"};
    return std::to_string(Columns) + " x " + std::to_string(Rows) + ", " + std::to_string(Steps) + " updates" +
           (Before ? ", bounds before" : "") + kSpecials[static_cast<int>(Special)];
  }

  // The pass a kernel gets, over field (a copy of Start).
  TFieldPass Pass(std::vector<double>& field) const {
    TFieldPass pass;
    pass.Field = field.data();
    pass.Columns = Columns;
    pass.Rows = Rows;
    pass.Steps = Steps;
    pass.Increment = Increment.data();
    for (int k = 0; k < Steps; ++k) {
      pass.RowRuns[k] = RowRuns[k].data();
      pass.Shift[k] = Shifts[k];
    }
    pass.WantBefore = Before;
    return pass;
  }

  // Whether a bound a kernel found is the rule's: the same bits, but for
  // the sign of a zero bound, which depends on the order in which the lanes
  // meet, in the scalar kernel too (a world's field never holds -0: it
  // starts at 0 and its increments are square roots).
  bool SameBound(double found, double rule) const {
    return Special == TFieldSpecial::Zeros ? found == rule : std::memcmp(&found, &rule, sizeof found) == 0;
  }
  // Whether a kernel's pass left the rule's values in field.
  bool SameField(const std::vector<double>& field) const {
    return std::memcmp(field.data(), Expected.data(), Expected.size() * sizeof(double)) == 0;
  }
};

inline TFieldPassCase MakeFieldPassCase(int32_t columns, int32_t rows, int steps, bool before,
                                        TFieldSpecial special) {
  TFieldPassCase c;
  c.Columns = columns;
  c.Rows = rows;
  c.Steps = steps;
  c.Before = before;
  c.Special = special;
  const size_t count = static_cast<size_t>(columns) * rows;
  c.Start.resize(count);
  c.Increment.resize(3 * count + 64);
  for (size_t n = 0; n < count; ++n) c.Start[n] = 1.0 + static_cast<double>((n * 7919) % 1000) / 7.0;
  for (size_t n = 0; n < c.Increment.size(); ++n) c.Increment[n] = std::sqrt(static_cast<double>(n % 577) * 0.01);
  if (special == TFieldSpecial::NaN) c.Start[count / 2] = std::nan("");
  if (special == TFieldSpecial::Infinity) c.Start[count - 1] = INFINITY;
  if (special == TFieldSpecial::NegativeInfinity) c.Start[0] = -INFINITY;
  if (special == TFieldSpecial::Zeros) {
    // -0 + 0 is 0: -0 stays only where every increment is -0 too.
    for (size_t n = 0; n < count; ++n) c.Start[n] = n % 2 ? -0.0 : 0.0;
    for (double& v : c.Increment) v = -0.0;
  }
  // Runs anywhere in the increments, a different one for every row and
  // update.
  c.RowRuns.assign(steps, std::vector<uint32_t>(rows));
  c.Shifts.resize(steps);
  for (int k = 0; k < steps; ++k) {
    c.Shifts[k] = static_cast<uint32_t>(k * 5 % 11);
    for (int32_t i = 0; i < rows; ++i) c.RowRuns[k][i] = static_cast<uint32_t>((i * 37 + k * 101) % (2 * count));
  }

  // The rule itself, value by value.
  c.Expected = c.Start;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      double& v = c.Expected[static_cast<size_t>(i) * columns + j];
      for (int k = 0; k < steps; ++k) {
        if (k + 1 == steps) {
          if (v > c.HighBefore) c.HighBefore = v;
          if (v < c.LowBefore) c.LowBefore = v;
        }
        v += c.Increment[c.RowRuns[k][i] + c.Shifts[k] + j];
      }
      if (v > c.High) c.High = v;
      if (v < c.Low) c.Low = v;
    }
  }
  return c;
}

// Every case: rows of every length modulo the widest register, every number
// of updates in a pass, with and without the bounds before, every special
// value; each handed to check in turn until it returns false.
inline void ForEachFieldPassCase(const std::function<bool(const TFieldPassCase&)>& check) {
  struct TShape {
    int32_t Columns, Rows;
  };
  const TShape shapes[] = {{404, 3}, {101, 5}, {40, 4}, {17, 2}, {1, 3}, {15, 1}};
  const TFieldSpecial specials[] = {TFieldSpecial::Plain, TFieldSpecial::NaN, TFieldSpecial::Infinity,
                                    TFieldSpecial::NegativeInfinity, TFieldSpecial::Zeros};
  for (const TShape& shape : shapes)
    for (int steps = 1; steps <= kMaxStepsPerPass; ++steps)
      for (bool before : {false, true})
        for (TFieldSpecial special : specials)
          if (!check(MakeFieldPassCase(shape.Columns, shape.Rows, steps, before, special))) return;
}
