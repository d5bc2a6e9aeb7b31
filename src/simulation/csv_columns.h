#pragma once
#include <charconv>
#include <cstdint>
#include <string>
#include <variant>

#include "simulation/settings_table.h"

// What the CSVs' column tables share: the kinds of value a column holds,
// how each is written and how a field is read back. A column of the trace
// or of the sweep's CSV is a name, one of these types and how a row gets
// (and, read back, puts) its value; writers, readers and the Python
// module's arrays all follow from the type.

enum class TColumnType {
  Int32,   // a whole number that fits 32 bits
  Int64,   // a whole number
  UInt64,  // a seed
  Real,    // a double, in its shortest form that reads back identically
  Choice,  // a setting's choice, written by name; held as its value
  Step,    // a step, or an empty field for none (held as -1)
};

// The value of one field: Int32, Int64, Choice and Step hold int64_t,
// UInt64 uint64_t, Real double.
using TColumnValue = std::variant<int64_t, uint64_t, double>;

// Appends a double in its shortest form that reads back identically.
void AppendDouble(std::string& out, double value);
// Appends an integer in decimal, as to_chars writes it.
template <typename Int>
void AppendInt(std::string& out, Int value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Appends a value as its column writes it (a choice by the name its
// setting gives it).
void AppendColumnValue(std::string& out, TColumnType type, const TColumnValue& value, const TSetting* setting);
// Reads a field of a column: false unless the whole field is a value of
// the type (a number that fits, a name of the setting's choices).
bool ParseColumnValue(const std::string& field, TColumnType type, const TSetting* setting, TColumnValue& value);

// Coverage: the share of the cells visited, 0 for no cells.
double Coverage(int64_t visitedCells, int64_t cells);
