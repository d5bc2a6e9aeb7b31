#pragma once
// The program's entry points called in this process, with their standard
// output and error caught as text.
#include <cstdio>
#include <string>
#include <vector>

#include "headless/headless_runner.h"
#include "sweep/sweep.h"
#include "support/process.h"

// Calls main(out, err) with two temporary files for the streams; their
// text afterwards.
template <typename Main>
TProcessResult Capture(Main main) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  TProcessResult result;
  result.Status = main(out, err);
  for (auto [stream, text] : {std::pair{out, &result.Out}, std::pair{err, &result.Err}}) {
    std::fflush(stream);
    std::rewind(stream);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text->append(buffer, n);
    std::fclose(stream);
  }
  return result;
}

// path-system --headless ARGS, in this process.
inline TProcessResult Headless(const std::vector<std::string>& args) {
  return Capture([&](std::FILE* out, std::FILE* err) { return HeadlessMain(args, out, err); });
}

// path-system --sweep ARGS, in this process; the plot drawn by painter.
// Threads start with startThread (empty: std::thread).
inline TProcessResult Sweep(const std::vector<std::string>& args, TSweepPlotPainter painter = nullptr,
                            const TThreadStarter& startThread = {}) {
  return Capture([&](std::FILE* out, std::FILE* err) { return SweepMain(args, out, err, painter, startThread); });
}
