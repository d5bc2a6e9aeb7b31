#pragma once
#include "simulation/field_kernels.h"

// A second thread over the field. While a TFieldPassThreads of two threads
// lives, the field passes of the thread that made it hand the lower half of
// the rows to a helper thread and take the upper half themselves, on fields
// large enough for that to pay (cell sizes 1 to 3). Every cell gets the
// same additions in the same order, and the bounds of the two halves give
// those of the whole (the largest and the smallest value do not depend on
// the order), so the world is bit for bit the one a single thread makes.
//
// The helper spins while passes follow each other closely and sleeps when
// they stop. It serves one thread's passes only: a sweep, whose runs already
// keep every core busy, never makes one.
class TFieldPassThreads {
 public:
  // 1: nothing changes; 2: a helper thread.
  explicit TFieldPassThreads(int threads);
  ~TFieldPassThreads();
  TFieldPassThreads(const TFieldPassThreads&) = delete;
  TFieldPassThreads& operator=(const TFieldPassThreads&) = delete;

  struct THelper;

 private:
  THelper* helper_ = nullptr;
  THelper* previous_ = nullptr;
};

constexpr int kMaxFieldPassThreads = 2;
// Fields of at least this many cells are split over the threads.
constexpr int64_t kSplitFieldCells = 20000;

// The pass with the active kernel, over the threads of the calling thread's
// TFieldPassThreads where there is one and the field is large enough.
void AdvanceFieldPass(TFieldPass& pass);
