// Integer parsing against an independent reference: every text either
// parses to exactly the value its digits spell, or fails; StrToInt throws
// ConvertError with the text quoted exactly when TryStrToInt fails.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/int_parse.h"
#include "fuzz_support.h"

namespace {

// Digits without leading zeros ("0" stays), or nullopt-like empty when the
// text holds anything but digits or no digit at all.
bool Digits(std::string_view text, std::string& digits) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const size_t first = text.find_first_not_of('0');
  digits = first == std::string_view::npos ? "0" : std::string(text.substr(first));
  return true;
}

// a <= b for decimal digit strings without leading zeros.
bool NotGreater(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a <= b;
}

void CheckInt32(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  std::string digits;
  const bool valid = Digits(body, digits) && NotGreater(digits, negative ? "2147483648" : "2147483647");
  const auto parsed = TryStrToInt(text);
  Check(parsed.has_value() == valid);
  if (valid) {
    const int64_t magnitude = std::strtoll(digits.c_str(), nullptr, 10);
    Check(*parsed == (negative ? -magnitude : magnitude));
    Check(TryStrToInt(std::to_string(*parsed)) == parsed);
  }
  try {
    const int32_t value = StrToInt(text);
    Check(parsed && value == *parsed);
  } catch (const ConvertError& e) {
    Check(!parsed);
    // what() is a C string: a text with a NUL in it shows only up to there.
    const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
    Check(std::strcmp(e.what(), expected.c_str()) == 0);
  }
}

void CheckUInt64(std::string_view text) {
  std::string digits;
  const bool valid = Digits(text, digits) && NotGreater(digits, "18446744073709551615");
  const auto parsed = TryStrToUInt64(text);
  Check(parsed.has_value() == valid);
  if (valid) {
    Check(*parsed == std::strtoull(digits.c_str(), nullptr, 10));
    Check(TryStrToUInt64(std::to_string(*parsed)) == parsed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckInt32(text);
  CheckUInt64(text);
  return 0;
}
