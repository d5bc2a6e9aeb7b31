/*
 * Turns the headless command line into THeadlessOptions and refuses combinations that make no
 * sense or would overwrite a file. The option tables are built once at program start, the rows of
 * the settings table first and the runner's own after them, and both parsing and usage text read
 * them. ParseHeadlessOptions runs the rows' takers, then the checks between options, then the
 * check that the outputs are distinct files. Each failure is a false return with one line in
 * error. Rows hold plain char pointers, so texts composed at run time are stored by KeptText for
 * the rest of the program.
 */
#include "headless/options.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <charconv>
#include <deque>
#include <mutex>

#include "headless/headless_outputs.h"
#include "platform/atomic_file.h"
#include "platform/int_parse.h"
#include "simulation/field_threads.h"

bool ParseSeedOption(const std::string& option, const std::string& text, uint64_t& out,
                     std::string& error) {
  // A seed takes the full unsigned 64-bit range, up to 2^64 - 1, which the int32_t of
  // ParseIntOption cannot hold. On failure out keeps its old value.
  const auto value = TryStrToUInt64(text);
  if (!value) {
    error = option + ": '" + text + "' is not a valid seed (digits only, 0 to 18446744073709551615)";
    return false;
  }
  out = *value;
  return true;
}

bool ParseSelectionOption(const std::string& option, const std::string& text, int32_t& out,
                          std::string& error) {
  // The accepted names and the wording of a refusal come from the setting's entry in the table, so
  // neither is repeated here.
  return ParseSettingValue(SettingOf(TSettingId::Selection), option, text, out, error);
}

// The pointer may point into the string object itself, where short texts are stored, so the object
// must stay where it is as well as stay alive. Every call adds an entry, even for equal texts, and
// none is removed: use it for tables built once, not in a loop of the run.
const char* KeptText(std::string text) {
  static std::mutex mutex;
  static std::deque<std::string> texts;  // a deque never moves what it holds
  const std::lock_guard<std::mutex> lock(mutex);
  return texts.emplace_back(std::move(text)).c_str();
}

// The joined choices are a temporary string, so they must go through KeptText before a row can
// point to them.
const char* SettingPlaceholder(const TSetting& setting) {
  return setting.Placeholder ? setting.Placeholder : KeptText(JoinedChoices(setting, "|", "|"));
}

const char* SettingUsageHelp(const TSetting& setting, const std::string& before) {
  return KeptText(before + TitleWithUnit(setting) + RangeAndDefault(setting));
}

// out is written only after both checks, so a refused value leaves it alone. The word in what
// completes the message, as in "--snapshot: '-' is not a file name (a snapshot goes to a file)".
bool TakeFileNotStandardOutput(std::string& out, const std::string& option, const std::string& value,
                               const char* what, std::string& error) {
  if (value.empty()) {
    error = option + ": missing file name";
    return false;
  }
  if (value == "-") {
    error = option + ": '-' is not a file name (" + what + " goes to a file)";
    return false;
  }
  out = value;
  return true;
}

bool CheckReplayOptions(const std::vector<std::string>& given, const std::vector<std::string>& recorded,
                        const std::string& replayPath, bool printCommand, bool help, std::string& error) {
  // A request for help must succeed whatever else stands on the line, so it skips both checks.
  if (help) return true;
  if (!replayPath.empty())
    for (const std::string& option : given)
      if (std::find(recorded.begin(), recorded.end(), option) != recorded.end()) {
        error = option + ": the run record sets it (with --replay)";
        return false;
      }
  if (printCommand && replayPath.empty()) {
    error = "--print-command: only means something with --replay FILE";
    return false;
  }
  return true;
}

// The folder must not be empty, since its last character is read to decide on the slash. Six
// digits are a minimum width: frame 42 gives frame-000042.png and frame 1234567 gives
// frame-1234567.png. The longest int64_t still fits the 40 bytes.
std::string FramePath(const std::string& folder, int64_t frame) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame);
  return folder + (folder.back() == '/' ? "" : "/") + name;
}

namespace {

// Whether path is a frame file the run would write (frame-NNNNNN.png in the
// frames folder, N up to the last frame), under any name for it.
bool IsFrameOfTheRun(const std::string& path, const THeadlessOptions& options) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string prefix = "frame-", suffix = ".png";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // from_chars must use up everything between prefix and suffix, so frame-12a.png is no frame. It
  // does accept a minus sign, hence the test for a negative number. The last frame is a whole
  // division: 1000 steps with a frame every 300 end at frame 3, so frame-000004.png is free for
  // other use. Every is at least 1, by its default and by its option's range.
  int64_t frame = -1;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size() - suffix.size();
  const auto parsed = std::from_chars(first, last, frame);
  if (parsed.ec != std::errc() || parsed.ptr != last || frame < 0 || frame > options.Settings[TSettingId::Steps] / options.Every)
    return false;
  // The number only selects a candidate: frame-7.png also parses as 7, but is compared with the
  // padded frame-000007.png that the run writes.
  return NameTheSameFile(path, FramePath(options.FramesDir, frame));
}

}  // namespace

