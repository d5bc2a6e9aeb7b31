// The window's command line: its options, and how the program answers bad
// values and a missing display.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ui/CellForm.h"
#include "ui/window_main.h"

namespace {

TEST(WindowOptionsTest, ReadsEachOption) {
  TWindowOptions options;
  std::string error;
  ASSERT_TRUE(ParseWindowOptions({"--seed", "18446744073709551615", "--paused", "--quit-after", "2",
                                  "--cell-size", "007", "--pace", "5", "--magnified"},
                                 options, error))
      << error;
  EXPECT_EQ(options.Seed, 18446744073709551615ull);
  EXPECT_TRUE(options.Paused);
  EXPECT_EQ(options.QuitAfterSeconds, 2);
  EXPECT_EQ(options.CellSize, 7);
  EXPECT_EQ(options.Pace, 5);
  EXPECT_TRUE(options.Magnified);

  // Every pace the control offers, and max.
  for (const int32_t pace : kPaces) {
    TWindowOptions paced;
    ASSERT_TRUE(ParseWindowOptions({"--pace", std::to_string(pace)}, paced, error)) << error;
    EXPECT_EQ(paced.Pace, pace);
  }
  TWindowOptions fastest;
  ASSERT_TRUE(ParseWindowOptions({"--pace", "max"}, fastest, error)) << error;
  EXPECT_EQ(fastest.Pace, kPaceMax);

  TWindowOptions defaults;
  ASSERT_TRUE(ParseWindowOptions({}, defaults, error));
  EXPECT_FALSE(defaults.Seed);
  EXPECT_FALSE(defaults.Paused);
  EXPECT_FALSE(defaults.QuitAfterSeconds);
  EXPECT_EQ(defaults.CellSize, 4);
  EXPECT_EQ(defaults.Pace, kDefaultPace);
  EXPECT_FALSE(defaults.Magnified);
  EXPECT_EQ(defaults.ReplayPath, "");
  EXPECT_FALSE(defaults.PrintCommand);

  TWindowOptions replay;
  ASSERT_TRUE(ParseWindowOptions({"--replay", "walk.run", "--seed", "3", "--print-command"}, replay, error)) << error;
  EXPECT_EQ(replay.ReplayPath, "walk.run");
  EXPECT_TRUE(replay.PrintCommand);
}


TEST(WindowOptionsTest, RefusesBadValuesNamingOptionAndValue) {
  struct TCase {
    std::vector<std::string> args;
    const char* error;
  };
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
    EXPECT_EQ(error, c.error);
  }
}

struct TRun {
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QString out, err;
};

TRun RunProgram(const QStringList& args, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(PATH_SYSTEM_BINARY, args);
  TRun run;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitCode();
  run.status = process.exitStatus();
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QProcessEnvironment WithoutDisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.remove("QT_QPA_PLATFORM");
  return environment;
}

TEST(WindowProgramTest, WithoutADisplaySaysSoAndHowToRunHeadless) {
  QProcessEnvironment noServer = WithoutDisplay();
  noServer.insert("DISPLAY", ":4711");  // nothing listens there
  QProcessEnvironment xcbOnly = WithoutDisplay();
  xcbOnly.insert("QT_QPA_PLATFORM", "xcb");
  QProcessEnvironment noPlugin = WithoutDisplay();  // Qt itself fails to open it
  noPlugin.insert("QT_QPA_PLATFORM", "nosuchplatform");
  for (const QProcessEnvironment& environment : {WithoutDisplay(), noServer, xcbOnly, noPlugin}) {
    SCOPED_TRACE(environment.value("DISPLAY", "no DISPLAY").toStdString() + ", platform " +
                 environment.value("QT_QPA_PLATFORM", "default").toStdString());
    const TRun run = RunProgram({"--quit-after", "1"}, environment);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("needs a display")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("--headless")) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
  }
}

TEST(WindowProgramTest, BadValuesExitWithStatus2AndOneLine) {
  const QStringList bad[] = {{"--cell-size", "11"}, {"--seed", "x"}, {"--quit-after"}, {"--bogus"}};
  for (const QStringList& args : bad) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const TRun run = RunProgram(args, WithoutDisplay());
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(args.front())) << run.err.toStdString();
  }
}

TEST(WindowProgramTest, HelpListsWindowAndHeadlessOptions) {
  const TRun run = RunProgram({"--help"}, WithoutDisplay());
  EXPECT_EQ(run.exitCode, 0);
  for (const char* option : {"--seed", "--paused", "--quit-after", "--cell-size", "--pace", "--magnified", "--headless",
                             "--steps", "--snapshot", "--trace", "--replay", "--print-command", "at STEP SETTING VALUE"})
    EXPECT_TRUE(run.out.contains(option)) << option;
}

// --replay FILE --print-command needs no display: it prints the record's
// command line, or refuses a bad record with one line naming its line.
TEST(WindowProgramTest, PrintCommandOfARecordWithoutAWindow) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath("walk.run");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("path-system run version 1\nseed 3\ncell-size 6\nagents 1\nsteps 250\nangle 90\nwiggle 4\n"
             "selection hill\nat 251 angle 10\nend\n");
  file.close();
  TRun run = RunProgram({"--replay", path, "--print-command"}, WithoutDisplay());
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out.toStdString(),
            "path-system --headless --seed 3 --cell-size 6 --agents 1 --angle 90 --wiggle 4 --selection hill "
            "--steps 250\n");
  EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("path-system run version 1\nseed 3\ncell-size 6\n");
  file.close();
  run = RunProgram({"--replay", path, "--print-command"}, WithoutDisplay());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err.toStdString(),
            "path-system: --replay: " + path.toStdString() + ": line 4: the record ends early: its 'agents' line is missing\n");
  EXPECT_TRUE(run.out.isEmpty());
}

TEST(WindowProgramTest, OffscreenRunQuitsAndPrintsTheStepsShown) {
  QProcessEnvironment offscreen = WithoutDisplay();
  offscreen.insert("QT_QPA_PLATFORM", "offscreen");
  const TRun paused = RunProgram({"--quit-after", "0", "--paused", "--seed", "3"}, offscreen);
  EXPECT_EQ(paused.exitCode, 0) << paused.err.toStdString();
  EXPECT_EQ(paused.out, "steps: 0\n");
  // As fast as it goes, the count shown is that of the steps done.
  const TRun fastest = RunProgram({"--quit-after", "1", "--pace", "max", "--seed", "3"}, offscreen);
  EXPECT_EQ(fastest.exitCode, 0) << fastest.err.toStdString();
  EXPECT_TRUE(QRegularExpression("^steps: [1-9][0-9]*\n$").match(fastest.out).hasMatch()) << fastest.out.toStdString();
}

}  // namespace

// Every row of the window's option table is in its help, with its value
// and the first line of its text.
TEST(WindowProgramTest, HelpShowsEveryRowOfTheOptionTable) {
  const std::string help = WindowUsage();
  for (const TOptionRow<TWindowOptions>& row : WindowOptionRows()) {
    const std::string left = std::string(row.Alias ? std::string(row.Alias) + ", " : "") + row.Name +
                             (row.Value ? std::string(" ") + row.Value : "");
    const std::string first = std::string(row.Help).substr(0, std::string(row.Help).find('\n'));
    EXPECT_NE(help.find("  " + left + std::string(kOptionHelpColumn - 2 - left.size(), ' ') + first),
              std::string::npos)
        << left;
  }
}
