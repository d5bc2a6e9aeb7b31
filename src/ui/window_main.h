#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/option_table.h"
#include "simulation/setting_values.h"
#include "simulation/settings_table.h"
#include "run/pacer.h"

// What the window's command line asks for.
struct TWindowOptions {
  // The settings the window's command line takes: the seed, which fills
  // the seed field that setups use (none: the field starts empty), and the
  // starting cell size, the text the cell-size field starts with.
  TSettingValues Settings;
  bool Paused = false;                     // start with the timer stopped
  std::optional<int32_t> QuitAfterSeconds; // close then and print "steps: N"
  int32_t Pace = kDefaultPace;             // steps per second, one of kPaces, or kPaceMax: as fast as it goes
  bool Magnified = false;                  // open the magnified view at start
  std::string ReplayPath;                  // replay this run record
  bool PrintCommand = false;               // with ReplayPath: print its command line, no window
  bool Help = false;
};

// The window's options, one row each.
const std::vector<TOptionRow<TWindowOptions>>& WindowOptionRows();

// Parses the window's options. A repeated option takes its last value.
// False with a one-line error naming the option and value on bad input.
bool ParseWindowOptions(const std::vector<std::string>& args, TWindowOptions& options,
                        std::string& error);

class QRect;
class QScrollArea;
class QSocketNotifier;
class QWidget;
class TForm1;

// Shows the form at its designed size where the available part of the
// screen has room for it. On a smaller screen (a high scale factor) it
// shows inside a scroll area of its own window, no larger than that part,
// so the window fits and every control can be scrolled to; that area is
// returned (the form is its widget until taken back).
std::unique_ptr<QScrollArea> ShowFitted(QWidget& form, const QRect& available);

// Ends the application's event loop with status 130 when a signal comes
// (under a TInterruptScope: Ctrl-C, SIGTERM, SIGHUP, SIGPIPE), with no
// message box on the way out; a movie form records ends unfinished as the
// form goes, its writer seeing the signal. Null when the process has no
// notice to listen to. Listens while the result lives.
std::unique_ptr<QSocketNotifier> EndOnSignal(TForm1& form);
// Sets the application style the window was laid out for.
void UseFormStyle();

// Opens the window and runs it until it closes; returns the exit status
// (2 for bad options or no display).
int WindowMain(int argc, char** argv);

// The usage text of the window's options.
std::string WindowUsage();
