// path system: agents walking over a toroidal grid of cells, sensing the
// chemical field that the lead agent's walk lays down.
//   path-system [window options]      the window
//   path-system --headless [options]  the same world without a window
//   path-system --sweep [options]     many headless runs over a grid of settings
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "platform/exit_status.h"
#include "platform/standard_descriptors.h"
#include "headless/headless_runner.h"
#include "headless/options.h"
#include "sweep/sweep.h"
#include "simulation/field_kernels.h"

#ifdef PATH_SYSTEM_HAVE_PLOT
#include "plot/sweep_plot.h"
#endif

#ifdef PATH_SYSTEM_HAVE_UI
#include "ui/window_main.h"
#endif

#ifdef PATH_SYSTEM_PARTS_DIR
#include "hand_over.h"
#endif

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: path-system [window options]\n"
               "       path-system --headless [options]\n"
               "       path-system --sweep [options]\n\n"
               "Headless options:\n%s\n"
               "Sweep options:\n%s",
               HeadlessUsage().c_str(), SweepUsage().c_str());
#ifdef PATH_SYSTEM_HAVE_UI
  std::fprintf(out, "\nWindow options:\n%s", WindowUsage().c_str());
#endif
}

// The plot painter when this build has QtGui, else none (--plot refused).
TSweepPlotPainter SweepPlotPainter() {
#ifdef PATH_SYSTEM_HAVE_PLOT
  return &SweepPlotPng;
#else
  return nullptr;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened: a closed standard output or error must not
  // lend its number to an output file.
  if (!OpenStandardDescriptors()) return kExitFailed;
  std::vector<std::string> args(argv + 1, argv + argc);
  // A field kernel forced through the environment must be one this
  // processor can run, or every result would silently come from another.
  std::string kernelError;
  if (!CheckKernelEnvironment(kernelError)) {
    std::fprintf(stderr, "path-system: %s\n", kernelError.c_str());
    return kExitBadInput;
  }
  try {
#ifdef PATH_SYSTEM_PARTS_DIR
    // The command-line program: the window, plots and movies are another
    // package's program's.
    if (const TPartAsked part = PartAsked(args); part != TPartAsked::None)
      if (const std::optional<int> status = HandOver(part, PATH_SYSTEM_PARTS_DIR, argv, stderr)) return *status;
#endif
    if (!args.empty() && args.front() == "--headless")
      return HeadlessMain(std::vector<std::string>(args.begin() + 1, args.end()), stdout, stderr);
    if (!args.empty() && args.front() == "--sweep")
      return SweepMain(std::vector<std::string>(args.begin() + 1, args.end()), stdout, stderr, SweepPlotPainter());
    if (args.size() == 1 && (args.front() == "--help" || args.front() == "-h")) {
      PrintUsage(stdout);
      return kExitOk;
    }
#ifdef PATH_SYSTEM_HAVE_UI
    return WindowMain(argc, argv);
#else
    std::fprintf(stderr, "path-system: this build has no window; run it with --headless (see --help)\n");
    return kExitBadInput;
#endif
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "path-system: out of memory (too many agents or cells for this machine)\n");
    return kExitFailed;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "path-system: %s\n", e.what());
    return kExitFailed;
  }
}