namespace {

// Each kind of movie by its name and codec: "FILE.mp4 (H.264), ...".
const char* MovieHelp() {
  // With the three kinds of MovieKinds the text before wrapping reads "the frames as a lossless
  // movie: FILE.mp4 (H.264), FILE.mkv (FFV1) or FILE.webm (VP9); frame n as with --frames".
  const std::span<const TMovieKind> kinds = MovieKinds();
  std::string text = "the frames as a lossless movie:";
  for (size_t n = 0; n < kinds.size(); ++n)
    text += std::string(n == 0 ? " " : n + 1 == kinds.size() ? " or " : ", ") + "FILE" + kinds[n].Extension + " (" +
            kinds[n].Codec + ")";
  return KeptText(WrapOptionHelp(text + "; frame n as with --frames"));
}

using THeadlessRow = TOptionRow<THeadlessOptions>;

// A string literal cannot be a template argument, so the text for TakeOutputFileOption needs a
// named array.
constexpr char kASnapshot[] = "a snapshot";

const std::vector<THeadlessRow> kOtherRows = {
    {"--trace", nullptr, "FILE", "CSV trace of every step, '-' for standard output",
     TakeFileOption<THeadlessOptions, &THeadlessOptions::TracePath>},
    {"--snapshot", nullptr, "FILE.png", "the composed 404 x 404 picture after the last step",
     TakeOutputFileOption<THeadlessOptions, &THeadlessOptions::SnapshotPath, kASnapshot>},
    {"--frames", nullptr, "DIR",
     "the picture as DIR/frame-000000.png, ...: frame n shows the\n"
     "world after step n*K (frame 0: right after setup)",
     [](THeadlessOptions& options, const std::string& option, const std::string& value, std::string& error) {
       // An empty FramesDir means that no frames are wanted, and FramePath needs a non-empty
       // folder, so an empty value cannot be let through.
       if (value.empty()) {
         error = option + ": missing folder name";
         return false;
       }
       options.FramesDir = value;
       return true;
     }},
    {"--movie", nullptr, "FILE", MovieHelp(),
     [](THeadlessOptions& options, const std::string& option, const std::string& value, std::string& error) {
       // The extension is checked while the command line is read, before any step runs.
       // CheckMovieName does not know the option, so its name is put in front: "--movie: out.avi:
       // not a movie name (...)".
       if (!TakeFileNotStandardOutput(options.MoviePath, option, value, "a movie", error)) return false;
       if (CheckMovieName(value, error)) return true;
       error = option + ": " + error;
       return false;
     }},
    {"--movie-scale", nullptr, "N",
     KeptText("each pixel of the movie's pictures an N x N block, 1 to " + std::to_string(kMaxMovieScale) +
              "\n(default 1)"),
     TakeIntOption<THeadlessOptions, &THeadlessOptions::MovieScale, 1, kMaxMovieScale>},
    {"--movie-rate", nullptr, "N",
     KeptText("the movie's frames per second, 1 to " + std::to_string(kMaxMovieRate) + " (default " +
              std::to_string(kDefaultMovieRate) + ")"),
     TakeIntOption<THeadlessOptions, &THeadlessOptions::MovieRate, 1, kMaxMovieRate>},
    {"--every", nullptr, "K", "a frame every K steps (--frames, --movie), 1 to 2147483647\n(default 1)",
     TakeIntOption<THeadlessOptions, &THeadlessOptions::Every, 1, kLargestInt32>},
    {"--threads", nullptr, "N",
     "threads over the field of the run, 1 or 2 (default 1); two pay\n"
     "at cell sizes 1 to 3 where a core is free; the run is the same",
     TakeIntOption<THeadlessOptions, &THeadlessOptions::Threads, 1, kMaxFieldPassThreads>},
    {"--replay", nullptr, "FILE",
     "run a saved run record: its seed, setup and every change of\n"
     "the settings at its step; --steps defaults to the steps saved",
     TakeFileOption<THeadlessOptions, &THeadlessOptions::ReplayPath>},
    {"--print-command", nullptr, nullptr,
     "with --replay: print the plain headless command line of the\n"
     "record instead (the replay command when a setting changes)",
     TakeSwitch<THeadlessOptions, &THeadlessOptions::PrintCommand>},
    HelpRow<THeadlessOptions>(),
};

// The run's settings first: every setting but a sweep's own.
const std::vector<THeadlessRow> kHeadlessRows = [] {
  std::vector<THeadlessRow> rows;
  AppendSettingRows<THeadlessOptions, &THeadlessOptions::Settings>(
      rows, [](const TSetting& setting) { return setting.Reach != TSettingReach::Sweep; },
      [](const TSetting& setting) { return SettingUsageHelp(setting); });
  // This copies kOtherRows during static initialisation, which runs from top to bottom within a
  // file, so kOtherRows must stay defined above this table.
  rows.insert(rows.end(), kOtherRows.begin(), kOtherRows.end());
  return rows;
}();

// The options a --replay record sets: those of the recorded settings but
// the steps, which may be given.
const std::vector<std::string> kRecordedOptions = [] {
  // Leaving --steps out of the list is what lets CheckReplayOptions accept it beside --replay.
  std::vector<std::string> options;
  for (const TSetting& setting : kSettings)
    if (setting.Recorded && setting.Id != TSettingId::Steps) options.push_back(OptionName(setting));
  return options;
}();

bool Given(const std::vector<std::string>& given, const char* option) {
  return std::find(given.begin(), given.end(), option) != given.end();
}

}  // namespace

