#include "simulation/field_table.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "simulation/world.h"

namespace {

// How far index lies from lead the short way round a ring of count cells,
// 0 .. count / 2. A cell more than half the ring away is measured from its
// copy on the other side; at exactly half both ways are equally long.
int32_t RingOffset(int32_t index, int32_t lead, int32_t count) {
  int32_t offset = index - lead;
  if (offset < 0) offset += count;
  return offset <= count - offset ? offset : count - offset;
}

}  // namespace

TFieldTable BuildFieldTable(int32_t columns, int32_t rows, int32_t cellSize) {
  TFieldTable table;
  table.Columns = columns;
  table.Rows = rows;
  table.CellSize = cellSize;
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
  const int32_t largest = table.Distance.empty() ? 0 : *std::max_element(table.Distance.begin(), table.Distance.end());
  table.IncrementOfDistance.resize(static_cast<size_t>(largest) + 1);
  for (int32_t d = 0; d <= largest; ++d) table.IncrementOfDistance[d] = std::sqrt(d * 0.01);
  return table;
}

size_t FieldTableRun(const TFieldTable& table, int32_t leadColumn, int32_t leadRow, int32_t row) {
  const size_t rowOffset = static_cast<size_t>(RingOffset(row, leadRow, table.Rows));
  return rowOffset * 2 * table.Columns + (table.Columns - leadColumn);
}

TFieldBounds AdvanceField(std::vector<double>& field, const TFieldTable& table, int32_t leadColumn,
                          int32_t leadRow) {
  // Two values at a time in SSE2 registers, in two pairs of lanes so that a
  // comparison need not wait for the one before. The bounds of a set of
  // values do not depend on the order in which they are compared, and
  // maxpd(v, m) is exactly "v > m ? v : m", the rule of TFieldBounds::Add.
  const TFieldBounds start;
  __m128d high0 = _mm_set1_pd(start.Max), high1 = high0;
  __m128d low0 = _mm_set1_pd(start.Min), low1 = low0;
  TFieldBounds rest;
  const int32_t columns = table.Columns;
  for (int32_t i = 0; i < table.Rows; ++i) {
    double* values = &field[static_cast<size_t>(i) * columns];
    const double* increments = &table.Increment[FieldTableRun(table, leadColumn, leadRow, i)];
    int32_t j = 0;
    for (; j + 4 <= columns; j += 4) {
      const __m128d a = _mm_add_pd(_mm_loadu_pd(values + j), _mm_loadu_pd(increments + j));
      const __m128d b = _mm_add_pd(_mm_loadu_pd(values + j + 2), _mm_loadu_pd(increments + j + 2));
      _mm_storeu_pd(values + j, a);
      _mm_storeu_pd(values + j + 2, b);
      high0 = _mm_max_pd(a, high0);
      high1 = _mm_max_pd(b, high1);
      low0 = _mm_min_pd(a, low0);
      low1 = _mm_min_pd(b, low1);
    }
    for (; j < columns; ++j) {
      values[j] += increments[j];
      rest.Add(values[j]);
    }
  }
  double high[2], low[2];
  _mm_storeu_pd(high, _mm_max_pd(high0, high1));
  _mm_storeu_pd(low, _mm_min_pd(low0, low1));
  TFieldBounds bounds = rest;
  bounds.Max = std::max({bounds.Max, high[0], high[1]});
  bounds.Min = std::min({bounds.Min, low[0], low[1]});
  return bounds;
}
