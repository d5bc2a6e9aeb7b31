/*
 * Replays a recorded headless run or prints a command line that repeats it. ReplayMain reads the
 * record first; with --print-command it then only prints, otherwise ApplyRunRecord merges the
 * record into the options, the outputs are checked and the runner starts. A record that is refused
 * or does not fit comes back as one line on err and kExitBadInput.
 */
#include "platform/exit_status.h"
#include "headless/replay.h"

#include <cctype>
#include <cinttypes>
#include <string_view>

#include "headless/headless_runner.h"

namespace {

// A word the shell passes on as it is, quoted when it needs to be.
std::string ShellWord(const std::string& word) {
  // An empty word needs quotes too: bare, it would vanish from the command line, so it becomes ''.
  bool plain = !word.empty();
  for (const char c : word)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_./-+=:,@%").find(c) != std::string_view::npos))
      plain = false;
  if (plain) return word;
  std::string quoted = "'";
  // Inside single quotes a quote cannot be escaped, so it closes them, adds an escaped one and
  // reopens: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

bool ApplyRunRecord(const TRunRecord& record, THeadlessOptions& options, std::string& error) {
  if (!options.StepsGiven) {
    // Checked before the cast to int32_t below, which would otherwise cut a larger count.
    if (record.Steps > 2147483647) {
      error = "--replay: the record's " + std::to_string(record.Steps) +
              " steps are more than a headless run takes (2147483647); give --steps";
      return false;
    }
    options.Settings[TSettingId::Steps] = static_cast<int32_t>(record.Steps);
  }
  // The record's seed, setup and starting step settings; the steps as above.
  options.Settings.Seed = record.Seed();
  for (const TSetting& setting : kSettings)
    if (RecordKey(setting) && setting.Kind != TSettingKind::Seed && setting.Id != TSettingId::Steps)
      options.Settings[setting.Id] = record.Settings[setting.Id];
  options.Changes = record.Changes;
  return true;
}

int PrintReplayCommand(const std::string& path, const TRunRecord& record, int64_t steps, bool stepsGiven,
                       std::FILE* out, std::FILE* err) {
  size_t changes = 0;
  // A change at step steps + 1 comes too late to matter: with steps 100, one at 101 is not
  // counted.
  for (const TSettingChange& change : record.Changes) changes += change.Step <= steps ? 1 : 0;
  if (changes == 0) {
    std::fprintf(out, "%s\n", PlainRunCommand(record, steps).c_str());
    return kExitOk;
  }
  std::string replay = "path-system --headless --replay " + ShellWord(path);
  if (stepsGiven) replay += " --steps " + std::to_string(steps);
  // front() is the earliest change only because Changes is ordered by step; a first change at 50
  // leaves 49 plain steps.
  const int64_t first = record.Changes.front().Step;
  std::fprintf(out, "%s\n", replay.c_str());
  std::fprintf(err,
               "path-system: the settings change at step %" PRId64 " (%zu change%s in %" PRId64
               " steps): no plain command line repeats this run; its first %" PRId64 " steps: %s\n",
               first, changes, changes == 1 ? "" : "s", steps, first - 1,
               PlainRunCommand(record, first - 1).c_str());
  return kExitOk;
}

int ReplayMain(THeadlessOptions options, std::FILE* out, std::FILE* err) {
  TRunRecord record;
  std::string error;
  if (!ReadRunRecordFile(options.ReplayPath, record, error)) {
    std::fprintf(err, "path-system: --replay: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (options.PrintCommand) {
    const int64_t steps = options.StepsGiven ? options.Settings[TSettingId::Steps] : record.Steps;
    return PrintReplayCommand(options.ReplayPath, record, steps, options.StepsGiven, out, err);
  }
  if (!ApplyRunRecord(record, options, error) || !CheckHeadlessOutputs(options, error)) {
    std::fprintf(err, "path-system: %s\n", error.c_str());
    return kExitBadInput;
  }
  return RunHeadless(options, out, err);
}
