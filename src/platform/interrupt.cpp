#include "platform/interrupt.h"

#include <atomic>
#include <csignal>

namespace {

// Handlers may touch only lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt flag must be lock-free");
std::atomic<int> interruptSignal{0};

extern "C" void OnInterrupt(int signal) { interruptSignal.store(signal, std::memory_order_relaxed); }

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

}  // namespace

struct TInterruptScope::TSaved {
  struct sigaction Previous[kSignalCount];
};

TInterruptScope::TInterruptScope() : saved_(new TSaved) {
  interruptSignal.store(0);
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
  delete saved_;
}

bool InterruptRequested() { return interruptSignal.load(std::memory_order_relaxed) != 0; }

int InterruptSignal() { return interruptSignal.load(std::memory_order_relaxed); }
