// CopyMemory and FillMemory against memmove and memset on the same buffers.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "kx_qrix.h"

namespace {

struct Buffers {
  std::vector<unsigned char> src, dst;
  explicit Buffers(size_t n) : src(n + 64, 0x5A), dst(n + 64, 0) {}
};

// Sizes are run-time values, so no call is specialised for a constant length.
void copy_ours(benchmark::State& state, int n) {
  Buffers b(n);
  for (auto _ : state) {
    CopyMemory(b.src.data(), b.dst.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}
void copy_memmove(benchmark::State& state, int n) {
  Buffers b(n);
  for (auto _ : state) {
    std::memmove(b.dst.data(), b.src.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}

// size 1: byte elements; size 4: 32-bit elements (count n / 4), both n bytes in all.
template <int Size> void fill_ours(benchmark::State& state, int n) {
  Buffers b(n);
  for (auto _ : state) {
    FillMemory(b.dst.data(), n / Size, 0x01020304, Size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}
void fill_memset(benchmark::State& state, int n) {
  Buffers b(n);
  for (auto _ : state) {
    std::memset(b.dst.data(), 0x04, n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * n);
}

constexpr int kMB = 1 << 20;

// Registered by exact name (Case/impl), so the size does not become part of the name.
void add(const char* name, void (*fn)(benchmark::State&, int), int bytes) {
  benchmark::RegisterBenchmark(name, fn, bytes);
}

int registered = [] {
  add("Memory.Copy.1MB/ours", copy_ours, kMB);
  add("Memory.Copy.1MB/memmove", copy_memmove, kMB);
  add("Memory.Copy.64B/ours", copy_ours, 64);
  add("Memory.Copy.64B/memmove", copy_memmove, 64);
  add("Memory.FillBytes.1MB/ours", fill_ours<1>, kMB);
  add("Memory.FillBytes.1MB/memset", fill_memset, kMB);
  add("Memory.FillWords.1MB/ours", fill_ours<4>, kMB);
  add("Memory.FillWords.1MB/memset", fill_memset, kMB);
  add("Memory.FillBytes.64B/ours", fill_ours<1>, 64);
  add("Memory.FillBytes.64B/memset", fill_memset, 64);
  add("Memory.FillWords.64B/ours", fill_ours<4>, 64);
  add("Memory.FillWords.64B/memset", fill_memset, 64);
  return 0;
}();

}  // namespace
