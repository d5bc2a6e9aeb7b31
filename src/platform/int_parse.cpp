#include "platform/int_parse.h"

#include <charconv>
#include <system_error>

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
  // from_chars takes a minus but no plus; a plus must be followed by a digit
  // (not by a second sign).
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int32_t StrToInt(std::string_view text) {
  auto value = TryStrToInt(text);
  if (!value) throw ConvertError(text);
  return *value;
}

std::optional<uint64_t> TryStrToUInt64(std::string_view text) {
  // Digits only: from_chars takes no sign for an unsigned type.
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}
