#pragma once
#include <cstddef>

// A double in the shortest decimal form that reads back to the same bits,
// exactly as std::to_chars(first, last, value) writes it: the fewest
// significant digits that round-trip (the nearest such digits to the value
// when several do), then fixed or scientific notation, whichever has fewer
// characters, fixed on a tie ("0.001", "1e-05", "123456", "1e+22", "-0",
// "inf", "-nan").
//
// For the standard libraries that lack to_chars of double (the
// WebAssembly build's): built from printf's correctly rounded digits and
// strtod. Writes at most kShortestDoubleMax characters (no terminating
// zero) and returns the end.
inline constexpr size_t kShortestDoubleMax = 32;
char* WriteShortestDouble(char* first, double value);
