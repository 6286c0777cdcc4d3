// How the string library reads its sources and fills its destinations, over the core primitives.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "kx_vm.h"
#include "string_core.h"

namespace kx::strlib {

template <class P> inline uint8_t* as_bytes(P p) {
  if constexpr (std::is_pointer_v<P>) return reinterpret_cast<uint8_t*>(const_cast<std::remove_const_t<std::remove_pointer_t<P>>*>(p));
  else return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p));
}

// A string bank of any of the three layouts.
inline bool is_string(int s) { return s != 0 && as_bytes(VM_StrPtr(s)) != nullptr; }
inline uint8_t* chars(int s) { return s ? as_bytes(VM_StrFirstChrPtr(s)) : nullptr; }

// Characters of a source; missing and non-string banks read as empty. The address is valid
// until the next operation that may grow that string.
struct View {
  const uint8_t* p = nullptr;
  int n = 0;
  bool empty() const { return n <= 0; }
};
inline View view(int s) {
  View v;
  if (!s) return v;
  v.p = chars(s);
  v.n = v.p ? VM_StrLen(s) : 0;
  if (v.n < 0) v.n = 0;
  return v;
}
inline int length(int s) { return view(s).n; }

// Characters that fit in s with its terminator: the capacity of the counted layouts, one less
// than the block for zero-terminated text; -1 for a bank that is not a string.
inline int room(int s) { return kx::str_room(s); }

// Makes room for n characters in dst, growing it to n + 16 when it is too small (the margin the
// core's copy operations use). False when dst is not a string or could not grow.
inline bool reserve(int dst, int n) {
  if (!is_string(dst) || n < 0) return false;
  if (room(dst) < n) VM_ResizeStr(dst, n <= INT32_MAX - 16 ? n + 16 : n);
  return room(dst) >= n;
}
// A fixed minimum capacity ("ensures a capacity of c").
inline bool ensure(int dst, int c) {
  if (!is_string(dst)) return false;
  if (room(dst) < c) VM_ResizeStr(dst, c);
  return room(dst) >= c;
}
// Sets the result length; every writer ends here.
inline int finish(int dst, int n) {
  if (!is_string(dst)) return 0;
  VM_StrRefreshLen(dst, n);
  return n;
}
// dst becomes the n bytes at p (which must not lie inside dst's block); 0 when it cannot.
inline int assign(int dst, const uint8_t* p, int n) {
  if (n <= 0 || !p) return finish(dst, 0);
  if (!reserve(dst, n)) return finish(dst, 0);
  std::memcpy(chars(dst), p, size_t(n));
  return finish(dst, n);
}
// dst becomes characters [from, from + n) of src; src may be dst.
inline int assign_part(int dst, int src, int from, int n) {
  if (n <= 0) return finish(dst, 0);
  if (!reserve(dst, n)) return finish(dst, 0);
  std::memmove(chars(dst), chars(src) + from, size_t(n));
  return finish(dst, n);
}
inline int copy(int dst, int src) { return assign_part(dst, src, 0, length(src)); }

}  // namespace kx::strlib
