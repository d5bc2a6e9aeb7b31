/*
 * Runs the built program through a shell and compares its output and exit status with the option
 * tables linked into the test. The help and the docs are checked against the same row tables, so
 * an option added without its line in either fails here. The refusal cases fix the wording of the
 * errors instead. The tests share no state; they open and close their own pipes and files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "headless/headless_runner.h"
#include "headless/options.h"
#include "sweep/sweep.h"

namespace {

// The program's whole standard output for these arguments, and its status.
std::pair<int, std::string> Program(const std::string& args) {
  std::string out;
  std::FILE* pipe = popen((std::string(PATH_SYSTEM_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
  if (!pipe) return {-1, out};
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose gives a wait status, not an exit code; a program ended by a signal yields -1, which no
  // expected status equals.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Each row shows its spelling, its value and the first line of its help.
template <typename Options>
void ExpectEveryRow(const std::vector<TOptionRow<Options>>& rows, const std::string& help) {
  for (const TOptionRow<Options>& row : rows) {
    const std::string left = std::string(row.Alias ? std::string(row.Alias) + ", " : "") + row.Name +
                             (row.Value ? std::string(" ") + row.Value : "");
    // The closing space keeps a longer option that starts with the same text from passing for this
    // one.
    EXPECT_NE(help.find("  " + left + " "), std::string::npos) << left;
    const std::string first = std::string(row.Help).substr(0, std::string(row.Help).find('\n'));
    // The help text starts at a fixed column, of which the indent takes two characters. For a
    // column of 30 and a spelling of 12, 16 spaces follow. A spelling longer than the column less
    // two would make the unsigned subtraction wrap.
    EXPECT_NE(help.find(left + std::string(kOptionHelpColumn - 2 - left.size(), ' ') + first), std::string::npos)
        << left;
  }
}

TEST(CommandLineTest, EachModesHelpShowsEveryRowOfItsTable) {
  const auto [headlessStatus, headless] = Program("--headless --help");
  EXPECT_EQ(headlessStatus, 0);
  ExpectEveryRow(HeadlessOptionRows(), headless);
  const auto [sweepStatus, sweep] = Program("--sweep -h");
  EXPECT_EQ(sweepStatus, 0);
  ExpectEveryRow(SweepOptionRows(), sweep);
  // The program's own --help holds both.
  const auto [status, all] = Program("--help");
  EXPECT_EQ(status, 0);
  ExpectEveryRow(HeadlessOptionRows(), all);
  ExpectEveryRow(SweepOptionRows(), all);
}

// The one parser behind every command line: its errors are one line each
// and name what was wrong, whichever mode.
TEST(CommandLineTest, EveryModeRefusesTheSameWay) {
  struct TCase {
    const char* Args;
    const char* Message;
  };
  // The arguments go through the shell: '' arrives as an empty argument, and $(printf ...) puts
  // real control bytes into a value.
  const TCase cases[] = {
      {"--headless --bogus", "path-system: --bogus: unknown option (see --help)\n"},
      {"--sweep --bogus 3", "path-system: --bogus: unknown option (see --help)\n"},
      {"--headless stray", "path-system: 'stray': unexpected argument\n"},
      {"--sweep --runs 2 stray", "path-system: 'stray': unexpected argument\n"},
      {"--headless --every", "path-system: --every: missing value\n"},
      {"--sweep --merge", "path-system: --merge: missing value\n"},
      {"--sweep --merge --csv m.csv", "path-system: --merge: missing value\n"},
      {"--headless --frames ''", "path-system: --frames: missing folder name\n"},
      {"--headless --steps 5 --every 2", "path-system: --every: only means something with --frames DIR or --movie FILE\n"},
      {"--headless --steps +-5", "path-system: --steps: '+-5' is not a valid integer value\n"},
      {"--headless --steps 2147483648", "path-system: --steps: '2147483648' is not a valid integer value\n"},
      {"--sweep --seed 18446744073709551616", "path-system: --seed: '18446744073709551616' is not a valid seed"},
      {"--sweep --merge a.csv --shard 0/2 --seed 1", "path-system: --merge: merges finished shards; --shard does not apply\n"},
      {"--sweep --from-csv a.csv --plot p.png --csv b.csv", "path-system: --from-csv: plots a finished sweep; --csv does not apply\n"},
      // A value's control bytes are shown as '?', never sent to the terminal.
      {"--headless --steps \"$(printf '1\\n0')\"", "path-system: --steps: '1?0' is not a valid integer value\n"},
      {"--sweep --plot-kind \"$(printf '\\033]0;title\\007')\"",
       "path-system: --plot-kind: '?]0;title?' is not a kind of plot (line or heat)\n"},
      {"--headless \"$(printf -- '--\\033[2J')\"", "path-system: --?[2J: unknown option (see --help)\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    std::string err;
    // The order of the redirections matters: standard error is first joined to the pipe, then
    // standard output alone is thrown away. The other way round, both would go to /dev/null.
    std::FILE* pipe = popen((std::string(PATH_SYSTEM_BINARY) + " " + c.Args + " 2>&1 >/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) err.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // Only the start has to match, so a message may go on after the listed text, as the one for
    // --seed does.
    EXPECT_EQ(err.rfind(c.Message, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // The last byte is left out because a newline would fail the printable range; together with
    // the count above, the one newline must then end the message.
    EXPECT_TRUE(std::all_of(err.begin(), err.end() - 1, [](char c) { return c >= 32 && c < 127; })) << err;
  }
}

}  // namespace

namespace {

// The text of a page of docs/ from the line `from` up to `to`; empty when the
// page or the line is missing.
std::string DocsSection(const char* page, const std::string& from, const std::string& to) {
  std::FILE* file = std::fopen((std::string(PATH_SYSTEM_SOURCE_DIR "/docs/") + page).c_str(), "rb");
  std::string text;
  if (file) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  // When `to` is not found, npos less start is still a huge count and substr stops at the end of
  // the text, so the section runs to the end of the page.
  return text.substr(start, text.find(to, start) - start);
}

// The documented option tables list every row of the program's.
TEST(CommandLineTest, DocsTablesListEveryOption) {
  const std::string headless = DocsSection("headless.md", "# Headless runner", "## Frames for a movie");
  const std::string sweep = DocsSection("sweeps.md", "# Parameter sweeps", "A LIST is");
  ASSERT_FALSE(headless.empty());
  ASSERT_FALSE(sweep.empty());
  // Only the opening backtick is asked for, so a table entry may hold the option's value inside
  // the same code span.
  for (const auto& row : HeadlessOptionRows())
    EXPECT_NE(headless.find(std::string("`") + row.Name), std::string::npos) << row.Name;
  for (const auto& row : SweepOptionRows())
    EXPECT_NE(sweep.find(std::string("`") + row.Name), std::string::npos) << row.Name;
}

}  // namespace
