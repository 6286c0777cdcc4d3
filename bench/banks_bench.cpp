// Banks against calloc/free, appends against std::string, the quicksorts against std::sort.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "kx_vm.h"

namespace {

// Pairs each VM operation with a library peer doing the same amount of work, so the two times can
// be read side by side. The inputs come from fixed seeds and are cached in function-local statics,
// so both sides of a pair get identical data in identical order. The VM's memory manager is global
// state: the bank and string benchmarks open it before their first allocation, free what they
// took, and close it at the end. The sorts work on plain vectors and need no manager.
constexpr int kCount = 1000000;

// Mixed sizes: mostly small records and strings, some buffers, a few larger blocks.
const std::vector<int>& mixed_sizes() {
  static const std::vector<int> sizes = [] {
    std::mt19937 rng(42);
    std::vector<int> v(kCount);
    for (int& s : v) {
      uint32_t r = rng() % 100;
      // One draw picks the class and a second the size: r of 0..69 gives 1..64, 70..94 gives
      // 65..1024, and 95..99 gives 1025..8192. The size is at least 1, so an empty request never
      // occurs.
      s = r < 70 ? 1 + int(rng() % 64) : r < 95 ? 65 + int(rng() % 960) : 1025 + int(rng() % 7168);
    }
    return v;
  }();
  return sizes;
}

// A table large enough for every bank: the host picks the initial size.
void BanksAllocFree_ours(benchmark::State& state) {
  const std::vector<int>& sizes = mixed_sizes();
  // Opened once, outside the timed loop, so setting up the table is not measured.
  VM_OpenMemoryManager(kCount + 1);
  std::vector<int> banks(kCount);
  // One untimed round, so the fresh table's pages are mapped before timing (as for calloc's heap).
  for (int i = 0; i < kCount; ++i) banks[size_t(i)] = VM_Alloc(sizes[size_t(i)]);
  for (int i = 0; i < kCount; ++i) VM_Free(banks[size_t(i)]);
  for (auto _ : state) {
    // All kCount banks are live together before the first is freed, so the loop measures a full
    // table and not the reuse of one slot.
    for (int i = 0; i < kCount; ++i) banks[size_t(i)] = VM_Alloc(sizes[size_t(i)]);
    for (int i = 0; i < kCount; ++i) VM_Free(banks[size_t(i)]);
    benchmark::ClobberMemory();
  }
  VM_CloseMemoryManager();
}
BENCHMARK(BanksAllocFree_ours)->Name("Banks.AllocFree/ours")->Unit(benchmark::kMillisecond);

void BanksAllocFree_calloc(benchmark::State& state) {
  const std::vector<int>& sizes = mixed_sizes();
  std::vector<void*> blocks(kCount);
  for (int i = 0; i < kCount; ++i) blocks[size_t(i)] = std::calloc(size_t(sizes[size_t(i)]), 1);
  for (int i = 0; i < kCount; ++i) std::free(blocks[size_t(i)]);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) blocks[size_t(i)] = std::calloc(size_t(sizes[size_t(i)]), 1);
    for (int i = 0; i < kCount; ++i) std::free(blocks[size_t(i)]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BanksAllocFree_calloc)->Name("Banks.AllocFree/calloc")->Unit(benchmark::kMillisecond);

// The same work starting from a 16-number table, so the growth by 10000 is part of the time.
void BanksAllocFreeGrowing_ours(benchmark::State& state) {
  const std::vector<int>& sizes = mixed_sizes();
  std::vector<int> banks(kCount);
  for (auto _ : state) {
    // Open and close sit inside the loop so each pass starts small again; outside it, only the
    // first pass would grow. From 16 numbers in steps of 10000, a million banks take about 100
    // growths.
    VM_OpenMemoryManager(16);
    for (int i = 0; i < kCount; ++i) banks[size_t(i)] = VM_Alloc(sizes[size_t(i)]);
    for (int i = 0; i < kCount; ++i) VM_Free(banks[size_t(i)]);
    VM_CloseMemoryManager();
  }
}
BENCHMARK(BanksAllocFreeGrowing_ours)->Name("Banks.AllocFreeGrowing/ours")->Unit(benchmark::kMillisecond);

// calloc has no number table to grow, so the plain body runs again under the matching name.
void BanksAllocFreeGrowing_calloc(benchmark::State& state) { BanksAllocFree_calloc(state); }
BENCHMARK(BanksAllocFreeGrowing_calloc)->Name("Banks.AllocFreeGrowing/calloc")->Unit(benchmark::kMillisecond);

void AppendChar_ours(benchmark::State& state) {
  VM_OpenMemoryManager(16);
  int c = VM_NewStrFromPtr("x");
  for (auto _ : state) {
    int d = VM_NewKXStr(0);
    // d is both operand and destination, so each call lengthens the same string by one character.
    for (int i = 0; i < kCount; ++i) VM_AddStrings(d, d, c);
    benchmark::DoNotOptimize(VM_StrLen(d));
    VM_Free(d);
  }
  // c is appended in every pass, so it can be freed only after the loop.
  VM_Free(c);
  VM_CloseMemoryManager();
}
BENCHMARK(AppendChar_ours)->Name("Strings.AppendChar/ours")->Unit(benchmark::kMillisecond);

void AppendChar_std(benchmark::State& state) {
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kCount; ++i) s.push_back('x');
    benchmark::DoNotOptimize(s.size());
  }
}
BENCHMARK(AppendChar_std)->Name("Strings.AppendChar/std_string")->Unit(benchmark::kMillisecond);

