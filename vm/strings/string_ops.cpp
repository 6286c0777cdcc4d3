// Whole-string operations: copying, cloning, combining, appending and comparing.
#include <algorithm>
#include <cstring>
#include "case_table.h"
#include "string_core.h"

using namespace kx;

namespace {

bool is_string(int32_t s) {
  const Bank* b = find_bank(s);
  return b && is_string_type(b->type);
}

// A new type-1 string of the given capacity holding a then b (either may be empty).
int32_t new_joined(int32_t capacity, int32_t a, int32_t b) {
  int32_t s = str_new(capacity);
  // Views are taken after the allocation: growing the table moves records, not blocks.
  StrView va = str_view(a), vb = str_view(b);
  int32_t len = str_write(s, 0, va.chars, va.len);
  str_write(s, len, vb.chars, vb.len);
  return s;
}

// Lexicographic order by unsigned bytes over the common length: <0, 0 or >0; lengths not compared.
int compare_common(int32_t a, int32_t b, int32_t& la, int32_t& lb) {
  StrView va = str_view(a), vb = str_view(b);
  la = va.len;
  lb = vb.len;
  int32_t n = std::min(la, lb);
  return n > 0 ? std::memcmp(va.chars, vb.chars, size_t(n)) : 0;
}

// The " \t" set string, made on first use and kept.
int32_t trim_set() {
  int32_t& set = string_tables.trimSet;
  StrView v = str_view(set);
  if (!(bank_type(set) == kStrCounted && v.len == 2 && v.chars[0] == ' ' && v.chars[1] == '\t'))
    set = VM_NewStrFromPtr(" \t");
  return set;
}

}  // namespace

// Sets dst to a copy of src; returns the new length (0 when dst is src).
KXAPI int KXCALL VM_CopyStrToStr(int dst, int src) noexcept {
  if (dst == src || !is_string(dst)) return 0;
  int32_t len = str_len(src);
  // The last clause adds only copies that would not fit otherwise: a text filled to its block
  // size, or a block too small for its layout.
  bool grow = (str_len(dst) < len && str_capacity(dst) < len) || str_room(dst) < len;
  if (grow && len <= INT32_MAX - 21) str_resize(dst, len + 16);
  StrView v = str_view(src);
  return str_write(dst, 0, v.chars, v.len);
}

// A new string with the same characters (capacity its length); 0 for string 0.
KXAPI int KXCALL VM_CloneStr(int str) noexcept {
  if (str == 0) return 0;
  return new_joined(str_len(str), str, 0);
}

// A clone without leading and trailing spaces and tabs.
KXAPI int KXCALL VM_CloneFileNameStr(int str) noexcept {
  int32_t copy = VM_CloneStr(str);
  StrView set = str_view(trim_set());
  StrView v = str_view(copy);
  auto in_set = [&](uint8_t c) { return set.chars && std::memchr(set.chars, c, size_t(set.len)); };
  int32_t lo = 0, hi = v.len;
  while (lo < hi && in_set(v.chars[lo])) ++lo;
  while (hi > lo && in_set(v.chars[hi - 1])) --hi;
  if (v.chars) str_write(copy, 0, v.chars + lo, hi - lo);
  return copy;
}

// A new string holding a then b (capacity both lengths + 16); 0 when both are empty.
KXAPI int KXCALL VM_CombineStrs(int a, int b) noexcept {
  int64_t len = int64_t(str_len(a)) + str_len(b);
  if (len <= 0 || len > INT32_MAX - 21) return 0;
  return new_joined(int32_t(len) + 16, a, b);
}

