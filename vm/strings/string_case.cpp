// String library: case changes and reversal (ASCII letters only; other bytes pass unchanged).
#include <algorithm>
#include "string_access.h"

using namespace kx::strlib;

namespace {
inline uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }
inline uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

template <class Map> void map_bytes(uint8_t* p, int n, Map m) {
  for (int i = 0; i < n; ++i) p[i] = m(p[i]);
}
// dst becomes a copy of src (src may be dst); returns dst's characters, or null when empty.
uint8_t* copy_out(int src, int dst, int* n) {
  *n = copy(dst, src);
  return *n > 0 ? chars(dst) : nullptr;
}
}  // namespace

// dst becomes src in lower case.
KXAPI void KXCALL VM_StrLower(int src, int dst) noexcept {
  int n;
  if (uint8_t* p = copy_out(src, dst, &n)) map_bytes(p, n, lower);
}

// dst becomes src in upper case.
KXAPI void KXCALL VM_StrUpper(int src, int dst) noexcept {
  int n;
  if (uint8_t* p = copy_out(src, dst, &n)) map_bytes(p, n, upper);
}

// dst becomes src in lower case with the first letter of each space-separated word raised.
KXAPI void KXCALL VM_StrAutoCaps(int src, int dst) noexcept {
  int n;
  uint8_t* p = copy_out(src, dst, &n);
  if (!p) return;
  bool raised = false;
  for (int i = 0; i < n; ++i) {
    uint8_t c = lower(p[i]);
    if (!raised && c >= 'a' && c <= 'z') {
      c = upper(c);
      raised = true;
    } else if (c == ' ') {
      raised = false;
    }
    p[i] = c;
  }
}

// dst becomes src reversed.
KXAPI void KXCALL VM_StrFlip(int src, int dst) noexcept {
  int n;
  if (uint8_t* p = copy_out(src, dst, &n)) std::reverse(p, p + n);
}

// Lower case in place on count bytes.
KXAPI void KXCALL VM_StrLowerPtr(char* address, int count) noexcept {
  if (address) map_bytes(reinterpret_cast<uint8_t*>(address), count, lower);
}

// Upper case in place on count bytes.
KXAPI void KXCALL VM_StrUpperPtr(char* address, int count) noexcept {
  if (address) map_bytes(reinterpret_cast<uint8_t*>(address), count, upper);
}