// The table is filled by dynamic initialisation, so the initialisers of other files' globals must
// not rely on it.
const std::vector<TOptionRow<THeadlessOptions>>& HeadlessOptionRows() { return kHeadlessRows; }

bool ParseHeadlessOptions(const std::vector<std::string>& args, THeadlessOptions& options,
                          std::string& error) {
  // The names given are kept because the values cannot tell: "--every 1" leaves the same options
  // as no --every at all.
  std::vector<std::string> given;
  if (!ParseOptionRows(kHeadlessRows, args, options, given, error)) return false;
  options.StepsGiven = Given(given, "--steps");
  const bool everyGiven = Given(given, "--every");
  if (everyGiven && !FramesWanted(options) && !options.Help) {
    error = "--every: only means something with --frames DIR or --movie FILE";
    return false;
  }
  for (const char* option : {"--movie-scale", "--movie-rate"})
    if (Given(given, option) && options.MoviePath.empty() && !options.Help) {
      error = std::string(option) + ": only means something with --movie FILE";
      return false;
    }
  if (!CheckReplayOptions(given, kRecordedOptions, options.ReplayPath, options.PrintCommand, options.Help, error))
    return false;
  // A replay without --steps runs the record's steps, which decide the
  // frames: its outputs are checked once the record is read.
  if (!options.ReplayPath.empty() && !options.StepsGiven) return true;
  return CheckHeadlessOutputs(options, error);
}

// Needs the final step count and Every, since they decide which frame names the run takes.
bool CheckHeadlessOutputs(const THeadlessOptions& options, std::string& error) {
  // The files a run writes besides its frames; written to one, all but the
  // last would be lost. A file given as "-" is standard output.
  std::vector<std::pair<const char*, const std::string*>> files;
  // Dereferenced below without a test, so HeadlessOutputKinds must contain an entry whose place is
  // Folder.
  const THeadlessOutputKind* folder = nullptr;  // the frames'
  for (const THeadlessOutputKind& kind : HeadlessOutputKinds()) {
    if (kind.Place == THeadlessOutputPlace::Folder)
      folder = &kind;
    else
      files.emplace_back(kind.Option, &(options.*kind.Path));
  }
  // Each pair is compared once, with b before a, so the message blames the later file of the table
  // and names the earlier one as the file already taken.
  for (size_t a = 0; a < files.size(); ++a)
    for (size_t b = 0; b < a; ++b) {
      const std::string& path = *files[a].second;
      if (!path.empty() && path != "-" && *files[b].second != "-" && NameTheSameFile(path, *files[b].second)) {
        error = std::string(files[a].first) + ": " + path + " is also the " + files[b].first + " file";
        return false;
      }
    }
  // Nor may a frame overwrite the other outputs, or they it.
  const std::string& frames = options.*folder->Path;
  if (!frames.empty()) {
    for (const auto& [name, path] : files) {
      if (path->empty() || *path == "-") continue;
      if (NameTheSameFile(*path, frames)) {
        error = std::string(name) + ": " + *path + " is also the " + folder->Option + " folder";
        return false;
      }
      // Only names the run will really use are refused; another file inside the frames folder is
      // allowed.
      if (IsFrameOfTheRun(*path, options)) {
        error = std::string(name) + ": " + *path + " is one of the frames written to " + frames;
        return false;
      }
    }
  }
  // The record a replay reads is the user's own: no output may replace it.
  if (!options.ReplayPath.empty() && options.ReplayPath != "-") {
    for (const auto& [name, path] : files)
      if (!path->empty() && *path != "-" && NameTheSameFile(*path, options.ReplayPath)) {
        error = std::string(name) + ": " + *path + " is the --replay record";
        return false;
      }
    // Here the record itself would be overwritten by a frame, so the message blames the folder's
    // option.
    if (!frames.empty() && IsFrameOfTheRun(options.ReplayPath, options)) {
      error = std::string(folder->Option) + ": the --replay record " + options.ReplayPath +
              " is one of the frames written to " + frames;
      return false;
    }
  }
  return true;
}

std::string HeadlessUsage() { return OptionRowsUsage(kHeadlessRows) + RunRecordHelp(); }