namespace {

// Copies a few bytes inline; a library call costs more than the copy for short appends.
inline void copy_short(uint8_t* to, const uint8_t* from, int32_t n) {
  if (n <= 16) {
    for (int32_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, size_t(n));
  }
}

// VM_AddStrings in full: every aliasing case and growth.
[[gnu::noinline]] void add_strings(int dst, int a, int b) noexcept {
  Bank* d = find_bank(dst);
  if (!d || !is_string_type(d->type)) return;
  int32_t la = str_view(a).len, lb = str_view(b).len;
  int64_t total = int64_t(la) + lb;
  if (total > INT32_MAX - 100000 - 5) return;
  int32_t len = int32_t(total);
  if (len >= str_capacity(d)) {
    int32_t g = std::clamp(len / 2, 32, 100000);
    str_resize(dst, len + g);
    d = find_bank(dst);
  }
  if (dst == a) {
    // Appending to itself: the characters are read from the (possibly moved) block.
    StrView from = str_view(b == dst ? d : find_bank(b));
    if (lb > 0) str_write(dst, la, from.chars, lb);
    else str_set_length(d, len);
  } else if (dst == b) {
    if (la > 0) {
      int32_t joined = VM_CombineStrs(a, b);
      if (!find_bank(joined)) return;
      swap_banks(dst, joined);
      free_bank(joined);
    }
    str_set_length(dst, len);
  } else if (la > 0 && lb > 0) {
    StrView va = str_view(a), vb = str_view(b);
    str_write(dst, 0, va.chars, la);
    str_write(dst, la, vb.chars, lb);
  } else {
    VM_CopyStrToStr(dst, la > 0 ? a : b);
  }
}

}  // namespace

// Sets dst to a followed by b; dst may be a, b or both.
KXAPI void KXCALL VM_AddStrings(int dst, int a, int b) noexcept {
  // The common append, dst = a with another counted b and room to spare: one short copy.
  // The records are read straight from the table (as find_bank does, testing the block with a
  // branch rather than selecting a null record), so the loads need not wait on each other.
  const BankTable& t = bank_table;
  if (dst == a && b != dst && uint32_t(dst) < uint32_t(t.size) && uint32_t(b) < uint32_t(t.size)) {
    const Bank* d = &t.banks[dst];
    const Bank* s = &t.banks[b];
    // Counted layouts are types 1 and 2: one unsigned compare each.
    if (d->data && s->data && uint32_t(d->type - kStrCounted) <= 1 && uint32_t(s->type - kStrCounted) <= 1 &&
        d->size >= 5 && s->size >= 5) {
      int32_t la, lb;
      std::memcpy(&la, d->data, 4);
      std::memcpy(&lb, s->data, 4);
      // Both stored lengths within their blocks (else the full path clamps them); two lengths
      // from 0 to INT32_MAX add in unsigned 32 bits without wrapping.
      const uint32_t len = uint32_t(la) + uint32_t(lb);
      if (la >= 0 && uint32_t(lb) <= uint32_t(s->size - 5) && len < uint32_t(d->size - 5)) {
        uint8_t* chars = d->data + 4;
        const uint8_t* from = s->data + 4;
        if (lb == 1) chars[la] = from[0];  // the one-character append of a loop
        else copy_short(chars + la, from, lb);
        std::memcpy(d->data, &len, 4);
        chars[len] = 0;
        return;
      }
    }
  }
  add_strings(dst, a, b);
}

// Equal when the lengths and all characters are equal.
KXAPI int KXCALL VM_StrCmpEqual(int a, int b) noexcept {
  int32_t la, lb;
  int c = compare_common(a, b, la, lb);
  return c == 0 && la == lb ? 1 : 0;
}

// 1 unless equal.
KXAPI int KXCALL VM_StrCmpNotEqual(int a, int b) noexcept { return VM_StrCmpEqual(a, b) ^ 1; }

// Orderings: the first differing byte (unsigned) decides, else the lengths. a > b.
KXAPI int KXCALL VM_StrCmpGrt(int a, int b) noexcept {
  int32_t la, lb;
  int c = compare_common(a, b, la, lb);
  return (c ? c > 0 : la > lb) ? 1 : 0;
}

// a >= b.
KXAPI int KXCALL VM_StrCmpGrtE(int a, int b) noexcept {
  int32_t la, lb;
  int c = compare_common(a, b, la, lb);
  return (c ? c > 0 : la >= lb) ? 1 : 0;
}

// a < b.
KXAPI int KXCALL VM_StrCmpLow(int a, int b) noexcept {
  int32_t la, lb;
  int c = compare_common(a, b, la, lb);
  return (c ? c < 0 : la < lb) ? 1 : 0;
}

// a <= b.
KXAPI int KXCALL VM_StrCmpLowE(int a, int b) noexcept {
  int32_t la, lb;
  int c = compare_common(a, b, la, lb);
  return (c ? c < 0 : la <= lb) ? 1 : 0;
}
