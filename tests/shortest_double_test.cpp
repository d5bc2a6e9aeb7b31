// The shortest form of a double written without the standard library's
// to_chars (the WebAssembly build's path) against to_chars itself.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/random.h"
#include "platform/shortest_double.h"

namespace {

std::string Ours(double value) {
  char buffer[kShortestDoubleMax];
  return std::string(buffer, WriteShortestDouble(buffer, value));
}

std::string Library(double value) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

double FromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(ShortestDouble, WritesWhatToCharsWritesForTheCasesThatChooseTheForm) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.001, "0.001"},
      {0.0001, "1e-04"},  // scientific is shorter
      {0.00012, "0.00012"},  // fixed is as long: fixed
      {0.00001, "1e-05"},
      {0.000012, "1.2e-05"},
      {123456.0, "123456"},
      {1e10, "1e+10"},
      {12345678900.0, "12345678900"},
      {99999999999.0, "99999999999"},  // the field's starting minimum
      {1e15, "1e+15"},
      {1e22, "1e+22"},
      {1e23, "1e+23"},
      {1.5e300, "1.5e+300"},
      {123456789012345680000.0, "123456789012345683968"},  // a whole number: its exact digits
      {5e-324, "5e-324"},  // the smallest denormal
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {0.30000000000000004, "0.30000000000000004"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ours(c.value), c.expected) << "value " << Library(c.value);
    EXPECT_EQ(Ours(c.value), Library(c.value)) << "value " << c.expected;
  }
  EXPECT_EQ(Ours(std::nan("")), Library(std::nan("")));
  EXPECT_EQ(Ours(-std::nan("")), Library(-std::nan("")));
}

// Powers of two are where the nearest digits of a count may not read back
// while the digits just above do.
TEST(ShortestDouble, EveryPowerOfTwoAsToChars) {
  for (int exponent = -1074; exponent <= 1023; ++exponent) {
    const double value = std::ldexp(1.0, exponent);
    ASSERT_EQ(Ours(value), Library(value)) << "2^" << exponent;
    ASSERT_EQ(Ours(-value), Library(-value)) << "-2^" << exponent;
  }
}

TEST(ShortestDouble, RandomBitPatternsAndDecimalsAsToChars) {
  TRandom random(20261216);
  for (int n = 0; n < 20000; ++n) {
    const double bits = FromBits(random.Next());
    ASSERT_EQ(Ours(bits), Library(bits)) << "bits " << Library(bits);
    // Short decimals of every magnitude, and the doubles just beside them.
    const double decimal = static_cast<double>(random.RandomInt(100000)) * std::pow(10.0, random.RandomInt(60) - 30);
    for (const double value : {decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1e300)})
      ASSERT_EQ(Ours(value), Library(value)) << "near " << Library(decimal);
    // Values of a field's size: sums of many small increments.
    const double field = 0.1 + static_cast<double>(random.Next() >> 11) * 0x1p-40;
    ASSERT_EQ(Ours(field), Library(field));
  }
}

}  // namespace
