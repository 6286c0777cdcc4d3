// Item-list primitives on the LinkList word layout, shared by the LinkList_ exports and the bank table.
#pragma once
#include <cstdint>
#include "kx_vm.h"

namespace kx::ll {

enum : int32_t { kFreeHead = 1, kUsedHead = 2, kLastIndex = 3, kNone = -1 };
enum : int32_t { kStatus = 0, kElement = 1, kPrev = 2, kNext = 3 };

constexpr int32_t position(int32_t item) { return item * 4 + 4; }
// Link position to item index; -1 (none) stays -1.
constexpr int32_t item_at(int32_t pos) { return pos < 0 ? -1 : (pos - 4) / 4; }

inline bool in_range(const LinkList* l, int32_t item) { return item >= 0 && item <= l[kLastIndex]; }

inline void unlink(LinkList* l, int32_t pos, int32_t head) {
  int32_t prev = l[pos + kPrev], next = l[pos + kNext];
  if (prev != kNone) l[prev + kNext] = next; else l[head] = next;
  if (next != kNone) l[next + kPrev] = prev;
}

inline void push_front(LinkList* l, int32_t pos, int32_t head) {
  int32_t first = l[head];
  l[pos + kPrev] = kNone;
  l[pos + kNext] = first;
  if (first != kNone) l[first + kPrev] = pos;
  l[head] = pos;
}

// Free item -> head of the used list; a used item is left alone.
inline void add(LinkList* l, int32_t item) {
  int32_t pos = position(item);
  if (l[pos + kStatus] == 1) return;
  l[pos + kStatus] = 1;
  unlink(l, pos, kFreeHead);
  push_front(l, pos, kUsedHead);
}

// Used item -> head of the free list, so it is the next one handed out.
inline void release(LinkList* l, int32_t item) {
  int32_t pos = position(item);
  if (l[pos + kStatus] != 1) return;
  l[pos + kStatus] = 0;
  unlink(l, pos, kUsedHead);
  push_front(l, pos, kFreeHead);
}

inline int32_t first_free(const LinkList* l) { return item_at(l[kFreeHead]); }

// A list of items 0..lastIndex, all free in ascending order; null when it cannot be made.
LinkList* create(int32_t lastIndex) noexcept;
// The list with `extra` more free items chained after the old free ones; null (old list kept) on failure.
LinkList* expand(LinkList* l, int32_t extra) noexcept;

}  // namespace kx::ll
