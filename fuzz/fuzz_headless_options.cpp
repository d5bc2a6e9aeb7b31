// The headless runner's command line: the input is the argument list, one
// argument per NUL-separated piece. Whatever it holds, parsing must either
// fail with a message or give settings within their ranges; accepted
// settings then drive a tiny run (steps and agents clamped, the snapshot and
// frames kept in a private folder) that must finish and write a complete
// trace and every frame.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "headless/headless_runner.h"
#include "headless/options.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kMaxArgs = 24;

// Made on first use and removed at exit; never destroyed before that.
const std::string& PrivateFolder() {
  static const std::string* folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "path-system-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(PrivateFolder(), ignored);
    });
    return new std::string(pattern);
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitArgs(data, size, kMaxArgs);
  THeadlessOptions options;
  if (!Accepted(ParseHeadlessOptions, args, options)) return 0;
  Check(options.Settings[TSettingId::Steps] >= 0);
  Check(options.Settings[TSettingId::CellSize] >= 1 && options.Settings[TSettingId::CellSize] <= 10);
  Check(options.Settings[TSettingId::Angle] >= 0 && options.Settings[TSettingId::Angle] <= 180);
  Check(options.Settings[TSettingId::Wiggle] >= 0 && options.Settings[TSettingId::Wiggle] <= 180);
  Check(options.Settings[TSettingId::Selection] == kHillClimbing || options.Settings[TSettingId::Selection] == kRouletteWheel);
  Check(options.Settings[TSettingId::Agents] >= 1);
  Check(options.SnapshotPath != "-");
  if (options.Help) return 0;

  // A tiny run of what was accepted: at most 2 steps and 3 agents, the trace
  // to memory, a snapshot only into the private folder.
  options.Settings[TSettingId::Steps] = std::min(options.Settings[TSettingId::Steps], 2);
  options.Settings[TSettingId::Agents] = std::min(options.Settings[TSettingId::Agents], 3);
  if (!options.Settings.Seed) options.Settings.Seed = 1;
  const bool traced = !options.TracePath.empty();
  if (traced) options.TracePath = "-";
  const bool snapshot = !options.SnapshotPath.empty();
  const std::string snapshotPath = PrivateFolder() + "/snapshot.png";
  std::filesystem::remove(snapshotPath);
  if (snapshot) options.SnapshotPath = snapshotPath;
  const bool framesWanted = !options.FramesDir.empty();
  const std::string framesDir = PrivateFolder() + "/frames";
  std::filesystem::remove_all(framesDir);
  if (framesWanted) options.FramesDir = framesDir;

  int status = -1;
  const std::string trace =
      OutputOf([&](std::FILE* out, std::FILE* err) { return RunHeadless(options, out, err); }, status);

  Check(status == 0);
  if (traced) {
    Check(CountLines(trace) == 1 + static_cast<size_t>(options.Settings[TSettingId::Steps]) * static_cast<size_t>(options.Settings[TSettingId::Agents]));
    Check(trace.empty() || trace.back() == '\n');
  } else {
    Check(trace.empty());
  }
  Check(std::filesystem::exists(snapshotPath) == snapshot);
  if (framesWanted) {
    Check(options.Every >= 1);
    const auto frames = std::distance(std::filesystem::directory_iterator(framesDir), {});
    Check(frames == 1 + options.Settings[TSettingId::Steps] / options.Every);
  }
  return 0;
}
