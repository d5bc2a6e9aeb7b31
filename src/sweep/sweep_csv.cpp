#include "sweep/sweep_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include "sweep/sweep_options.h"
#include "sweep/sweep_runs.h"
#include "platform/printable_text.h"
#include "simulation/csv_columns.h"

namespace {

// A column of a number kept in the run or in the result.
template <auto Field, TColumnType Type>
TSweepCsvColumn FieldColumn(const char* name) {
  constexpr bool kOfRun = std::is_invocable_v<decltype(Field), const TSweepRun&>;
  return {name, Type, SettingNamed(name), nullptr,
          [](const TSweepCsvColumn&, const TSweepRun& run, const TSweepResult& result) -> TColumnValue {
            const auto value = [&] {
              if constexpr (kOfRun)
                return run.*Field;
              else
                return result.*Field;
            }();
            if constexpr (Type == TColumnType::Real || Type == TColumnType::UInt64)
              return value;
            else
              return static_cast<int64_t>(value);
          },
          [](const TSweepCsvColumn&, TSweepCsvRow& row, const TColumnValue& value) {
            auto& field = [&]() -> auto& {
              if constexpr (kOfRun)
                return row.Run.*Field;
              else
                return row.Result.*Field;
            }();
            using TField = std::remove_reference_t<decltype(field)>;
            if constexpr (Type == TColumnType::Real)
              field = std::get<double>(value);
            else if constexpr (Type == TColumnType::UInt64)
              field = std::get<uint64_t>(value);
            else
              field = static_cast<TField>(std::get<int64_t>(value));
          }};
}

const char* ColumnOf(TSettingId id) { return ColumnName(SettingOf(id)); }

// The column of a setting: its name, range and value names from the
// settings table, its value the run's.
TSweepCsvColumn SettingColumn(const TSetting& setting, const TSweptSetting* swept) {
  const TColumnType type = setting.Kind == TSettingKind::Choice ? TColumnType::Choice
                           : setting.Kind == TSettingKind::Seed ? TColumnType::UInt64
                                                                : TColumnType::Int32;
  return {ColumnName(setting), type, &setting, swept,
          [](const TSweepCsvColumn& column, const TSweepRun& run, const TSweepResult&) -> TColumnValue {
            if (column.Setting->Kind == TSettingKind::Seed) return run.Seed();
            return int64_t{run.Settings[column.Setting->Id]};
          },
          [](const TSweepCsvColumn& column, TSweepCsvRow& row, const TColumnValue& value) {
            if (column.Setting->Kind == TSettingKind::Seed)
              row.Run.Settings.Seed = std::get<uint64_t>(value);
            else
              row.Run.Settings[column.Setting->Id] = static_cast<int32_t>(std::get<int64_t>(value));
          }};
}

std::vector<TSweepCsvColumn> MakeColumns() {
  std::vector<TSweepCsvColumn> columns;
  columns.push_back(FieldColumn<&TSweepRun::Index, TColumnType::Int64>("run"));
  // The swept settings; the value of a row of an older format without one
  // (a setting swept since) is the setting's default, the value its runs had.
  for (const TSweptSetting& swept : kSweptSettings) columns.push_back(SettingColumn(SettingOf(swept.Id), &swept));
  for (const TSettingId id : {TSettingId::Agents, TSettingId::Seed, TSettingId::Steps})
    columns.push_back(SettingColumn(SettingOf(id), nullptr));
  columns.push_back(FieldColumn<&TSweepResult::VisitedCells, TColumnType::Int64>("visited_cells"));
  columns.push_back(FieldColumn<&TSweepResult::Cells, TColumnType::Int64>("cells"));
  // Follows from the two before: read back to be checked, not kept.
  columns.push_back({"coverage", TColumnType::Real, nullptr, nullptr,
                     [](const TSweepCsvColumn&, const TSweepRun&, const TSweepResult& result) -> TColumnValue {
                       return Coverage(result.VisitedCells, result.Cells);
                     },
                     [](const TSweepCsvColumn&, TSweepCsvRow& row, const TColumnValue& value) {
                       row.Coverage = std::get<double>(value);
                     }});
  columns.back().Derived = true;
  columns.push_back(FieldColumn<&TSweepResult::FieldMax, TColumnType::Real>("field_max"));
  columns.push_back(FieldColumn<&TSweepResult::FieldMin, TColumnType::Real>("field_min"));
  // Empty when the run never visited every cell.
  columns.push_back(FieldColumn<&TSweepResult::FirstFullCoverageStep, TColumnType::Step>("first_full_coverage_step"));
  // The seed the sweep's run seeds derive from; a row without it tells it
  // by its seed and run.
  TSweepCsvColumn sweepSeed = FieldColumn<&TSweepRun::BaseSeed, TColumnType::UInt64>("sweep_seed");
  sweepSeed.Absent = [](TSweepCsvRow& row) { row.Run.BaseSeed = SweepBaseSeed(row.Run.Seed(), row.Run.Index); };
  columns.push_back(sweepSeed);
  return columns;
}

// What each format added to the one before, by column name: every format
// is the columns of all the lists up to its own. A new column goes into a
// list of its own at the end, so that every older file still reads.
std::vector<std::vector<std::string>> FormatAdditions() {
  // The first format: the run, the settings swept from the start (the
  // first four the runs nest), agents, seed, steps and the results.
  constexpr int32_t kSweptInTheFirstFormat = 4;
  std::vector<std::string> first = {"run"};
  for (const TSweptSetting& swept : kSweptSettings)
    if (SettingOf(swept.Id).SweepOrder <= kSweptInTheFirstFormat) first.push_back(swept.Name);
  first.insert(first.end(), {ColumnOf(TSettingId::Agents), ColumnOf(TSettingId::Seed), ColumnOf(TSettingId::Steps),
                             "visited_cells", "cells", "coverage", "field_max", "field_min",
                             "first_full_coverage_step"});
  return {first, {"sweep_seed"}};
}

std::vector<std::vector<const TSweepCsvColumn*>> MakeFormats() {
  std::vector<std::vector<const TSweepCsvColumn*>> formats;
  std::vector<const TSweepCsvColumn*> columns;
  for (const std::vector<std::string>& added : FormatAdditions()) {
    for (const std::string& name : added) columns.push_back(SweepCsvColumnNamed(name));
    formats.push_back(columns);
  }
  return formats;
}

// The header of a format, without its line end.
std::string HeaderLine(const std::vector<const TSweepCsvColumn*>& format) {
  std::string header;
  for (const TSweepCsvColumn* column : format) header += (header.empty() ? "" : ",") + column->Name;
  return header;
}

// A row in the columns of a format, without its line end.
std::string RowLine(const std::vector<const TSweepCsvColumn*>& format, const TSweepRun& run,
                    const TSweepResult& result) {
  std::string line;
  for (const TSweepCsvColumn* column : format) {
    if (column != format.front()) line += ',';
    AppendColumnValue(line, column->Type, column->Get(*column, run, result), column->Setting);
  }
  return line;
}

}  // namespace

