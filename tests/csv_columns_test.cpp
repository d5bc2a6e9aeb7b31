/*
 * Runs short sweeps and simulations in memory, turns them into CSV text and parses that text
 * again, comparing what comes back with what was written. Older sweep formats are covered twice:
 * by cutting fresh rows down to each format's column count, and by a literal text in the 14-column
 * layout. The later tests go below whole sweep rows to single column types, the trace's rows and
 * the coverage quotient.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sweep/sweep.h"
#include "sweep/sweep_csv.h"
#include "sweep/sweep_options.h"
#include "simulation/csv_columns.h"
#include "simulation/trace.h"
#include "simulation/world.h"

// The trace's and the sweep CSV's column tables: each column writes what
// it reads back, and every format of the sweep's CSV, old ones too, reads.

namespace {

// Rows as a sweep of the previous releases wrote them (--angle 0,90
// --runs 2 --steps 200 --seed 1), in the format before sweep_seed and in
// the present one.
const char* const kBeforeSweepSeed =
    "run,angle,wiggle,cell_size,selection,agents,seed,steps,visited_cells,cells,coverage,field_max,field_min,"
    "first_full_coverage_step\n"
    "0,0,0,4,hill,1,10451216379200822465,200,101,10201,0.009900990099009901,303.10835096667853,"
    "188.40021335807046,\n"
    "1,0,0,4,hill,1,13757245211066428519,200,101,10201,0.009900990099009901,303.10835096667853,"
    "188.40021335807046,\n";

// Does the sweep the arguments describe, run after run in index order, and returns its CSV with
// the header. The arguments must name a seed, since Settings.Seed is dereferenced without a test.
std::string Rows(const std::vector<std::string>& args) {
  TSweepOptions options;
  std::string error;
  EXPECT_TRUE(ParseSweepOptions(args, options, error)) << error;
  const uint64_t seed = *options.Settings.Seed;
  std::string csv = SweepCsvHeader();
  for (int64_t index = 0; index < SweepRunCount(options); ++index) {
    TSweepRun run = SweepRunAt(options, seed, index);
    TSweepResult result;
    TWorld world;
    RunSweepPoint(world, run, result, nullptr);
    AppendSweepRow(csv, run, result);
  }
  return csv;
}

// The rows without the columns after the first `count` of each line.
std::string FirstColumns(const std::string& csv, size_t count) {
  std::string out;
  size_t start = 0;
  while (start < csv.size()) {
    // The text has to end in a newline: without one, end is npos, npos + 1 is 0, and the walk
    // would start over.
    const size_t end = csv.find('\n', start);
    const std::string line = csv.substr(start, end - start);
    size_t cut = 0;
    // Moves cut to the comma that ends column `count`. For "a,b,c" and a count of 2 it goes to 1
    // and then 3, leaving "a,b"; a count of 3 finds no third comma, and the whole line stays.
    for (size_t n = 0; n < count && cut != std::string::npos; ++n) cut = line.find(',', cut + (n ? 1 : 0));
    out += (cut == std::string::npos ? line : line.substr(0, cut)) + "\n";
    start = end + 1;
  }
  return out;
}

TEST(CsvColumnsTest, EveryFormatOfTheSweepCsvReadsAndEachAddsColumnsOnlyAtTheEnd) {
  const auto& formats = SweepCsvFormats();
  ASSERT_FALSE(formats.empty());
  for (size_t n = 1; n < formats.size(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_GT(formats[n].size(), formats[n - 1].size());
    for (size_t c = 0; c < formats[n - 1].size(); ++c) EXPECT_EQ(formats[n][c], formats[n - 1][c]);
    // A column a format lacks gets its value some other way.
    for (size_t c = formats[n - 1].size(); c < formats[n].size(); ++c)
      EXPECT_NE(formats[n][c]->Absent, nullptr) << formats[n][c]->Name;
  }
  // The written format is the last, and has every column.
  EXPECT_EQ(formats.back().size(), SweepCsvColumns().size());

  // Every format's rows of a real sweep read back as the same runs.
  const std::string csv = Rows({"--angle", "0,90", "--selection", "hill,roulette", "--runs", "2", "--steps", "150",
                                "--seed", "9"});
  std::vector<TSweepCsvRow> full;
  std::string error;
  ASSERT_TRUE(ParseSweepCsv(csv, full, error)) << error;
  // Two angles by two selections by two runs.
  ASSERT_EQ(full.size(), 8u);
  for (const auto& format : formats) {
    SCOPED_TRACE(format.size());
    std::vector<TSweepCsvRow> rows;
    ASSERT_TRUE(ParseSweepCsv(FirstColumns(csv, format.size()), rows, error)) << error;
    ASSERT_EQ(rows.size(), full.size());
    for (size_t n = 0; n < rows.size(); ++n) {
      EXPECT_TRUE(SameRun(rows[n].Run, full[n].Run)) << n;
      // Must hold also for a format without the sweep_seed column, where the seed has to be worked
      // out from what the row does carry.
      EXPECT_EQ(rows[n].Run.BaseSeed, 9u) << n;
      EXPECT_EQ(rows[n].Result.VisitedCells, full[n].Result.VisitedCells) << n;
      EXPECT_EQ(rows[n].Result.FieldMax, full[n].Result.FieldMax) << n;
    }
  }
}

TEST(CsvColumnsTest, AFileOfThePreviousReleaseStillReads) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool Reads;
    const char* Error;
  };
  const std::string old = kBeforeSweepSeed;
  const std::string header14 = old.substr(0, old.find('\n') + 1);
  const std::string row14 = old.substr(old.find('\n') + 1);
  // The second case puts a 15-column header before the old text, so the parser has to change
  // format at a later header line. In the fourth, the 14 fields of the first row, the last one
  // empty, gain two more and make 16.
  const TCase cases[] = {
      {"14 columns, before sweep_seed", old, true, ""},
      {"14 columns after a 15-column file", SweepCsvHeader() + old, true, ""},
      {"13 fields", header14 + "0,0,0,4,hill,1,10451216379200822465,200,101,10201,0.009900990099009901,1,0\n", false,
       "line 2: 13 fields, a sweep row has 15 (14 before sweep_seed)"},
      {"16 fields", header14 + row14.substr(0, row14.find('\n')) + ",1,2\n", false,
       "line 2: 16 fields, a sweep row has 15 (14 before sweep_seed)"},
      {"a header of neither format", "run,angle\n", false, "line 1: not the header of a sweep CSV"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TSweepCsvRow> rows;
    std::string error;
    EXPECT_EQ(ParseSweepCsv(c.Text, rows, error), c.Reads) << error;
    if (!c.Reads) {
      EXPECT_EQ(error, c.Error);
      continue;
    }
    ASSERT_EQ(rows.size(), 2u);
    // The sweep seed follows from the run's seed and index: the same for both.
    EXPECT_EQ(rows[0].Run.BaseSeed, 1u);
    EXPECT_EQ(rows[1].Run.BaseSeed, 1u);
    EXPECT_EQ(rows[1].Run.Index, 1);
    // Both rows end in a comma: an empty first_full_coverage_step reads as -1, not as step 0 or an
    // error.
    EXPECT_EQ(rows[1].Result.FirstFullCoverageStep, -1);
  }
}

TEST(CsvColumnsTest, EachTypeWritesWhatItReadsAndRefusesWhatItDoesNotWrite) {
  // A choice is written as a name, so reading and writing it takes the setting it belongs to; the
  // other types pass nullptr.
  const TSetting* selection = &SettingOf(TSettingId::Selection);
  struct TCase {
    TColumnType Type;
    const TSetting* Setting;
    const char* Field;
    bool Reads;
  };
  // Several fields sit on either side of a limit: 2147483647 is the largest int32_t, and one more
  // is refused, not wrapped. 1e400 is past the range of a double, and "Hill" shows that upper and
  // lower case differ.
  const TCase cases[] = {
      {TColumnType::Int32, nullptr, "2147483647", true},   {TColumnType::Int32, nullptr, "2147483648", false},
      {TColumnType::Int32, nullptr, "-7", true},           {TColumnType::Int32, nullptr, "7x", false},
      {TColumnType::Int32, nullptr, "", false},            {TColumnType::Int64, nullptr, "9223372036854775807", true},
      {TColumnType::Int64, nullptr, "9223372036854775808", false},
      {TColumnType::UInt64, nullptr, "18446744073709551615", true},
      {TColumnType::UInt64, nullptr, "-1", false},         {TColumnType::Real, nullptr, "0.1", true},
      {TColumnType::Real, nullptr, "303.10835096667853", true},
      {TColumnType::Real, nullptr, "1e400", false},        {TColumnType::Choice, selection, "roulette", true},
      {TColumnType::Choice, selection, "Hill", false},     {TColumnType::Step, nullptr, "", true},
      {TColumnType::Step, nullptr, "12", true},            {TColumnType::Step, nullptr, " 12", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Field + "'");
    TColumnValue value;
    ASSERT_EQ(ParseColumnValue(c.Field, c.Type, c.Setting, value), c.Reads);
    if (!c.Reads) continue;
    std::string written;
    AppendColumnValue(written, c.Type, value, c.Setting);
    // The text must come back unchanged, which is stricter than an equal value: a real written
    // with a fixed 17 digits would turn 0.1 into 0.10000000000000001.
    EXPECT_EQ(written, c.Field);
  }
}

TEST(CsvColumnsTest, TraceRowsHoldEachColumnsValueOfEachAgent) {
  TWorld world;
  TSetup setup;
  setup.AgentCount = 3;
  SetupWorld(world, setup, 5);
  TStepSettings settings;
  settings.SelectionMode = kRouletteWheel;
  settings.WiggleThreshold = 30;
  for (int n = 0; n < 7; ++n) SimulationStep(world, settings);
  std::string header = TraceHeader();
  std::string rows;
  AppendTraceRows(rows, world);
  // The final newline is cut off before splitting; otherwise it would stick to the last column
  // name, and the rows would gain an empty line that belongs to no agent.
  const std::vector<std::string> names = SplitAt(header.substr(0, header.size() - 1), ',');
  const std::vector<std::string> lines = SplitAt(rows.substr(0, rows.size() - 1), '\n');
  ASSERT_EQ(names.size(), TraceColumns().size());
  ASSERT_EQ(lines.size(), world.Agents.size());
  for (size_t agent = 0; agent < lines.size(); ++agent) {
    const std::vector<std::string> fields = SplitAt(lines[agent], ',');
    ASSERT_EQ(fields.size(), names.size());
    for (size_t n = 0; n < fields.size(); ++n) {
      const TTraceColumn& column = TraceColumns()[n];
      SCOPED_TRACE(column.Name);
      EXPECT_EQ(names[n], column.Name);
      TColumnValue read;
      ASSERT_TRUE(ParseColumnValue(fields[n], column.Type, nullptr, read)) << fields[n];
      EXPECT_EQ(read, column.Value(world, agent));
    }
  }
  // The columns hold the world's own values.
  const std::vector<std::string> lead = SplitAt(lines[0], ',');
  // The loop above takes its expected values from the table itself, so a column reading the wrong
  // member would pass there. These checks go to the world directly; agents are numbered from 0, so
  // the third line says 2.
  EXPECT_EQ(lead[0], std::to_string(world.StepCount));
  EXPECT_EQ(lead[2], std::to_string(world.Agents[0].Column));
  EXPECT_EQ(lead[3], std::to_string(world.Agents[0].Row));
  EXPECT_EQ(SplitAt(lines[2], ',')[1], "2");
}

TEST(CsvColumnsTest, CoverageIsVisitedCellsOverCells) {
  struct TCase {
    int64_t Visited;
    int64_t Cells;
    double Coverage;
  };
  // No cells at all gives 0, not the NaN of 0.0 / 0.0. The comparison is exact, so a rounded share
  // would fail at 1/3.
  const TCase cases[] = {{0, 0, 0.0}, {0, 10, 0.0}, {1, 3, 1.0 / 3.0}, {101, 10201, 101.0 / 10201.0}, {7, 7, 1.0}};
  for (const TCase& c : cases) EXPECT_EQ(Coverage(c.Visited, c.Cells), c.Coverage) << c.Visited << "/" << c.Cells;
}

}  // namespace
