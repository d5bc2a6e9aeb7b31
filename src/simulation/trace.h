#pragma once
#include <cstddef>
#include <span>
#include <string>

#include "simulation/csv_columns.h"
#include "simulation/world.h"

// The CSV trace of a run: a header, then after each step one row per agent
// with its state after the move and the field bounds of that step's update.
// Doubles are written in their shortest form that reads back identically.
// One table of columns gives the header, the rows and the Python module's
// array of them.

// A column of the trace: its name, type and the value of agent `agent` of
// the world as it stands after a step.
struct TTraceColumn {
  const char* Name;
  TColumnType Type;
  TColumnValue (*Value)(const TWorld& world, size_t agent);
};
std::span<const TTraceColumn> TraceColumns();

std::string TraceHeader();
void AppendTraceRows(std::string& out, const TWorld& world);
