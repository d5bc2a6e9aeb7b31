/*
 * Turns sweep runs and their results into CSV rows and reads such text back under strict checks.
 * One table of columns, built on first use, drives the header, the writer and the reader, so the
 * column order is set in a single place. Text read back is split into lines and fields, parsed
 * column by column, checked for sense, then written again and compared with the original line.
 * Rows that pass must also agree with the first row and bring a new run number. For plotting, the
 * rows are sorted by run number and the lists of swept values are rebuilt from them.
 */
#include "headless/sweep_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "headless/sweep_options.h"
#include "headless/sweep_runs.h"
#include "platform/printable_text.h"
#include "simulation/trace.h"

namespace {


// Parses one field of a CSV row; false when it is not the whole text.
template <typename Number>
bool ParseField(const std::string& text, Number& value) {
  // from_chars takes no leading space or plus sign and stops at the first character it cannot use,
  // so "12x" fails on the pointer test. It does accept "007", and "nan" or "inf" for doubles;
  // SweepRowFault refuses those later.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && !text.empty();
}

// The writer and the check in SweepRowFault both divide here, so equal counts give the very same
// double: 51 of 204 cells is 0.25 both times. Zero cells give 0 instead of a division by zero.
double Coverage(const TSweepResult& result) {
  return result.Cells > 0 ? static_cast<double>(result.VisitedCells) / result.Cells : 0.0;
}

// A column of a whole number kept in the run or in the result.
template <auto Field>
TSweepCsvColumn NumberColumn(const char* name) {
  using TOwner = std::conditional_t<std::is_invocable_v<decltype(Field), const TSweepRun&>, TSweepRun, TSweepResult>;
  // The lambdas capture nothing, since Field is a template argument. TOwner is found by asking
  // whether the member pointer can be applied to a TSweepRun; if not, the member is taken to
  // belong to TSweepResult.
  return {name,
          [](const TSweepCsvColumn&, const TSweepRun& run, const TSweepResult& result, std::string& out) {
            // This must be decided at compile time: applying a member pointer of one struct to the
            // other would not compile, and the branch not taken is dropped.
            if constexpr (std::is_same_v<TOwner, TSweepRun>)
              AppendInt(out, run.*Field);
            else
              AppendInt(out, result.*Field);
          },
          [](const TSweepCsvColumn&, const std::string& field, TSweepCsvRow& row) {
            if constexpr (std::is_same_v<TOwner, TSweepRun>)
              return ParseField(field, row.Run.*Field);
            else
              return ParseField(field, row.Result.*Field);
          }};
}

// A double of the result, in its shortest form that reads back identically.
template <double TSweepResult::*Field>
TSweepCsvColumn DoubleColumn(const char* name) {
  return {name,
          [](const TSweepCsvColumn&, const TSweepRun&, const TSweepResult& result, std::string& out) {
            AppendDouble(out, result.*Field);
          },
          [](const TSweepCsvColumn&, const std::string& field, TSweepCsvRow& row) {
            return ParseField(field, row.Result.*Field);
          }};
}

// The order of the push_back calls is the order of the fields in the file. sweep_seed has to stay
// last, because the older form of header and row is made by leaving off the final column.
std::vector<TSweepCsvColumn> MakeColumns() {
  std::vector<TSweepCsvColumn> columns;
  columns.push_back(NumberColumn<&TSweepRun::Index>("run"));
  // The loop variable is a reference, so the pointer stored in each column leads into
  // kSweptSettings itself. With a copy it would dangle after the loop.
  for (const TSweptSetting& setting : kSweptSettings)
    columns.push_back({setting.Name,
                       [](const TSweepCsvColumn& column, const TSweepRun& run, const TSweepResult&, std::string& out) {
                         out += SweptValueText(*column.Setting, run.*column.Setting->Field);
                       },
                       [](const TSweepCsvColumn& column, const std::string& field, TSweepCsvRow& row) {
                         int32_t& value = row.Run.*column.Setting->Field;
                         // A plain number is only parsed here; its range is checked in
                         // SweepRowFault. A named value is found by writing out each mode from Min
                         // to Max and comparing, so the reader knows exactly the names the writer
                         // uses.
                         if (!column.Setting->Named) return ParseField(field, value);
                         for (int32_t mode = column.Setting->Min; mode <= column.Setting->Max; ++mode)
                           if (field == SweptValueText(*column.Setting, mode)) {
                             value = mode;
                             return true;
                           }
                         return false;
                       },
                       &setting});
  columns.push_back(NumberColumn<&TSweepRun::Agents>("agents"));
  columns.push_back(NumberColumn<&TSweepRun::Seed>("seed"));
  columns.push_back(NumberColumn<&TSweepRun::Steps>("steps"));
  columns.push_back(NumberColumn<&TSweepResult::VisitedCells>("visited_cells"));
  columns.push_back(NumberColumn<&TSweepResult::Cells>("cells"));
  // This column is derived from two others. The reader keeps the parsed value in the row, apart
  // from the result, so that it can be compared with the counts afterwards.
  columns.push_back({"coverage",
                     [](const TSweepCsvColumn&, const TSweepRun&, const TSweepResult& result, std::string& out) {
                       AppendDouble(out, Coverage(result));
                     },
                     [](const TSweepCsvColumn&, const std::string& field, TSweepCsvRow& row) {
                       return ParseField(field, row.Coverage);
                     }});
  columns.push_back(DoubleColumn<&TSweepResult::FieldMax>("field_max"));
  columns.push_back(DoubleColumn<&TSweepResult::FieldMin>("field_min"));
  // Empty when the run never visited every cell.
  columns.push_back({"first_full_coverage_step",
                     [](const TSweepCsvColumn&, const TSweepRun&, const TSweepResult& result, std::string& out) {
                       if (result.FirstFullCoverageStep >= 0) AppendInt(out, result.FirstFullCoverageStep);
                     },
                     [](const TSweepCsvColumn&, const std::string& field, TSweepCsvRow& row) {
                       // Set first, so that an empty field means the run never covered every cell.
                       // A literal "-1" parses to the same value but is refused later, as the
                       // writer leaves the field empty.
                       row.Result.FirstFullCoverageStep = -1;
                       return field.empty() || ParseField(field, row.Result.FirstFullCoverageStep);
                     }});
  columns.push_back(NumberColumn<&TSweepRun::BaseSeed>("sweep_seed"));
  return columns;
}

// Where a column stands in a row.
size_t ColumnIndex(const char* name) {
  // A linear search is enough, since SweepRowFault looks columns up by name just to quote fields
  // in its messages.
  const std::vector<TSweepCsvColumn>& columns = SweepCsvColumns();
  for (size_t n = 0; n < columns.size(); ++n)
    if (columns[n].Name == name) return n;
  return columns.size();  // not reached: names from the table
}

// The header without its line end; with old, as before sweep_seed came.
std::string HeaderLine(bool old) {
  const std::vector<TSweepCsvColumn>& columns = SweepCsvColumns();
  std::string header;
  // With old, the loop stops one column early: of three columns a, b, c it would give "a,b".
  for (size_t n = 0; n + (old ? 1 : 0) < columns.size(); ++n) header += (n ? "," : "") + columns[n].Name;
  return header;
}

}  // namespace

