// String library: cutting, left, right, middle and trimming by a character set.
#include "string_access.h"
#include "string_set.h"

using namespace kx::strlib;

// dst becomes src without its first p characters (a copy when p is outside 1 to L).
KXAPI void KXCALL VM_StrCutLeft(int src, int dst, int p) noexcept {
  int n = length(src);
  if (p <= 0 || p > n) copy(dst, src);
  else assign_part(dst, src, p, n - p);
}

// dst keeps the p - 1 characters before position p (a copy when p is outside 1 to L).
KXAPI void KXCALL VM_StrCutRight(int src, int dst, int p) noexcept {
  int n = length(src);
  if (p <= 0 || p > n) copy(dst, src);
  else assign_part(dst, src, 0, p - 1);
}

// First count characters.
KXAPI void KXCALL VM_StrLeft(int src, int dst, int count) noexcept {
  int n = length(src);
  assign_part(dst, src, 0, count >= n ? n : count);
}

// Last count characters.
KXAPI void KXCALL VM_StrRight(int src, int dst, int count) noexcept {
  int n = length(src);
  if (count >= n) count = n;
  assign_part(dst, src, n - (count > 0 ? count : 0), count);
}

// count characters from position p (from 1; below 1 counts as 1), or as many as remain.
KXAPI int KXCALL VM_StrMid(int src, int dst, int p, int count) noexcept {
  int n = length(src);
  if (p > n || count <= 0) return finish(dst, 0);
  if (p < 1) p = 1;
  int rest = n - (p - 1);
  return assign_part(dst, src, p - 1, count < rest ? count : rest);
}

// dst becomes src without its leading characters that occur in set.
KXAPI void KXCALL VM_StrTrimLeft(int src, int set, int dst) noexcept {
  View s = view(src);
  CharSet cs(set);
  int a = 0;
  if (!cs.empty())
    while (a < s.n && cs.has(s.p[a])) ++a;
  assign_part(dst, src, a, s.n - a);
}

// dst becomes src without its trailing characters that occur in set.
KXAPI void KXCALL VM_StrTrimRight(int src, int set, int dst) noexcept {
  View s = view(src);
  CharSet cs(set);
  int b = s.n;
  if (!cs.empty())
    while (b > 0 && cs.has(s.p[b - 1])) --b;
  assign_part(dst, src, 0, b);
}

// Both ends: the left side into dst, then the right side of dst.
KXAPI void KXCALL VM_StrTrim(int src, int set, int dst) noexcept {
  View s = view(src);
  CharSet cs(set);
  int a = 0, b = s.n;
  if (!cs.empty()) {
    while (a < b && cs.has(s.p[a])) ++a;
    while (b > a && cs.has(s.p[b - 1])) --b;
  }
  assign_part(dst, src, a, b - a);
}
