#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The conversion error of integer parsing; its message is
// "'<text>' is not a valid integer value".
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(std::string_view text);
};

// Decimal integer: an optional sign and at least one digit, nothing else,
// within the 32-bit signed range. "007" is 7; "", "-", "4a", " 4" fail.
std::optional<int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, but throws ConvertError when the text does not parse.
int32_t StrToInt(std::string_view text);

// Unsigned 64-bit decimal: digits only, at least one, up to 2^64 - 1.
std::optional<uint64_t> TryStrToUInt64(std::string_view text);
