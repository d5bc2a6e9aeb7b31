#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The increments of a field update by a cell's offset from the lead cell.
// A cell's pixel distance from the lead cell depends only on how many
// columns and rows lie between them the short way round the torus, so the
// rounded distances and the increments sqrt(Distance * 0.01) are worked out
// once per grid.
struct TFieldTable {
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t CellSize = 0;
  // Entry [rowOffset * 2 * Columns + columnOffset] for row offsets 0 ..
  // Rows / 2 (the short way round) and column offsets 0 .. 2 * Columns - 1
  // (to the right, modulo Columns). Each row holds its offsets twice over,
  // so that the cells of a grid row find theirs in one run from any lead
  // column: see FieldTableRun.
  std::vector<int32_t> Distance;
  std::vector<double> Increment;  // sqrt(Distance * 0.01)
  // Where the table row of each grid row starts, seen from each lead row:
  // entry [leadRow * Rows + row] is the row offset (the short way round)
  // times 2 * Columns.
  std::vector<uint32_t> RowRun;
};

TFieldTable BuildFieldTable(int32_t columns, int32_t rows, int32_t cellSize);
// The table of a grid, built once and shared: the last few grids' tables
// are kept, so that the runs of a sweep do not build theirs again.
std::shared_ptr<const TFieldTable> SharedFieldTable(int32_t columns, int32_t rows, int32_t cellSize);

// Where the entries of grid row `row` start in the table, seen from the
// lead cell: the cell in column j finds its entry j places further on.
size_t FieldTableRun(const TFieldTable& table, int32_t leadColumn, int32_t leadRow, int32_t row);