bool ReadWholeInput(const std::string& path, std::string& text, std::string& error) {
  TCappedFile file = ReadCappedFile(path, kSweepCsvCaps);
  switch (file.Fault) {
    case TFileFault::None:
      text = std::move(file.Text);
      return true;
    case TFileFault::Open:
    case TFileFault::Read:
    case TFileFault::Folder:
      error = FileAccessFaultText(file);
      break;
    case TFileFault::LineTooLong:
      error = "line " + std::to_string(file.Line) + " is longer than " + std::to_string(kMaxSweepCsvLineBytes) +
              " bytes, which no sweep CSV line is";
      break;
    case TFileFault::TooManyLines:
      error = "more than " + std::to_string(kMaxSweepCsvLines) + " lines, more than a sweep CSV holds";
      break;
    case TFileFault::TooLarge:  // the caps above set no byte count
      error = "more than " + std::to_string(kSweepCsvCaps.MaxBytes) + " bytes";
      break;
  }
  return false;
}

const char* InputName(const std::string& path) { return path == "-" ? "standard input" : path.c_str(); }

namespace {

// Where a column stands in a format; the format's size when it has none.
size_t ColumnIndex(const std::vector<const TSweepCsvColumn*>& format, const char* name) {
  for (size_t n = 0; n < format.size(); ++n)
    if (format[n]->Name == name) return n;
  return format.size();
}

// The first of the checks on one row of a format that fails, as a message;
// empty when the row is one a sweep writes.
std::string SweepRowFault(const std::vector<const TSweepCsvColumn*>& format, const std::vector<std::string>& f,
                          const std::string& line, TSweepCsvRow& row) {
  TSweepRun& run = row.Run;
  TSweepResult& result = row.Result;
  bool parsed = true;
  for (size_t n = 0; n < f.size() && parsed; ++n) {
    TColumnValue value;
    parsed = ParseColumnValue(f[n], format[n]->Type, format[n]->Setting, value);
    if (parsed) format[n]->Set(*format[n], row, value);
  }
  auto field = [&](const char* name) -> const std::string& { return f[ColumnIndex(format, name)]; };
  const bool hasSweepSeed = ColumnIndex(format, "sweep_seed") < format.size();
  bool inRange = parsed && run.Index >= 0 && run.Settings[TSettingId::Agents] >= 1 && run.Settings[TSettingId::Steps] >= 0 && result.Cells >= 1 &&
                 result.VisitedCells >= 0 && result.VisitedCells <= result.Cells;
  for (const TSweptSetting& setting : kSweptSettings)
    inRange = inRange && run.Settings[setting.Id] >= setting.Min && run.Settings[setting.Id] <= setting.Max;
  if (!inRange) return "not a sweep row: " + line;
  if (!std::isfinite(result.FieldMax) || !std::isfinite(result.FieldMin) || result.FieldMin > result.FieldMax)
    return "field_max " + field("field_max") + " and field_min " + field("field_min") + " are not the bounds of a field";
  if (row.Coverage != Coverage(result.VisitedCells, result.Cells))
    return "coverage " + field("coverage") + " is not visited_cells / cells (" + field("visited_cells") + " / " +
           field("cells") + ")";
  // A step adds at most one visited cell; the step that visits the last
  // one is noted, and only then.
  if (result.VisitedCells > run.Settings[TSettingId::Steps])
    return "visited_cells " + field("visited_cells") + " in only " + field("steps") + " steps";
  if ((result.FirstFullCoverageStep >= 0) != (result.VisitedCells == result.Cells) ||
      result.FirstFullCoverageStep == 0 || result.FirstFullCoverageStep > run.Settings[TSettingId::Steps])
    return "first_full_coverage_step '" + field("first_full_coverage_step") + "' does not fit " +
           field("visited_cells") + " of " + field("cells") + " cells in " + field("steps") + " steps";
  // The columns of later formats take their values from these.
  for (const TSweepCsvColumn& column : SweepCsvColumns())
    if (ColumnIndex(format, column.Name.c_str()) == format.size() && column.Absent) column.Absent(row);
  if (hasSweepSeed && run.BaseSeed != SweepBaseSeed(run.Seed(), run.Index))
    return "seed " + field("seed") + " is not the seed of run " + field("run") + " of sweep seed " +
           field("sweep_seed");
  // Whatever passed so far, the row must read exactly as written by a
  // sweep (no sign, no leading zero, doubles in their shortest form).
  const std::string again = RowLine(format, run, result);
  if (again != line) return "not written as a sweep writes it: " + line + " (a sweep writes " + again + ")";
  return "";
}

// "15 (14 before sweep_seed)": the fields of a row of each format, the
// newest first, each older one with the column that came after it.
std::string FieldCounts() {
  const auto& formats = SweepCsvFormats();
  std::string text = std::to_string(formats.back().size());
  for (size_t n = formats.size() - 1; n-- > 0;)
    text += std::string(n + 2 == formats.size() ? " (" : ", ") + std::to_string(formats[n].size()) + " before " +
            formats[n + 1][formats[n].size()]->Name;
  return text + (formats.size() > 1 ? ")" : "");
}

}  // namespace

