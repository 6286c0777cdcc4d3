// String banks: reading and writing the three layouts safely, for the string exports and library.
#pragma once
#include <cstdint>
#include <cstring>
#include "memory/bank_table.h"

namespace kx {

enum : int16_t { kStrCounted = 1, kStrHostCounted = 2, kStrText = 3 };

inline bool is_string_type(int32_t type) { return type >= kStrCounted && type <= kStrText; }

// A string's characters as read now; chars is null for bank 0 and banks that are not strings.
// Valid only until the next operation that may grow or free the string.
struct StrView {
  const uint8_t* chars;
  int32_t len;
};

// Where characters can be written: `room` characters fit with their terminator. A bank that is
// not a string, or one too small for its layout, has none (chars null).
struct StrSlot {
  uint8_t* chars;
  int32_t room;
};

inline StrSlot str_slot(const Bank* b) noexcept {
  if (!b) return {nullptr, -1};
  if (b->type == kStrCounted || b->type == kStrHostCounted)
    return b->size >= 5 ? StrSlot{b->data + 4, b->size - 5} : StrSlot{nullptr, -1};
  if (b->type == kStrText) return b->size >= 1 ? StrSlot{b->data, b->size - 1} : StrSlot{nullptr, -1};
  return {nullptr, -1};
}

// Length as stored (counted layouts, kept within the block) or up to the first zero (text).
inline StrView str_view(const Bank* b) noexcept {
  if (!b) return {nullptr, 0};
  if (b->type == kStrCounted || b->type == kStrHostCounted) {
    if (b->size < 5) return {nullptr, 0};
    int32_t len;
    std::memcpy(&len, b->data, 4);
    int32_t room = b->size - 5;
    return {b->data + 4, len < 0 ? 0 : len > room ? room : len};
  }
  if (b->type == kStrText) return {b->data, int32_t(strnlen(reinterpret_cast<const char*>(b->data), size_t(b->size)))};
  return {nullptr, 0};
}

inline StrView str_view(int32_t s) noexcept { return str_view(find_bank(s)); }
inline int32_t str_len(int32_t s) noexcept { return str_view(s).len; }

// Characters that fit with the terminator (what writes are kept within).
inline int32_t str_room(int32_t s) noexcept { return str_slot(find_bank(s)).room; }

// The capacity the core's growth rules compare with (VM_StrBufferSize): block size - 5 for the
// counted layouts, the block size for text (so a text one shorter than that still fits).
inline int32_t str_capacity(const Bank* b) noexcept {
  if (!b) return 0;
  return b->type == kStrCounted || b->type == kStrHostCounted ? (b->size > 5 ? b->size - 5 : 0) : b->size;
}
inline int32_t str_capacity(int32_t s) noexcept { return str_capacity(find_bank(s)); }

// Sets the length (VM_StrRefreshLen), kept within 0..room; returns the length set, 0 for a non-string.
inline int32_t str_set_length(Bank* b, int32_t n) noexcept {
  StrSlot slot = str_slot(b);
  if (!slot.chars) return 0;
  n = n < 0 ? 0 : n > slot.room ? slot.room : n;
  if (b->type != kStrText) std::memcpy(b->data, &n, 4);
  slot.chars[n] = 0;
  return n;
}
inline int32_t str_set_length(int32_t s, int32_t n) noexcept { return str_set_length(find_bank(s), n); }

// VM_ResizeStr: capacity becomes c (bytes beyond the old block zero), length set to c.
int32_t str_resize(int32_t s, int32_t c) noexcept;

// A new empty type-1 string of capacity c; 0 when none can be made.
int32_t str_new(int32_t capacity) noexcept;

// Writes n characters at position `at` of dst (kept within its room; overlap allowed) and sets
// the length to at + n. Returns the length set, 0 for a non-string.
int32_t str_write(int32_t dst, int32_t at, const uint8_t* src, int32_t n) noexcept;

}  // namespace kx
