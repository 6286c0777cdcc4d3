// Raw memory by address, KX_AllocMem blocks, the LinkList item list and the three quicksorts.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "kx_platform.h"
#include "kx_vm.h"
#include "committed_api.h"
#include "vm_catalogue.h"

namespace {

TEST(RawMemory, PutsAndGetsAreLittleEndianAtAnyAddress) {
  unsigned char m[16] = {};
  // The odd offset makes the access unaligned. Bytes 1 to 4 become 44 33 22 11, so the word read
  // at offset 2 is 33 22, or 0x2233.
  EXPECT_EQ(PutInteger(m + 1, 0x11223344), 0x11223344);
  EXPECT_EQ(m[1], 0x44);
  EXPECT_EQ(m[4], 0x11);
  EXPECT_EQ(GetInteger(m + 1), 0x11223344);
  EXPECT_EQ(KX_PeekINT(m + 1), 0x11223344);
  EXPECT_EQ(GetWord(m + 2), 0x2233);
  EXPECT_EQ(KX_PeekWord(m + 2), 0x2233);
  EXPECT_EQ(PutByte(m + 5, 0x1FE), 0x1FE);   // stores the low 8 bits, returns the value
  EXPECT_EQ(GetByte(m + 5), 0xFE);
  EXPECT_EQ(KX_PeekByte(m + 5), 0xFE);
  // The word is read back zero-extended, hence 0xFFFF and not -1; m[8] still being 0 shows that
  // two bytes were written and no more.
  EXPECT_EQ(PutWord(m + 6, -1), -1);
  EXPECT_EQ(GetWord(m + 6), 0xFFFF);
  EXPECT_EQ(m[8], 0);
  PutFloat(m + 9, -2.25f);
  EXPECT_EQ(GetFloat(m + 9), -2.25f);
  EXPECT_EQ(KX_PokeByte(m, 300), 300);
  // 300 - 256 = 44: the low byte is stored although the call returned 300.
  EXPECT_EQ(m[0], 44);
  EXPECT_EQ(KX_PokeWord(m, 0x12345), 0x12345);
  EXPECT_EQ(GetWord(m), 0x2345);
  EXPECT_EQ(KX_PokeINT(m + 3, -7), -7);
  EXPECT_EQ(GetInteger(m + 3), -7);
  EXPECT_EQ(KXp_PokeINT(m + 11, 99), 99);
  EXPECT_EQ(GetInteger(m + 11), 99);

  // The fifth element is a sentinel that shows the call writes four integers and stops.
  int32_t rect[5] = {0, 0, 0, 0, 55};
  KX_PokeIntRect(rect, 1, -2, 3, -4);
  EXPECT_EQ(std::vector<int32_t>(rect, rect + 5), (std::vector<int32_t>{1, -2, 3, -4, 55}));
  // A null address reads 0 and is never written.
  EXPECT_EQ(GetInteger(nullptr), 0);
  // The value comes back even when nothing was stored, so the result does not tell whether the
  // write happened.
  EXPECT_EQ(PutInteger(nullptr, 5), 5);
  KX_PokeIntRect(nullptr, 1, 2, 3, 4);
}

TEST(RawMemory, AllocMemBlocksKeepTheirSizes) {
  auto* p = static_cast<unsigned char*>(KX_AllocMem(10));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(KX_MemSize(p), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  // Filling the block lets the checks after the resize tell kept bytes (p[9]) from newly zeroed
  // ones (p[10]).
  std::memset(p, 'a', 10);
  // Resizing may move the block, so the old address must be replaced by the returned one.
  p = static_cast<unsigned char*>(KX_ResizeMem(p, 100000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(KX_MemSize(p), 100000);
  EXPECT_EQ(p[9], 'a');
  EXPECT_EQ(p[10], 0);
  EXPECT_EQ(p[99999], 0);
  p = static_cast<unsigned char*>(KX_ResizeMem(p, 4));
  EXPECT_EQ(KX_MemSize(p), 4);
  EXPECT_EQ(p[3], 'a');
  // The result is not assigned to p: a refusal returns null while the block stays allocated, and
  // overwriting p would lose it.
  EXPECT_EQ(KX_ResizeMem(p, -1), nullptr);     // refused: the block is left alone
  EXPECT_EQ(KX_MemSize(p), 4);
  EXPECT_EQ(KX_FreeMem(p), nullptr);
  EXPECT_EQ(KX_FreeMem(nullptr), nullptr);
  EXPECT_EQ(KX_AllocMem(-1), nullptr);
  EXPECT_EQ(KX_MemSize(nullptr), 0);
  // A block of size 0 is a real one with its own address, and it has to be freed like the others.
  void* zero = KX_AllocMem(0);
  EXPECT_NE(zero, nullptr);
  EXPECT_EQ(KX_MemSize(zero), 0);
  KX_FreeMem(zero);
  void* made = KX_ResizeMem(nullptr, 8);
  EXPECT_EQ(KX_MemSize(made), 8);
  KX_FreeMem(made);
}

TEST(RawMemory, CopyMemoryHandlesOverlapBothWays) {
  // The source comes before the destination, the reverse of memcpy. In the first case a plain
  // forward byte loop would reread what it had just written and give "abababahij".
  struct Case { int src, dst, count; const char* expect; };
  const Case cases[] = {
      {0, 2, 5, "ababcdehij"},   // destination inside the source after its start
      {2, 0, 5, "cdefgfghij"},
      {0, 0, 10, "abcdefghij"},
      {0, 5, 0, "abcdefghij"},
      {0, 5, -3, "abcdefghij"},
  };
  for (const Case& c : cases) {
    char m[11] = "abcdefghij";
    // The count is returned as passed, even -3, for which nothing is copied.
    EXPECT_EQ(KX_CopyMemory(m + c.src, m + c.dst, c.count), c.count);
    EXPECT_STREQ(m, c.expect);
  }
  char m[4] = "abc";
  KX_CopyMemory(nullptr, m, 3);
  KX_CopyMemory(m, nullptr, 3);
  EXPECT_STREQ(m, "abc");
}

TEST(RawMemory, AvailSysMemMatchesTheKernelFigure) {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, sizeof status);
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_GT(status.dwAvailPhys, 0u);
  EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  int avail = KX_AvailSysMem();
  EXPECT_GT(avail, 0);
  // The figure moves with the system; the two readings agree to within 10 %.
  double expect = std::min<double>(status.dwAvailPhys, 2147483647.0);
  // The result is an int, so the kernel's figure is capped at 2147483647 before the two are
  // compared.
  EXPECT_NEAR(double(avail), expect, expect * 0.1);
  GlobalMemoryStatus(nullptr);
}

// Items of the free (or used) list, following links from its head.
std::vector<int> walk(LinkList* l, bool used) {
  std::vector<int> out;
  // Item -1 marks the end. The cap of 1000 turns a cyclic list into a failed comparison instead of
  // an endless loop.
  for (int k = used ? LinkList_GetFirstItem(l) : LinkList_GetFreeItem(l); k != -1 && out.size() < 1000;
       k = LinkList_GetNextItem(l, k))
    out.push_back(k);
  return out;
}

using Items = std::vector<int>;

TEST(ItemList, LayoutOfANewList) {
  LinkList* l = LinkList_Create(3);
  ASSERT_NE(l, nullptr);
  // Four header words come first, then four per item, so item k starts at word 4 + 4 * k. Links
  // hold these word positions, not item numbers: item 0's next is 8, which is item 1. The size 3
  // is the highest item number, giving four items and 20 words.
  const std::vector<int32_t> expect = {
      0, 4, -1, 3,
      0, 0, -1, 8,     // item 0: free, element 0, no previous, next at position 8
      0, 1, 4, 12,
      0, 2, 8, 16,
      0, 3, 12, -1};
  EXPECT_EQ(std::vector<int32_t>(l, l + 20), expect);
  EXPECT_EQ(LinkList_GetListSize(l), 3);
  EXPECT_EQ(LinkList_Delete(l), nullptr);
  EXPECT_EQ(LinkList_Create(-1), nullptr);
}

TEST(ItemList, AddAndFreeMoveItemsToTheHeads) {
  LinkList* l = LinkList_Create(3);
  EXPECT_EQ(walk(l, false), (Items{0, 1, 2, 3}));
  EXPECT_EQ(LinkList_GetFirstItem(l), -1);
  LinkList_AddItem(l, 0);
  // An added item goes to the head of the used list, so the walk runs from the newest to the
  // oldest: 1, then 0.
  LinkList_AddItem(l, 1);
  EXPECT_EQ(LinkList_GetFreeItem(l), 2);
  EXPECT_EQ(LinkList_GetFirstItem(l), 1);
  EXPECT_EQ(walk(l, true), (Items{1, 0}));
  LinkList_AddItem(l, 1);                // already used: nothing happens
  EXPECT_EQ(walk(l, true), (Items{1, 0}));
  LinkList_AddItem(l, 3);                // the last free item
  EXPECT_EQ(walk(l, false), (Items{2}));
  // Item 0 is the tail of the used list 3, 1, 0. Freeing it must end that list at 1 and put 0 in
  // front of free item 2.
  LinkList_FreeItem(l, 0);
  EXPECT_EQ(LinkList_GetFreeItem(l), 0);
  EXPECT_EQ(walk(l, false), (Items{0, 2}));
  EXPECT_EQ(walk(l, true), (Items{3, 1}));
  LinkList_FreeItem(l, 0);               // already free: nothing happens
  EXPECT_EQ(walk(l, false), (Items{0, 2}));
  EXPECT_EQ(LinkList_GetPreviousItem(l, 2), 0);
  EXPECT_EQ(LinkList_GetPreviousItem(l, 0), -1);
  EXPECT_EQ(LinkList_GetNextItem(l, -1), -1);
  EXPECT_EQ(LinkList_GetLastFreeItem(l), 2);
  struct Case { int item, status, element; };
  // Status 0 is given both for a free item and for a number outside the list; the element, -1 for
  // the latter, tells them apart.
  for (const Case& c : {Case{-1, 0, -1}, Case{0, 0, 0}, Case{1, 1, 1}, Case{3, 1, 3}, Case{4, 0, -1}}) {
    EXPECT_EQ(LinkList_ItemStatus(l, c.item), c.status) << c.item;
    EXPECT_EQ(LinkList_Convert_Index_To_Element(l, c.item), c.element) << c.item;
  }
  LinkList_AddItem(l, 4);                // outside the list: ignored
  LinkList_FreeItem(l, -1);
  EXPECT_EQ(walk(l, false), (Items{0, 2}));
  LinkList_Delete(l);
}

TEST(ItemList, ExpandHangsNewItemsAfterTheLastFreeOne) {
  LinkList* l = LinkList_Create(2);
  LinkList_AddItem(l, 1);
  // The list may move, so the returned pointer replaces l. The highest item goes from 2 to 5, and
  // the new items 3, 4 and 5 are chained behind item 2, the last free one.
  l = LinkList_Expand(l, 3);
  EXPECT_EQ(LinkList_GetListSize(l), 5);
  EXPECT_EQ(walk(l, false), (Items{0, 2, 3, 4, 5}));
  EXPECT_EQ(LinkList_GetPreviousItem(l, 3), 2);
  EXPECT_EQ(walk(l, true), (Items{1}));
  EXPECT_EQ(LinkList_GetLastFreeItem(l), 5);
  LinkList_Delete(l);

  LinkList* full = LinkList_Create(1);
  LinkList_AddItem(full, 0);
  LinkList_AddItem(full, 1);
  EXPECT_EQ(LinkList_GetFreeItem(full), -1);
  EXPECT_EQ(LinkList_GetLastFreeItem(full), -1);
  // With no free item to hang them on, the new items must become the free list themselves: item 2
  // is its head and has no previous item.
  full = LinkList_Expand(full, 2);
  EXPECT_EQ(walk(full, false), (Items{2, 3}));
  EXPECT_EQ(LinkList_GetPreviousItem(full, 2), -1);
  EXPECT_EQ(walk(full, true), (Items{1, 0}));
  EXPECT_EQ(LinkList_Expand(full, -1), full);  // refused: the same list comes back
  LinkList_Delete(full);
}

TEST(ItemList, SetLinksStoreNoneForMinusOne) {
  LinkList* l = LinkList_Create(3);
  LinkList_SetNextLink(l, 1, -1);
  EXPECT_EQ(walk(l, false), (Items{0, 1}));
  // This is item 1's next link, word 11. Turning -1 into a position like other item numbers would
  // give 4 + 4 * -1 = 0, the start of the header, so it has to be stored as it is.
  EXPECT_EQ(l[4 + 4 * 1 + 3], -1);
  // Each call writes one side of a link, so joining 1 and 3 around item 2 takes both this call and
  // the next.
  LinkList_SetNextLink(l, 1, 3);
  LinkList_SetPreviousLink(l, 3, 1);
  EXPECT_EQ(walk(l, false), (Items{0, 1, 3}));
  LinkList_SetFreeListPointer(l, 3);
  EXPECT_EQ(LinkList_GetFreeItem(l), 3);
  LinkList_SetFreeListPointer(l, -1);
  EXPECT_EQ(l[1], -1);
  EXPECT_EQ(LinkList_GetFreeItem(l), -1);
  // The head goes back to item 0 so that the walk after the refused links covers the whole chain
  // again.
  LinkList_SetFreeListPointer(l, 0);
  LinkList_SetNextLink(l, 0, 9);         // no item 9: refused
  LinkList_SetPreviousLink(l, 7, 0);
  EXPECT_EQ(walk(l, false), (Items{0, 1, 3}));
  LinkList_SetNextLink(l, 3, 0);         // a cycle: the walk to the last free item still ends
  // The chain is now 0, 1, 3, 0. The answer -1 is the same as for a list with no free item, so it
  // does not by itself mean the list is full.
  EXPECT_EQ(LinkList_GetLastFreeItem(l), -1);
  LinkList_Delete(l);
}

TEST(Sorting, SmallCases) {
  struct Case { std::vector<int32_t> in; int lo, hi; std::vector<int32_t> out; };
  // Both bounds are inclusive. In the case sorting 1..3 of five values, the 9 in front and the 0
  // behind would move if the range were exceeded. The case with INT32_MIN and INT32_MAX would
  // catch a comparison made by subtraction, which overflows.
  const Case cases[] = {
      {{3, 1, 2}, 0, 2, {1, 2, 3}},
      {{3, 1, 2}, 1, 1, {3, 1, 2}},
      {{3, 1, 2}, 2, 0, {3, 1, 2}},            // hi < lo: untouched
      {{9, 5, 4, 3, 0}, 1, 3, {9, 3, 4, 5, 0}},
      {{-1, INT32_MIN, INT32_MAX, 0}, 0, 3, {INT32_MIN, -1, 0, INT32_MAX}},
      {{2, 2, 1, 1, 2}, 0, 4, {1, 1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> v = c.in;
    VM_SortArrayI(v.data(), c.lo, c.hi);
    EXPECT_EQ(v, c.out);
  }
  std::vector<float> f = {2.5f, -1.0f, 0.0f, -7.25f};
  VM_SortArrayF(f.data(), 0, 3);
  EXPECT_EQ(f, (std::vector<float>{-7.25f, -1.0f, 0.0f, 2.5f}));
  VM_SortArrayI(nullptr, 0, 5);
}

TEST(Sorting, RandomArraysMatchStdSort) {
  std::mt19937 rng(7);
  for (int n : {2, 3, 10, 100, 1000, 20000}) {
    // A range of 3 yields just -1, 0 and 1 and so long runs of equal keys, while 1 << 30 makes
    // duplicates rare.
    for (int range : {3, 1000, 1 << 30}) {
      std::vector<int32_t> v(n);
      for (auto& x : v) x = int32_t(rng() % range) - range / 2;
      std::vector<int32_t> expect = v;
      std::sort(expect.begin(), expect.end());
      VM_SortArrayI(v.data(), 0, n - 1);
      EXPECT_EQ(v, expect) << n << " " << range;

      std::vector<float> f(n);
      // Rounding happens here, before the copy is taken, so both sorts get identical input. It
      // holds no NaN, which std::sort and the == below could not cope with.
      for (auto& x : f) x = float(int(rng() % range) - range / 2) / 8.0f;
      std::vector<float> fexpect = f;
      std::sort(fexpect.begin(), fexpect.end());
      VM_SortArrayF(f.data(), 0, n - 1);
      EXPECT_EQ(f, fexpect) << n << " " << range;
    }
  }
  // Organ pipes are the middle pivot's worst case: integers finish by heap sort, floats (which
  // keep the plain quicksort) still finish without deep recursion.
  std::vector<int32_t> organ(200000);
  // The values climb to 99999 and fall back, each one appearing twice.
  for (int i = 0; i < 100000; ++i) organ[i] = organ[199999 - i] = i;
  VM_SortArrayI(organ.data(), 0, 199999);
  EXPECT_TRUE(std::is_sorted(organ.begin(), organ.end()));
  std::vector<float> forgan(6000);
  // The float array is much shorter because quadratic time grows with the square of the length:
  // 200000 values would cost about 1100 times as much as 6000.
  for (int i = 0; i < 3000; ++i) forgan[size_t(i)] = forgan[size_t(5999 - i)] = float(i);
  VM_SortArrayF(forgan.data(), 0, 5999);
  EXPECT_TRUE(std::is_sorted(forgan.begin(), forgan.end()));
}

TEST(Sorting, NaNsDoNotLeaveTheRange) {
  std::vector<float> f = {3.0f, NAN, 1.0f, NAN, -2.0f, 0.5f, NAN, 8.0f, 100.0f};
  std::vector<float> padded = f;
  padded.insert(padded.begin(), -1000.0f);
  padded.push_back(-1000.0f);
  // The nine values sit at 1..9, between two sentinels. Comparisons with NaN are false, so no
  // sorted order is defined; the test checks just that the sentinels stay and the three NaNs
  // survive.
  VM_SortArrayF(padded.data(), 1, int(f.size()));
  EXPECT_EQ(padded.front(), -1000.0f);
  EXPECT_EQ(padded.back(), -1000.0f);
  EXPECT_EQ(std::count_if(padded.begin(), padded.end(), [](float x) { return std::isnan(x); }), 3);
}

TEST(Sorting, IntListMovesTheRecordsNotTheEntries) {
  int32_t r0[2] = {5, 50}, r1[2] = {1, 10}, r2[2] = {3, 30};
  int32_t* entries[3] = {r0, r1, r2};
  // The first word is the key. Whole records are exchanged through fixed pointers, so r0 ends up
  // holding {1, 10}, and a caller's own pointers to a record see different contents afterwards.
  VM_SortIntList(entries, 0, 2);
  EXPECT_EQ(entries[0], r0);
  EXPECT_EQ(entries[2], r2);
  EXPECT_EQ(r0[0], 1);
  EXPECT_EQ(r0[1], 10);
  EXPECT_EQ(r1[0], 3);
  EXPECT_EQ(r1[1], 30);
  EXPECT_EQ(r2[0], 5);
  EXPECT_EQ(r2[1], 50);

  // Entries that point at one record twice stay inside the range.
  int32_t a[2] = {4, 0}, b[2] = {1, 0};
  int32_t* twice[5] = {a, b, a, b, a};
  // Entries 0, 2 and 4 share record a, so no arrangement is sorted; the checks ask only that the
  // keys are still values from the input.
  VM_SortIntList(twice, 0, 4);
  EXPECT_TRUE(a[0] == 1 || a[0] == 4);
  EXPECT_TRUE(b[0] == 1 || b[0] == 4);
}

// The quicksort as hosts know it, written plainly: equal keys end in the order it leaves them.
template <class Key, class Swap> void reference_quicksort(Key key, Swap swap, int lo, int hi) {
  // The left part is handled by recursion and the right one by looping. For 3, 1, 2 the pivot is
  // 1: swapping 3 and 1 gives 1, 3, 2 with i = 1 and j = 0, and the loop then sorts positions 1..2
  // into 2, 3.
  while (lo < hi) {
    // The pivot is a copy, since a swap may move the element it came from. The choice of the
    // middle element decides where equal keys end up, so it must match the tested sorts.
    auto pivot = key((lo + hi) / 2);
    int i = lo, j = hi;
    do {
      while (key(i) < pivot) ++i;
      while (pivot < key(j)) --j;
      // Both scans stop at keys equal to the pivot, so equal elements are swapped too. Skipping
      // those swaps would leave ties in another order.
      if (i <= j) swap(i++, j--);
    } while (i <= j);
    if (lo < j) reference_quicksort(key, swap, lo, j);
    lo = i;
  }
}

// Where equal keys are told apart (record values, -0.0 and 0.0, NaNs), the order is the reference's.
TEST(Sorting, EqualKeysEndWhereTheReferenceLeavesThem) {
  std::mt19937 rng(11);
  for (int n : {2, 5, 17, 100, 3000}) {
    for (int keys : {1, 2, 5, 40}) {
      SCOPED_TRACE(std::to_string(n) + " values, " + std::to_string(keys) + " keys");
      std::vector<int32_t> records(static_cast<size_t>(2 * n)), expect;
      // The second word is the record's original index, which makes records with equal keys
      // distinguishable.
      for (int k = 0; k < n; ++k) records[size_t(2 * k)] = int32_t(rng() % keys), records[size_t(2 * k + 1)] = k;
      expect = records;
      std::vector<int32_t*> entries(static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) entries[size_t(k)] = &records[size_t(2 * k)];
      // For more than four values the first and last are left out of the range; comparing the
      // whole buffer then also proves that they were not touched.
      int lo = n > 4 ? 1 : 0, hi = n > 4 ? n - 2 : n - 1;
      VM_SortIntList(entries.data(), lo, hi);
      // The reference swaps both words of a record in a separate copy, doing by position what
      // VM_SortIntList does through its pointers.
      reference_quicksort([&](int k) { return expect[size_t(2 * k)]; },
                          [&](int a, int b) {
                            std::swap(expect[size_t(2 * a)], expect[size_t(2 * b)]);
                            std::swap(expect[size_t(2 * a + 1)], expect[size_t(2 * b + 1)]);
                          },
                          lo, hi);
      EXPECT_EQ(records, expect);

      const float choices[] = {0.0f, -0.0f, NAN, -NAN, 1.0f, -1.0f, INFINITY};
      std::vector<float> f(static_cast<size_t>(n));
      // The pool grows with keys: 1 draws from the two zeros and two NaNs alone, 2 adds 1.0, and 5
      // or 40 are capped at all seven values.
      for (float& x : f) x = choices[rng() % std::min(keys + 3, 7)];
      std::vector<float> fexpect = f;
      VM_SortArrayF(f.data(), lo, hi);
      reference_quicksort([&](int k) { return fexpect[size_t(k)]; },
                          [&](int a, int b) { std::swap(fexpect[size_t(a)], fexpect[size_t(b)]); }, lo, hi);
      // Bytes are compared because == would take -0.0 for 0.0 and would find a NaN unequal to
      // itself.
      EXPECT_EQ(std::memcmp(f.data(), fexpect.data(), f.size() * sizeof(float)), 0);
    }
  }
}

// The decorated names hosts bind by: the argument bytes of every export, the memory and
// string-core ones among them, as the committed API listing records them.
TEST(MemoryCatalogue, DecoratedNames) { test::expect_catalogue_listed(kx_vm_catalogue, "KX_VM"); }

}  // namespace
