#include "simulation/csv_columns.h"

#include <charconv>
#include <cstdlib>
#include <version>

#include "platform/shortest_double.h"

namespace {

// Parses a whole field as a number of that type; false for anything else
// (a sign where none fits, a number too large, trailing text, nothing).
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
#if !defined(__cpp_lib_to_chars)
  // A standard library without from_chars of double (the WebAssembly
  // build's): strtod, which also rounds correctly, on the characters
  // from_chars takes (no space, no '+', no hexadecimal, no "inf").
  if constexpr (std::is_same_v<Number, double>) {
    if (text.empty() || text.find_first_not_of("0123456789.eE-") != std::string::npos) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
  } else
#endif
  {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
  }
}

template <typename Number>
bool ParseAs(const std::string& field, TColumnValue& value) {
  Number number{};
  if (!ParseNumber(field, number)) return false;
  if constexpr (std::is_same_v<Number, double> || std::is_same_v<Number, uint64_t>)
    value = number;
  else
    value = static_cast<int64_t>(number);
  return true;
}

}  // namespace

void AppendDouble(std::string& out, double value) {
#if defined(__cpp_lib_to_chars)
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
#else
  // A standard library without to_chars of double: the same characters.
  char buffer[kShortestDoubleMax];
  out.append(buffer, WriteShortestDouble(buffer, value));
#endif
}

void AppendColumnValue(std::string& out, TColumnType type, const TColumnValue& value, const TSetting* setting) {
  switch (type) {
    case TColumnType::Int32:
    case TColumnType::Int64: AppendInt(out, std::get<int64_t>(value)); return;
    case TColumnType::UInt64: AppendInt(out, std::get<uint64_t>(value)); return;
    case TColumnType::Real: AppendDouble(out, std::get<double>(value)); return;
    case TColumnType::Choice: out += ChoiceName(*setting, static_cast<int32_t>(std::get<int64_t>(value))); return;
    case TColumnType::Step:
      if (std::get<int64_t>(value) >= 0) AppendInt(out, std::get<int64_t>(value));
      return;
  }
}

bool ParseColumnValue(const std::string& field, TColumnType type, const TSetting* setting, TColumnValue& value) {
  switch (type) {
    case TColumnType::Int32: return ParseAs<int32_t>(field, value);
    case TColumnType::Int64: return ParseAs<int64_t>(field, value);
    case TColumnType::UInt64: return ParseAs<uint64_t>(field, value);
    case TColumnType::Real: return ParseAs<double>(field, value);
    case TColumnType::Choice: {
      int32_t choice = 0;
      if (!ChoiceValue(*setting, field, choice)) return false;
      value = static_cast<int64_t>(choice);
      return true;
    }
    case TColumnType::Step:
      if (field.empty()) {
        value = int64_t{-1};
        return true;
      }
      return ParseAs<int64_t>(field, value);
  }
  return false;
}

double Coverage(int64_t visitedCells, int64_t cells) {
  return cells > 0 ? static_cast<double>(visitedCells) / static_cast<double>(cells) : 0.0;
}
