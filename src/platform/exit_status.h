#pragma once

// The exit statuses of every mode (window, headless runner, sweep), as
// docs/reliability.md and the manual page list them.
constexpr int kExitOk = 0;
// A file could not be completed, memory ran out, no thread could start.
constexpr int kExitFailed = 1;
// Bad input: an option, a file to read, no display. Nothing was written.
constexpr int kExitBadInput = 2;
// Stopped by Ctrl-C, SIGTERM, SIGHUP or SIGPIPE (128 + SIGINT, as shells do).
constexpr int kExitInterrupted = 130;

// Each status with what it tells the caller, for the manual page.
struct TExitStatusRow {
  int Status;
  const char* Meaning;
};
inline constexpr TExitStatusRow kExitStatusRows[] = {
    {kExitOk, "done"},
    {kExitFailed, "a file could not be completed, memory ran out, or no thread could start"},
    {kExitBadInput,
     "bad input: an option or its value, a file to read (a run record, a CSV), or no display "
     "for the window; nothing was written"},
    {kExitInterrupted,
     "stopped by Ctrl-C, SIGTERM, SIGHUP or SIGPIPE (128 + SIGINT, as shells report it); "
     "a sweep with --csv FILE keeps its finished runs in FILE.partial"},
};
