#include "platform/exit_status.h"
#include "ui/window_main.h"

#include <dlfcn.h>

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "headless/options.h"
#include "headless/replay.h"
#include "platform/interrupt.h"
#include "platform/printable_text.h"
#include "ui/CellForm.h"

namespace {

constexpr int32_t kMaxQuitAfterSeconds = 2147483;  // its milliseconds fit a 32-bit timer

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A connection to an X server, made through the X client library that
// Qt's own X support loads anyway. Qt aborts the process when it cannot
// connect, so the program asks first; and it holds this connection until
// Qt has its own, because an X server resets when its last client leaves
// and refuses new clients while it does.
class TXProbe {
 public:
  explicit TXProbe(const std::string& display) {
    library_ = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(library_, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(library_, "xcb_connection_has_error"));
    disconnect_ = reinterpret_cast<Disconnect>(dlsym(library_, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect_) return;
    connection_ = connect(display.c_str(), nullptr);
    answered_ = hasError(connection_) == 0;
  }
  ~TXProbe() {
    if (connection_) disconnect_(connection_);
    if (library_) dlclose(library_);
  }
  TXProbe(const TXProbe&) = delete;
  TXProbe& operator=(const TXProbe&) = delete;

  // False only when the server was asked and did not answer.
  bool Answered() const { return answered_ || !connection_; }

 private:
  using Disconnect = void (*)(void*);
  void* library_ = nullptr;
  void* connection_ = nullptr;
  Disconnect disconnect_ = nullptr;
  bool answered_ = false;
};

void PrintNoDisplay(const std::string& reason) {
  std::fprintf(stderr,
               "path-system: the window needs a display (%s); run 'path-system --headless' "
               "without one, or the window under xvfb-run\n",
               reason.c_str());
}

// While Qt opens the display and the window: a failure after all (the
// server went away since it was asked, a platform without a screen) ends
// the program with the same one line and status as no display at all,
// instead of an abort and a core dump.
void FailedDisplayHandler(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type != QtFatalMsg) return;  // Qt's own warnings on the way are noise here
  PrintNoDisplay("the display could not be opened");
  std::fflush(stderr);
  std::_Exit(kExitBadInput);
}

// Empty when the window can be shown; otherwise why not, in a few words.
// An X connection made to find out is left in probe.
std::string MissingDisplayReason(std::unique_ptr<TXProbe>& probe) {
  const std::string platform = Env("QT_QPA_PLATFORM");
  const std::string display = Env("DISPLAY");
  const std::string wayland = Env("WAYLAND_DISPLAY");
  // Platforms that draw without a window system need nothing more.
  for (const char* own : {"offscreen", "minimal", "vnc", "linuxfb", "eglfs", "vkkhrdisplay"})
    if (platform.rfind(own, 0) == 0) return "";
  if (platform.rfind("wayland", 0) == 0)
    return wayland.empty() ? "WAYLAND_DISPLAY is not set" : "";
  if (platform.empty() || platform.rfind("xcb", 0) == 0) {
    if (!display.empty()) {
      probe = std::make_unique<TXProbe>(display);
      if (probe->Answered()) return "";
      if (platform.empty() && !wayland.empty()) return "";
      return "no X server answers at DISPLAY " + display;
    }
    if (platform.empty() && !wayland.empty()) return "";
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  return "";  // a platform of its own choosing: Qt will say if it fails
}

// The --pace help, from the one list of paces, in lines of at most 63
// characters.
const char* PaceHelp() {
  static const std::string help = [] {
    const std::string text = "steps per second: " + PaceList() + ", or max: as fast as it goes (default " +
                             std::to_string(kDefaultPace) + ": one step per 1 ms tick)";
    std::string lines;
    size_t lineStart = 0;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find(' ', from);
      if (end == std::string::npos) end = text.size();
      if (end - lineStart > 63 && from > lineStart) {
        lines.back() = '\n';
        lineStart = from;
      }
      lines += text.substr(from, end - from) + (end < text.size() ? " " : "");
      from = end + 1;
    }
    return lines;
  }();
  return help.c_str();
}

}  // namespace

