#pragma once

// The exit statuses of every mode (window, headless runner, sweep), as the
// docs/reliability.md lists them.
constexpr int kExitOk = 0;
// A file could not be completed, memory ran out, no thread could start.
constexpr int kExitFailed = 1;
// Bad input: an option, a file to read, no display. Nothing was written.
constexpr int kExitBadInput = 2;
// Stopped by Ctrl-C, SIGTERM, SIGHUP or SIGPIPE (128 + SIGINT, as shells do).
constexpr int kExitInterrupted = 130;