// Appends to text while measuring the first line from offset 0, so text must come in empty. On
// failure it may hold the part read so far.
bool ReadWholeInput(const std::string& path, std::string& text, std::string& error) {
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = true;
  // A folder can be opened for reading, and only the read would fail, so it is caught here with a
  // message of its own. If fstat fails, reading is still tried.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "is a folder";
    ok = false;
  }
  // Checked as the bytes come, so that an endless input (/dev/zero, a pipe
  // that never ends) is refused at once rather than read until memory
  // runs out.
  int64_t lines = 0;
  size_t lineStart = 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    // A signal arrived before any byte did; nothing is lost, so the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    const size_t before = text.size();
    text.append(buffer, static_cast<size_t>(n));
    // Goes through the line ends in the new bytes, then makes one last pass with npos to measure
    // the unfinished tail. lineStart carries over to the next read, so a line split between reads
    // is measured whole. For "abc\nde" the passes measure 3 bytes, then 6 - 4 = 2.
    for (size_t at = text.find('\n', before); ok; at = text.find('\n', at + 1)) {
      const size_t end = at == std::string::npos ? text.size() : at;
      if (end - lineStart > kMaxSweepCsvLineBytes) {
        error = "line " + std::to_string(lines + 1) + " is longer than " + std::to_string(kMaxSweepCsvLineBytes) +
                " bytes, which no sweep CSV line is";
        ok = false;
      } else if (at != std::string::npos && ++lines > kMaxSweepCsvLines) {
        error = "more than " + std::to_string(kMaxSweepCsvLines) + " lines, more than a sweep CSV holds";
        ok = false;
      }
      if (at == std::string::npos) break;
      lineStart = at + 1;
    }
  }
  if (!standardInput) close(fd);
  return ok;
}

// The result may point into path, so it is valid only as long as that string lives unchanged.
const char* InputName(const std::string& path) { return path == "-" ? "standard input" : path.c_str(); }

