// String library: splitting a string at the characters of a set, and reading the fragments.
#include "library_state.h"
#include "number_text.h"
#include "string_access.h"
#include "string_set.h"

using namespace kx::strlib;

namespace {

// Fragment i of the last split as it now stands in its source: a fragment whose source has
// since shrunk or gone reads as empty rather than as stale memory.
View fragment(int i) {
  const StringLibraryState& st = string_library;
  View v;
  if (i < 0 || i >= st.fragmentCount) return v;
  const Fragment& f = st.fragments[size_t(i)];
  View s = view(f.source);
  if (f.offset + f.length > s.n) return v;
  v.p = s.p + f.offset;
  v.n = f.length;
  return v;
}

}  // namespace

// Splits src at every character of set; returns the number of non-empty fragments, each
// trimmed of spaces and tabs.
KXAPI int KXCALL VM_StrSplit(int src, int set) noexcept {
  StringLibraryState& st = string_library;
  st.fragmentCount = 0;
  View s = view(src);
  CharSet cs(set);
  if (s.empty() || cs.empty()) return 0;
  try {
    if (st.delimiters.capacity() < 256) st.delimiters.reserve(256);
    if (st.fragments.size() < 1024) st.fragments.resize(1024);
    st.delimiters.clear();
    for (int i = 0; i < s.n && int(st.delimiters.size()) < StringLibraryState::kMaxDelimiters; ++i)
      if (cs.has(s.p[i])) st.delimiters.push_back(i);
    st.delimiters.push_back(s.n);  // the end closes the last fragment

    int start = 0;
    for (int d : st.delimiters) {
      int a = start, b = d;
      start = d + 1;
      while (a < b && (s.p[a] == ' ' || s.p[a] == '\t')) ++a;
      while (b > a && (s.p[b - 1] == ' ' || s.p[b - 1] == '\t')) --b;
      if (a == b) continue;
      if (size_t(st.fragmentCount) == st.fragments.size()) st.fragments.resize(st.fragments.size() * 2);
      st.fragments[size_t(st.fragmentCount++)] = Fragment{src, a, b - a};
    }
  } catch (...) {
    // Out of memory: the fragments recorded so far stand.
  }
  return st.fragmentCount;
}

// dst becomes fragment i (from 0) of the last split; empty when there is no such fragment.
KXAPI int KXCALL VM_StrSplit_FragStr(int index, int dst) noexcept {
  if (index < 0 || index >= string_library.fragmentCount) return finish(dst, 0);
  const Fragment& f = string_library.fragments[size_t(index)];
  return fragment(index).empty() ? finish(dst, 0) : assign_part(dst, f.source, f.offset, f.length);
}

// Integer value of fragment i, read like VM_StrValL.
KXAPI int KXCALL VM_StrSplit_FragValL(int index) noexcept {
  View v = fragment(index);
  return kx::numtext::read_int(v.p, v.n);
}

// Float value of fragment i, read like VM_StrValF.
KXAPI float KXCALL VM_StrSplit_FragValF(int index) noexcept {
  View v = fragment(index);
  return kx::numtext::read_float(v.p, v.n);
}
