// The run record: its text, how the window's changes go into it, the
// records refused, and the headless replay against stepping the same
// changes by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "headless/headless_runner.h"
#include "run/run_record.h"
#include "platform/png_writer.h"
#include "simulation/trace.h"
#include "simulation/picture.h"
#include "simulation/world.h"
#include "support/reference_world.h"
#include "support/in_process.h"
#include "support/test_folder.h"

namespace {

using S = TRecordedSetting;

// Builds the same run that kExampleText spells out, so a change to one needs the same change in
// the other. It sets two settings at step 4, brings wiggle back to 0 at step 17, and puts its last
// change at step 31, one past the 30 saved steps.
TRunRecord ExampleRecord() {
  TRunRecord record;
  record.Settings.Seed = 7;
  record.Settings[TSettingId::CellSize] = 5;
  record.Settings[TSettingId::Agents] = 1;
  record.Steps = 30;
  // The braces give angle, wiggle and selection in that order, which become the text's "angle
  // 120", "wiggle 0" and "selection hill" lines.
  PutStepSettings(record.Settings, {120, 0, kHillClimbing});
  // Changes stand in step order, as the parser demands. The last may lie at Steps + 1, here 31: a
  // setting changed after the last step run takes effect at the next one.
  record.Changes = {{4, S::Angle, 60}, {4, S::Wiggle, 25}, {9, S::Angle, 170}, {17, S::Wiggle, 0},
                    {31, S::Angle, 10}};
  return record;
}

// The head lines come in a fixed order, then the changes, then "end". Later tests search this text
// for "at 9" and "steps 30" and replace what they find, so each must stay the first match of its
// pattern.
const char* const kExampleText =
    "path-system run version 1\n"
    "seed 7\n"
    "cell-size 5\n"
    "agents 1\n"
    "steps 30\n"
    "angle 120\n"
    "wiggle 0\n"
    "selection hill\n"
    "at 4 angle 60\n"
    "at 4 wiggle 25\n"
    "at 9 angle 170\n"
    "at 17 wiggle 0\n"
    "at 31 angle 10\n"
    "end\n";

TEST(RunRecord, TextIsTheDocumentedFormatAndReadsBack) {
  // The whole text is compared, so the spelling, the order of the lines and the final newline are
  // all part of the format.
  EXPECT_EQ(RunRecordText(ExampleRecord()), kExampleText);
  TRunRecord read;
  std::string error;
  ASSERT_TRUE(ParseRunRecord(kExampleText, read, error)) << error;
  EXPECT_EQ(read, ExampleRecord());

  // Largest values, roulette, comments, blank lines, runs of spaces and CR LF.
  TRunRecord wide;
  wide.Settings.Seed = 18446744073709551615ull;
  wide.Settings[TSettingId::CellSize] = 10;
  wide.Settings[TSettingId::Agents] = 2147483647;
  // This is one below the largest int64_t. A change may take effect at Steps + 1, and that step
  // must still fit, so the parser refuses a step count of 9223372036854775807.
  wide.Steps = 9223372036854775807ll - 1;
  PutStepSettings(wide.Settings, {180, 180, kRouletteWheel});
  // The change lies at Steps + 1, which is the largest int64_t itself and so the last step a
  // change can name.
  wide.Changes = {{9223372036854775807ll, S::Selection, kHillClimbing}};
  std::string text = RunRecordText(wide);
  ASSERT_TRUE(ParseRunRecord(text, read, error)) << error;
  EXPECT_EQ(read, wide);
  text = "# saved by hand\n\n" + text;
  // After a replacement the line feed sits at at + 1, so the search resumes at at + 2. From at + 1
  // it would find the same line feed again and never end.
  for (size_t at = text.find("\n"); at != std::string::npos; at = text.find("\n", at + 2)) text.replace(at, 1, "\r\n");
  // Spaces and a tab together must count as one gap between a name and its value.
  text.replace(text.find("seed "), 5, "seed \t  ");
  ASSERT_TRUE(ParseRunRecord(text, read, error)) << error;
  EXPECT_EQ(read, wide);
}

TEST(RunRecord, SettingsAtEachStepFollowTheChanges) {
  const TRunRecord record = ExampleRecord();
  struct TCase {
    int64_t step;
    TStepSettings expected;
  };
  // The steps lie on both sides of the changes. At step 4 both changes noted there are already in
  // force, at step 30 the one for 31 is not yet, and step 1000 keeps the last settings.
  const TCase cases[] = {{1, {120, 0, kHillClimbing}},  {3, {120, 0, kHillClimbing}}, {4, {60, 25, kHillClimbing}},
                         {8, {60, 25, kHillClimbing}},  {9, {170, 25, kHillClimbing}}, {17, {170, 0, kHillClimbing}},
                         {30, {170, 0, kHillClimbing}}, {31, {10, 0, kHillClimbing}},  {1000, {10, 0, kHillClimbing}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    const TStepSettings got = SettingsAtStep(record, c.step);
    EXPECT_EQ(got.AngleThreshold, c.expected.AngleThreshold);
    EXPECT_EQ(got.WiggleThreshold, c.expected.WiggleThreshold);
    EXPECT_EQ(got.SelectionMode, c.expected.SelectionMode);
  }
  // The answer is strictly later than the step asked for: from step 4 both changes at 4 are passed
  // over, giving 9. With no change left it is INT64_MAX, so a caller can compare it as a step like
  // the others.
  EXPECT_EQ(NextChangeAfter(record, 1), 4);
  EXPECT_EQ(NextChangeAfter(record, 4), 9);
  EXPECT_EQ(NextChangeAfter(record, 30), 31);
  EXPECT_EQ(NextChangeAfter(record, 31), INT64_MAX);
}

// A walk asked for steps in any order gives the settings SettingsAtStep
// gives, and stands just past the changes up to its step: forward it puts
// in only the changes it passes.
TEST(RunRecord, AWalkThroughTheChangesGivesTheSettingsAtEachStep) {
  const TRunRecord record = ExampleRecord();
  struct TCase {
    const char* name;
    std::vector<int64_t> steps;
  };
  const TCase cases[] = {
      {"every step in order", {1, 2, 3, 4, 5, 8, 9, 10, 16, 17, 18, 30, 31, 32}},
      {"jumps over several changes", {1, 17, 1000}},
      {"the same step again", {4, 4, 9, 9}},
      {"back before a change, then on", {17, 5, 3, 31, 9}},
      {"back to the start", {31, 1, 4}},
      {"first asked beyond the last change", {5000, 31, 30}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One walk serves all the steps of a case, so each answer starts from where the previous step
    // left it. That is what the cases going back put to the test.
    TChangeWalk walk;
    for (const int64_t step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(step));
      const TStepSettings expected = SettingsAtStep(record, step);
      const TStepSettings got = WalkTo(record, walk, step);
      EXPECT_EQ(got.AngleThreshold, expected.AngleThreshold);
      EXPECT_EQ(got.WiggleThreshold, expected.WiggleThreshold);
      EXPECT_EQ(got.SelectionMode, expected.SelectionMode);
      // Because the changes are sorted by step, the number at or before a step is also the index
      // of the first one still ahead. At step 9 of the example that is 3: two changes at step 4
      // and one at 9.
      const auto passed = std::count_if(record.Changes.begin(), record.Changes.end(),
                                        [&](const TSettingChange& change) { return change.Step <= step; });
      EXPECT_EQ(walk.Next, static_cast<size_t>(passed));
    }
  }
}

// Noting whole settings with the settings in force alongside is noting each
// setting by RecordChange; what is in force follows the record's end.
TEST(RunRecord, NotingSettingsIsNotingEachSetting) {
  struct TNote {
    int64_t step;
    TStepSettings settings;
  };
  struct TCase {
    const char* name;
    std::vector<TNote> notes;
  };
  const TCase cases[] = {
      {"nothing changes", {{1, {157, 0, kHillClimbing}}, {2, {157, 0, kHillClimbing}}}},
      {"one setting, then another", {{2, {90, 0, kHillClimbing}}, {5, {90, 20, kHillClimbing}}}},
      {"all three at one step", {{3, {10, 30, kRouletteWheel}}}},
      {"changed and back within a step", {{4, {100, 0, kHillClimbing}}, {4, {157, 0, kHillClimbing}}}},
      {"changed twice within a step", {{4, {100, 5, kHillClimbing}}, {4, {101, 5, kHillClimbing}}}},
      {"at the start", {{1, {30, 1, kRouletteWheel}}, {7, {30, 2, kRouletteWheel}}}},
      {"back at a later step", {{3, {100, 0, kHillClimbing}}, {9, {157, 0, kHillClimbing}}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both records start from the same settings, so a difference between them can come only from
    // the way the changes were noted.
    TRunRecord byEach, bySettings;
    const TStepSettings start = {157, 0, kHillClimbing};
    PutStepSettings(byEach.Settings, start);
    PutStepSettings(bySettings.Settings, start);
    // RecordSettings is handed this along with each note and keeps it up to date, so it has to
    // start equal to the record's start settings and be carried from note to note.
    TStepSettings inForce = start;
    for (const TNote& note : c.notes) {
      // All three settings are noted each time, also those that did not move, since RecordChange
      // leaves no entry for a value already in force. Angle, wiggle, selection is also the order
      // expected of RecordSettings for changes at one step.
      RecordChange(byEach, note.step, S::Angle, note.settings.AngleThreshold);
      RecordChange(byEach, note.step, S::Wiggle, note.settings.WiggleThreshold);
      RecordChange(byEach, note.step, S::Selection, note.settings.SelectionMode);
      RecordSettings(bySettings, note.step, note.settings, inForce);
      // Compared after each note, so states in between count too. In "changed and back within a
      // step" the first note leaves a change to 100 at step 4, and the second takes it away again.
      EXPECT_EQ(bySettings, byEach);
      // Asking at the largest step puts all the changes behind it, which gives the settings at the
      // record's end.
      const TStepSettings atEnd = SettingsAtStep(bySettings, INT64_MAX);
      EXPECT_EQ(inForce.AngleThreshold, atEnd.AngleThreshold);
      EXPECT_EQ(inForce.WiggleThreshold, atEnd.WiggleThreshold);
      EXPECT_EQ(inForce.SelectionMode, atEnd.SelectionMode);
    }
  }
}

// A record near the largest a file may hold, every line a change of one
// setting (the others' last change is the start): read whole and written
// back the same. Reading it once looked back through the changes read so
// far at every line, which took hours at this size.
TEST(RunRecord, ARecordOfAMillionChangesReadsBackWhole) {
  constexpr int64_t kChanges = 1'000'000;
  TRunRecord record;
  // The changes below run from step 2 to step 1,000,001, so the last one falls on the last saved
  // step, inside the range the parser accepts.
  record.Steps = kChanges + 1;
  PutStepSettings(record.Settings, {157, 0, kHillClimbing});
  // Steps start at n + 2 because the settings of step 1 are the start, not a change. The angles
  // run from 10 to 179 and wrap, staying within 0 to 180. Neighbours always differ, and the first,
  // 10, differs from the start's 157, so each line is a real change.
  for (int64_t n = 0; n < kChanges; ++n)
    record.Changes.push_back({n + 2, S::Angle, static_cast<int32_t>(10 + n % 170)});
  const std::string text = RunRecordText(record);
  TRunRecord read;
  std::string error;
  ASSERT_TRUE(ParseRunRecord(text, read, error)) << error;
  EXPECT_EQ(read, record);
  // Writing the parsed record again must give the same bytes, so nothing is lost or reordered on
  // the way through.
  EXPECT_EQ(RunRecordText(read), text);
}

// The window notes the settings at each change of a control as taking
// effect at the next step; only the last value before a step counts.
TEST(RunRecord, ChangesAsTheWindowNotesThem) {
  struct TNote {
    int64_t step;
    S setting;
    int32_t value;
  };
  struct TCase {
    const char* name;
    std::vector<TNote> notes;
    TStepSettings start;
    std::vector<TSettingChange> changes;
  };
  // A note at step 1 alters the start settings and leaves no change. At a later step the value is
  // compared with the one in force just before it: angle 120 then 100 at step 8, after 100 at step
  // 5, leaves only the entry at 5. A new value for a setting already noted at that step replaces
  // its entry and goes to the end, so angle 100, wiggle 3, angle 101 becomes wiggle 3, angle 101.
  const TCase cases[] = {
      {"before the first step: the start", {{1, S::Angle, 90}, {1, S::Angle, 91}}, {91, 0, kHillClimbing}, {}},
      {"one change", {{5, S::Wiggle, 12}}, {157, 0, kHillClimbing}, {{5, S::Wiggle, 12}}},
      {"several between two steps: the last", {{5, S::Angle, 100}, {5, S::Angle, 99}, {5, S::Angle, 98}},
       {157, 0, kHillClimbing}, {{5, S::Angle, 98}}},
      {"back to the value in force: none", {{5, S::Angle, 100}, {5, S::Angle, 157}}, {157, 0, kHillClimbing}, {}},
      {"the same value: none", {{5, S::Angle, 157}, {6, S::Selection, kHillClimbing}}, {157, 0, kHillClimbing}, {}},
      {"other settings at the same step stay",
       {{5, S::Angle, 100}, {5, S::Wiggle, 3}, {5, S::Angle, 101}},
       {157, 0, kHillClimbing},
       {{5, S::Wiggle, 3}, {5, S::Angle, 101}}},
      {"back at a later step is a change", {{5, S::Angle, 100}, {8, S::Angle, 157}}, {157, 0, kHillClimbing},
       {{5, S::Angle, 100}, {8, S::Angle, 157}}},
      {"undoing a later change keeps the earlier",
       {{5, S::Angle, 100}, {8, S::Angle, 120}, {8, S::Angle, 100}},
       {157, 0, kHillClimbing},
       {{5, S::Angle, 100}}},
      {"selection", {{2, S::Selection, kRouletteWheel}}, {157, 0, kHillClimbing}, {{2, S::Selection, kRouletteWheel}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRunRecord record;
    PutStepSettings(record.Settings, {157, 0, kHillClimbing});
    for (const TNote& note : c.notes) RecordChange(record, note.step, note.setting, note.value);
    // The start is read back from the record because notes at step 1 are expected to have changed
    // it. For the other cases it must still be the 157, 0, hill put in above.
    const TStepSettings start = StepSettingsOf(record.Settings);
    EXPECT_EQ(start.AngleThreshold, c.start.AngleThreshold);
    EXPECT_EQ(start.WiggleThreshold, c.start.WiggleThreshold);
    EXPECT_EQ(start.SelectionMode, c.start.SelectionMode);
    EXPECT_EQ(record.Changes, c.changes);
  }
}

// Each bad record is refused with the line it fails on.
TEST(RunRecord, BadRecordsAreRefusedNamingTheLine) {
  const std::string head =
      "path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 100\nangle 157\nwiggle 0\nselection hill\n";
  struct TCase {
    const char* name;
    // A std::string can hold a NUL byte. The case that needs one passes its length, 11, because a
    // plain literal would be cut after "at 5".
    std::string text;
    std::string error;
  };
  const TCase cases[] = {
      {"empty", "", "line 1: the record is empty"},
      {"only comments", "# nothing\n\n", "line 3: the record is empty"},
      {"not a record", "seed 7\n", "line 1: not a run record (the first line must be 'path-system run version 1')"},
      {"unknown version", "path-system run version 2\n", "line 1: version '2' is not known (this program reads version 1)"},
      {"version not a number", "path-system run version x\n",
       "line 1: version 'x' is not known (this program reads version 1)"},
      {"truncated in the head", "path-system run version 1\nseed 7\ncell-size 4\n",
       "line 4: the record ends early: its 'agents' line is missing"},
      {"truncated after the head", head, "line 9: the record ends early: its 'end' line is missing"},
      {"truncated in a change", head + "at 5 angle 90\nat 7 ang", "line 10: expected 'at STEP SETTING VALUE' or 'end', found 'at 7 ang'"},
      {"truncated in the end line", head + "en", "line 9: expected 'at STEP SETTING VALUE' or 'end', found 'en'"},
      {"head out of order", "path-system run version 1\ncell-size 4\n",
       "line 2: expected 'seed VALUE' (the seed of the setup), found 'cell-size 4'"},
      {"seed too large", "path-system run version 1\nseed 18446744073709551616\n",
       "line 2: seed '18446744073709551616' is out of range (0 to 18446744073709551615)"},
      {"negative seed", "path-system run version 1\nseed -1\n",
       "line 2: seed '-1' is not a number (digits only, 0 to 18446744073709551615)"},
      {"a step count with letters", "path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps x3\n",
       "line 5: steps 'x3' is not a number (digits only, 0 to 9223372036854775806)"},
      {"an angle with a sign", "path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 9\nangle +1\n",
       "line 6: angle '+1' is not a number (digits only, 0 to 180)"},
      {"cell size 0", "path-system run version 1\nseed 7\ncell-size 0\n",
       "line 3: cell-size '0' is out of range (1 to 10)"},
      {"cell size 11", "path-system run version 1\nseed 7\ncell-size 11\n",
       "line 3: cell-size '11' is out of range (1 to 10)"},
      {"a step count whose next step is no count",
       "path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 9223372036854775807\n",
       "line 5: steps '9223372036854775807' is out of range (0 to 9223372036854775806)"},
      {"no agents", "path-system run version 1\nseed 7\ncell-size 4\nagents 0\n",
       "line 4: agents '0' is out of range (1 to 2147483647)"},
      {"angle 181", "path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 9\nangle 181\n",
       "line 6: angle '181' is out of range (0 to 180)"},
      {"unknown selection", "path-system run version 1\nseed 7\ncell-size 4\nagents 1\nsteps 9\nangle 1\nwiggle 2\nselection best\n",
       "line 8: selection 'best' is out of range (hill or roulette)"},
      {"a value too many", "path-system run version 1\nseed 7 8\n",
       "line 2: expected 'seed VALUE' (the seed of the setup), found 'seed 7 8'"},
      {"reordered steps", head + "at 50 angle 90\nat 20 wiggle 5\nend\n",
       "line 10: a change at step 20 after one at step 50 (changes come by step)"},
      {"same setting twice at a step", head + "at 50 angle 90\nat 50 angle 91\nend\n",
       "line 10: a second change of angle at step 50"},
      // A line that changes nothing still has its place in the order.
      {"a change to the value in force, then an earlier one", head + "at 80 angle 157\nat 50 angle 90\nend\n",
       "line 10: a change at step 50 after one at step 80 (changes come by step)"},
      {"a change to the value in force, then the same setting at its step",
       head + "at 50 angle 157\nat 50 angle 60\nend\n", "line 10: a second change of angle at step 50"},
      {"a real change, then the value back at its step", head + "at 50 wiggle 9\nat 50 wiggle 9\nend\n",
       "line 10: a second change of wiggle at step 50"},
      {"change at step 1", head + "at 1 angle 90\nend\n", "line 9: step '1' is out of range (2 to 101)"},
      {"change after the saved step", head + "at 102 angle 90\nend\n", "line 9: step '102' is out of range (2 to 101)"},
      {"change out of range", head + "at 50 wiggle 200\nend\n", "line 9: wiggle '200' is out of range (0 to 180)"},
      {"a change at a step with letters", head + "at 5x angle 90\nend\n",
       "line 9: step '5x' is not a number (digits only, 2 to 101)"},
      {"a change to a value with letters", head + "at 50 wiggle ten\nend\n",
       "line 9: wiggle 'ten' is not a number (digits only, 0 to 180)"},
      {"unknown setting", head + "at 50 speed 2\nend\n",
       "line 9: 'speed' is not a setting (angle, wiggle or selection)"},
      {"text after the end", head + "end\nat 50 angle 90\n", "line 10: 'at 50 angle 90' after the 'end' line"},
      {"a NUL byte", head + std::string("at 5\0 angle", 11) + "\nend\n", "line 9: a NUL byte: not a run record"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The target starts with known contents rather than empty, so that a parser writing into it
    // before it has accepted the whole text would be noticed.
    TRunRecord record = ExampleRecord();
    std::string error;
    EXPECT_FALSE(ParseRunRecord(c.text, record, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(record, ExampleRecord());  // untouched
  }
}

TEST(RunRecord, FilesAreWrittenWholeAndReadWithTheirName) {
  TTestFolder folder;
  const std::string path = folder.File("run.run");
  std::string error;
  ASSERT_TRUE(WriteRunRecordFile(path, ExampleRecord(), error)) << error;
  EXPECT_EQ(ReadWholeFile(path), kExampleText);
  // The record must be the only name left in the folder, so a helper file used while writing may
  // not remain.
  EXPECT_EQ(folder.Names(), std::set<std::string>{"run.run"});
  TRunRecord read;
  ASSERT_TRUE(ReadRunRecordFile(path, read, error)) << error;
  EXPECT_EQ(read, ExampleRecord());

  EXPECT_FALSE(ReadRunRecordFile(folder.File("missing.run"), read, error));
  // A failure to open is reported as the path followed by the system's own message.
  EXPECT_EQ(error, folder.File("missing.run") + ": No such file or directory");
  WriteWholeFile(path, "path-system run version 1\nseed x\n");
  EXPECT_FALSE(ReadRunRecordFile(path, read, error));
  // For a file that opens but does not parse, the path is put in front of the parser's message,
  // which keeps its line number.
  EXPECT_EQ(error, path + ": line 2: seed 'x' is not a number (digits only, 0 to 18446744073709551615)");
  // The parent folder does not exist, and the write must fail rather than create it.
  EXPECT_FALSE(WriteRunRecordFile(folder.File("no/such/folder.run"), ExampleRecord(), error));
  EXPECT_EQ(RunRecordFileName(7, 30), "path-system-7-step-30.run");
  // The seed is printed as an unsigned 64-bit number, so the largest one must not come out as -1.
  EXPECT_EQ(ImageFileName(18446744073709551615u, 0), "path-system-18446744073709551615-step-0.png");
}

// The trace and the picture of stepping the record's changes by hand, one
// SimulationStep at a time, for steps steps.
struct TByHand {
  std::string trace;
  // The encoded bytes of the picture after the last step, compared byte for byte with the files
  // the headless run writes.
  std::string png;
};
// Gives the expected result for the replays. It applies the changes in the plainest way, without
// SettingsAtStep or WalkTo, so a mistake in those does not carry over into what is expected.
TByHand StepByHand(const TRunRecord& record, int64_t steps) {
  TWorld world;
  // The setup takes its values as text, so the numbers of the record are turned back into strings
  // first.
  SetupWorld(world, {std::to_string(record.Settings[TSettingId::CellSize]), std::to_string(record.Settings[TSettingId::Agents])},
             record.Seed());
  TByHand result;
  result.trace = TraceHeader();
  TStepSettings settings = StepSettingsOf(record.Settings);
  for (int64_t step = 1; step <= steps; ++step) {
    // Changes of a step are applied before that step runs, so "at 4 angle 60" already governs step
    // 4. A change beyond the steps asked for is not reached: with 30 steps the one at 31 stays
    // out, with 45 it applies.
    for (const TSettingChange& change : record.Changes)
      if (change.Step == step) ApplyChange(settings, change);
    ReferenceStep(world, settings);
    AppendTraceRows(result.trace, world);
  }
  result.png = EncodePng(world.PanelWidth, world.PanelHeight, ComposedPicture(world));
  return result;
}

TEST(RunRecordReplay, HeadlessReplayIsTheRunSteppedByHand) {
  TTestFolder folder;
  const std::string path = folder.File("run.run");
  WriteWholeFile(path, kExampleText);
  struct TCase {
    const char* name;
    std::vector<std::string> steps;  // --steps, if any
    int64_t expectedSteps;
  };
  // The three lengths cut the example's changes differently: 6 steps pass only those at step 4, 30
  // pass all but the one at 31, and 45 pass them all and go on with the last settings.
  const TCase cases[] = {
      {"the saved steps", {}, 30},
      {"fewer", {"--steps", "6"}, 6},
      {"longer: the change after the last step, then the last settings", {"--steps", "45"}, 45},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace goes to standard output, where run.Out picks it up, and the picture goes to a file
    // that each case writes anew.
    std::vector<std::string> args = {"--replay", path, "--trace", "-", "--snapshot", folder.File("replay.png")};
    args.insert(args.end(), c.steps.begin(), c.steps.end());
    const TProcessResult run = Headless(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Only the first line of the error output is compared, so further lines may follow the seed.
    EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')), "seed 7");
    const TByHand expected = StepByHand(ExampleRecord(), c.expectedSteps);
    // A header line and one row for each step of this one-agent run: 31 lines for 30 steps.
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), c.expectedSteps + 1);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole trace, or the binary
    // picture below.
    EXPECT_TRUE(run.Out == expected.trace);
    EXPECT_TRUE(ReadWholeFile(folder.File("replay.png")) == expected.png);
  }

  // Without a trace the steps run several to a pass; the picture is the same.
  ASSERT_EQ(Headless({"--replay", path, "--snapshot", folder.File("fast.png")}).Status, 0);
  EXPECT_TRUE(ReadWholeFile(folder.File("fast.png")) == StepByHand(ExampleRecord(), 30).png);

  // Frames every 4 steps: the last one is the snapshot's picture.
  ASSERT_EQ(Headless({"--replay", path, "--frames", folder.File("frames"), "--every", "4", "--steps", "28"}).Status, 0);
  // Frame 0 is the setup and a frame follows every 4 steps, so step 28 is frame 28 / 4 = 7. The
  // picture is that of 28 steps, not of the record's 30.
  EXPECT_TRUE(ReadWholeFile(folder.File("frames/frame-000007.png")) == StepByHand(ExampleRecord(), 28).png);
}

TEST(RunRecordReplay, PrintCommandGivesThePlainRunWhenNothingChanges) {
  TTestFolder folder;
  const std::string path = folder.File("plain.run");
  TRunRecord plain = ExampleRecord();
  plain.Changes = {{31, S::Angle, 10}};  // after the last step: not part of the run
  std::string error;
  ASSERT_TRUE(WriteRunRecordFile(path, plain, error)) << error;

  TProcessResult printed = Headless({"--replay", path, "--print-command"});
  ASSERT_EQ(printed.Status, 0) << printed.Err;
  const std::string command =
      "path-system --headless --seed 7 --cell-size 5 --agents 1 --angle 120 --wiggle 0 --selection hill --steps 30\n";
  EXPECT_EQ(printed.Out, command);
  EXPECT_EQ(printed.Err, "");
  // That command line runs the very same trace as the replay.
  std::istringstream words(command);
  std::vector<std::string> args;
  // Splitting at white space is enough here because no word of this command is quoted.
  for (std::string word; words >> word;) args.push_back(word);
  // Headless takes just the options, so the program's name and "--headless" are dropped.
  args.erase(args.begin(), args.begin() + 2);
  args.insert(args.end(), {"--trace", "-"});
  const TProcessResult byCommand = Headless(args);
  const TProcessResult replayed = Headless({"--replay", path, "--trace", "-"});
  ASSERT_EQ(byCommand.Status, 0);
  ASSERT_EQ(replayed.Status, 0);
  EXPECT_TRUE(byCommand.Out == replayed.Out);

  // Run longer, the change at step 31 is part of it: no plain command.
  printed = Headless({"--replay", path, "--print-command", "--steps", "40"});
  EXPECT_EQ(printed.Status, 0);
  // The path is expected without quotes, so this holds only while the test folder's own path has
  // nothing in it that would need quoting.
  EXPECT_EQ(printed.Out, "path-system --headless --replay " + path + " --steps 40\n");
  // The plain command offered ends at the step before the first change, 31 - 1 = 30. The count
  // covers changes within the 40 steps asked for.
  EXPECT_EQ(printed.Err,
            "path-system: the settings change at step 31 (1 change in 40 steps): no plain command line repeats "
            "this run; its first 30 steps: path-system --headless --seed 7 --cell-size 5 --agents 1 --angle 120 "
            "--wiggle 0 --selection hill --steps 30\n");

  // A name the shell would split is quoted.
  const std::string odd = folder.File("it's a run.run");
  ASSERT_TRUE(WriteRunRecordFile(odd, ExampleRecord(), error)) << error;
  printed = Headless({"--replay", odd, "--print-command"});
  // Inside single quotes a quote is written as '\'': close, an escaped quote, open again. The
  // backslash is doubled only for the C++ literal. The record has changes within its steps, so the
  // command stays a replay, and no --steps is added as none was given.
  EXPECT_EQ(printed.Out, "path-system --headless --replay '" + folder.Path() + "/it'\\''s a run.run'\n");
}

TEST(RunRecordReplay, BadRecordOrOptionsAreRefusedWithOneLineAndNoFile) {
  TTestFolder folder;
  const std::string bad = folder.File("bad.run");
  WriteWholeFile(bad, std::string(kExampleText).replace(std::string(kExampleText).find("at 9"), 4, "at 2"));
  const std::string good = folder.File("good.run");
  WriteWholeFile(good, kExampleText);
  // 3000 steps: frames 0 to 3 a thousand steps apart, where the default
  // step count would give 0 and 1 alone.
  const std::string longer = folder.File("longer.run");
  WriteWholeFile(longer, std::string(kExampleText).replace(std::string(kExampleText).find("steps 30"), 8, "steps 3000"));
  const std::string frames = folder.File("frames");
  // The record itself bears the name of a frame. With its 30 steps and a frame every 10, frames 0
  // to 3 would be written into this folder, and frame 1 would replace the record.
  const std::string amongFrames = folder.File("frame-000001.png");
  WriteWholeFile(amongFrames, kExampleText);
  struct TCase {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  // Paths must be compared as files and not as text, as the case with "/./" shows. The frame cases
  // depend on the record's 3000 steps, so the record has to be read before the output names are
  // checked.
  const TCase cases[] = {
      {"reordered", {"--replay", bad, "--snapshot", folder.File("out.png")},
       "path-system: --replay: " + bad + ": line 11: a change at step 2 after one at step 4 (changes come by step)\n"},
      {"missing", {"--replay", folder.File("none.run"), "--snapshot", folder.File("out.png")},
       "path-system: --replay: " + folder.File("none.run") + ": No such file or directory\n"},
      {"a setting the record gives", {"--replay", good, "--angle", "3"},
       "path-system: --angle: the run record sets it (with --replay)\n"},
      {"the seed too", {"--seed", "3", "--replay", good}, "path-system: --seed: the run record sets it (with --replay)\n"},
      {"print-command alone", {"--print-command"},
       "path-system: --print-command: only means something with --replay FILE\n"},
      {"no file name", {"--replay", ""}, "path-system: --replay: missing file name\n"},
      {"the snapshot onto a frame of the record's steps",
       {"--replay", longer, "--frames", frames, "--every", "1000", "--snapshot", frames + "/frame-000002.png"},
       "path-system: --snapshot: " + frames + "/frame-000002.png is one of the frames written to " + frames + "\n"},
      {"the trace onto a frame of the record's steps",
       {"--replay", longer, "--frames", frames, "--every", "1000", "--trace", frames + "/frame-000003.png"},
       "path-system: --trace: " + frames + "/frame-000003.png is one of the frames written to " + frames + "\n"},
      {"the trace onto the record", {"--replay", good, "--trace", good},
       "path-system: --trace: " + good + " is the --replay record\n"},
      {"the trace onto the record by another name", {"--replay", good, "--trace", folder.Path() + "/./good.run"},
       "path-system: --trace: " + folder.Path() + "/./good.run is the --replay record\n"},
      {"the snapshot onto the record", {"--replay", good, "--snapshot", good, "--steps", "5"},
       "path-system: --snapshot: " + good + " is the --replay record\n"},
      {"the record among the frames", {"--replay", amongFrames, "--frames", folder.Path(), "--every", "10"},
       "path-system: --frames: the --replay record " + amongFrames + " is one of the frames written to " +
           folder.Path() + "\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the run so that a refusal can be shown to add nothing, neither out.png nor the
    // frames folder.
    const std::set<std::string> before = folder.Names();
    const TProcessResult run = Headless(c.args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Err, c.err);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(folder.Names(), before);
    // Some cases name this record as their own output, so it is read again to see that it was not
    // overwritten.
    EXPECT_EQ(ReadWholeFile(good), kExampleText);
  }
}

TEST(RunRecordReplay, FramesFollowTheRecordsStepsNotTheDefault) {
  // The record's 30 steps at one frame every 10 give frames 0 to 3: frame 8,
  // a frame of a default 1,000-step run, is free for the snapshot.
  TTestFolder folder;
  const std::string record = folder.File("run.run");
  WriteWholeFile(record, kExampleText);
  const std::string frames = folder.File("frames");
  // The folder exists before the run, so the frames and the snapshot must go into a folder that is
  // already there.
  std::filesystem::create_directory(frames);
  const TProcessResult run =
      Headless({"--replay", record, "--frames", frames, "--every", "10", "--snapshot", frames + "/frame-000008.png"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::set<std::string> names = {"frame-000000.png", "frame-000001.png", "frame-000002.png",
                                       "frame-000003.png", "frame-000008.png"};
  // Steps 0, 10, 20 and 30 give four frames, and the snapshot is the fifth file. Frame 8 would
  // belong to step 80, which this run does not reach, so the name is not refused.
  EXPECT_EQ(NamesIn(frames), names);
}

}  // namespace
