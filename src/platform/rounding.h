#pragma once
#include <cstdint>
#include <limits>

// RoundHalfEven of a value known to lie strictly between -2147483648.5
// and 2147483647.5. Adding and removing 2^52 + 2^51 rounds to an integer in
// the default rounding mode (to nearest, ties to even); exact for
// |value| < 2^51. Without -ffast-math the compiler must keep both
// operations.
inline int32_t RoundHalfEvenInRange(double value) {
  constexpr double kShift = 6755399441055744.0;
  return static_cast<int32_t>((value + kShift) - kShift);
}

// Nearest integer, halves to the even neighbour (0.5 -> 0, 1.5 -> 2,
// 2.5 -> 2, -0.5 -> 0). Values beyond the 32-bit range saturate and NaN
// gives 0, so no input leads to an undefined conversion.
inline int32_t RoundHalfEven(double value) {
  if (!(value > -2147483648.5 && value < 2147483647.5)) {
    if (value != value) return 0;
    return value < 0 ? std::numeric_limits<int32_t>::min()
                     : std::numeric_limits<int32_t>::max();
  }
  return RoundHalfEvenInRange(value);
}
