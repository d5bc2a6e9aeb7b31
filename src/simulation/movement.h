// The movement phase of a step: each agent senses the cells ahead of it,
// chooses its heading and moves one cell. The chemical of a cell comes from
// valueOf(column, row), so that a step can sense a field that is only
// partly updated (several steps in one pass over the field) and the plain
// step the field as it stands.
#pragma once
#include <cstdint>

#include "simulation/agenten.h"
#include "simulation/torus.h"
#include "simulation/world.h"

// The neighbour (column, row) of a cell one step outside the grid, brought
// back onto it the other side.
inline void WrapCell(const TWorld& world, int32_t& column, int32_t& row) {
  column = WrapIndex(column, world.Columns);
  row = WrapIndex(row, world.Rows);
}

// The agent's candidate directions inside its angle window (the window's
// ends rounded to octants, in window order), the chemical of each one's
// cell, their sum (ScentSum) and each one's percentage of it (Shares).
template <class ValueOf>
void SenseWith(const TWorld& world, TAgent& agent, int32_t angleThreshold, const ValueOf& valueOf) {
  double lo = (agent.Heading - angleThreshold) - 22.5;
  double hi = (agent.Heading + angleThreshold) - 22.5;
  NormalizeAngle(lo);
  NormalizeAngle(hi);
  const int first = OctantOf(lo);
  const int last = OctantOf(hi);
  agent.Candidates.clear();
  int octant = first - 1;
  do {
    ++octant;
    if (octant > 8) octant = 1;
    agent.Candidates.push_back(OctantDirection(octant));
  } while (octant != last);

  agent.ScentSum = 0;
  double total = 0;
  double values[8];
  for (size_t n = 0; n < agent.Candidates.size(); ++n) {
    int32_t c = agent.Column + agent.Candidates[n].dx;
    int32_t r = agent.Row + agent.Candidates[n].dy;
    WrapCell(world, c, r);
    values[n] = valueOf(c, r);
    agent.ScentSum += values[n];
    total += values[n];
  }
  agent.Shares.clear();
  for (size_t n = 0; n < agent.Candidates.size(); ++n) agent.Shares.push_back(values[n] / total * 100);
}

// Every agent in turn senses, turns and moves; the cell it moves onto takes
// its Kind as State.
template <class ValueOf>
void MoveAgentsWith(TWorld& world, const TStepSettings& settings, const ValueOf& valueOf) {
  for (TAgent& agent : world.Agents) {
    SenseWith(world, agent, settings.AngleThreshold, valueOf);
    agent.ChangeHeading(settings.AngleThreshold, settings.WiggleThreshold, settings.SelectionMode,
                        world.Random);
    int32_t c = agent.Column + agent.StepX;
    int32_t r = agent.Row + agent.StepY;
    WrapCell(world, c, r);
    agent.Column = c;
    agent.Row = r;
    agent.CenterX = c * world.CellSize + world.HalfCell;
    agent.CenterY = r * world.CellSize + world.HalfCell;
    world.State[world.CellIndex(c, r)] = agent.Kind;
  }
}
