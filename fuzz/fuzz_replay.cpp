// A run record through the program's --replay: the input is the text of a
// record file, replayed by the headless runner as the command line runs it.
// A record the reader refuses ends with exit status 2 and one printable
// line; one it takes prints its command line (--print-command) and replays
// a few of its steps (--steps, agents kept small) with a complete trace,
// and when it holds few steps, replays them all without --steps. Nothing a
// record holds reaches standard error as a control byte.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "headless/headless_runner.h"
#include "run/run_record.h"
#include "fuzz_support.h"

namespace {

// Few enough to set up and step in a moment; a record of more agents is
// read and printed, not run.
constexpr int32_t kMaxRunAgents = 16;
constexpr int64_t kMaxRunSteps = 24;

// The record's file, in a folder made on first use and removed at exit.
const std::string& RecordPath() {
  static const std::string* path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "path-system-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    static const std::string folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return new std::string(pattern + "/fuzzed.run");
  }();
  return *path;
}

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

TRun Headless(const std::vector<std::string>& args) {
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  Check(out && err);
  TRun run;
  run.Status = HeadlessMain(args, out, err);
  std::fclose(out);
  std::fclose(err);
  run.Out.assign(outText, outSize);
  run.Err.assign(errText, errSize);
  std::free(outText);
  std::free(errText);
  return run;
}

// Every line of standard error ends in a newline and holds printable ASCII.
void CheckPrintable(const std::string& err) {
  Check(err.empty() || err.back() == '\n');
  for (const char c : err) Check(c == '\n' || (c >= 32 && c < 127));
}

void CheckRefused(const TRun& run) {
  Check(run.Status == 2);
  Check(run.Out.empty());
  Check(CountLines(run.Err) == 1);
  Check(run.Err.rfind("path-system: --replay: " + RecordPath() + ": ", 0) == 0);
  CheckPrintable(run.Err);
}

void CheckTraced(const TRun& run, int64_t steps, int32_t agents) {
  Check(run.Status == 0);
  Check(CountLines(run.Out) == 1 + static_cast<size_t>(steps) * static_cast<size_t>(agents));
  CheckPrintable(run.Err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& path = RecordPath();
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(text.data(), 1, text.size(), file) == text.size());
    Check(std::fclose(file) == 0);
  }
  TRunRecord record;
  std::string error;
  const bool readable = ParseRunRecord(text, record, error);

  const TRun printed = Headless({"--replay", path, "--print-command"});
  if (!readable) {
    CheckRefused(printed);
    CheckRefused(Headless({"--replay", path, "--trace", "-"}));
    return 0;
  }
  Check(printed.Status == 0);
  Check(CountLines(printed.Out) == 1);
  Check(printed.Out.rfind("path-system --headless ", 0) == 0);
  CheckPrintable(printed.Out);
  CheckPrintable(printed.Err);
  const int32_t agents = record.Settings[TSettingId::Agents];
  if (agents > kMaxRunAgents) return 0;

  const int64_t steps = std::min(record.Steps, kMaxRunSteps);
  CheckTraced(Headless({"--replay", path, "--steps", std::to_string(steps), "--trace", "-"}), steps, agents);
  if (record.Steps <= kMaxRunSteps)
    CheckTraced(Headless({"--replay", path, "--trace", "-"}), record.Steps, agents);
  return 0;
}
