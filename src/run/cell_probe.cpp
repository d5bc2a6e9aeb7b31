/*
 * Turns a pixel of the world's picture into its grid cell, gathers that cell's state, and words it
 * as one line of text. ProbeText takes the finished probe and needs no world.
 */
#include "run/cell_probe.h"

#include "platform/shortest_double.h"

std::optional<TCellProbe> ProbeCell(const TWorld& world, int32_t x, int32_t y) {
  // Negatives must go before the division, which truncates toward zero: with cells of 4 pixels, x
  // = -3 would give column 0.
  if (!world.Exists || world.CellSize <= 0 || x < 0 || y < 0) return std::nullopt;
  const int32_t column = x / world.CellSize;
  const int32_t row = y / world.CellSize;
  if (column >= world.Columns || row >= world.Rows) return std::nullopt;
  TCellProbe probe;
  probe.Column = column;
  probe.Row = row;
  const size_t index = world.CellIndex(column, row);
  probe.Chemical = world.Chemical[index];
  probe.Visited = world.Visited[index] != 0;
  for (const TAgent& agent : world.Agents)
    if (agent.Column == column && agent.Row == row) probe.AgentHere = true;
  // Marks hold pixel centres, so they are divided back to cells before comparing.
  for (const TAgentMark& mark : world.PaintedAgents)
    if (mark.CenterX / world.CellSize == column && mark.CenterY / world.CellSize == row) probe.AgentShown = true;
  return probe;
}

std::string FullDouble(double value) {
  char text[kShortestDoubleMax];
  // The returned length bounds the string, so no terminator is needed.
  return std::string(text, WriteShortestDouble(text, value));
}

std::string ProbeText(const TCellProbe& probe) {
  std::string text = "column " + std::to_string(probe.Column) + ", row " + std::to_string(probe.Row) +
                     ": chemical " + FullDouble(probe.Chemical) + (probe.Visited ? ", visited" : ", not visited");
  if (probe.AgentHere) text += ", an agent here";
  if (probe.AgentShown && !probe.AgentHere) text += ", the agent drawn here has moved on";
  return text;
}
