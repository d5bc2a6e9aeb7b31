#pragma once
// What the fuzz targets share: a check that is a finding when it fails, and
// the input read as a command line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Kept in every build, unlike assert: a failed check aborts, which libFuzzer
// reports as a crash with the input that caused it.
#define Check(condition) CheckAt(condition, __FILE__, __LINE__)
inline void CheckAt(bool condition, const char* file, int line) {
  if (condition) return;
  std::fprintf(stderr, "%s:%d: check failed\n", file, line);
  std::abort();
}

// The input as an argument list, one argument per NUL-separated piece; at
// most maxArgs of them.
inline std::vector<std::string> SplitArgs(const uint8_t* data, size_t size, size_t maxArgs) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= maxArgs; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  if (args.size() > maxArgs) args.resize(maxArgs);
  return args;
}

// Parses args into options: true when accepted, with no message; false when
// refused, which must come with one.
template <typename Options>
bool Accepted(bool (*parse)(const std::vector<std::string>&, Options&, std::string&),
              const std::vector<std::string>& args, Options& options) {
  std::string error;
  const bool accepted = parse(args, options, error);
  Check(accepted == error.empty());
  return accepted;
}

// What run(out, err) writes to out, kept in memory; err goes nowhere.
// status receives what run returns.
template <typename Run>
std::string OutputOf(const Run& run, int& status) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  std::FILE* err = std::fopen("/dev/null", "w");
  Check(out && err);
  status = run(out, err);
  std::fclose(out);
  std::fclose(err);
  std::string kept(text, size);
  std::free(text);
  return kept;
}

inline size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}
