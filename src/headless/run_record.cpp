/*
 * Keeps the settings of a run as a starting set plus a list of changes ordered by step, and moves
 * that between memory, text and files. RecordChange builds the list, while SettingsAtStep and
 * NextChangeAfter read it and stop at the first later step, so they need that order. RunRecordText
 * writes the form that ParseRunRecord reads; the parser fills a local record and hands it over
 * only after the end line, so a refused text leaves the caller's record as it was.
 */
#include "headless/run_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

#include "platform/atomic_file.h"

namespace {

// The limits are unsigned 64-bit because they fill the Min and Max of kKeys, which must also span
// the whole range of a seed.
constexpr uint64_t kInt32Max = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
constexpr uint64_t kInt64Max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
constexpr uint64_t kUInt64Max = std::numeric_limits<uint64_t>::max();
// More than any record of a run needs; a file this large is not one.
constexpr std::streamoff kMaxRecordBytes = 64 << 20;

const char* const kVersionLine = "path-system run version";
const char* const kEndLine = "end";
const char* const kChangeWord = "at";

enum class TField { Seed, CellSize, Agents, Steps, Angle, Wiggle, Selection };

// Every line of the record's head, in the order of the file; the last three
// are the step settings that "at" lines change. Writer, reader and help all
// follow this table.
struct TKey {
  TField Field;
  const char* Name;
  // Both bounds are inclusive. The selection row leaves them at 0: ReadValue takes its two words
  // before it looks at a range.
  uint64_t Min;
  uint64_t Max;
  const char* Meaning;
};
// The position of a row counts: the parser expects the rows in this order, and KeyOf picks rows 4
// to 6 by number, so a row added or moved before them means changing KeyOf too.
constexpr TKey kKeys[] = {
    {TField::Seed, "seed", 0, kUInt64Max, "the seed of the setup"},
    {TField::CellSize, "cell-size", 1, 10, "cell size in pixels"},
    {TField::Agents, "agents", 1, kInt32Max, "agent count"},
    // One less than the largest count, so that steps + 1, the step of a
    // change made after the last one, is a count too.
    {TField::Steps, "steps", 0, kInt64Max - 1, "the step count when saved"},
    {TField::Angle, "angle", 0, 180, "angle threshold in force at step 1"},
    {TField::Wiggle, "wiggle", 0, 180, "wiggle threshold in force at step 1"},
    {TField::Selection, "selection", 0, 0, "selection method in force at step 1"},
};

const TKey* KeyOf(TRecordedSetting setting) {
  switch (setting) {
    case TRecordedSetting::Angle: return &kKeys[4];
    case TRecordedSetting::Wiggle: return &kKeys[5];
    case TRecordedSetting::Selection: return &kKeys[6];
  }
  // Reached only for a value outside the enum; it keeps the result from being null, which callers
  // dereference unchecked.
  return &kKeys[4];
}

// Goes through KeyOf, so an "at" line uses the same names as the head. On false, setting is left
// untouched.
bool SettingOf(std::string_view name, TRecordedSetting& setting) {
  for (TRecordedSetting each : {TRecordedSetting::Angle, TRecordedSetting::Wiggle, TRecordedSetting::Selection})
    if (name == KeyOf(each)->Name) {
      setting = each;
      return true;
    }
  return false;
}

// Hands out the member itself, so that one mapping from setting to member serves both reading and
// writing.
int32_t& SettingIn(TStepSettings& settings, TRecordedSetting setting) {
  switch (setting) {
    case TRecordedSetting::Angle: return settings.AngleThreshold;
    case TRecordedSetting::Wiggle: return settings.WiggleThreshold;
    case TRecordedSetting::Selection: return settings.SelectionMode;
  }
  return settings.AngleThreshold;
}

int32_t SettingIn(const TStepSettings& settings, TRecordedSetting setting) {
  // Dropping const is harmless here: the other overload just picks a member, and its value is
  // copied out on return.
  return SettingIn(const_cast<TStepSettings&>(settings), setting);
}

const char* SelectionWord(int32_t mode) { return mode == kRouletteWheel ? "roulette" : "hill"; }

// A selection goes out as a word because ReadValue takes words for it and refuses the mode's
// number.
std::string ValueText(TRecordedSetting setting, int32_t value) {
  return setting == TRecordedSetting::Selection ? SelectionWord(value) : std::to_string(value);
}

// Digits only, no sign, within [min, max].
bool ParseNumber(std::string_view text, uint64_t min, uint64_t max, uint64_t& out) {
  // 20 digits is the length of the largest uint64_t, 18446744073709551615; a longer text is
  // refused even when it is mostly leading zeros.
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before it can happen. With value 1844674407370955161, digit 5 passes, as
    // (max - 5) / 10 is that same number, while digit 6 gives one less and is refused.
    if (value > (kUInt64Max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

std::string RangeText(const TKey& key) {
  if (key.Field == TField::Selection) return "hill or roulette";
  return std::to_string(key.Min) + " to " + std::to_string(key.Max);
}

// The words of a line, split at spaces and tabs; a CR before the line end
// (a file from another system) is dropped.
std::vector<std::string_view> Words(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The views point into the text behind line, so they hold only as long as that text lives
  // unchanged.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // After trailing blanks i equals start at the end of the line; without this test an empty last
    // word would be added.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string Quoted(std::string_view text) {
  // At most 40 bytes of the input reach a message, and bytes outside printable ASCII turn into
  // '?', so a message stays on one line whatever the file holds.
  constexpr size_t kShown = 40;
  std::string shown;
  for (const char c : text.substr(0, kShown)) shown += (c >= 32 && c < 127) ? c : '?';
  return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

// Reads the value of key from a word: a number in its range, or for the
// selection hill or roulette.
bool ReadValue(const TKey& key, std::string_view word, uint64_t& value, std::string& error) {
  // value is written only on success, in this branch as in ParseNumber.
  if (key.Field == TField::Selection) {
    if (word == "hill") {
      value = kHillClimbing;
      return true;
    }
    if (word == "roulette") {
      value = kRouletteWheel;
      return true;
    }
  } else if (ParseNumber(word, key.Min, key.Max, value)) {
    return true;
  }
  // One message serves both a number outside the range and a word that is no number: cell-size
  // 'abc' is out of range (1 to 10).
  error = std::string(key.Name) + " " + Quoted(word) + " is out of range (" + RangeText(key) + ")";
  return false;
}

}  // namespace

bool TRunRecord::operator==(const TRunRecord& other) const {
  // Start is compared member by member, so a new step setting has to be added here or records that
  // differ in it count as equal.
  return Seed == other.Seed && CellSize == other.CellSize && Agents == other.Agents && Steps == other.Steps &&
         Start.AngleThreshold == other.Start.AngleThreshold &&
         Start.WiggleThreshold == other.Start.WiggleThreshold &&
         Start.SelectionMode == other.Start.SelectionMode && Changes == other.Changes;
}

TRunRecord NewRunRecord(const TWorld& world, const TStepSettings& settings) {
  TRunRecord record;
  record.Seed = world.Seed;
  record.CellSize = world.CellSize;
  record.Agents = static_cast<int32_t>(world.Agents.size());
  record.Steps = world.StepCount;
  // The settings passed in count as those in force from step 1; later ones are to come through
  // RecordChange.
  record.Start = settings;
  return record;
}

void RecordChange(TRunRecord& record, int64_t step, TRecordedSetting setting, int32_t value) {
  // Nothing runs before step 1, so such a change is simply a different start. This also keeps the
  // list to steps from 2 on, the lowest the parser takes.
  if (step <= 1) {
    SettingIn(record.Start, setting) = value;
    return;
  }
  // A change of this setting already at this step is replaced.
  auto& changes = record.Changes;
  // Walks back from the end and stops at the first earlier step, so only the tail of the list is
  // looked at.
  for (auto it = changes.rbegin(); it != changes.rend() && it->Step >= step; ++it) {
    if (it->Setting == setting) {
      // base() of a reverse iterator points one past its element, so the next one's base() is the
      // element itself. The erase invalidates the iterators, hence the break.
      changes.erase(std::next(it).base());
      break;
    }
  }
  // Compared after the erase: with angle 157 in force, a change to 90 at step 10 and then back to
  // 157 at step 10 leaves no entry at all.
  if (SettingIn(SettingsAtStep(record, step), setting) == value) return;
  // Appending keeps the list ordered only if callers pass steps that do not go backwards.
  changes.push_back({step, setting, value});
}

void ApplyChange(TStepSettings& settings, const TSettingChange& change) {
  SettingIn(settings, change.Setting) = change.Value;
}

// Gives the settings that step itself runs with: a change at exactly that step is included, and of
// several changes to one setting the latest wins.
TStepSettings SettingsAtStep(const TRunRecord& record, int64_t step) {
  TStepSettings settings = record.Start;
  for (const TSettingChange& change : record.Changes) {
    if (change.Step > step) break;
    SettingIn(settings, change.Setting) = change.Value;
  }
  return settings;
}

// Strictly later: with changes at 10 and 20, asking after 10 gives 20. The largest int64_t stands
// for no further change.
int64_t NextChangeAfter(const TRunRecord& record, int64_t step) {
  for (const TSettingChange& change : record.Changes)
    if (change.Step > step) return change.Step;
  return std::numeric_limits<int64_t>::max();
}

std::string RunRecordText(const TRunRecord& record) {
  std::string text = std::string(kVersionLine) + " " + std::to_string(kRunRecordVersion) + "\n";
  for (const TKey& key : kKeys) {
    text += key.Name;
    text += ' ';
    switch (key.Field) {
      case TField::Seed: text += std::to_string(record.Seed); break;
      case TField::CellSize: text += std::to_string(record.CellSize); break;
      case TField::Agents: text += std::to_string(record.Agents); break;
      case TField::Steps: text += std::to_string(record.Steps); break;
      case TField::Angle: text += ValueText(TRecordedSetting::Angle, record.Start.AngleThreshold); break;
      case TField::Wiggle: text += ValueText(TRecordedSetting::Wiggle, record.Start.WiggleThreshold); break;
      case TField::Selection:
        text += ValueText(TRecordedSetting::Selection, record.Start.SelectionMode);
        break;
    }
    text += '\n';
  }
  // Written in list order, which must already be by step, or ParseRunRecord refuses the text.
  for (const TSettingChange& change : record.Changes)
    text += std::string(kChangeWord) + " " + std::to_string(change.Step) + " " + KeyOf(change.Setting)->Name + " " +
            ValueText(change.Setting, change.Value) + "\n";
  text += std::string(kEndLine) + "\n";
  return text;
}

// Goes through the text line by line in four stages: the version line, the rows of kKeys counted
// by headRead, the "at" lines, and after "end" nothing but blanks and comments. The early continue
// statements keep the stages apart.
bool ParseRunRecord(const std::string& text, TRunRecord& out, std::string& error) {
  TRunRecord record;
  record.Changes.clear();
  size_t lineNumber = 0;
  size_t position = 0;
  size_t headRead = 0;  // lines of kKeys read so far
  bool versionRead = false;
  bool ended = false;
  // Returns false so that a caller can return its result directly; the line number is the one
  // being read at that moment.
  auto fail = [&](const std::string& message) {
    error = "line " + std::to_string(lineNumber) + ": " + message;
    return false;
  };
  while (position < text.size()) {
    const size_t newline = text.find('\n', position);
    const size_t lineEnd = newline == std::string::npos ? text.size() : newline;
    const std::string_view line(text.data() + position, lineEnd - position);
    // A last line without a newline is still read, and a final newline adds no empty line, since
    // position then equals the size.
    position = newline == std::string::npos ? text.size() : newline + 1;
    ++lineNumber;
    if (line.find('\0') != std::string_view::npos) return fail("a NUL byte: not a run record");
    const std::vector<std::string_view> words = Words(line);
    // Blank lines and # comments are allowed anywhere, even before the version line, but still
    // count in lineNumber.
    if (words.empty() || words.front().front() == '#') continue;
    if (ended) return fail(Quoted(line) + " after the 'end' line");

    if (!versionRead) {
      // Compared word by word, so the spacing between the words is free; the one extra word is the
      // version number.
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

    if (headRead < std::size(kKeys)) {
      const TKey& key = kKeys[headRead];
      if (words.size() != 2 || words.front() != key.Name)
        return fail("expected '" + std::string(key.Name) + " VALUE' (" + key.Meaning + "), found " + Quoted(line));
      uint64_t value = 0;
      std::string why;
      if (!ReadValue(key, words[1], value, why)) return fail(why);
      // The casts below cannot cut anything: ReadValue has held the number to the Max of its row.
      switch (key.Field) {
        case TField::Seed: record.Seed = value; break;
        case TField::CellSize: record.CellSize = static_cast<int32_t>(value); break;
        case TField::Agents: record.Agents = static_cast<int32_t>(value); break;
        case TField::Steps: record.Steps = static_cast<int64_t>(value); break;
        case TField::Angle: record.Start.AngleThreshold = static_cast<int32_t>(value); break;
        case TField::Wiggle: record.Start.WiggleThreshold = static_cast<int32_t>(value); break;
        case TField::Selection: record.Start.SelectionMode = static_cast<int32_t>(value); break;
      }
      ++headRead;
      continue;
    }

    if (words.size() == 1 && words.front() == kEndLine) {
      ended = true;
      continue;
    }
    if (words.front() != kChangeWord || words.size() != 4)
      return fail("expected 'at STEP SETTING VALUE' or 'end', found " + Quoted(line));
    uint64_t step = 0;
    // Step 1 belongs to the head, so changes start at 2. With steps 0 the last step is 1, the
    // range is empty and any "at" line is refused.
    const uint64_t lastStep = static_cast<uint64_t>(record.Steps) + 1;  // at most 2^63 - 1
    if (!ParseNumber(words[1], 2, lastStep, step))
      return fail("step " + Quoted(words[1]) + " is out of range (2 to " + std::to_string(lastStep) + ")");
    TRecordedSetting setting{};
    if (!SettingOf(words[2], setting)) return fail(Quoted(words[2]) + " is not a setting (angle, wiggle or selection)");
    uint64_t value = 0;
    std::string why;
    if (!ReadValue(*KeyOf(setting), words[3], value, why)) return fail(why);
    const int64_t at = static_cast<int64_t>(step);
    // Equal steps pass, because different settings may change at the same step. SettingsAtStep
    // relies on this order just below.
    if (!record.Changes.empty() && record.Changes.back().Step > at)
      return fail("a change at step " + std::to_string(at) + " after one at step " +
                  std::to_string(record.Changes.back().Step) + " (changes come by step)");
    for (const TSettingChange& change : record.Changes)
      if (change.Step == at && change.Setting == setting)
        return fail("a second change of " + std::string(words[2]) + " at step " + std::to_string(at));
    // A change to the value already in force changes nothing: not kept.
    if (SettingIn(SettingsAtStep(record, at), setting) != static_cast<int32_t>(value))
      record.Changes.push_back({at, setting, static_cast<int32_t>(value)});
  }
  ++lineNumber;  // where the missing line would be
  if (!versionRead) return fail("the record is empty");
  if (headRead < std::size(kKeys))
    return fail("the record ends early: its '" + std::string(kKeys[headRead].Name) + "' line is missing");
  if (!ended) return fail("the record ends early: its 'end' line is missing");
  out = std::move(record);
  return true;
}

bool ReadRunRecordFile(const std::string& path, TRunRecord& record, std::string& error) {
  // Binary mode hands over the bytes as stored; Words deals with a CR itself.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[65536];
  // The last, short read already fails the stream, but gcount() still tells how many bytes came,
  // so they are kept; the read after it brings 0 and ends the loop.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    // Tested after each block, so text grows at most one buffer past the limit, even from a source
    // that does not end.
    if (static_cast<std::streamoff>(text.size()) > kMaxRecordBytes) {
      error = path + ": too large for a run record";
      return false;
    }
  }
  // Reaching the end sets eof and fail but not bad, so this singles out a real read error.
  if (file.bad()) {
    error = path + ": could not be read";
    return false;
  }
  if (!ParseRunRecord(text, record, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

bool WriteRunRecordFile(const std::string& path, const TRunRecord& record, std::string& error) {
  return WriteFileAtomically(path, RunRecordText(record), error);
}

namespace {

// The record and the picture of one moment share this stem: seed 7 at step 1000 gives
// path-system-7-step-1000.
std::string MomentFileStem(uint64_t seed, int64_t stepCount) {
  return "path-system-" + std::to_string(seed) + "-step-" + std::to_string(stepCount);
}

}  // namespace

std::string RunRecordFileName(uint64_t seed, int64_t stepCount) { return MomentFileStem(seed, stepCount) + ".run"; }

std::string ImageFileName(uint64_t seed, int64_t stepCount) { return MomentFileStem(seed, stepCount) + ".png"; }

// Uses the starting settings alone, so it repeats the run only when steps ends before the first
// change.
std::string PlainRunCommand(const TRunRecord& record, int64_t steps) {
  return "path-system --headless --seed " + std::to_string(record.Seed) + " --cell-size " +
         std::to_string(record.CellSize) + " --agents " + std::to_string(record.Agents) + " --angle " +
         std::to_string(record.Start.AngleThreshold) + " --wiggle " + std::to_string(record.Start.WiggleThreshold) +
         " --selection " + SelectionWord(record.Start.SelectionMode) + " --steps " + std::to_string(steps);
}

std::string RunRecordHelp() {
  std::string help = "  A run record is a text file: '" + std::string(kVersionLine) + " " +
                     std::to_string(kRunRecordVersion) + "', then one line each:\n";
  for (const TKey& key : kKeys) {
    std::string line = "    " + std::string(key.Name) + " VALUE";
    // Pads to column 28, or by one space after a longer name: "    seed VALUE" is 14 characters
    // and gets 14 blanks. The lines added by hand below keep to the same column.
    line.resize(std::max<size_t>(line.size() + 1, 28), ' ');
    help += line + key.Meaning + " (" + RangeText(key) + ")\n";
  }
  help += "    at STEP SETTING VALUE   from STEP on (2 to steps + 1) the setting (angle, wiggle\n"
          "                            or selection) is VALUE; by step, one per setting and step\n"
          "    end                     the last line\n";
  return help;
}
