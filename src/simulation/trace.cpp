#include "simulation/trace.h"

#include <charconv>
#include <version>

#include "platform/shortest_double.h"

std::string TraceHeader() {
  return "step,agent,column,row,heading,step_x,step_y,scent_sum,field_max,field_min\n";
}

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

namespace {
}  // namespace

void AppendTraceRows(std::string& out, const TWorld& world) {
  for (size_t n = 0; n < world.Agents.size(); ++n) {
    const TAgent& agent = world.Agents[n];
    AppendInt(out, world.StepCount);
    out += ',';
    AppendInt(out, n);
    out += ',';
    AppendInt(out, agent.Column);
    out += ',';
    AppendInt(out, agent.Row);
    out += ',';
    AppendInt(out, agent.Heading);
    out += ',';
    AppendInt(out, agent.StepX);
    out += ',';
    AppendInt(out, agent.StepY);
    out += ',';
    AppendDouble(out, agent.ScentSum);
    out += ',';
    AppendDouble(out, world.FieldMax);
    out += ',';
    AppendDouble(out, world.FieldMin);
    out += '\n';
  }
}