const std::vector<TSweepCsvColumn>& SweepCsvColumns() {
  static const std::vector<TSweepCsvColumn> columns = MakeColumns();
  return columns;
}

const TSweepCsvColumn* SweepCsvColumnNamed(const std::string& name) {
  for (const TSweepCsvColumn& column : SweepCsvColumns())
    if (column.Name == name) return &column;
  return nullptr;
}

const std::vector<std::vector<const TSweepCsvColumn*>>& SweepCsvFormats() {
  static const std::vector<std::vector<const TSweepCsvColumn*>> formats = MakeFormats();
  return formats;
}

std::string SweepCsvHeader() { return HeaderLine(SweepCsvFormats().back()) + "\n"; }

void AppendSweepRow(std::string& out, const TSweepRun& run, const TSweepResult& result) {
  out += RowLine(SweepCsvFormats().back(), run, result);
  out += '\n';
}

bool ParseSweepCsv(const std::string& text, std::vector<TSweepCsvRow>& rows, std::string& error) {
  rows.clear();
  std::vector<std::string> lines = SplitAt(text, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The header of every format: files of an older release read too.
  const auto& formats = SweepCsvFormats();
  std::vector<std::string> headers;
  for (const auto& format : formats) headers.push_back(HeaderLine(format));
  auto isHeader = [&](const std::string& line) {
    return std::find(headers.begin(), headers.end(), line) != headers.end();
  };
  if (lines.empty()) {
    error = kSweepCsvEmpty;
    return false;
  }
  if (!isHeader(lines.front())) {
    // A row of some format where the header belongs: the header was cut off.
    const std::vector<std::string> f = SplitAt(lines.front(), ',');
    const bool rowFirst = std::any_of(formats.begin(), formats.end(), [&](const auto& format) {
      TSweepCsvRow row;
      return format.size() == f.size() && SweepRowFault(format, f, lines.front(), row).empty();
    });
    error = rowFirst ? "line 1: a row, no header before it (a sweep CSV starts with " + headers.back() + ")"
                     : "line 1: not the header of a sweep CSV";
    return false;
  }
  std::map<int64_t, size_t> lineOfRun;
  for (size_t n = 1; n < lines.size(); ++n) {
    if (isHeader(lines[n])) continue;  // shards' CSVs simply concatenated
    const std::string where = "line " + std::to_string(n + 1) + ": ";
    const std::vector<std::string> f = SplitAt(lines[n], ',');
    // Each format has its own count of fields.
    const auto format = std::find_if(formats.begin(), formats.end(),
                                     [&](const auto& columns) { return columns.size() == f.size(); });
    if (format == formats.end()) {
      error = where + std::to_string(f.size()) + " fields, a sweep row has " + FieldCounts();
      return false;
    }
    TSweepCsvRow row;
    row.Line = n + 1;
    const std::string fault = SweepRowFault(*format, f, lines[n], row);
    if (!fault.empty()) {
      // The row's own text, shown without its control bytes.
      error = where + PrintableText(fault);
      return false;
    }
    if (!rows.empty()) {
      const TSweepRun& first = rows.front().Run;
      const std::string since = " (line " + std::to_string(rows.front().Line) + " has ";
      if (row.Run.BaseSeed != first.BaseSeed) {
        error = where + "a run of sweep seed " + std::to_string(row.Run.BaseSeed) + ", not of one sweep with the rows before" +
                since + "sweep seed " + std::to_string(first.BaseSeed) + ")";
        return false;
      }
      if (row.Run.Settings[TSettingId::Steps] != first.Settings[TSettingId::Steps]) {
        error = where + "the runs have different step counts (" + std::to_string(first.Settings[TSettingId::Steps]) + " and " +
                std::to_string(row.Run.Settings[TSettingId::Steps]) + ")";
        return false;
      }
      if (row.Run.Settings[TSettingId::Agents] != first.Settings[TSettingId::Agents]) {
        error = where + "the runs have different agent counts (" + std::to_string(first.Settings[TSettingId::Agents]) + " and " +
                std::to_string(row.Run.Settings[TSettingId::Agents]) + ")";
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
  for (const TSweptSetting& setting : kSweptSettings) options.Lists[setting.Id].clear();
  runs.clear();
  results.clear();
  for (const TSweepCsvRow& row : rows) {
    runs.push_back(row.Run);
    results.push_back(row.Result);
    for (const TSweptSetting& setting : kSweptSettings) {
      std::vector<int32_t>& values = options.Lists[setting.Id];
      if (std::find(values.begin(), values.end(), row.Run.Settings[setting.Id]) == values.end())
        values.push_back(row.Run.Settings[setting.Id]);
    }
  }
  options.Settings[TSettingId::Steps] = runs.front().Settings[TSettingId::Steps];
  options.Settings[TSettingId::Agents] = runs.front().Settings[TSettingId::Agents];
  options.Settings.Seed = runs.front().BaseSeed;
  return true;
}

