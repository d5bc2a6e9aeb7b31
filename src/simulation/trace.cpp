/*
 * Writes the state of a world as CSV text, one row per agent. One table pairs each column's name
 * and type with a function that reads its value, and both the header and the rows walk that table,
 * so they cannot disagree in order or number of columns.
 */
#include "simulation/trace.h"

namespace {

using T = TColumnType;

// Int32 columns still hand over an int64_t; their narrower width stands only in the type beside
// the name.
const TTraceColumn kTraceColumns[] = {
    {"step", T::Int64, [](const TWorld& w, size_t) -> TColumnValue { return w.StepCount; }},
    {"agent", T::Int64, [](const TWorld&, size_t n) -> TColumnValue { return static_cast<int64_t>(n); }},
    {"column", T::Int32, [](const TWorld& w, size_t n) -> TColumnValue { return int64_t{w.Agents[n].Column}; }},
    {"row", T::Int32, [](const TWorld& w, size_t n) -> TColumnValue { return int64_t{w.Agents[n].Row}; }},
    {"heading", T::Int32, [](const TWorld& w, size_t n) -> TColumnValue { return int64_t{w.Agents[n].Heading}; }},
    {"step_x", T::Int32, [](const TWorld& w, size_t n) -> TColumnValue { return int64_t{w.Agents[n].StepX}; }},
    {"step_y", T::Int32, [](const TWorld& w, size_t n) -> TColumnValue { return int64_t{w.Agents[n].StepY}; }},
    {"scent_sum", T::Real, [](const TWorld& w, size_t n) -> TColumnValue { return w.Agents[n].ScentSum; }},
    {"field_max", T::Real, [](const TWorld& w, size_t) -> TColumnValue { return w.FieldMax; }},
    {"field_min", T::Real, [](const TWorld& w, size_t) -> TColumnValue { return w.FieldMin; }},
};

}  // namespace

std::span<const TTraceColumn> TraceColumns() { return kTraceColumns; }

std::string TraceHeader() {
  std::string header;
  for (const TTraceColumn& column : kTraceColumns) {
    if (!header.empty()) header += ',';
    header += column.Name;
  }
  header += '\n';
  return header;
}

// Reads the world as it stands, so call it after each step and before the next. With two agents
// after step 7 the rows begin "7,0," and "7,1,".
void AppendTraceRows(std::string& out, const TWorld& world) {
  for (size_t n = 0; n < world.Agents.size(); ++n) {
    bool first = true;
    for (const TTraceColumn& column : kTraceColumns) {
      if (!first) out += ',';
      first = false;
      AppendColumnValue(out, column.Type, column.Value(world, n), nullptr);
    }
    out += '\n';
  }
}
