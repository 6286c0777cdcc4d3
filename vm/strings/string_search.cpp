// String library: searching, delimiters and replacing.
#include "string_search.h"
#include <cstring>
#include "library_state.h"
#include "string_access.h"
#include "string_set.h"

namespace kx::strlib {

int find(const uint8_t* hay, int hn, const uint8_t* needle, int nn, int from) {
  if (nn <= 0 || from < 0 || hn - from < nn) return -1;
  // Skip to candidates with memchr on the first byte. Once false candidates have cost a few
  // needle lengths plus 4 KB of comparing, finish with memmem, which stays linear on
  // repetitive text, so even repeated calls from VM_StrReplace stay linear overall.
  const uint8_t* p = hay + from;
  const uint8_t* last = hay + (hn - nn);
  long budget = 4L * nn + 4096;
  while (p <= last) {
    p = static_cast<const uint8_t*>(std::memchr(p, needle[0], size_t(last - p) + 1));
    if (!p) return -1;
    if (std::memcmp(p + 1, needle + 1, size_t(nn - 1)) == 0) return int(p - hay);
    ++p;
    if ((budget -= nn) < 0) {
      const void* hit = memmem(p, size_t(hay + hn - p), needle, size_t(nn));
      return hit ? int(static_cast<const uint8_t*>(hit) - hay) : -1;
    }
  }
  return -1;
}

}  // namespace kx::strlib

using namespace kx::strlib;

namespace {

// What a search runs over: the strings themselves, or for a search that ignores case their
// upper-case copies (same offsets), so both kinds share the one linear search.
struct Searched {
  View hay, needle;
  bool ok = true;
  Searched(View s, View f, int caseFlag) : hay(s), needle(f) {
    if (!caseFlag) return;
    StringLibraryState& st = string_library;
    try {
      st.foldedText.resize(size_t(s.n));
      st.foldedNeedle.resize(size_t(f.n));
    } catch (...) {
      ok = false;
      return;
    }
    const uint8_t* upper = upper_table();
    for (int i = 0; i < s.n; ++i) st.foldedText[size_t(i)] = upper[s.p[i]];
    for (int i = 0; i < f.n; ++i) st.foldedNeedle[size_t(i)] = upper[f.p[i]];
    hay.p = st.foldedText.data();
    needle.p = st.foldedNeedle.data();
  }
  int find(int from) const { return ok ? kx::strlib::find(hay.p, hay.n, needle.p, needle.n, from) : -1; }
};

}  // namespace

// First position (from 0) at or after start whose character is in set, or -1.
KXAPI int KXCALL VM_StrFindNextDelimiter(int src, int set, int start) noexcept {
  View s = view(src);
  CharSet cs(set);
  if (s.empty() || cs.empty() || start >= s.n) return -1;
  for (int i = start < 0 ? 0 : start; i < s.n; ++i)
    if (cs.has(s.p[i])) return i;
  return -1;
}

// Position (from 1) of the first occurrence of f at or after position p, or 0.
KXAPI int KXCALL VM_StrInstring(int src, int f, int p, int caseFlag) noexcept {
  View s = view(src), n = view(f);
  if (p < 1) p = 1;
  if (s.empty() || s.n < p || n.empty() || n.n > s.n) return 0;
  return Searched(s, n, caseFlag).find(p - 1) + 1;
}

// dst becomes src with the non-overlapping matches of f from position p replaced by r.
KXAPI int KXCALL VM_StrReplace(int src, int f, int r, int p, int caseFlag, int once, int dst) noexcept {
  StringLibraryState& st = string_library;
  View s = view(src), fv = view(f), rv = view(r);
  if (p < 1) p = 1;
  if (s.empty() || s.n < p) return finish(dst, 0);
  if (fv.empty() || fv.n > s.n) return copy(dst, src);
  try {
    st.matches.clear();
    if (st.matches.capacity() < 256) st.matches.reserve(256);
    const Searched search(s, fv, caseFlag);
    for (int at = p - 1;;) {
      int hit = search.find(at);
      if (hit < 0) break;
      st.matches.push_back(hit);
      if (once == 1 || int(st.matches.size()) >= StringLibraryState::kMaxMatches) break;
      at = hit + fv.n;
    }
  } catch (...) {
    return finish(dst, 0);
  }
  const int count = int(st.matches.size());
  if (count == 0) return copy(dst, src);
  const int64_t total = int64_t(s.n) + int64_t(rv.n - fv.n) * count;
  if (total > INT32_MAX - 64) return finish(dst, 0);
  const int n = int(total);
  if (n == 0) return finish(dst, 0);  // every character replaced by nothing

  // Build in place unless dst is also a source, whose characters the growth could move.
  const bool apart = dst == src || dst == f || dst == r;
  uint8_t* out;
  if (apart) {
    try {
      st.scratch.resize(size_t(n));
    } catch (...) {
      return finish(dst, 0);
    }
    out = st.scratch.data();
  } else {
    if (!reserve(dst, n)) return finish(dst, 0);
    out = chars(dst);
    s = view(src);
    rv = view(r);
  }
  int from = 0;
  uint8_t* o = out;
  for (int hit : st.matches) {
    std::memcpy(o, s.p + from, size_t(hit - from));
    o += hit - from;
    if (rv.n) std::memcpy(o, rv.p, size_t(rv.n));
    o += rv.n;
    from = hit + fv.n;
  }
  std::memcpy(o, s.p + from, size_t(s.n - from));
  return apart ? assign(dst, out, n) : finish(dst, n);
}
