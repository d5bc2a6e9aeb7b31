#include "run/run_record.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/atomic_file.h"

namespace {

constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
constexpr uint64_t kUInt64Max = std::numeric_limits<uint64_t>::max();

const char* const kVersionLine = "path-system run version";
const char* const kEndLine = "end";
const char* const kChangeWord = "at";

// Every line of the record's head, in the order of the file: a recorded
// setting of the settings table (its key, range and value names) and what
// the line means. The settings that reach the step settings are the ones
// "at" lines change. Writer, reader and help all follow this list.
struct TKey {
  TSettingId Setting;
  const char* Meaning;  // nullptr: the setting's title, in force at step 1
};

// Where a recorded setting's line stands: the seed, the setup, how far the
// run went, then the step settings in force at step 1.
int HeadPlace(const TSetting& setting) {
  if (setting.Kind == TSettingKind::Seed) return 0;
  switch (setting.Reach) {
    case TSettingReach::Setup: return 1;
    case TSettingReach::Run: return 2;
    default: return 3;
  }
}

// What a line of the record says where the setting's title would not.
const char* RecordMeaning(TSettingId id) {
  switch (id) {
    case TSettingId::Seed: return "the seed of the setup";
    case TSettingId::Agents: return "agent count";
    case TSettingId::Steps: return "the step count when saved";
    default: return nullptr;
  }
}

const std::vector<TKey>& Keys() {
  static const std::vector<TKey> keys = [] {
    std::vector<TKey> made;
    for (int place = 0; place <= 3; ++place)
      for (const TSetting& setting : kSettings)
        if (setting.Recorded && HeadPlace(setting) == place) made.push_back({setting.Id, RecordMeaning(setting.Id)});
    return made;
  }();
  return keys;
}

const char* KeyName(const TKey& key) { return RecordKey(SettingOf(key.Setting)); }

std::string Meaning(const TKey& key) {
  const TSetting& setting = SettingOf(key.Setting);
  if (key.Meaning) return key.Meaning;
  return setting.Reach == TSettingReach::Step ? std::string(setting.Title) + " in force at step 1"
                                              : TitleWithUnit(setting);
}

// The range of a key's value. A seed takes any 64-bit value; the steps are
// a count of steps done, which a window may take beyond the --steps of one
// run: up to one less than the largest count, so that steps + 1, the step
// of a change made after the last one, is a count too.
uint64_t KeyMin(const TKey& key) { return static_cast<uint64_t>(SettingOf(key.Setting).Min); }
uint64_t KeyMax(const TKey& key) {
  switch (key.Setting) {
    case TSettingId::Seed: return kUInt64Max;
    case TSettingId::Steps: return kInt64Max - 1;
    default: return static_cast<uint64_t>(SettingOf(key.Setting).Max);
  }
}

bool IsRecordedSetting(TSettingId id) { return SettingOf(id).Reach == TSettingReach::Step; }

const TKey* KeyOf(TSettingId setting) {
  for (const TKey& key : Keys())
    if (key.Setting == setting) return &key;
  return nullptr;
}

bool SettingOf(std::string_view name, TRecordedSetting& setting) {
  for (const TKey& key : Keys())
    if (IsRecordedSetting(key.Setting) && name == KeyName(key)) {
      setting = key.Setting;
      return true;
    }
  return false;
}

// The record keys of the settings "at" lines change, the last two joined
// by "or": "angle, ... or selection".
std::string RecordedSettingNames() {
  std::vector<const char*> names;
  for (const TKey& key : Keys())
    if (IsRecordedSetting(key.Setting)) names.push_back(KeyName(key));
  std::string text;
  for (size_t n = 0; n < names.size(); ++n) text += (n == 0 ? "" : n + 1 == names.size() ? " or " : ", ") + std::string(names[n]);
  return text;
}

int32_t SettingIn(const TStepSettings& settings, TRecordedSetting setting) {
  return StepSettingValue(settings, setting);
}

void SetIn(TStepSettings& settings, TRecordedSetting setting, int32_t value) {
  TSetup unused;
  ApplySetting(setting, value, unused, settings);
}

std::string ValueText(TRecordedSetting setting, int32_t value) {
  return SettingValueText(SettingOf(setting), value);
}

// The value of a head line's setting in a record, and its text. The seed
// takes 64 bits and the step count may pass a run's largest --steps: both
// stand apart from the settings' other values.
uint64_t HeadValue(const TRunRecord& record, TSettingId setting) {
  switch (setting) {
    case TSettingId::Seed: return record.Seed();
    case TSettingId::Steps: return static_cast<uint64_t>(record.Steps);
    default: return static_cast<uint64_t>(record.Settings[setting]);
  }
}
std::string HeadValueText(const TRunRecord& record, TSettingId setting) {
  if (setting == TSettingId::Seed || setting == TSettingId::Steps) return std::to_string(HeadValue(record, setting));
  return ValueText(setting, record.Settings[setting]);
}
// Sets it; value is within the key's range.
void SetHeadValue(TRunRecord& record, TSettingId setting, uint64_t value) {
  switch (setting) {
    case TSettingId::Seed: record.Settings.Seed = value; break;
    case TSettingId::Steps: record.Steps = static_cast<int64_t>(value); break;
    default: record.Settings[setting] = static_cast<int32_t>(value); break;
  }
}

// Digits only, no sign, within [min, max].
bool ParseNumber(std::string_view text, uint64_t min, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (kUInt64Max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

std::string RangeText(const TKey& key) {
  if (SettingOf(key.Setting).Kind == TSettingKind::Choice) return BoundsText(SettingOf(key.Setting));
  return std::to_string(KeyMin(key)) + " to " + std::to_string(KeyMax(key));
}

// The words of a line, split at spaces and tabs; a CR before the line end
// (a file from another system) is dropped.
std::vector<std::string_view> Words(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string Quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown;
  for (const char c : text.substr(0, kShown)) shown += (c >= 32 && c < 127) ? c : '?';
  return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

// Why a word is no value in a range: " 'x3' is not a number (digits only, "
// for a number with anything but digits, " '181' is out of range (" else;
// the range and ")" follow.
std::string NumberFault(bool number, std::string_view word) {
  const bool digits = !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
  return Quoted(word) + (number && !digits ? " is not a number (digits only, " : " is out of range (");
}

// Reads the value of key from a word: a number in its range, or for the
// selection hill or roulette.
bool ReadValue(const TKey& key, std::string_view word, uint64_t& value, std::string& error) {
  const TSetting& setting = SettingOf(key.Setting);
  if (setting.Kind == TSettingKind::Choice) {
    int32_t choice = 0;
    if (ChoiceValue(setting, std::string(word), choice)) {
      value = static_cast<uint64_t>(choice);
      return true;
    }
  } else if (ParseNumber(word, KeyMin(key), KeyMax(key), value)) {
    return true;
  }
  error = std::string(KeyName(key)) + " " + NumberFault(setting.Kind != TSettingKind::Choice, word) + RangeText(key) + ")";
  return false;
}

// The value of setting in force at step: that of its last change up to
// step, else the start's. Looks back from the record's end, as far as the
// setting's last change.
int32_t InForce(const TRunRecord& record, int64_t step, TRecordedSetting setting) {
  for (auto it = record.Changes.rbegin(); it != record.Changes.rend(); ++it)
    if (it->Setting == setting && it->Step <= step) return it->Value;
  return record.Settings[setting];
}

// What the 'at' lines read so far leave for the next one.
struct TChangeLines {
  int64_t LastAt = 0;                            // the step of the last 'at' line
  std::vector<TRecordedSetting> SettingsAtLast;  // the settings it and the lines before at its step change
  TStepSettings InForce;                         // the settings in force from the last change kept on
};

// Reads one 'at STEP SETTING VALUE' line (words) of record's changes.
bool ReadChangeLine(std::string_view line, const std::vector<std::string_view>& words, TRunRecord& record,
                    TChangeLines& lines, std::string& error) {
  if (words.front() != kChangeWord || words.size() != 4) {
    error = "expected 'at STEP SETTING VALUE' or 'end', found " + Quoted(line);
    return false;
  }
  uint64_t step = 0;
  const uint64_t lastStep = static_cast<uint64_t>(record.Steps) + 1;  // at most 2^63 - 1
  if (!ParseNumber(words[1], 2, lastStep, step)) {
    error = "step " + NumberFault(true, words[1]) + "2 to " + std::to_string(lastStep) + ")";
    return false;
  }
  TRecordedSetting setting{};
  if (!SettingOf(words[2], setting)) {
    error = Quoted(words[2]) + " is not a setting (" + RecordedSettingNames() + ")";
    return false;
  }
  uint64_t value = 0;
  if (!ReadValue(*KeyOf(setting), words[3], value, error)) return false;
  const int64_t at = static_cast<int64_t>(step);
  // Order and repeats count every 'at' line, also one that changes nothing.
  if (at < lines.LastAt) {
    error = "a change at step " + std::to_string(at) + " after one at step " + std::to_string(lines.LastAt) +
            " (changes come by step)";
    return false;
  }
  if (at > lines.LastAt) lines.SettingsAtLast.clear();
  lines.LastAt = at;
  if (std::find(lines.SettingsAtLast.begin(), lines.SettingsAtLast.end(), setting) != lines.SettingsAtLast.end()) {
    error = "a second change of " + std::string(words[2]) + " at step " + std::to_string(at);
    return false;
  }
  lines.SettingsAtLast.push_back(setting);
  // A change to the value already in force changes nothing: not kept.
  // Changes come by step, so that value is the one after the last change
  // kept: no looking back through the record.
  if (SettingIn(lines.InForce, setting) != static_cast<int32_t>(value)) {
    record.Changes.push_back({at, setting, static_cast<int32_t>(value)});
    ApplyChange(lines.InForce, record.Changes.back());
  }
  return true;
}

}  // namespace

TRunRecord NewRunRecord(const TWorld& world, const TStepSettings& settings) {
  TRunRecord record;
  record.Settings = SettingValuesOf(world, settings);
  record.Steps = world.StepCount;
  return record;
}

void RecordChange(TRunRecord& record, int64_t step, TRecordedSetting setting, int32_t value) {
  if (step <= 1) {
    record.Settings[setting] = value;
    return;
  }
  // A change of this setting already at this step is replaced.
  auto& changes = record.Changes;
  for (auto it = changes.rbegin(); it != changes.rend() && it->Step >= step; ++it) {
    if (it->Setting == setting) {
      changes.erase(std::next(it).base());
      break;
    }
  }
  if (InForce(record, step, setting) == value) return;
  changes.push_back({step, setting, value});
}

void RecordSettings(TRunRecord& record, int64_t step, const TStepSettings& settings, TStepSettings& inForce) {
  const auto differs = [&](const TKey& key) {
    return IsRecordedSetting(key.Setting) && SettingIn(settings, key.Setting) != SettingIn(inForce, key.Setting);
  };
  if (std::none_of(Keys().begin(), Keys().end(), differs)) return;
  if (step <= 1) {
    for (const TKey& key : Keys())
      if (IsRecordedSetting(key.Setting)) record.Settings[key.Setting] = SettingIn(settings, key.Setting);
    inForce = settings;
    return;
  }
  // The changes at step are the record's last. They are noted again in the
  // order of the settings, as RecordChange for each setting in turn leaves
  // them, against the settings in force before step.
  TStepSettings before = inForce;
  auto& changes = record.Changes;
  while (!changes.empty() && changes.back().Step == step) {
    const TRecordedSetting setting = changes.back().Setting;
    changes.pop_back();
    SetIn(before, setting, InForce(record, step, setting));
  }
  for (const TKey& key : Keys()) {
    if (!IsRecordedSetting(key.Setting)) continue;
    const int32_t value = SettingIn(settings, key.Setting);
    if (value != SettingIn(before, key.Setting)) changes.push_back({step, key.Setting, value});
  }
  inForce = settings;
}

void ApplyChange(TStepSettings& settings, const TSettingChange& change) {
  SetIn(settings, change.Setting, change.Value);
}

TStepSettings SettingsAtStep(const TRunRecord& record, int64_t step) {
  TStepSettings settings = StepSettingsOf(record.Settings);
  for (const TSettingChange& change : record.Changes) {
    if (change.Step > step) break;
    SetIn(settings, change.Setting, change.Value);
  }
  return settings;
}

int64_t NextChangeAfter(const TRunRecord& record, int64_t step) {
  const auto next = std::upper_bound(record.Changes.begin(), record.Changes.end(), step,
                                     [](int64_t at, const TSettingChange& change) { return at < change.Step; });
  return next == record.Changes.end() ? std::numeric_limits<int64_t>::max() : next->Step;
}

const TStepSettings& WalkTo(const TRunRecord& record, TChangeWalk& walk, int64_t step) {
  if (walk.Step == 0 || step < walk.Step) {
    walk.Settings = StepSettingsOf(record.Settings);
    walk.Next = 0;
  }
  for (; walk.Next < record.Changes.size() && record.Changes[walk.Next].Step <= step; ++walk.Next)
    ApplyChange(walk.Settings, record.Changes[walk.Next]);
  walk.Step = step;
  return walk.Settings;
}

std::string RunRecordText(const TRunRecord& record) {
  std::string text = std::string(kVersionLine) + " " + std::to_string(kRunRecordVersion) + "\n";
  for (const TKey& key : Keys()) {
    text += KeyName(key);
    text += ' ';
    text += HeadValueText(record, key.Setting);
    text += '\n';
  }
  for (const TSettingChange& change : record.Changes)
    text += std::string(kChangeWord) + " " + std::to_string(change.Step) + " " + KeyName(*KeyOf(change.Setting)) + " " +
            ValueText(change.Setting, change.Value) + "\n";
  text += std::string(kEndLine) + "\n";
  return text;
}

bool ParseRunRecord(const std::string& text, TRunRecord& out, std::string& error) {
  TRunRecord record;
  record.Changes.clear();
  size_t lineNumber = 0;
  size_t position = 0;
  size_t headRead = 0;  // lines of the head read so far
  bool versionRead = false;
  bool ended = false;
  TChangeLines changes;
  auto fail = [&](const std::string& message) {
    error = "line " + std::to_string(lineNumber) + ": " + message;
    return false;
  };
  while (position < text.size()) {
    const size_t newline = text.find('\n', position);
    const size_t lineEnd = newline == std::string::npos ? text.size() : newline;
    const std::string_view line(text.data() + position, lineEnd - position);
    position = newline == std::string::npos ? text.size() : newline + 1;
    ++lineNumber;
    if (line.find('\0') != std::string_view::npos) return fail("a NUL byte: not a run record");
    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words.front().front() == '#') continue;
    if (ended) return fail(Quoted(line) + " after the 'end' line");

    if (!versionRead) {
      const std::vector<std::string_view> expected = Words(kVersionLine);
      if (words.size() != expected.size() + 1 || !std::equal(expected.begin(), expected.end(), words.begin()))
        return fail("not a run record (the first line must be '" + std::string(kVersionLine) + " " +
                    std::to_string(kRunRecordVersion) + "')");
      if (words.back() != std::to_string(kRunRecordVersion))
        return fail("version " + Quoted(words.back()) + " is not known (this program reads version " +
                    std::to_string(kRunRecordVersion) + ")");
      versionRead = true;
      continue;
    }

    if (headRead < Keys().size()) {
      const TKey& key = Keys()[headRead];
      if (words.size() != 2 || words.front() != KeyName(key))
        return fail("expected '" + std::string(KeyName(key)) + " VALUE' (" + Meaning(key) + "), found " + Quoted(line));
      uint64_t value = 0;
      std::string why;
      if (!ReadValue(key, words[1], value, why)) return fail(why);
      SetHeadValue(record, key.Setting, value);
      ++headRead;
      changes.InForce = StepSettingsOf(record.Settings);
      continue;
    }

    if (words.size() == 1 && words.front() == kEndLine) {
      ended = true;
      continue;
    }
    std::string why;
    if (!ReadChangeLine(line, words, record, changes, why)) return fail(why);
  }
  ++lineNumber;  // where the missing line would be
  if (!versionRead) return fail("the record is empty");
  if (headRead < Keys().size())
    return fail("the record ends early: its '" + std::string(KeyName(Keys()[headRead])) + "' line is missing");
  if (!ended) return fail("the record ends early: its 'end' line is missing");
  out = std::move(record);
  return true;
}

bool ReadRunRecordFile(const std::string& path, TRunRecord& record, std::string& error) {
  const TCappedFile file = ReadCappedFile(path, kRunRecordCaps);
  switch (file.Fault) {
    case TFileFault::None:
      break;
    case TFileFault::Open:
    case TFileFault::Folder:
    case TFileFault::Read:
      error = path + ": " + FileAccessFaultText(file);
      return false;
    case TFileFault::TooLarge:
    case TFileFault::LineTooLong:  // the caps set only a byte count
    case TFileFault::TooManyLines:
      error = path + ": " + kRunRecordTooLarge;
      return false;
  }
  if (!ParseRunRecord(file.Text, record, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool WriteRunRecordFile(const std::string& path, const TRunRecord& record, std::string& error) {
  return WriteFileAtomically(path, RunRecordText(record), error);
}

namespace {

std::string MomentFileStem(uint64_t seed, int64_t stepCount) {
  return "path-system-" + std::to_string(seed) + "-step-" + std::to_string(stepCount);
}

}  // namespace

std::string RunRecordFileName(uint64_t seed, int64_t stepCount) { return MomentFileStem(seed, stepCount) + ".run"; }

std::string ImageFileName(uint64_t seed, int64_t stepCount) { return MomentFileStem(seed, stepCount) + ".png"; }

std::string MovieFileName(uint64_t seed, int64_t stepCount, const char* extension) {
  return MomentFileStem(seed, stepCount) + extension;
}

std::string PlainRunCommand(const TRunRecord& record, int64_t steps) {
  // The record's settings in the order of its head, then the steps to run.
  std::string command = "path-system --headless";
  for (const TKey& key : Keys())
    if (key.Setting != TSettingId::Steps)
      command += std::string(" ") + OptionName(SettingOf(key.Setting)) + " " + HeadValueText(record, key.Setting);
  return command + " " + OptionName(SettingOf(TSettingId::Steps)) + " " + std::to_string(steps);
}

// prefix, then the words of text wrapped into lines of at most width
// characters, the further lines indented to prefix's width.
std::string Wrapped(const std::string& prefix, const std::string& text, size_t width) {
  std::string out, line = prefix;
  bool fresh = true;  // nothing on the line after its prefix or indent yet
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!fresh && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = std::string(prefix.size(), ' ');
      fresh = true;
    }
    line += (fresh ? "" : " ") + word;
    fresh = false;
    start = end + 1;
  }
  return out + line + "\n";
}

std::string RunRecordHelp() {
  constexpr size_t kColumn = 28;  // where each line's meaning starts
  std::string help = "  A run record is a text file: '" + std::string(kVersionLine) + " " +
                     std::to_string(kRunRecordVersion) + "', then one line each:\n";
  for (const TKey& key : Keys()) {
    std::string line = "    " + std::string(KeyName(key)) + " VALUE";
    line.resize(std::max<size_t>(line.size() + 1, kColumn), ' ');
    help += line + Meaning(key) + " (" + RangeText(key) + ")\n";
  }
  std::string at = "    at STEP SETTING VALUE";
  at.resize(kColumn, ' ');
  help += Wrapped(at,
                  "from STEP on (2 to steps + 1) the setting (" + RecordedSettingNames() +
                      ") is VALUE; by step, one per setting and step",
                  86);
  help += "    end                     the last line\n";
  return help;
}
