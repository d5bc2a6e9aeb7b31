#include "platform/shortest_double.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The significant digits of a value (no sign, no point) and the power of
// ten of the first: value = 0.d1d2d3... * 10^(Exponent + 1).
struct TDigits {
  char Text[20] = {};
  int Count = 0;
  int Exponent = 0;
};

// The value rounded to `count` significant digits by printf (correctly
// rounded, halves to even).
TDigits RoundedDigits(double value, int count) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*e", count - 1, value);
  TDigits digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.Text[digits.Count++] = *p;
  digits.Exponent = std::atoi(p + 1);
  return digits;
}

// The next larger number of the same count of digits (9.99 -> 10.0).
TDigits NextDigits(TDigits digits) {
  int n = digits.Count - 1;
  while (n >= 0 && digits.Text[n] == '9') digits.Text[n--] = '0';
  if (n >= 0) {
    ++digits.Text[n];
  } else {
    digits.Text[0] = '1';
    ++digits.Exponent;
  }
  return digits;
}

double ValueOf(const TDigits& digits) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*se%d", digits.Count, digits.Text, digits.Exponent - digits.Count + 1);
  return std::strtod(buffer, nullptr);
}

// The fewest digits that read back as value (positive and finite). The
// correctly rounded digits are the nearest of their count, so they read
// back whenever any digits of that count do, except where the value is a
// power of two: the gap to the next smaller double is half the gap to the
// next larger one, so the digits just above may read back when the
// nearest (below) do not.
TDigits ShortestDigits(double value) {
  int exponent = 0;
  const bool powerOfTwo = std::frexp(value, &exponent) == 0.5;
  for (int count = 1;; ++count) {
    const TDigits nearest = RoundedDigits(value, count);
    if (count == 17 || ValueOf(nearest) == value) return nearest;
    if (powerOfTwo) {
      const TDigits above = NextDigits(nearest);
      if (ValueOf(above) == value) return above;
    }
  }
}

char* Put(char* out, const char* text, size_t size) {
  std::memcpy(out, text, size);
  return out + size;
}

}  // namespace

char* WriteShortestDouble(char* first, double value) {
  char* out = first;
  if (std::signbit(value)) *out++ = '-';
  if (std::isnan(value)) return Put(out, "nan", 3);
  if (std::isinf(value)) return Put(out, "inf", 3);
  if (value == 0) return Put(out, "0", 1);
  TDigits digits = ShortestDigits(std::fabs(value));
  while (digits.Count > 1 && digits.Text[digits.Count - 1] == '0') --digits.Count;

  // Scientific: d[.ddd]e+XX, at least two digits of exponent.
  char scientific[kShortestDoubleMax];
  size_t scientificSize = 0;
  scientific[scientificSize++] = digits.Text[0];
  if (digits.Count > 1) {
    scientific[scientificSize++] = '.';
    for (int n = 1; n < digits.Count; ++n) scientific[scientificSize++] = digits.Text[n];
  }
  scientificSize += static_cast<size_t>(std::snprintf(scientific + scientificSize, sizeof scientific - scientificSize,
                                                      "e%c%02d", digits.Exponent < 0 ? '-' : '+',
                                                      std::abs(digits.Exponent)));

  // Fixed: the digits with zeros up to the point, or after "0." before them.
  const int point = digits.Exponent + 1;  // digits before the point
  const size_t fixedSize = point <= 0              ? static_cast<size_t>(2 - point + digits.Count)
                           : point >= digits.Count ? static_cast<size_t>(point)
                                                   : static_cast<size_t>(digits.Count + 1);
  if (scientificSize < fixedSize) return Put(out, scientific, scientificSize);
  if (point <= 0) {
    out = Put(out, "0.", 2);
    for (int n = point; n < 0; ++n) *out++ = '0';
    return Put(out, digits.Text, static_cast<size_t>(digits.Count));
  }
  if (point >= digits.Count) {
    // A whole number: to_chars writes its exact digits, not the shortest
    // ones padded with zeros (123456789012345683968, not ...680000).
    char exact[kShortestDoubleMax];
    const int size = std::snprintf(exact, sizeof exact, "%.0f", std::fabs(value));
    return Put(out, exact, static_cast<size_t>(size));
  }
  out = Put(out, digits.Text, static_cast<size_t>(point));
  *out++ = '.';
  return Put(out, digits.Text + point, static_cast<size_t>(digits.Count - point));
}
