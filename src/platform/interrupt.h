#pragma once

// Ctrl-C (SIGINT), SIGTERM, SIGHUP (the terminal went away) and SIGPIPE (the
// reader of a pipe we write went away) set a flag instead of ending the
// process, so long runs can stop between steps and clean up their files.
// The flag is a lock-free atomic: safe to set in the handler and to read
// from any thread.
//
// A TInterruptScope installs the handlers for its lifetime and clears a flag
// left from an earlier run in the same process; its end restores the
// handlers that were there before and clears the flag (so a test binary that runs the program's
// code stays interruptible by Ctrl-C afterwards).
class TInterruptScope {
 public:
  TInterruptScope();
  ~TInterruptScope();
  TInterruptScope(const TInterruptScope&) = delete;
  TInterruptScope& operator=(const TInterruptScope&) = delete;

 private:
  struct TSaved;
  TSaved* saved_;
};

bool InterruptRequested();
// The signal that set the flag, 0 while none has.
int InterruptSignal();

// A descriptor that turns readable once a signal has set the flag, for an
// event loop that waits on descriptors (the window's) rather than looking
// at the flag between steps: the handler writes a byte to a pipe, which is
// safe in a handler. Made with the first TInterruptScope; -1 before.
int InterruptNotice();
