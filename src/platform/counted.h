#pragma once
#include <cstdint>
#include <string>

// A count with its noun in the right number: "1 run", "0 runs", "3 files".
// `many` defaults to the noun with an "s".
inline std::string Counted(int64_t count, const std::string& one, const std::string& many = "") {
  return std::to_string(count) + ' ' + (count == 1 ? one : many.empty() ? one + 's' : many);
}
