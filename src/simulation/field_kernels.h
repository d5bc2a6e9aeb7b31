#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One pass over the field that adds the increments of `Steps` field updates
// (1 .. 8) to every value, one update after the other, and finds the bounds
// of the last update (and, if asked, of the one before it).
//
// Every kernel does the same additions in the same order for each value, so
// all of them give the same bits; only how many values they take at a time
// differs. No fused multiply-add is involved anywhere.
struct TFieldPass {
  double* Field = nullptr;  // Rows x Columns, row by row
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t Steps = 1;
  // The increments of update k for the values of row i start at
  // Increment + RowRuns[k][i] + Shift[k]: Columns of them in a row.
  const double* Increment = nullptr;
  const uint32_t* RowRuns[8] = {};
  uint32_t Shift[8] = {};
  bool WantBounds = true;   // the bounds of the last update (else Max and Min are left alone)
  bool WantBefore = false;  // also the bounds before the last update's additions
  // Results: the largest and smallest value, from the start values 0.1 and
  // 99999999999.0 of a field update.
  double Max = 0.0;
  double Min = 0.0;
  double BeforeMax = 0.0;
  double BeforeMin = 0.0;
};

using TFieldPassFunction = void (*)(TFieldPass&);

struct TFieldKernel {
  const char* Name;  // "scalar", "sse2", "avx2", "avx512"; WebAssembly: "scalar", "simd128"
  TFieldPassFunction Advance;
};

// The kernels this processor can run, the plain scalar one first and the
// widest last.
std::vector<TFieldKernel> AvailableFieldKernels();
// The names of every kernel this program has, whether this processor can
// run it or not ("scalar" first).
std::vector<std::string> FieldKernelNames();
// The kernel the world uses: the widest available, or the one named by the
// environment variable PATH_SYSTEM_KERNEL, or by SelectFieldKernel.
const TFieldKernel& ActiveFieldKernel();
// Makes the named kernel the active one; false (with a message) when this
// processor cannot run it or no kernel has that name.
bool SelectFieldKernel(const std::string& name, std::string& error);
// Whether this processor runs the instruction set of that name ("scalar",
// "sse2", "avx2", "avx512").
bool ProcessorHasInstructionSet(const std::string& name);
// Checks PATH_SYSTEM_KERNEL; false (with a message) when it names a kernel
// that cannot be used here. Unset or empty is fine.
bool CheckKernelEnvironment(std::string& error);

// The kernels one by one; each lives in a translation unit of its own,
// compiled for its instruction set.
#define PATH_SYSTEM_FIELD_KERNEL(Isa) void AdvanceField##Isa(TFieldPass& pass);
PATH_SYSTEM_FIELD_KERNEL(Scalar)
PATH_SYSTEM_FIELD_KERNEL(Sse2)
PATH_SYSTEM_FIELD_KERNEL(Avx2)
PATH_SYSTEM_FIELD_KERNEL(Avx512)
PATH_SYSTEM_FIELD_KERNEL(Simd128)
#undef PATH_SYSTEM_FIELD_KERNEL
