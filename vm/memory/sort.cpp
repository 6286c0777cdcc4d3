// The three in-place quicksorts: integers, floats and {key, value} records by key.
#include <algorithm>
#include <cstdint>
#include <utility>
#include "kx_vm.h"

namespace {

// Middle pivot, two indices closing in, exchange when they meet or cross. The smaller side is
// sorted by recursion and the larger by the loop, so the depth stays logarithmic; the parts are
// disjoint, so the result is the same as handling the left side first.
// Bounded: record lists may point at one record twice, which breaks the stoppers the scans rely on.
// Fallback, when given, finishes short ranges and ranges that `depth` partitions did not shrink
// enough; only integers use it (a sorted integer array is unique, so the method cannot show).
struct NoFallback {
  void operator()(int32_t, int32_t) const {}
  static constexpr bool enabled = false;
};

template <bool Bounded, class Key, class Swap, class Fallback = NoFallback>
void quicksort(Key key, Swap swap, int32_t lo, int32_t hi, Fallback fallback = {}, int depth = 64) {
  while (lo < hi) {
    if constexpr (Fallback::enabled) {
      if (hi - lo < 16 || --depth < 0) return fallback(lo, hi);
    }
    auto pivot = key(int32_t((int64_t(lo) + hi) / 2));
    int32_t i = lo, j = hi;
    do {
      while ((!Bounded || i < hi) && key(i) < pivot) ++i;
      while ((!Bounded || j > lo) && pivot < key(j)) --j;
      if (i <= j) {
        swap(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) quicksort<Bounded>(key, swap, lo, j, fallback, depth);
      lo = i;
    } else {
      if (i < hi) quicksort<Bounded>(key, swap, i, hi, fallback, depth);
      hi = j;
    }
  }
}

// Insertion sort for short ranges, heap sort when partitions degrade (organ pipes), so the
// worst case of the middle pivot stays n log n.
struct IntFallback {
  int32_t* v;
  void operator()(int32_t lo, int32_t hi) const {
    if (hi - lo < 16) {
      for (int32_t i = lo + 1; i <= hi; ++i) {
        int32_t x = v[i], j = i;
        for (; j > lo && x < v[j - 1]; --j) v[j] = v[j - 1];
        v[j] = x;
      }
      return;
    }
    std::make_heap(v + lo, v + hi + 1);
    std::sort_heap(v + lo, v + hi + 1);
  }
  static constexpr bool enabled = true;
};

template <class T, class Fallback> void sort_array(T* v, int32_t lo, int32_t hi, Fallback fallback) {
  if (!v) return;
  quicksort<false>([v](int32_t k) { return v[k]; }, [v](int32_t a, int32_t b) { std::swap(v[a], v[b]); }, lo, hi,
                   fallback);
}

}  // namespace

// Sorts signed integers lo..hi ascending.
KXAPI void KXCALL VM_SortArrayI(int32_t* values, int lo, int hi) noexcept {
  sort_array(values, lo, hi, IntFallback{values});
}

// Sorts floats lo..hi ascending.
KXAPI void KXCALL VM_SortArrayF(float* values, int lo, int hi) noexcept { sort_array(values, lo, hi, NoFallback{}); }

// Sorts the records that entries lo..hi point to by their first word, exchanging the records' words.
KXAPI void KXCALL VM_SortIntList(int32_t** records, int lo, int hi) noexcept {
  if (!records) return;
  quicksort<true>([records](int32_t k) { return records[k][0]; },
            [records](int32_t a, int32_t b) {
              std::swap(records[a][0], records[b][0]);
              std::swap(records[a][1], records[b][1]);
            },
            lo, hi);
}
