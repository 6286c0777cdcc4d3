// String banks: creation, resizing, lengths, character addresses and copies to and from memory.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include "string_core.h"

namespace kx {

int32_t str_resize(int32_t s, int32_t c) noexcept {
  Bank* b = find_bank(s);
  if (!b || !is_string_type(b->type)) return 0;
  c = std::max(c, 0);
  int32_t overhead = b->type == kStrText ? 1 : 5;
  if (c > INT32_MAX - overhead) return str_view(b).len;
  resize_bank(s, c + overhead);
  // A failed resize keeps the old block; the length is then clamped to what it holds.
  return str_set_length(find_bank(s), c);
}

int32_t str_new(int32_t capacity) noexcept {
  capacity = std::max(capacity, 0);
  if (capacity > INT32_MAX - 5) return 0;
  int32_t s = alloc_bank(capacity + 5, kStrCounted, 0);
  return s < 0 ? 0 : s;
}

int32_t str_write(int32_t dst, int32_t at, const uint8_t* src, int32_t n) noexcept {
  Bank* b = find_bank(dst);
  StrSlot slot = str_slot(b);
  if (!slot.chars) return 0;
  at = std::clamp(at, 0, slot.room);
  n = std::clamp(n, 0, slot.room - at);
  if (n > 0 && src) std::memmove(slot.chars + at, src, size_t(n));
  return str_set_length(b, at + n);
}

}  // namespace kx

using namespace kx;

// New empty type-1 string of the given capacity (negative counts as 0).
KXAPI int KXCALL VM_NewKXStr(int capacity) noexcept { return str_new(capacity); }

// New string holding the text, capacity its length; 0 for an empty or null text.
KXAPI int KXCALL VM_NewStrFromPtr(const char* text) noexcept {
  size_t len = text ? std::strlen(text) : 0;
  if (len == 0 || len > size_t(INT32_MAX - 5)) return 0;
  int32_t s = str_new(int32_t(len));
  str_write(s, 0, reinterpret_cast<const uint8_t*>(text), int32_t(len));
  return s;
}

// Resizes the string's bank to hold `capacity` characters and sets its length to that.
KXAPI int KXCALL VM_ResizeStr(int str, int capacity) noexcept { return str_resize(str, capacity); }

// Capacity: block size - 5 for counted strings, the block size for text and other banks.
KXAPI int KXCALL VM_StrBufferSize(int str) noexcept {
  return str_capacity(str);
}

// Length in characters; 0 for bank 0 and banks that are not strings.
KXAPI int KXCALL VM_StrLen(int str) noexcept { return str_len(str); }

// Sets the length and its terminator (kept within the capacity); returns the length set.
KXAPI int KXCALL VM_StrRefreshLen(int str, int length) noexcept { return str_set_length(str, length); }

// The string's block, or null for a bank that is not a string.
KXAPI void* KXCALL VM_StrPtr(int str) noexcept {
  const Bank* b = find_bank(str);
  return b && is_string_type(b->type) ? b->data : nullptr;
}

// Address of the first character, or null.
KXAPI char* KXCALL VM_StrFirstChrPtr(int str) noexcept {
  return reinterpret_cast<char*>(str_slot(find_bank(str)).chars);
}

// Length of a zero-terminated text (0 for null).
KXAPI int KXCALL VM_StrLenNullTerm(const char* text) noexcept { return text ? int(std::strlen(text)) : 0; }

// The empty string.
KXAPI int KXCALL VM_NullStr(int str) noexcept { return 0; }

// Sets the string to count bytes read at src (count 0: the zero-terminated text there).
KXAPI int KXCALL VM_PeekMemToStr(int str, const void* src, int count) noexcept {
  if (str == 0 || !src || count < 0) return 0;
  Bank* b = find_bank(str);
  if (!b || !is_string_type(b->type)) return 0;
  const auto* from = static_cast<const uint8_t*>(src);
  int32_t n = count ? count : int32_t(strnlen(static_cast<const char*>(src), INT32_MAX));
  // A source inside the string's own block follows the block when it grows.
  std::ptrdiff_t inside = from >= b->data && from < b->data + b->size ? from - b->data : -1;
  if (n >= str_capacity(str) && n <= INT32_MAX - 21) str_resize(str, n + 16);
  if (inside >= 0) from = find_bank(str)->data + inside;
  return str_write(str, 0, from, n);
}

// Copies min(count, length) characters to dst, or all of them and a zero byte for count 0.
KXAPI void KXCALL VM_PokeStrToMem(int str, void* dst, int count) noexcept {
  if (str == 0 || !dst || count < 0) return;
  StrView v = str_view(str);
  auto* to = static_cast<uint8_t*>(dst);
  int32_t n = count > 0 ? std::min(count, v.len) : v.len;
  if (n > 0) std::memmove(to, v.chars, size_t(n));
  if (count == 0) to[n] = 0;
}

// Copies up to count characters from position pos (from 0) to dst; no terminator.
KXAPI void KXCALL VM_StrCopyChrsToPtr(int str, int position, int count, void* dst) noexcept {
  VM_StrMoveChrsToPtr(str, position, count, dst);
}

// As VM_StrCopyChrsToPtr, returning the number of characters copied.
KXAPI int KXCALL VM_StrMoveChrsToPtr(int str, int position, int count, void* dst) noexcept {
  StrView v = str_view(str);
  if (!v.chars || !dst || position < 0 || position >= v.len || count <= 0) return 0;
  int32_t n = std::min(count, v.len - position);
  std::memmove(dst, v.chars + position, size_t(n));
  return n;
}
