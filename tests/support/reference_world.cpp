/*
 * Advances the world one step with plain loops over its arrays, and reads the result back as TCell
 * values. ReferenceStep updates the field from the first agent's cell, hands the colour bounds on,
 * moves the agents and only then counts the step, so each part sees what the one before it left.
 * CellAt depends on the lead position and bounds these parts store in the world.
 */
#include "support/reference_world.h"

#include "simulation/field_table.h"

void ReferenceStep(TWorld& world, const TStepSettings& settings) {
  const TAgent& lead = world.Agents.front();
  UpdateField(world, lead.Column, lead.Row);
  DrawWorld(world);
  MoveAgents(world, settings);
  ++world.StepCount;
}

void UpdateField(TWorld& world, int32_t leadColumn, int32_t leadRow) {
  const TFieldTable* table = world.FieldTable.get();
  // The table holds values for one grid shape, so it is fetched again when columns, rows or cell
  // size differ.
  if (!table || table->Columns != world.Columns || table->Rows != world.Rows || table->CellSize != world.CellSize) {
    world.FieldTable = SharedFieldTable(world.Columns, world.Rows, world.CellSize);
    table = world.FieldTable.get();
  }
  uint8_t& visited = world.Visited[world.CellIndex(leadColumn, leadRow)];
  if (!visited) {
    visited = 1;
    // Only a first visit counts, so the total reaches the cell count once. StepCount rises at the
    // end of the step, hence the + 1: coverage completed while it is 9 is recorded as step 10.
    if (++world.VisitedCells == static_cast<int64_t>(world.CellCount()) && world.FirstFullCoverageStep < 0)
      world.FirstFullCoverageStep = world.StepCount + 1;
  }
  // These starting values also limit the result: if every cell stays below 0.1, the maximum
  // remains 0.1.
  double fieldMax = 0.1, fieldMin = 99999999999.0;
  for (int32_t i = 0; i < world.Rows; ++i) {
    // The run starts at the increment for column 0 of this row, as seen from the lead's cell, so j
    // indexes both the table and the world.
    const double* increment = table->Increment.data() + FieldTableRun(*table, leadColumn, leadRow, i);
    for (int32_t j = 0; j < world.Columns; ++j) {
      double& chemical = world.Chemical[world.CellIndex(j, i)];
      chemical += increment[j];
      if (chemical > fieldMax) fieldMax = chemical;
      if (chemical < fieldMin) fieldMin = chemical;
    }
  }
  world.FieldMax = fieldMax;
  world.FieldMin = fieldMin;
  world.LeadColumn = leadColumn;
  world.LeadRow = leadRow;
  world.FieldUpdated = true;
}

void DrawWorld(TWorld& world) {
  // The order matters: shading takes the old scale before the scale takes the new field bounds. If
  // two updates give maxima 5 and 7, the second repaint shades with 5 and leaves 7 for the next.
  world.ShadeMax = world.ScaleMax;
  world.ShadeMin = world.ScaleMin;
  world.ScaleMax = world.FieldMax;
  world.ScaleMin = world.FieldMin;
  world.PaintedAgents.clear();
  for (const TAgent& agent : world.Agents)
    world.PaintedAgents.push_back({agent.CenterX, agent.CenterY, agent.Radius, agent.Heading});
}

void Sense(const TWorld& world, TAgent& agent, int32_t angleThreshold) {
  SenseWith(world, agent, angleThreshold,
            [&](int32_t column, int32_t row) { return world.Chemical[world.CellIndex(column, row)]; });
}

void MoveAgents(TWorld& world, const TStepSettings& settings) {
  MoveAgentsWith(world, settings,
                 [&](int32_t column, int32_t row) { return world.Chemical[world.CellIndex(column, row)]; });
}

TCell CellAt(const TWorld& world, int32_t column, int32_t row) {
  TCell cell(column * world.CellSize + world.HalfCell, row * world.CellSize + world.HalfCell, world.HalfCell);
  const size_t n = world.CellIndex(column, row);
  cell.Chemical = world.Chemical[n];
  cell.Visited = world.Visited[n] != 0;
  cell.State = world.State[n];
  const TFieldTable* table = world.FieldTable.get();
  // Distances are relative to the lead's cell at the last update, so they are filled in only after
  // an update and with a table of matching columns and rows.
  if (world.FieldUpdated && table && table->Columns == world.Columns && table->Rows == world.Rows)
    cell.Distance = table->Distance[FieldTableRun(*table, world.LeadColumn, world.LeadRow, row) + column];
  cell.ScaleMax = world.ScaleMax;
  cell.ScaleMin = world.ScaleMin;
  // The shade uses the bounds of the last repaint, while ScaleMin and ScaleMax above are already
  // those for the next.
  cell.Shade = ShadeOf(cell.Chemical, world.ShadeMin, world.ShadeMax);
  return cell;
}

std::vector<TCell> AllCells(const TWorld& world) {
  std::vector<TCell> cells;
  cells.reserve(world.CellCount());
  for (int32_t i = 0; i < world.Rows; ++i)
    for (int32_t j = 0; j < world.Columns; ++j) cells.push_back(CellAt(world, j, i));
  return cells;
}
