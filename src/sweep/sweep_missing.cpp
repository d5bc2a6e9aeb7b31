#include "sweep/sweep_missing.h"

#include <filesystem>
#include <numeric>
#include <system_error>

#include "sweep/sweep_options.h"
#include "platform/counted.h"

namespace {

// Shard commands are spelled out for up to this many missing shards; more
// go on from the rows there are instead.
constexpr size_t kMaxShardCommands = 10;

// Whether the flags repeat with period n: the runs missing are whole
// classes of the run index modulo n.
bool RepeatsEvery(const std::vector<char>& finished, size_t n) {
  for (size_t i = n; i < finished.size(); ++i)
    if (finished[i] != finished[i - n]) return false;
  return true;
}

// The smallest period of the flags (the prefix function's answer), 0 for none.
size_t SmallestPeriod(const std::vector<char>& finished) {
  const size_t size = finished.size();
  if (size == 0) return 0;
  std::vector<uint32_t> border(size, 0);
  for (size_t i = 1; i < size; ++i) {
    uint32_t k = border[i - 1];
    while (k > 0 && finished[i] != finished[k]) k = border[k - 1];
    if (finished[i] == finished[k]) ++k;
    border[i] = k;
  }
  return size - border[size - 1];
}

// A word the shell takes as it is: quoted when it holds anything but
// letters, digits and . _ / - + , : =.
std::string ShellWord(const std::string& text) {
  bool plain = !text.empty();
  for (const char c : text)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string("._/-+,:=").find(c) != std::string::npos);
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Where the last run of digits in the file name part of a path starts and
// how long it is; npos when there is none.
std::pair<size_t, size_t> LastDigits(const std::string& path) {
  const size_t name = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  size_t end = path.size();
  while (end > name && !(path[end - 1] >= '0' && path[end - 1] <= '9')) --end;
  size_t start = end;
  while (start > name && path[start - 1] >= '0' && path[start - 1] <= '9') --start;
  return start == end ? std::pair{std::string::npos, size_t{0}} : std::pair{start, end - start};
}

// The CSV file name of missing shard `shard`: like the names of the files
// given when each of them carries its own shard's index as its last number
// ("shards/sweep-3.csv"), else shard-I.csv; "FILE" when that would be one
// of the files given (the command would write over it). `index` is the
// index as the shell should see it ("3", or "$I" in a loop); the name is a
// shell word when `quoted`.
std::string ShardCsvName(const std::vector<TMergedFile>& files, int32_t count, const std::string& index,
                         const std::vector<int32_t>& shards, bool quoted = true) {
  std::string prefix, suffix;
  bool named = false;
  for (const TMergedFile& file : files) {
    if (file.Runs.empty()) continue;
    const auto [start, length] = LastDigits(file.Path);
    if (start == std::string::npos || file.Path.substr(start, length) != std::to_string(file.Runs.front() % count)) {
      named = false;
      break;
    }
    const std::string before = file.Path.substr(0, start), after = file.Path.substr(start + length);
    if (named && (before != prefix || after != suffix)) {
      named = false;
      break;
    }
    prefix = before;
    suffix = after;
    named = true;
  }
  if (!named) {
    prefix = "shard-";
    suffix = ".csv";
  }
  for (const int32_t shard : shards)
    for (const TMergedFile& file : files)
      if (file.Path == prefix + std::to_string(shard) + suffix) return "FILE";
  if (!quoted) return prefix + index + suffix;
  return (prefix.empty() ? "" : ShellWord(prefix)) + index + (suffix.empty() ? "" : ShellWord(suffix));
}

// The command that runs missing shard `shard` into its CSV. A shard cut
// off (a cancelled task) left the runs it finished beside that CSV, in
// CSV.partial: the command goes on from them.
std::string ShardCommand(const std::string& command, const std::vector<TMergedFile>& files, int32_t count,
                         int32_t shard, const std::vector<int32_t>& shards) {
  const std::string index = std::to_string(shard);
  const std::string csv = ShardCsvName(files, count, index, shards);
  const std::string partial = ShardCsvName(files, count, index, shards, false) + ".partial";
  std::error_code error;
  const bool resume = csv != "FILE" && std::filesystem::is_regular_file(partial, error);
  return command + " --shard " + index + "/" + std::to_string(count) +
         (resume ? " --resume " + ShellWord(partial) : "") + " --csv " + csv;
}

// Whether any missing shard left a .partial to go on from.
bool AnyPartial(const std::vector<TMergedFile>& files, int32_t count, const std::vector<int32_t>& shards) {
  for (const int32_t shard : shards) {
    const std::string csv = ShardCsvName(files, count, std::to_string(shard), shards, false);
    std::error_code error;
    if (csv != "FILE" && std::filesystem::is_regular_file(csv + ".partial", error)) return true;
  }
  return false;
}

}  // namespace

