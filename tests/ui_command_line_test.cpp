// The window's command line: its options, and how the program answers bad
// values and a missing display.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/test_folder.h"
#include "ui/CellForm.h"
#include "ui/window_main.h"

namespace {

// Each parse starts from a fresh TWindowOptions, so a value from one command line cannot show up
// in the next. The error text is shared because it is read here only to explain a parse that
// failed.
TEST(WindowOptionsTest, ReadsEachOption) {
  TWindowOptions options;
  std::string error;
  // The seed is 2^64 - 1, the largest unsigned 64-bit value, so a parser that went through a
  // signed type or a double would lose it. Leading zeros are allowed: 007 is read as 7.
  ASSERT_TRUE(ParseWindowOptions({"--seed", "18446744073709551615", "--paused", "--quit-after", "2",
                                  "--cell-size", "007", "--pace", "5", "--magnified"},
                                 options, error))
      << error;
  EXPECT_EQ(options.Settings.Seed, 18446744073709551615ull);
  EXPECT_TRUE(options.Paused);
  EXPECT_EQ(options.QuitAfterSeconds, 2);
  EXPECT_EQ(options.Settings[TSettingId::CellSize], 7);
  EXPECT_EQ(options.Pace, 5);
  EXPECT_TRUE(options.Magnified);

  // Every pace the control offers, and max.
  for (const int32_t pace : kPaces) {
    TWindowOptions paced;
    // to_string gives the plain decimal spelling, which the option accepts; 1000.0 is refused
    // further down although it equals a pace.
    ASSERT_TRUE(ParseWindowOptions({"--pace", std::to_string(pace)}, paced, error)) << error;
    EXPECT_EQ(paced.Pace, pace);
  }
  TWindowOptions fastest;
  ASSERT_TRUE(ParseWindowOptions({"--pace", "max"}, fastest, error)) << error;
  EXPECT_EQ(fastest.Pace, kPaceMax);

  TWindowOptions defaults;
  ASSERT_TRUE(ParseWindowOptions({}, defaults, error));
  // Seed and QuitAfterSeconds test false when their options are absent, which sets "not given"
  // apart from a chosen value.
  EXPECT_FALSE(defaults.Settings.Seed);
  EXPECT_FALSE(defaults.Paused);
  EXPECT_FALSE(defaults.QuitAfterSeconds);
  EXPECT_EQ(defaults.Settings[TSettingId::CellSize], 4);
  EXPECT_EQ(defaults.Pace, kDefaultPace);
  EXPECT_FALSE(defaults.Magnified);
  EXPECT_EQ(defaults.ReplayPath, "");
  EXPECT_FALSE(defaults.PrintCommand);

  TWindowOptions replay;
  // A seed may accompany --replay, while --cell-size may not, as the refused cases show.
  ASSERT_TRUE(ParseWindowOptions({"--replay", "walk.run", "--seed", "3", "--print-command"}, replay, error)) << error;
  EXPECT_EQ(replay.ReplayPath, "walk.run");
  EXPECT_TRUE(replay.PrintCommand);
}


TEST(WindowOptionsTest, RefusesBadValuesNamingOptionAndValue) {
  struct TCase {
    std::vector<std::string> args;
    const char* error;
  };
  // The range cases sit just outside the limits: 0 and 11 for a range of 1 to 10. The upper limit
  // of --quit-after, 2147483 seconds, is the largest whole number whose milliseconds still fit a
  // signed 32-bit integer. An option without a value and an option with an empty one are separate
  // errors, as the two --replay cases show.
  const TCase cases[] = {
      {{"--cell-size", "11"}, "--cell-size: 11 is out of range (1 to 10)"},
      {{"--cell-size", "0"}, "--cell-size: 0 is out of range (1 to 10)"},
      {{"--cell-size", "four"}, "--cell-size: 'four' is not a valid integer value"},
      {{"--quit-after", "-1"}, "--quit-after: -1 is out of range (0 to 2147483)"},
      {{"--quit-after", "1.5"}, "--quit-after: '1.5' is not a valid integer value"},
      {{"--seed", "-7"},
       "--seed: '-7' is not a valid seed (digits only, 0 to 18446744073709551615)"},
      {{"--seed"}, "--seed: missing value"},
      {{"--pace", "3"}, "--pace: '3' is not a pace (steps per second: 1, 2, 5, 10, 20, 50, 100, 200, 500, "
                        "1000, 2000, 5000, 10000, 20000, 50000, 100000, or max)"},
      {{"--pace", "1000.0"}, "--pace: '1000.0' is not a pace (steps per second: 1, 2, 5, 10, 20, 50, 100, 200, "
                             "500, 1000, 2000, 5000, 10000, 20000, 50000, 100000, or max)"},
      {{"--pace"}, "--pace: missing value"},
      {{"--steps", "5"}, "--steps: unknown option (see --help)"},
      {{"extra"}, "'extra': unexpected argument"},
      {{"--replay"}, "--replay: missing value"},
      {{"--replay", ""}, "--replay: missing file name"},
      {{"--cell-size", "5", "--replay", "walk.run"}, "--cell-size: the run record sets it (with --replay)"},
      {{"--print-command"}, "--print-command: only means something with --replay FILE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.error);
    TWindowOptions options;
    std::string error;
    EXPECT_FALSE(ParseWindowOptions(c.args, options, error));
    // The whole message is compared, so a change of wording or of a limit has to be made here too.
    EXPECT_EQ(error, c.error);
  }
}

using TEnvironment = decltype(TProcessSetup::Environment);

// The program started where there is no display; `more` changes the
// environment further.
TProcessResult RunWithoutDisplay(const std::vector<std::string>& args, const TEnvironment& more = {}) {
  TProcessSetup setup;
  setup.Args = args;
  // QT_QPA_PLATFORM is cleared along with the display variables because Qt picks its platform
  // plugin by it. A value inherited from the test run, such as offscreen, would let the program
  // start after all.
  setup.Environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};
  // The additions go behind the cleared entries, so a case that sets DISPLAY has it in the list
  // twice and relies on the later entry winning.
  setup.Environment.insert(setup.Environment.end(), more.begin(), more.end());
  // The limit keeps a program that waits for a click or never quits from blocking the test run.
  return RunProcess(setup, std::chrono::seconds(30));
}

// Newlines are counted, not pieces of text: "a\n" gives 1 and "a" gives 0. A count of 1 therefore
// also proves that the message ends its line.
size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(WindowProgramTest, WithoutADisplaySaysSoAndHowToRunHeadless) {
  struct TCase {
    const char* name;
    TEnvironment environment;
  };
  // The cases fail at different points: no display named, a display named but not reachable, and a
  // platform plugin that does not exist. Left to itself, Qt answers the last with a fatal message
  // and an abort, so status 2 and a single line show that the program handles it.
  const TCase cases[] = {
      {"no DISPLAY", {}},
      {"a DISPLAY where nothing listens", {{"DISPLAY", ":4711"}}},
      {"no DISPLAY, platform xcb", {{"QT_QPA_PLATFORM", "xcb"}}},
      {"a platform that Qt itself fails to open", {{"QT_QPA_PLATFORM", "nosuchplatform"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // --quit-after 1 ends the run soon should a window open against expectation.
    const TProcessResult run = RunWithoutDisplay({"--quit-after", "1"}, c.environment);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    EXPECT_NE(run.Err.find("needs a display"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("--headless"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

TEST(WindowProgramTest, BadValuesExitWithStatus2AndOneLine) {
  // One case for each kind of mistake: out of range, not a number, no value, unknown option. There
  // is no display here either, so finding the option's name in the message shows that arguments
  // are checked before the display.
  const std::vector<std::string> bad[] = {{"--cell-size", "11"}, {"--seed", "x"}, {"--quit-after"}, {"--bogus"}};
  for (const std::vector<std::string>& args : bad) {
    std::string line;
    for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
    SCOPED_TRACE(line);
    const TProcessResult run = RunWithoutDisplay(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    EXPECT_NE(run.Err.find(args.front()), std::string::npos) << run.Err;
  }
}

TEST(WindowProgramTest, HelpListsWindowAndHeadlessOptions) {
  const TProcessResult run = RunWithoutDisplay({"--help"});
  EXPECT_EQ(run.Status, 0);
  for (const char* option : {"--seed", "--paused", "--quit-after", "--cell-size", "--pace", "--magnified", "--headless",
                             "--steps", "--snapshot", "--trace", "--replay", "--print-command", "at STEP SETTING VALUE"})
    EXPECT_NE(run.Out.find(option), std::string::npos) << option;
}

// --replay FILE --print-command needs no display: it prints the record's
// command line, or refuses a bad record with one line naming its line.
TEST(WindowProgramTest, PrintCommandOfARecordWithoutAWindow) {
  TTestFolder folder;
  const std::string path = folder.File("walk.run");
  // The change at step 251 lies beyond the 250 steps of the record, and the expected command line
  // has no trace of it. Its --steps comes last, although the steps line stands before angle in the
  // record.
  WriteWholeFile(path, "path-system run version 1\nseed 3\ncell-size 6\nagents 1\nsteps 250\nangle 90\nwiggle 4\n"
                       "selection hill\nat 251 angle 10\nend\n");
  TProcessResult run = RunWithoutDisplay({"--replay", path, "--print-command"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "path-system --headless --seed 3 --cell-size 6 --agents 1 --angle 90 --wiggle 4 --selection hill "
            "--steps 250\n");
  EXPECT_EQ(run.Err, "");

  WriteWholeFile(path, "path-system run version 1\nseed 3\ncell-size 6\n");
  run = RunWithoutDisplay({"--replay", path, "--print-command"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err,
            "path-system: --replay: " + path + ": line 4: the record ends early: its 'agents' line is missing\n");
  EXPECT_EQ(run.Out, "");
}

TEST(WindowProgramTest, OffscreenRunQuitsAndPrintsTheStepsShown) {
  const TEnvironment offscreen = {{"QT_QPA_PLATFORM", "offscreen"}};
  // Zero seconds and a paused timer leave no chance for a step, so the output is exactly
  // predictable.
  const TProcessResult paused = RunWithoutDisplay({"--quit-after", "0", "--paused", "--seed", "3"}, offscreen);
  EXPECT_EQ(paused.Status, 0) << paused.Err;
  EXPECT_EQ(paused.Out, "steps: 0\n");
  // As fast as it goes, the count shown is that of the steps done.
  const TProcessResult fastest = RunWithoutDisplay({"--quit-after", "1", "--pace", "max", "--seed", "3"}, offscreen);
  EXPECT_EQ(fastest.Status, 0) << fastest.Err;
  EXPECT_TRUE(QRegularExpression("^steps: [1-9][0-9]*\n$").match(QString::fromStdString(fastest.Out)).hasMatch())
      << fastest.Out;
}

// A record that cannot be replayed ends the program with one line and exit
// status 2 before the window opens, as --quit-after promises for scripted
// use; a box would wait for a click. (Killed at the limit, a hang shows as
// status 137.)
TEST(WindowProgramTest, OffscreenReplayOfABadRecordExitsWithOneLine) {
  TTestFolder folder;
  const std::string head = "path-system run version 1\nseed 3\ncell-size 6\n";
  WriteWholeFile(folder.File("cut.run"), head);
  // The count is the largest signed 32-bit integer. The record reads well and the failure comes
  // later, when the world is built, so its message lacks the "could not be opened" part.
  WriteWholeFile(folder.File("huge.run"), head + "agents 2147483647\nsteps 5\nangle 90\nwiggle 4\nselection hill\nend\n");
  // ESC ]0; up to BEL is the sequence that sets a terminal's title. Both control characters must
  // come out as '?', or a record could change the terminal that shows the error.
  WriteWholeFile(folder.File("escape.run"), head + "agents \x1b]0;title\x07\n");
  struct TCase {
    const char* name;
    std::string path;
    std::string message;
  };
  const std::string unread = "The run could not be opened: ";
  const TCase cases[] = {
      {"truncated", folder.File("cut.run"),
       unread + folder.File("cut.run") + ": line 4: the record ends early: its 'agents' line is missing"},
      {"missing", folder.File("none.run"), unread + folder.File("none.run") + ": No such file or directory"},
      {"a folder", folder.Path(), unread + folder.Path() + ": is a folder"},
      {"a file no read may take", "/proc/self/mem", unread + "/proc/self/mem: Input/output error"},
      {"empty", "/dev/null", unread + "/dev/null: line 1: the record is empty"},
      {"more agents than memory holds", folder.File("huge.run"),
       "out of memory (too many agents or cells for this machine)"},
      {"terminal codes in the record", folder.File("escape.run"),
       unread + folder.File("escape.run") + ": line 4: agents '?]0;title?' is not a number"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer ends the process at an allocation larger than memory
    // instead of throwing std::bad_alloc, so the program's own refusal cannot
    // be seen in that build.
    if (c.path == folder.File("huge.run")) continue;
#endif
    const TProcessResult run =
        RunWithoutDisplay({"--replay", c.path, "--quit-after", "1"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(run.Status, 2) << run.Err;
    // rfind with position 0 looks at the start of the text only, which makes this a "starts with"
    // check.
    EXPECT_EQ(run.Err.rfind("path-system: --replay: " + c.message, 0), 0u)
        << run.Err;
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    // The last character is left out because it is the newline, which is below 32. Bytes above 126
    // fail whether char is signed or not.
    EXPECT_TRUE(std::all_of(run.Err.begin(), run.Err.end() - 1, [](char ch) { return ch >= 32 && ch < 127; }))
        << run.Err;
    EXPECT_EQ(run.Out, "");
  }
}

}  // namespace

// Every row of the window's option table is in its help, with its value
// and the first line of its text.
TEST(WindowProgramTest, HelpShowsEveryRowOfTheOptionTable) {
  const std::string help = WindowUsage();
  for (const TOptionRow<TWindowOptions>& row : WindowOptionRows()) {
    const std::string left = std::string(row.Alias ? std::string(row.Alias) + ", " : "") + row.Name +
                             (row.Value ? std::string(" ") + row.Value : "");
    // For a help text of one line find returns npos, and substr then takes the whole text.
    const std::string first = std::string(row.Help).substr(0, std::string(row.Help).find('\n'));
    // The text starts at column kOptionHelpColumn: two spaces, the left part, then padding up to
    // there. The left part must fit in kOptionHelpColumn - 2 characters, since the unsigned
    // subtraction would otherwise wrap to a huge count.
    EXPECT_NE(help.find("  " + left + std::string(kOptionHelpColumn - 2 - left.size(), ' ') + first),
              std::string::npos)
        << left;
  }
}