namespace {

using TWindowRow = TOptionRow<TWindowOptions>;

// The rows of the settings the window takes, from the settings table.
TWindowRow WindowSettingRow(TSettingId id, const char* help) {
  return SettingValueRow<TWindowOptions, &TWindowOptions::Settings>(SettingOf(id), help);
}

const std::vector<TWindowRow> kWindowRows = {
    WindowSettingRow(TSettingId::Seed,
                     "fills the seed field: setups use seed S until it is changed\n"
                     "(default: empty, a seed from the clock)"),
    {"--paused", nullptr, nullptr, "start with the timer stopped", TakeSwitch<TWindowOptions, &TWindowOptions::Paused>},
    WindowSettingRow(TSettingId::CellSize, SettingUsageHelp(SettingOf(TSettingId::CellSize), "starting ")),
    {"--pace", nullptr, "P", PaceHelp(),
     [](TWindowOptions& options, const std::string&, const std::string& value, std::string& error) {
       if (ParsePace(value, options.Pace)) return true;
       error = "--pace: '" + value + "' is not a pace (steps per second: " + PaceList() + ", or max)";
       return false;
     }},
    {"--magnified", nullptr, nullptr, "open the magnified view too",
     TakeSwitch<TWindowOptions, &TWindowOptions::Magnified>},
    {"--quit-after", nullptr, "SECONDS", "close after that long and print 'steps: N', N the count shown",
     [](TWindowOptions& options, const std::string& option, const std::string& value, std::string& error) {
       int32_t seconds = 0;
       if (!ParseIntOption(option, value, 0, kMaxQuitAfterSeconds, seconds, error)) return false;
       options.QuitAfterSeconds = seconds;
       return true;
     }},
    {"--replay", nullptr, "FILE",
     "replay a saved run record (see 'open run'); it stops at the\n"
     "step it was saved at",
     TakeFileOption<TWindowOptions, &TWindowOptions::ReplayPath>},
    {"--print-command", nullptr, nullptr,
     "with --replay: print the record's plain headless command line,\n"
     "open no window (see --headless --help)",
     TakeSwitch<TWindowOptions, &TWindowOptions::PrintCommand>},
    HelpRow<TWindowOptions>(),
};

}  // namespace

const std::vector<TOptionRow<TWindowOptions>>& WindowOptionRows() { return kWindowRows; }

bool ParseWindowOptions(const std::vector<std::string>& args, TWindowOptions& options,
                        std::string& error) {
  std::vector<std::string> given;
  if (!ParseOptionRows(kWindowRows, args, options, given, error)) return false;
  // The record sets the cell size; the seed field may still be filled.
  return CheckReplayOptions(given, {"--cell-size"}, options.ReplayPath, options.PrintCommand, options.Help, error);
}

std::string WindowUsage() { return OptionRowsUsage(kWindowRows); }

void UseFormStyle() {
  // The classic Windows look the window was laid out for: group captions
  // on the frame line, two-pixel sunken edit fields. A style the user
  // chose (QT_STYLE_OVERRIDE) wins.
  if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) QApplication::setStyle("Windows");
}

