// The step in its plain form, part by part as the rules state it, and the
// world seen as a grid of TCell: the reference the tests (and the
// benchmarks) set the world's fast step against. Nothing of the program
// calls these.
#pragma once
#include <cstdint>
#include <vector>

#include "simulation/cell_P.h"
#include "simulation/movement.h"
#include "simulation/world.h"

// One time step, one part after the other: UpdateField from the lead's
// cell, DrawWorld, MoveAgents, the step count.
void ReferenceStep(TWorld& world, const TStepSettings& settings);

// The field update from the lead cell (leadColumn, leadRow), cell by cell:
// each cell's chemical grows by sqrt(distance * 0.01), the bounds start at
// 0.1 and 99999999999.0, and the lead's cell is visited.
void UpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow);
// The repaint of a step: each cell shaded with the bounds it holds, then
// handed those of the last update; the agents drawn where they stand. The
// pixels follow when a picture is painted.
void DrawWorld(TWorld& world);
// The movement phase on the field as it stands.
void Sense(const TWorld& world, TAgent& agent, int32_t angleThreshold);
void MoveAgents(TWorld& world, const TStepSettings& settings);

// The cell in column `column` and row `row` with every field of a TCell.
TCell CellAt(const TWorld& world, int32_t column, int32_t row);
// Every cell, row by row.
std::vector<TCell> AllCells(const TWorld& world);
