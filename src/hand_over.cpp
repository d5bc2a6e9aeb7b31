#include "hand_over.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "headless/options.h"
#include "platform/exit_status.h"
#include "sweep/sweep_options.h"
#include "sweep/sweep_settings.h"

namespace {

// The folder of the running program (symbolic links followed), with a
// trailing slash; empty when /proc does not say.
std::string OwnFolder() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) return "";
  const std::string own(path.data(), static_cast<size_t>(length));
  return own.substr(0, own.rfind('/') + 1);
}

struct TPartProgram {
  const char* Program;  // in the parts folder
  const char* Package;
};

// Who does each part, first choice first.
std::vector<TPartProgram> ProgramsFor(TPartAsked part) {
  if (part == TPartAsked::Movie) return {{"path-system-movie", "path-system-movie"}, {"path-system", "path-system"}};
  return {{"path-system", "path-system"}};
}

// The line said when no program does the part.
std::string MissingText(TPartAsked part) {
  switch (part) {
    case TPartAsked::Window:
      return "the window is in the package path-system (apt install path-system); this program runs --headless "
             "and --sweep (see --help)";
    case TPartAsked::Plot:
      return "--plot: this program draws no plots; the package path-system adds them (apt install path-system), "
             "or plot the CSV where it is installed: path-system --sweep --from-csv CSV --plot PNG";
    case TPartAsked::Movie:
      return "--movie: this program makes no movies; the package path-system-movie adds them "
             "(apt install path-system-movie)";
    default:
      return "";
  }
}

}  // namespace

TPartAsked PartAsked(const std::vector<std::string>& args) {
  if (args.empty()) return TPartAsked::Window;
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  std::string error;
  if (args.front() == "--headless") {
    // A command line that does not parse is refused here, by the runner.
    THeadlessOptions options;
    return ParseHeadlessOptions(rest, options, error) && !options.Help && !options.MoviePath.empty()
               ? TPartAsked::Movie
               : TPartAsked::None;
  }
  if (args.front() == "--sweep") {
    TSweepOptions options;
    return ParseSweepOptions(rest, options, error) && !options.Help && !options.PlotPath.empty() ? TPartAsked::Plot
                                                                                                 : TPartAsked::None;
  }
  if (args.size() == 1 && (args.front() == "--help" || args.front() == "-h")) return TPartAsked::Help;
  if (args.size() == 1 && args.front() == "--version") return TPartAsked::None;
  return TPartAsked::Window;
}

std::optional<int> HandOver(TPartAsked part, const std::string& partsDir, char** argv, std::FILE* err) {
  const std::string folder = OwnFolder() + partsDir + "/";
  for (const TPartProgram& program : ProgramsFor(part)) {
    const std::string path = folder + program.Program;
    execv(path.c_str(), argv);
    // Not there: the next choice; there but not runnable: say so.
    if (errno != ENOENT) {
      std::fprintf(err, "path-system: %s (package %s): %s\n", path.c_str(), program.Package, std::strerror(errno));
      return kExitFailed;
    }
  }
  if (part == TPartAsked::Help) return std::nullopt;
  std::fprintf(err, "path-system: %s\n", MissingText(part).c_str());
  return kExitBadInput;
}
