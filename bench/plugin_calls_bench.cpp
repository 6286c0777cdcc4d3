// A plug-in call with four staged parameters through VM_CallLibL, against a direct call of the
// same function through a pointer.
#include <benchmark/benchmark.h>
#include "kx_vm.h"

namespace {

using Add4 = int(KXCALL*)(int, int, int, int);

// Loads the plug-in on the first call only and keeps the result, a null one included; both
// benchmarks share it.
void* add4() {
  static void* lib = VM_LoadLib("KX_ExamplePlugin.dll", 0);
  return lib ? VM_LibGetFunct(lib, "Plugin_Add4", 0) : nullptr;
}

void CallLib4_ours(benchmark::State& state) {
  void* f = add4();
  if (!f) return state.SkipWithError("example plug-in not found");
  // Staged once, before timing: every VM_CallLibL below uses the same 1, 2, 3, 4, and the check
  // expects their sum, 10.
  for (int i = 0; i < 4; ++i) VM_SetP(i, i + 1);
  int r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(r = VM_CallLibL(f, 4));
  }
  if (r != 10) state.SkipWithError("wrong result");
}

void CallLib4_direct(benchmark::State& state) {
  void* f = add4();
  if (!f) return state.SkipWithError("example plug-in not found");
  int a = 1, b = 2, c = 3, d = 4, r = 0;
  for (auto _ : state) {
    // Hides the pointer's value from the optimiser, so the call stays indirect.
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(r = reinterpret_cast<Add4>(f)(a, b, c, d));
  }
  if (r != 10) state.SkipWithError("wrong result");
}

}  // namespace

BENCHMARK(CallLib4_ours)->Name("Plugin.CallLibL4/ours");
BENCHMARK(CallLib4_direct)->Name("Plugin.CallLibL4/direct");
