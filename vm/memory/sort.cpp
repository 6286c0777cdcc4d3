// The three in-place quicksorts: integers, floats and {key, value} records by key.
#include <cstdint>
#include <utility>
#include "kx_vm.h"

namespace {

// Middle pivot, two indices closing in, exchange when they meet or cross. The smaller side is
// sorted by recursion and the larger by the loop, so the depth stays logarithmic; the parts are
// disjoint, so the result is the same as handling the left side first.
// Bounded: record lists may point at one record twice, which breaks the stoppers the scans rely on.
template <bool Bounded, class Key, class Swap>
void quicksort(Key key, Swap swap, int32_t lo, int32_t hi) {
  while (lo < hi) {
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
      if (lo < j) quicksort<Bounded>(key, swap, lo, j);
      lo = i;
    } else {
      if (i < hi) quicksort<Bounded>(key, swap, i, hi);
      hi = j;
    }
  }
}

template <class T> void sort_array(T* v, int32_t lo, int32_t hi) {
  if (!v) return;
  quicksort<false>([v](int32_t k) { return v[k]; }, [v](int32_t a, int32_t b) { std::swap(v[a], v[b]); }, lo, hi);
}

}  // namespace

// Sorts signed integers lo..hi ascending.
KXAPI void KXCALL VM_SortArrayI(int32_t* values, int lo, int hi) noexcept { sort_array(values, lo, hi); }

// Sorts floats lo..hi ascending.
KXAPI void KXCALL VM_SortArrayF(float* values, int lo, int hi) noexcept { sort_array(values, lo, hi); }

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
