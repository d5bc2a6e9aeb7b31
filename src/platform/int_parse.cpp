#include "platform/int_parse.h"

namespace {
std::string ConvertMessage(std::string_view text) {
  std::string message = "'";
  message.append(text);
  message.append("' is not a valid integer value");
  return message;
}
}  // namespace

ConvertError::ConvertError(std::string_view text) : std::runtime_error(ConvertMessage(text)) {}

std::optional<int32_t> TryStrToInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative value so that -2^31 fits.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 - (c - '0');
    if (value < -2147483648LL) return std::nullopt;
  }
  if (!negative) {
    if (-value > 2147483647LL) return std::nullopt;
    value = -value;
  }
  return static_cast<int32_t>(value);
}

int32_t StrToInt(std::string_view text) {
  auto value = TryStrToInt(text);
  if (!value) throw ConvertError(text);
  return *value;
}

std::optional<uint64_t> TryStrToUInt64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}
