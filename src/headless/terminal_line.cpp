/*
 * Redraws one status line with terminal control codes, and keeps a steady clock for elapsed time.
 */
#include "headless/terminal_line.h"

#include <unistd.h>

TTerminalLine::TTerminalLine(std::FILE* stream)
    : stream_(stream), enabled_(isatty(fileno(stream)) != 0), start_(std::chrono::steady_clock::now()) {}

void TTerminalLine::Show(const std::string& text) {
  if (!enabled_) return;
  // Return to column 0 and erase, so a shorter text leaves no tail.
  std::fprintf(stream_, "\r\033[K%s", text.c_str());
  std::fflush(stream_);
  shown_ = true;
}

void TTerminalLine::Clear() {
  // Show sets shown_ only on a terminal, so this covers enabled_ too.
  if (!shown_) return;
  std::fprintf(stream_, "\r\033[K");
  std::fflush(stream_);
  shown_ = false;
}

double TTerminalLine::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}