int WindowMain(int argc, char** argv) {
  TWindowOptions options;
  std::string error;
  if (!ParseWindowOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "path-system: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (options.Help) {
    std::printf("usage: path-system [window options]\n%s", WindowUsage().c_str());
    return kExitOk;
  }
  if (options.PrintCommand) {
    TRunRecord record;
    if (!ReadRunRecordFile(options.ReplayPath, record, error)) {
      std::fprintf(stderr, "path-system: --replay: %s\n", error.c_str());
      return kExitBadInput;
    }
    return PrintReplayCommand(options.ReplayPath, record, record.Steps, false, stdout, stderr);
  }
  std::unique_ptr<TXProbe> probe;
  const std::string missing = MissingDisplayReason(probe);
  if (!missing.empty()) {
    PrintNoDisplay(missing);
    return kExitBadInput;
  }

  // The panel shows the layers' pixels one to one, so the window is laid
  // out in device pixels, as designed, on any screen.
  if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Qt sees only the program name: the options above are the window's own.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  // A signal (Ctrl-C, SIGTERM, SIGHUP, SIGPIPE) ends the window as it ends
  // every mode: with status 130, a movie being recorded removed and the
  // file it would replace kept. The handler only notes it; the event loop
  // hears of it through the notice's descriptor.
  const TInterruptScope interruptScope;
  const QtMessageHandler qtHandler = qInstallMessageHandler(FailedDisplayHandler);
  QApplication app(qtArgc, qtArgv);
  UseFormStyle();

  TFormOptions formOptions;
  static_cast<TWindowOptions&>(formOptions) = options;
  // An error while the form starts (a --replay record that cannot be read
  // or set up) ends the program with one line: a box there would wait for
  // a click before any --quit-after timer exists. Later errors get a box.
  std::string startError;
  formOptions.ShowError = [&startError](const std::string& message) {
    if (startError.empty()) startError = message;
  };
  TForm1 form(formOptions);
  if (!startError.empty()) {
    qInstallMessageHandler(qtHandler);
    std::fprintf(stderr, "path-system: %s%s\n", options.ReplayPath.empty() ? "" : "--replay: ",
                 PrintableText(startError).c_str());
    return kExitBadInput;
  }
  form.ShowError = [&form](const std::string& message) { ShowErrorBox(&form, message); };
  const QScreen* screen = form.screen();
  std::unique_ptr<QScrollArea> scroller = ShowFitted(form, screen ? screen->availableGeometry() : QRect());
  if (options.Magnified) form.B_viewClick();  // beside the form, once it is placed
  qInstallMessageHandler(qtHandler);
  probe.reset();

  if (options.QuitAfterSeconds) {
    QTimer::singleShot(*options.QuitAfterSeconds * 1000, Qt::PreciseTimer, &form, [&form] {
      form.Timer1->stop();
      form.ShowWorldNow();
      std::printf("steps: %" PRId64 "\n", form.ShownStepCount());
      std::fflush(stdout);
      form.window()->close();
    });
  }
  const std::unique_ptr<QSocketNotifier> signalNotice = EndOnSignal(form);
  const int status = app.exec();
  // The form is no scroll area's to delete.
  if (scroller) scroller->takeWidget();
  return status;
}

std::unique_ptr<QSocketNotifier> EndOnSignal(TForm1& form) {
  if (InterruptNotice() < 0) return nullptr;
  auto notice = std::make_unique<QSocketNotifier>(InterruptNotice(), QSocketNotifier::Read);
  QSocketNotifier* heard = notice.get();
  QObject::connect(heard, &QSocketNotifier::activated, &form, [&form, heard] {
    heard->setEnabled(false);
    form.ShowError = [](const std::string&) {};
    QCoreApplication::exit(kExitInterrupted);
  });
  return notice;
}

std::unique_ptr<QScrollArea> ShowFitted(QWidget& form, const QRect& available) {
  if (available.isEmpty() || (form.width() <= available.width() && form.height() <= available.height())) {
    form.show();
    return nullptr;
  }
  auto scroller = std::make_unique<QScrollArea>();
  scroller->setWindowTitle(form.windowTitle());
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidget(&form);  // at its designed size
  // Room for the bars where the form needs them, no more than the screen.
  const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const bool tall = form.height() > available.height();
  const bool wide = form.width() + (tall ? bar : 0) > available.width();
  scroller->resize(std::min(form.width() + (tall ? bar : 0), available.width()),
                   std::min(form.height() + (wide ? bar : 0), available.height()));
  scroller->move(available.topLeft());
  scroller->show();
  // The window's frame, where one is known once shown, inside that part too.
  const QRect frame = scroller->frameGeometry();
  const QRect inner = scroller->geometry();
  scroller->resize(std::min(inner.width(), available.width() - (frame.width() - inner.width())),
                   std::min(inner.height(), available.height() - (frame.height() - inner.height())));
  return scroller;
}
