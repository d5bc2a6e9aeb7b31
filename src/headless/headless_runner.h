#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "headless/options.h"

// Runs the world without a window as the options say: prints the seed, runs
// the steps, writes the trace and the snapshot, prints a summary. Returns
// the process exit status (0 done, 1 a file could not be completed,
// 2 bad input, 130 interrupted).
int RunHeadless(const THeadlessOptions& options, std::FILE* out, std::FILE* err);

// Parses the arguments that follow --headless and runs them.
int HeadlessMain(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