template <class T> const std::vector<T>& random_values() {
  static const std::vector<T> values = [] {
    std::mt19937 rng(7);
    std::vector<T> v(kCount);
    for (T& x : v) {
      // The bounded range yields no NaN, which would break the ordering std::sort requires.
      if constexpr (std::is_same_v<T, float>) x = std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
      else x = int32_t(rng());
    }
    return v;
  }();
  return values;
}

template <class T, class Sort> void run_sort(benchmark::State& state, Sort sort) {
  const std::vector<T>& src = random_values<T>();
  std::vector<T> v(src.size());
  for (auto _ : state) {
    // The previous pass left v sorted, so the random order is restored first, with the clock
    // stopped.
    state.PauseTiming();
    std::copy(src.begin(), src.end(), v.begin());
    state.ResumeTiming();
    sort(v);
    benchmark::ClobberMemory();
  }
}

void SortInt_ours(benchmark::State& state) {
  // The bounds are inclusive indexes, hence size - 1.
  run_sort<int32_t>(state, [](std::vector<int32_t>& v) { VM_SortArrayI(v.data(), 0, int(v.size()) - 1); });
}
BENCHMARK(SortInt_ours)->Name("Sort.Int/ours")->Unit(benchmark::kMillisecond);

void SortInt_std(benchmark::State& state) {
  run_sort<int32_t>(state, [](std::vector<int32_t>& v) { std::sort(v.begin(), v.end()); });
}
BENCHMARK(SortInt_std)->Name("Sort.Int/std_sort")->Unit(benchmark::kMillisecond);

void SortFloat_ours(benchmark::State& state) {
  run_sort<float>(state, [](std::vector<float>& v) { VM_SortArrayF(v.data(), 0, int(v.size()) - 1); });
}
BENCHMARK(SortFloat_ours)->Name("Sort.Float/ours")->Unit(benchmark::kMillisecond);

void SortFloat_std(benchmark::State& state) {
  run_sort<float>(state, [](std::vector<float>& v) { std::sort(v.begin(), v.end()); });
}
BENCHMARK(SortFloat_std)->Name("Sort.Float/std_sort")->Unit(benchmark::kMillisecond);

}  // namespace