namespace {

// The first of the checks on one row that fails, as a message; empty when
// the row is one a sweep writes.
std::string SweepRowFault(const std::vector<std::string>& f, const std::string& line, TSweepCsvRow& row) {
  const std::vector<TSweepCsvColumn>& columns = SweepCsvColumns();
  // The caller has made sure that there are either all the fields or exactly one fewer, so
  // indexing the columns by n stays in bounds.
  const bool hasSweepSeed = f.size() == columns.size();
  TSweepRun& run = row.Run;
  TSweepResult& result = row.Result;
  bool parsed = true;
  // Stops at the first field that does not parse. The members after it keep their defaults, which
  // is why the range test below starts with parsed.
  for (size_t n = 0; n < f.size() && parsed; ++n) parsed = columns[n].Read(columns[n], f[n], row);
  auto field = [&f](const char* name) -> const std::string& { return f[ColumnIndex(name)]; };
  bool inRange = parsed && run.Index >= 0 && run.Agents >= 1 && run.Steps >= 0 && result.Cells >= 1 &&
                 result.VisitedCells >= 0 && result.VisitedCells <= result.Cells;
  for (const TSweptSetting& setting : kSweptSettings)
    inRange = inRange && run.*setting.Field >= setting.Min && run.*setting.Field <= setting.Max;
  if (!inRange) return "not a sweep row: " + line;
  // The finite tests are needed beside the order test: a NaN compares false with everything and
  // would pass it.
  if (!std::isfinite(result.FieldMax) || !std::isfinite(result.FieldMin) || result.FieldMin > result.FieldMax)
    return "field_max " + field("field_max") + " and field_min " + field("field_min") + " are not the bounds of a field";
  // Exact comparison works because the written form reads back to the identical double and
  // Coverage repeats the same division.
  if (row.Coverage != Coverage(result))
    return "coverage " + field("coverage") + " is not visited_cells / cells (" + field("visited_cells") + " / " +
           field("cells") + ")";
  // A step adds at most one visited cell; the step that visits the last
  // one is noted, and only then.
  if (result.VisitedCells > run.Steps)
    return "visited_cells " + field("visited_cells") + " in only " + field("steps") + " steps";
  // Full coverage and a noted step must come together: 100 of 100 cells with an empty field fails,
  // and so does 99 of 100 with step 500. Steps count from 1, so 0 is refused too.
  if ((result.FirstFullCoverageStep >= 0) != (result.VisitedCells == result.Cells) ||
      result.FirstFullCoverageStep == 0 || result.FirstFullCoverageStep > run.Steps)
    return "first_full_coverage_step '" + field("first_full_coverage_step") + "' does not fit " +
           field("visited_cells") + " of " + field("cells") + " cells in " + field("steps") + " steps";
  // Run number and seed together determine the sweep's seed. A row without the last column gets it
  // from here; a row with it must agree.
  const uint64_t baseSeed = SweepBaseSeed(run.Seed, run.Index);
  if (!hasSweepSeed) {
    run.BaseSeed = baseSeed;
  } else if (run.BaseSeed != baseSeed) {
    return "seed " + field("seed") + " is not the seed of run " + field("run") + " of sweep seed " +
           field("sweep_seed");
  }
  // Whatever passed so far, the row must read exactly as written by a
  // sweep (no sign, no leading zero, doubles in their shortest form).
  std::string again;
  // BaseSeed has to be set by now, as it is written too. The line end is cut off, and for an older
  // row also everything from the last comma, which is the sweep_seed field.
  AppendSweepRow(again, run, result);
  again.pop_back();
  if (!hasSweepSeed) again.erase(again.rfind(','));
  if (again != line) return "not written as a sweep writes it: " + line + " (a sweep writes " + again + ")";
  return "";
}

}  // namespace

// Built on the first call and kept until the program ends, so references to the table and its
// columns stay valid. The language makes this first call safe from several threads.
const std::vector<TSweepCsvColumn>& SweepCsvColumns() {
  static const std::vector<TSweepCsvColumn> columns = MakeColumns();
  return columns;
}

std::string SweepCsvHeader() { return HeaderLine(false) + "\n"; }

// SweepRowFault compares rows with this output, so a change in how a value is written also changes
// which existing files are accepted.
void AppendSweepRow(std::string& out, const TSweepRun& run, const TSweepResult& result) {
  const std::vector<TSweepCsvColumn>& columns = SweepCsvColumns();
  for (size_t n = 0; n < columns.size(); ++n) {
    if (n > 0) out += ',';
    columns[n].Write(columns[n], run, result, out);
  }
  out += '\n';
}

