// String library: numbers to text and back, single characters.
#include "library_state.h"
#include "number_text.h"
#include "string_access.h"

namespace kx::strlib {
StringLibraryState string_library;
}

using namespace kx::strlib;
namespace nt = kx::numtext;

namespace {
// dst receives formatted text after growing to at least `capacity`.
int put_text(int dst, int capacity, const char* text, int n) {
  if (!ensure(dst, capacity)) return finish(dst, 0);
  return assign(dst, reinterpret_cast<const uint8_t*>(text), n);
}
}  // namespace

// Integer value of a string (%binary, $hex or decimal).
KXAPI int KXCALL VM_StrValL(int src) noexcept {
  View v = view(src);
  return nt::read_int(v.p, v.n);
}

// Float value of a string.
KXAPI float KXCALL VM_StrValF(int src) noexcept {
  View v = view(src);
  return nt::read_float(v.p, v.n);
}

// Decimal text of an integer.
KXAPI int KXCALL VM_StrStringL(int dst, int value) noexcept {
  char buf[nt::kMaxText];
  return put_text(dst, 32, buf, nt::format_int(value, buf));
}

// Text of a float with seven significant digits.
KXAPI int KXCALL VM_StrStringF(int dst, float value) noexcept {
  char buf[nt::kMaxText];
  return put_text(dst, 64, buf, nt::format_float(value, buf));
}

// Decimal text right-aligned in a zero-filled field of `width` characters (at most 128).
KXAPI int KXCALL VM_StrDigitsL(int dst, int value, int width) noexcept {
  if (width <= 0) return finish(dst, 0);
  if (width > 128) width = 128;
  char buf[128 + nt::kMaxText];
  char digits[nt::kMaxText];
  int n = nt::format_int(value, digits);
  int fill = width > n ? width - n : 0;
  std::memset(buf, '0', size_t(fill));
  std::memcpy(buf + fill, digits + (n > width ? n - width : 0), size_t(width - fill));
  return put_text(dst, 0, buf, width);
}

// % and the 32 bits of the value.
KXAPI int KXCALL VM_StrBinL(int dst, int value) noexcept {
  char buf[nt::kMaxText];
  return put_text(dst, 40, buf, nt::format_bin(value, buf));
}

// $ and the 8 hexadecimal digits of the value.
KXAPI int KXCALL VM_StrHexL(int dst, int value) noexcept {
  char buf[nt::kMaxText];
  return put_text(dst, 16, buf, nt::format_hex(value, buf));
}

// The one character with the low 8 bits of the code, or empty for 0.
KXAPI int KXCALL VM_StrCHR(int code, int dst) noexcept {
  char c = char(code & 0xFF);
  return put_text(dst, 16, &c, c ? 1 : 0);
}

// Byte at position p (from 1), or -1 beyond the end.
KXAPI int KXCALL VM_StrAsc(int src, int p) noexcept {
  View v = view(src);
  if (p < 1) p = 1;
  return p <= v.n ? v.p[p - 1] : -1;
}
