#pragma once
#include <chrono>
#include <cstdio>
#include <string>

// A progress line on a terminal, rewritten in place. On anything else (a
// file, a pipe) it writes nothing, so logs stay clean.
class TTerminalLine {
 public:
  explicit TTerminalLine(std::FILE* stream);

  bool Enabled() const { return enabled_; }
  // Replaces the line with text.
  void Show(const std::string& text);
  // Clears the line, if one is shown.
  void Clear();
  // Seconds since the line was made.
  double Seconds() const;

 private:
  std::FILE* stream_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};
