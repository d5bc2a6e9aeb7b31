#include "simulation/field_kernels.h"

#include "simulation/kernel_table.h"

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>

#if defined(__wasm__)
// WebAssembly: the instruction set is fixed when the module is built; a
// runtime without SIMD refuses the whole module.
bool ProcessorHasInstructionSet(const std::string&) { return true; }

namespace {

const TFieldKernel kKernels[] = {
    {"scalar", &AdvanceFieldScalar},
#if defined(__wasm_simd128__)
    {"simd128", &AdvanceFieldSimd128},
#endif
};
#else
bool ProcessorHasInstructionSet(const std::string& n) {
  if (n == "scalar" || n == "sse2") return true;  // every x86-64 processor
  __builtin_cpu_init();
  if (n == "avx2") return __builtin_cpu_supports("avx2");
  if (n == "avx512") return __builtin_cpu_supports("avx512f");
  return false;
}

namespace {

const TFieldKernel kKernels[] = {
    {"scalar", &AdvanceFieldScalar},
    {"sse2", &AdvanceFieldSse2},
    {"avx2", &AdvanceFieldAvx2},
    {"avx512", &AdvanceFieldAvx512},
};
#endif

std::string KernelNames() {
  std::string names;
  for (const TFieldKernel& kernel : AvailableFieldKernels()) names += (names.empty() ? "" : ", ") + std::string(kernel.Name);
  return names;
}

const TFieldKernel* FindKernel(const std::string& name, std::string& error) {
  const TFieldKernel* kernel = KernelNamed(kKernels, name);
  if (kernel && ProcessorHasInstructionSet(kernel->Name)) return kernel;
  error = kernel ? "field kernel '" + name + "' needs an instruction set this processor lacks (available: " +
                       KernelNames() + ")"
                 : "no field kernel is called '" + name + "' (available: " + KernelNames() + ")";
  return nullptr;
}

// Read by every world's step, on any thread; changed by tests and tools.
std::atomic<const TFieldKernel*> g_active{nullptr};
std::once_flag g_chosen;

void ChooseKernel() {
  const char* forced = std::getenv("PATH_SYSTEM_KERNEL");
  std::string error;
  const TFieldKernel* chosen = forced && *forced ? FindKernel(forced, error) : nullptr;
  for (int n = static_cast<int>(std::size(kKernels)) - 1; !chosen && n >= 0; --n)
    if (ProcessorHasInstructionSet(kKernels[n].Name)) chosen = &kKernels[n];
  g_active.store(chosen);
}

}  // namespace

std::vector<TFieldKernel> AvailableFieldKernels() { return KernelsThisProcessorRuns(kKernels); }

std::vector<std::string> FieldKernelNames() {
  std::vector<std::string> names;
  for (const TFieldKernel& kernel : kKernels) names.push_back(kernel.Name);
  return names;
}

const TFieldKernel& ActiveFieldKernel() {
  std::call_once(g_chosen, ChooseKernel);
  return *g_active.load(std::memory_order_relaxed);
}

bool SelectFieldKernel(const std::string& name, std::string& error) {
  std::call_once(g_chosen, ChooseKernel);
  const TFieldKernel* kernel = FindKernel(name, error);
  if (!kernel) return false;
  g_active.store(kernel);
  return true;
}

bool CheckKernelEnvironment(std::string& error) {
  const char* forced = std::getenv("PATH_SYSTEM_KERNEL");
  if (!forced || !*forced) return true;
  if (FindKernel(forced, error)) return true;
  error = "PATH_SYSTEM_KERNEL: " + error;
  return false;
}
