/*
 * Tabulates distances and field increments by offset from a lead cell on a grid that wraps round,
 * so one table serves every lead position. A row's values are found through the run start for lead
 * row and row, moved by the lead column. Finished tables are shared through a small cache.
 */
#include "simulation/field_table.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

#include "simulation/torus.h"

TFieldTable BuildFieldTable(int32_t columns, int32_t rows, int32_t cellSize) {
  TFieldTable table;
  table.Columns = columns;
  table.Rows = rows;
  table.CellSize = cellSize;
  // Two periods of columns let a row be read without wrapping: with 5 columns and lead column 2
  // the run starts at 3, and column 2 lands on entry 5, offset 0.
  const size_t width = 2 * static_cast<size_t>(columns);
  const int32_t rowOffsets = rows / 2 + 1;
  table.Distance.resize(width * rowOffsets);
  table.Increment.resize(table.Distance.size());
  for (int32_t rowOffset = 0; rowOffset < rowOffsets; ++rowOffset) {
    for (size_t n = 0; n < width; ++n) {
      const int32_t columnOffset = RingOffset(static_cast<int32_t>(n % columns), 0, columns);
      const size_t k = rowOffset * width + n;
      table.Distance[k] = PixelDistance(columnOffset * cellSize, rowOffset * cellSize, 0, 0);
      table.Increment[k] = std::sqrt(table.Distance[k] * 0.01);
    }
  }
  table.RowRun.resize(static_cast<size_t>(rows) * rows);
  for (int32_t leadRow = 0; leadRow < rows; ++leadRow)
    for (int32_t row = 0; row < rows; ++row)
      table.RowRun[static_cast<size_t>(leadRow) * rows + row] =
          static_cast<uint32_t>(RingOffset(row, leadRow, rows) * width);
  return table;
}

size_t FieldTableRun(const TFieldTable& table, int32_t leadColumn, int32_t leadRow, int32_t row) {
  return table.RowRun[static_cast<size_t>(leadRow) * table.Rows + row] + static_cast<size_t>(table.Columns - leadColumn);
}

std::shared_ptr<const TFieldTable> SharedFieldTable(int32_t columns, int32_t rows, int32_t cellSize) {
  static std::mutex mutex;
  static std::deque<std::shared_ptr<const TFieldTable>> kept;  // the most recent last
  constexpr size_t kKept = 4;
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    const TFieldTable& table = **it;
    if (table.Columns == columns && table.Rows == rows && table.CellSize == cellSize) {
      // Copied first, since erase destroys the entry that it refers to.
      std::shared_ptr<const TFieldTable> found = *it;
      kept.erase(it);
      kept.push_back(found);
      return found;
    }
  }
  // Built under the lock, so simultaneous requests for one size build it once.
  kept.push_back(std::make_shared<const TFieldTable>(BuildFieldTable(columns, rows, cellSize)));
  // Callers still holding the dropped table keep it alive.
  if (kept.size() > kKept) kept.pop_front();
  return kept.back();
}
