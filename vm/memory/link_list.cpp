// LinkList_ exports: numbered items kept on a free list and a used list inside one block of words.
#include <cstdlib>
#include <cstring>
#include "link_list.h"

namespace kx::ll {

namespace {
// Words for a list of `items` items, or 0 when that does not fit in 32-bit sizes.
size_t words_for(int64_t items) {
  if (items < 1 || items > (INT32_MAX / 16) - 1) return 0;
  return size_t(items) * 4 + 4;
}

// Chains items first..last as free, ascending, the last one's next link none.
void chain_free(LinkList* l, int32_t first, int32_t last) {
  for (int32_t k = first; k <= last; ++k) {
    int32_t p = position(k);
    l[p + kStatus] = 0;
    l[p + kElement] = k;
    l[p + kPrev] = k == first ? kNone : p - 4;
    l[p + kNext] = k == last ? kNone : p + 4;
  }
}
}  // namespace

LinkList* create(int32_t lastIndex) noexcept {
  size_t words = words_for(int64_t(lastIndex) + 1);
  if (!words) return nullptr;
  auto* l = static_cast<LinkList*>(std::calloc(words, sizeof(int32_t)));
  if (!l) return nullptr;
  l[kFreeHead] = position(0);
  l[kUsedHead] = kNone;
  l[kLastIndex] = lastIndex;
  chain_free(l, 0, lastIndex);
  return l;
}

LinkList* expand(LinkList* l, int32_t extra) noexcept {
  int32_t n = l[kLastIndex];
  if (extra < 0) return nullptr;
  size_t words = words_for(int64_t(n) + extra + 1);
  if (!words) return nullptr;
  // realloc: the same new-block contract, without copying large lists word by word.
  auto* grown = static_cast<LinkList*>(std::realloc(l, words * sizeof(int32_t)));
  if (!grown) return nullptr;
  size_t kept = size_t(position(n + 1));
  std::memset(grown + kept, 0, (words - kept) * sizeof(int32_t));
  grown[kLastIndex] = n + extra;
  if (extra > 0) {
    chain_free(grown, n + 1, n + extra);
    int32_t chain = position(n + 1);
    if (grown[kFreeHead] == kNone) {
      grown[kFreeHead] = chain;
    } else {
      int32_t last = grown[kFreeHead];
      for (int32_t steps = 0; grown[last + kNext] != kNone && steps <= n; ++steps) last = grown[last + kNext];
      grown[last + kNext] = chain;
      grown[chain + kPrev] = last;
    }
  }
  return grown;
}

}  // namespace kx::ll

using namespace kx::ll;

namespace {
// A link stored for item j: its position, or none for -1; false for any other j.
bool link_for(const LinkList* l, int j, int32_t& link) {
  if (j == -1) { link = kNone; return true; }
  if (!in_range(l, j)) return false;
  link = position(j);
  return true;
}

// Follows the free list to its end; bounded so a list relinked into a cycle cannot hang.
int32_t last_free_position(const LinkList* l) {
  int32_t pos = l[kFreeHead];
  if (pos == kNone) return kNone;
  for (int32_t steps = 0; steps <= l[kLastIndex]; ++steps) {
    int32_t next = l[pos + kNext];
    if (next == kNone) return pos;
    pos = next;
  }
  return kNone;
}
}  // namespace

// New list of items 0..lastIndex, all free.
KXAPI LinkList* KXCALL LinkList_Create(int lastIndex) noexcept { return create(lastIndex); }

// Frees the list; returns null.
KXAPI LinkList* KXCALL LinkList_Delete(LinkList* list) noexcept {
  std::free(list);
  return nullptr;
}

// The last item index n.
KXAPI int KXCALL LinkList_GetListSize(LinkList* list) noexcept { return list ? list[kLastIndex] : 0; }

// First free item, or -1.
KXAPI int KXCALL LinkList_GetFreeItem(LinkList* list) noexcept { return list ? first_free(list) : -1; }

// First used item (the most recently added), or -1.
KXAPI int KXCALL LinkList_GetFirstItem(LinkList* list) noexcept { return list ? item_at(list[kUsedHead]) : -1; }

// The item after this one in its list, or -1.
KXAPI int KXCALL LinkList_GetNextItem(LinkList* list, int item) noexcept {
  return list && in_range(list, item) ? item_at(list[position(item) + kNext]) : -1;
}

// The item before this one in its list, or -1.
KXAPI int KXCALL LinkList_GetPreviousItem(LinkList* list, int item) noexcept {
  return list && in_range(list, item) ? item_at(list[position(item) + kPrev]) : -1;
}

// The item's element number, or -1 for an index outside the list.
KXAPI int KXCALL LinkList_Convert_Index_To_Element(LinkList* list, int item) noexcept {
  return list && in_range(list, item) ? list[position(item) + kElement] : -1;
}

// 1 when the item exists and is used.
KXAPI int KXCALL LinkList_ItemStatus(LinkList* list, int item) noexcept {
  return list && in_range(list, item) && list[position(item) + kStatus] == 1 ? 1 : 0;
}

// Marks a free item used (head of the used list).
KXAPI void KXCALL LinkList_AddItem(LinkList* list, int item) noexcept {
  if (list && in_range(list, item)) add(list, item);
}

// Marks a used item free (head of the free list).
KXAPI void KXCALL LinkList_FreeItem(LinkList* list, int item) noexcept {
  if (list && in_range(list, item)) release(list, item);
}

// Element number of the last item of the free list, or -1.
KXAPI int KXCALL LinkList_GetLastFreeItem(LinkList* list) noexcept {
  if (!list) return -1;
  int32_t pos = last_free_position(list);
  return pos == kNone ? -1 : list[pos + kElement];
}

// Item's previous link becomes item `linked` (-1 for none).
KXAPI void KXCALL LinkList_SetPreviousLink(LinkList* list, int item, int linked) noexcept {
  int32_t link;
  if (list && in_range(list, item) && link_for(list, linked, link)) list[position(item) + kPrev] = link;
}

// Item's next link becomes item `linked` (-1 for none).
KXAPI void KXCALL LinkList_SetNextLink(LinkList* list, int item, int linked) noexcept {
  int32_t link;
  if (list && in_range(list, item) && link_for(list, linked, link)) list[position(item) + kNext] = link;
}

// The free list starts at item `item` (-1: the free list is empty).
KXAPI void KXCALL LinkList_SetFreeListPointer(LinkList* list, int item) noexcept {
  int32_t link;
  if (list && link_for(list, item, link)) list[kFreeHead] = link;
}

// The list grown by `extraItems` free items; on failure the old list is returned unchanged.
KXAPI LinkList* KXCALL LinkList_Expand(LinkList* list, int extraItems) noexcept {
  if (!list) return nullptr;
  LinkList* grown = expand(list, extraItems);
  return grown ? grown : list;
}
