#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "simulation/world.h"

// What the magnified view tells of the cell under the pointer.
struct TCellProbe {
  int32_t Column = 0;
  int32_t Row = 0;
  double Chemical = 0.0;
  bool Visited = false;
  bool AgentHere = false;   // an agent stands on the cell now
  bool AgentShown = false;  // the picture shows an agent's disc centred in it (where it stood a step ago)
};

// The cell that covers pixel (x, y) of the world's picture; none for a
// pixel outside the grid (the picture's edge past the last whole cell, or
// outside the picture).
std::optional<TCellProbe> ProbeCell(const TWorld& world, int32_t x, int32_t y);

// One line: "column 12, row 40: chemical 0.7071067811865476, visited, an
// agent here"; the chemical value in full (the shortest text that reads
// back to the same double).
std::string ProbeText(const TCellProbe& probe);

// A double in full, as ProbeText writes it.
std::string FullDouble(double value);
