#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sweep/sweep_options.h"
#include "sweep/sweep_settings.h"
#include "platform/capped_file.h"
#include "simulation/csv_columns.h"

// The sweep's CSV: one table of columns from which the header, the writer,
// the reader and the Python module's arrays follow, and the list of the
// formats it has had.

// One row of a sweep's CSV as read back, with its line number (from 1).
struct TSweepCsvRow {
  size_t Line = 0;
  TSweepRun Run;
  TSweepResult Result;
  double Coverage = 0.0;  // as read; checked against visited_cells / cells
};

// A column: its name in the header, the type of its values, the setting
// it holds (if any: for a choice, its names), how a row gets its value and
// how a value read back goes into a row. Writer, reader and the Python
// module's arrays follow from it.
struct TSweepCsvColumn {
  std::string Name;
  TColumnType Type;
  const TSetting* Setting;      // the setting whose value the column holds, or nullptr
  const TSweptSetting* Swept;   // the swept setting, or nullptr
  TColumnValue (*Get)(const TSweepCsvColumn& column, const TSweepRun& run, const TSweepResult& result);
  // Puts a value read back into the row (coverage: the value as read, to be checked).
  void (*Set)(const TSweepCsvColumn& column, TSweepCsvRow& row, const TColumnValue& value);
  // A row of an older format, which lacks the column, gets its value from
  // the others it has; nullptr: every format has the column.
  void (*Absent)(TSweepCsvRow& row) = nullptr;
  // Follows from other columns (coverage): written and checked, never taken from a row.
  bool Derived = false;
};

// Every column, in the order the present format writes them.
const std::vector<TSweepCsvColumn>& SweepCsvColumns();
// The column with that name; nullptr when none.
const TSweepCsvColumn* SweepCsvColumnNamed(const std::string& name);

// The formats of the CSV, oldest first, each the list of its columns in
// order; the last is the one written. Each format has the columns of the
// one before it and more at the end (14 columns, then 15 with sweep_seed),
// and every format is read: a file from an older release still plots and
// merges.
const std::vector<std::vector<const TSweepCsvColumn*>>& SweepCsvFormats();

// The CSV's header line and rows.
std::string SweepCsvHeader();
void AppendSweepRow(std::string& out, const TSweepRun& run, const TSweepResult& result);

// Reads the rows of a sweep's CSV text (one process's, the merged rows of
// its shards, or the shards' CSVs concatenated, headers and all), in the
// order they come; no rows is fine. False with "line N: ..." on anything a
// sweep does not write: a field that does not parse or is out of range, a
// bound that is not finite, a coverage that is not visited_cells / cells, a
// row not written exactly as a sweep writes it, and on rows that cannot be
// one sweep's: a run twice, two sweep seeds, two step counts or agent counts.
bool ParseSweepCsv(const std::string& text, std::vector<TSweepCsvRow>& rows, std::string& error);
// ParseSweepCsv's error for a text with no line at all, not even the header.
constexpr const char* kSweepCsvEmpty = "empty file, no rows";

// Reads a sweep's CSV back for plotting (as ParseSweepCsv): each row's run
// and result in run order, and the settings lists in the order their values
// first appear in run order. False also on a CSV without rows.
bool ReadSweepCsv(const std::string& text, TSweepOptions& options, std::vector<TSweepRun>& runs,
                  std::vector<TSweepResult>& results, std::string& error);

// What a sweep CSV may hold: a line no longer than any row a sweep writes
// (about 200 bytes at most), and no more lines than the rows of one
// process's sweep plus a header for each of up to 10,000 shards. An
// endless input is refused at its first long line (/dev/zero: the first
// kilobyte) or its line past the count.
inline constexpr size_t kMaxSweepCsvLineBytes = 1024;
inline constexpr int64_t kMaxSweepCsvLines = kMaxRunsPerProcess + 10000;
inline constexpr TFileCaps kSweepCsvCaps{
    .MaxLineBytes = kMaxSweepCsvLineBytes, .MaxLines = kMaxSweepCsvLines, .DashIsStandardInput = true};

// The whole of a file, or of standard input for "-"; false with the
// reason (a folder, a read error, a line or a line count past the caps
// above) in error.
bool ReadWholeInput(const std::string& path, std::string& text, std::string& error);
// "standard input" for "-", else the path.
const char* InputName(const std::string& path);