bool ParseSweepCsv(const std::string& text, std::vector<TSweepCsvRow>& rows, std::string& error) {
  rows.clear();
  // Removing one carriage return per line lets files with CRLF line ends pass the exact
  // comparisons. Blank lines are dropped only at the end; one between rows fails the field count.
  std::vector<std::string> lines = SplitAt(text, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  const std::string header = HeaderLine(false);
  // Files written before the sweep_seed column came.
  const std::string oldHeader = HeaderLine(true);
  if (lines.empty() || (lines.front() != header && lines.front() != oldHeader)) {
    error = "line 1: not the header of a sweep CSV";
    return false;
  }
  // Run number to the line it was first seen on, for the message about duplicates.
  std::map<int64_t, size_t> lineOfRun;
  for (size_t n = 1; n < lines.size(); ++n) {
    if (lines[n] == header || lines[n] == oldHeader) continue;  // shards' CSVs simply concatenated
    const std::string where = "line " + std::to_string(n + 1) + ": ";
    const std::vector<std::string> f = SplitAt(lines[n], ',');
    const size_t count = SweepCsvColumns().size();
    if (f.size() != count && f.size() != count - 1) {
      error = where + std::to_string(f.size()) + " fields, a sweep row has " + std::to_string(count) + " (" +
              std::to_string(count - 1) + " before sweep_seed)";
      return false;
    }
    TSweepCsvRow row;
    row.Line = n + 1;
    const std::string fault = SweepRowFault(f, lines[n], row);
    if (!fault.empty()) {
      // The row's own text, shown without its control bytes.
      error = where + PrintableText(fault);
      return false;
    }
    // Comparing with the first row alone is enough: rows that all equal it equal each other. Older
    // rows can be mixed with newer ones, since their BaseSeed was filled in from the seed.
    if (!rows.empty()) {
      const TSweepRun& first = rows.front().Run;
      const std::string since = " (line " + std::to_string(rows.front().Line) + " has ";
      if (row.Run.BaseSeed != first.BaseSeed) {
        error = where + "a run of sweep seed " + std::to_string(row.Run.BaseSeed) + ", not of one sweep with the rows before" +
                since + "sweep seed " + std::to_string(first.BaseSeed) + ")";
        return false;
      }
      if (row.Run.Steps != first.Steps) {
        error = where + "the runs have different step counts (" + std::to_string(first.Steps) + " and " +
                std::to_string(row.Run.Steps) + ")";
        return false;
      }
      if (row.Run.Agents != first.Agents) {
        error = where + "the runs have different agent counts (" + std::to_string(first.Agents) + " and " +
                std::to_string(row.Run.Agents) + ")";
        return false;
      }
    }
    const auto [twice, fresh] = lineOfRun.emplace(row.Run.Index, row.Line);
    if (!fresh) {
      error = where + "run " + std::to_string(row.Run.Index) + " appears twice (also on line " +
              std::to_string(twice->second) + ")";
      return false;
    }
    rows.push_back(row);
  }
  return true;
}

// Parses into local rows first, so bad input leaves options, runs and results untouched.
// Afterwards runs and results are parallel: the same index means the same row.
bool ReadSweepCsv(const std::string& text, TSweepOptions& options, std::vector<TSweepRun>& runs,
                  std::vector<TSweepResult>& results, std::string& error) {
  std::vector<TSweepCsvRow> rows;
  if (!ParseSweepCsv(text, rows, error)) return false;
  if (rows.empty()) {
    error = "no rows";
    return false;
  }
  // In run order, as the sweep itself summed them: shards concatenated in
  // any order give the very same plot.
  std::sort(rows.begin(), rows.end(),
            [](const TSweepCsvRow& a, const TSweepCsvRow& b) { return a.Run.Index < b.Run.Index; });
  // The lists start with default values, which would otherwise show up as settings that no row
  // has.
  for (const TSweptSetting& setting : kSweptSettings) (options.*setting.Values).clear();
  runs.clear();
  results.clear();
  for (const TSweepCsvRow& row : rows) {
    runs.push_back(row.Run);
    results.push_back(row.Result);
    for (const TSweptSetting& setting : kSweptSettings) {
      std::vector<int32_t>& values = options.*setting.Values;
      // Keeps each value once, in order of first appearance: runs with angles 45, 45, 0, 0 give
      // the list 45, 0.
      if (std::find(values.begin(), values.end(), row.Run.*setting.Field) == values.end())
        values.push_back(row.Run.*setting.Field);
    }
  }
  // Any row would do, as ParseSweepCsv has refused rows that differ in these three. front() is
  // valid because empty input returned above.
  options.Steps = runs.front().Steps;
  options.Agents = runs.front().Agents;
  options.Seed = runs.front().BaseSeed;
  return true;
}

