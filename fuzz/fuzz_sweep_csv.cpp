// The sweep CSV reader (--from-csv, --resume), the one parser of data from
// outside: the input is the file's text. The reader must refuse it with a
// message naming the line (or, for a file of no text, saying it is empty), or give rows that are one sweep's: each written
// back exactly as it came, no run twice, one sweep seed, one step count.
// Accepted rows then go through the plot's summary.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "sweep/sweep.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<TSweepCsvRow> rows;
  std::string error;
  if (!ParseSweepCsv(text, rows, error)) {
    // A file without a line of text has no line to name.
    bool blank = true;
    for (const std::string& line : SplitAt(text, '\n')) blank = blank && (line.empty() || line == "\r");
    Check(blank ? error == kSweepCsvEmpty : error.rfind("line ", 0) == 0);
    Check(error.find('\n') == std::string::npos);
    return 0;
  }
  std::set<int64_t> indexes;
  std::string again = SweepCsvHeader();
  size_t previousLine = 1;
  for (const TSweepCsvRow& row : rows) {
    Check(row.Line > previousLine);
    previousLine = row.Line;
    Check(indexes.insert(row.Run.Index).second);
    Check(row.Run.BaseSeed == rows.front().Run.BaseSeed);
    Check(row.Run.Settings[TSettingId::Steps] == rows.front().Run.Settings[TSettingId::Steps]);
    Check(row.Run.Settings[TSettingId::Agents] == rows.front().Run.Settings[TSettingId::Agents]);
    Check(SweepRunSeed(row.Run.BaseSeed, row.Run.Index) == row.Run.Seed());
    Check(std::isfinite(row.Result.FieldMax) && std::isfinite(row.Result.FieldMin));
    Check(row.Result.VisitedCells >= 0 && row.Result.VisitedCells <= row.Result.Cells);
    AppendSweepRow(again, row.Run, row.Result);
  }
  // Written back, the rows read the same.
  std::vector<TSweepCsvRow> reread;
  Check(ParseSweepCsv(again, reread, error));
  Check(reread.size() == rows.size());
  for (size_t n = 0; n < rows.size(); ++n) {
    std::string a, b;
    AppendSweepRow(a, rows[n].Run, rows[n].Result);
    AppendSweepRow(b, reread[n].Run, reread[n].Result);
    Check(a == b);
  }

  TSweepOptions options;
  std::vector<TSweepRun> runs;
  std::vector<TSweepResult> results;
  if (!ReadSweepCsv(text, options, runs, results, error)) {
    Check(rows.empty());
    return 0;
  }
  Check(runs.size() == rows.size());
  Check(std::is_sorted(runs.begin(), runs.end(),
                       [](const TSweepRun& a, const TSweepRun& b) { return a.Index < b.Index; }));
  std::string xName, seriesName;
  if (!SweepPlotAxes(options, xName, seriesName, error)) return 0;
  const TSweepSummary summary = SummarizeSweep(options, runs, results, std::vector<bool>(runs.size(), true));
  int64_t counted = 0;
  for (const auto& line : summary.Points)
    for (const TSweepPoint& point : line) {
      counted += point.Runs;
      if (point.Runs > 0) Check(point.Min <= point.Mean && point.Mean <= point.Max);
    }
  Check(counted == static_cast<int64_t>(runs.size()));
  return 0;
}