int32_t MissingShardCount(const std::vector<char>& finished, const std::vector<TMergedFile>& files) {
  const size_t total = finished.size();
  bool anyMissing = false;
  for (const char done : finished) anyMissing = anyMissing || !done;
  if (!anyMissing) return 0;
  // Each file one shard of N: the runs in every file step by multiples of N.
  int64_t step = 0;
  for (const TMergedFile& file : files)
    for (const int64_t run : file.Runs) step = std::gcd(step, run - file.Runs.front());
  if (step >= 2 && static_cast<size_t>(step) < total && RepeatsEvery(finished, static_cast<size_t>(step)))
    return static_cast<int32_t>(step);
  const size_t period = SmallestPeriod(finished);
  return period >= 2 && period <= total / 2 ? static_cast<int32_t>(period) : 0;
}

std::string MissingRunsMessage(const TSweepOptions& options, const std::vector<char>& finished,
                               const std::vector<TMergedFile>& files) {
  std::vector<int64_t> missing;
  for (size_t n = 0; n < finished.size(); ++n)
    if (!finished[n]) missing.push_back(static_cast<int64_t>(n));
  std::string text =
      std::to_string(missing.size()) + " of " + Counted(static_cast<int64_t>(finished.size()), "run") + " missing: ";
  for (size_t n = 0; n < missing.size() && n < 5; ++n) text += (n ? ", " : "") + std::to_string(missing[n]);
  if (missing.size() > 5) text += ", ...";

  const std::string command = "path-system --sweep " + SweepOptionsText(options);
  const int32_t count = MissingShardCount(finished, files);
  std::vector<int32_t> shards;
  for (int32_t shard = 0; count > 0 && shard < count; ++shard)
    if (!finished[static_cast<size_t>(shard)]) shards.push_back(shard);
  if (!shards.empty()) {
    const std::string of = "/" + std::to_string(count);
    if (shards.size() == 1) {
      text += " (the runs of shard " + std::to_string(shards[0]) + of + ")";
    } else {
      text += " (the runs of shards";
      for (size_t n = 0; n < shards.size() && n < kMaxShardCommands; ++n)
        text += (n ? ", " : " ") + std::to_string(shards[n]) + of;
      text += shards.size() > kMaxShardCommands ? ", ...: " + Counted(static_cast<int64_t>(shards.size()), "shard") + ")"
                                                : ")";
    }
  }
  if (shards.size() == 1)
    return text + "; run it, then merge again with its CSV too: " + ShardCommand(command, files, count, shards[0], shards);
  if (!shards.empty() && shards.size() <= kMaxShardCommands) {
    text += "; run them, then merge again with their CSVs too:";
    // Each command of its own when one goes on from a .partial, else one loop.
    if (AnyPartial(files, count, shards)) {
      for (size_t n = 0; n < shards.size(); ++n)
        text += (n ? "; " : " ") + ShardCommand(command, files, count, shards[n], shards);
      return text;
    }
    text += " for I in";
    for (const int32_t shard : shards) text += " " + std::to_string(shard);
    return text + "; do " + command + " --shard $I/" + std::to_string(count) + " --csv " +
           ShardCsvName(files, count, "$I", shards) + "; done";
  }
  const bool toFile = !options.CsvPath.empty() && options.CsvPath != "-";
  const std::string csv = toFile ? " --csv " + ShellWord(options.CsvPath) : "";
  if (missing.size() == finished.size())
    return text + "; no file given holds a row of it: run the sweep again: " + command + csv;
  return text + "; to run just those, put the rows of the files given here into one file (cat) and go on from it: " +
         command + " --resume ROWS" + csv;
}
