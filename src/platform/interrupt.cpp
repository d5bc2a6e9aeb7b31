#include "platform/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// Handlers may touch only lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt flag must be lock-free");
std::atomic<int> interruptSignal{0};
// The pipe behind InterruptNotice: read end, write end; -1 until made.
std::atomic<int> noticeRead{-1};
std::atomic<int> noticeWrite{-1};

extern "C" void OnInterrupt(int signal) {
  interruptSignal.store(signal, std::memory_order_relaxed);
  const int saved = errno;  // the interrupted code may be about to read it
  const int fd = noticeWrite.load(std::memory_order_relaxed);
  // Non-blocking: a write refused because the pipe is full leaves bytes
  // waiting, which is all the notice says.
  if (fd >= 0 && write(fd, "!", 1) < 0) {
  }
  errno = saved;
}

// The notice's pipe, made once for the process (both ends close on exec).
void MakeNotice() {
  if (noticeRead.load() >= 0) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  noticeRead.store(ends[0]);
  noticeWrite.store(ends[1]);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

}  // namespace

struct TInterruptScope::TSaved {
  struct sigaction Previous[kSignalCount];
};

TInterruptScope::TInterruptScope() : saved_(new TSaved) {
  MakeNotice();
  interruptSignal.store(0);
  // A byte left from an earlier signal in the same process is old news.
  char drained[64];
  if (const int fd = noticeRead.load(); fd >= 0)
    while (read(fd, drained, sizeof drained) > 0) {
    }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // A write to a pipe that the signal cuts short goes on, as it did under
  // the default handlers: rows still due after an interrupt are not lost.
  action.sa_flags = SA_RESTART;
  for (int n = 0; n < kSignalCount; ++n) sigaction(kSignals[n], &action, &saved_->Previous[n]);
}

TInterruptScope::~TInterruptScope() {
  for (int n = 0; n < kSignalCount; ++n) sigaction(kSignals[n], &saved_->Previous[n], nullptr);
  // The signal was this scope's to handle: code that runs later outside
  // any scope (a movie written in the window's tests) must not see it.
  interruptSignal.store(0);
  delete saved_;
}

bool InterruptRequested() { return interruptSignal.load(std::memory_order_relaxed) != 0; }

int InterruptSignal() { return interruptSignal.load(std::memory_order_relaxed); }

int InterruptNotice() { return noticeRead.load(std::memory_order_relaxed); }
