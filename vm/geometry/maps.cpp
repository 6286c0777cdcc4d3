// Tile maps: a map bank, its level table, and level banks that own their cell banks.
#include <cstdint>
#include "memory/bank_table.h"

namespace kx::geometry {
namespace {

// The map record and its level table, when the bank is a whole map whose table holds L + 1 slots.
struct MapRef {
  MapRecord* map;
  int32_t* slots;
};

bool find_map(int bank, MapRef* out) noexcept {
  const Bank* b = find_bank(bank);
  if (!b || b->type != KX_BANK_MAP || b->size < int32_t(sizeof(MapRecord))) return false;
  auto* map = reinterpret_cast<MapRecord*>(b->data);
  const Bank* table = find_bank(map->levelTable);
  if (map->levels < 0 || !table || (int64_t(map->levels) + 1) * 4 > table->size) return false;
  out->map = map;
  out->slots = reinterpret_cast<int32_t*>(table->data);
  return true;
}

// Slot n of a valid map, or null when n lies outside 0..L.
int32_t* level_slot(int map, int level) noexcept {
  MapRef m;
  if (!find_map(map, &m) || level < 0 || level > m.map->levels) return nullptr;
  return &m.slots[level];
}

MapLevelRecord* level_record(int32_t bank) noexcept {
  Bank* b = find_bank(bank);
  if (!b || b->type != KX_BANK_MAP_LEVEL || b->size < int32_t(sizeof(MapLevelRecord))) return nullptr;
  return reinterpret_cast<MapLevelRecord*>(b->data);
}

MapLevelRecord* find_level(int map, int level) noexcept {
  const int32_t* slot = level_slot(map, level);
  return slot ? level_record(*slot) : nullptr;
}

// Frees the level in the slot with its cell bank and clears the slot; nothing for an empty one.
void delete_level(int32_t* slot) noexcept {
  const int32_t bank = *slot;
  const MapLevelRecord* level = level_record(bank);
  if (!level) return;
  const int32_t cells = level->cells;
  *slot = 0;  // before any free: the table may be reached again through a freed number
  if (cells && find_bank(cells)) free_bank(cells);
  free_bank(bank);
}

// A bank with a block, or 0 (a failed allocation may hand out a number without one).
int32_t alloc_block(int64_t size, int32_t type) noexcept {
  if (size < 0 || size > INT32_MAX) return 0;
  const int32_t n = alloc_bank(int32_t(size), type, 0);
  if (n > 0 && find_bank(n)) return n;
  if (n > 0) free_bank(n);
  return 0;
}

}  // namespace
}  // namespace kx::geometry

using namespace kx;
using namespace kx::geometry;

// New map: the 16-byte record and a zeroed table of L + 1 level slots.
KXAPI int KXCALL KX_MapCreate(int, int levels) noexcept {
  if (levels < 0) return 0;
  const int32_t table = alloc_block((int64_t(levels) + 1) * 4, 0);
  if (!table) return 0;
  const int32_t map = alloc_block(sizeof(MapRecord), KX_BANK_MAP);
  if (!map) {
    free_bank(table);
    return 0;
  }
  auto* record = reinterpret_cast<MapRecord*>(bank_data(map));
  record->levels = levels;
  record->levelTable = table;
  return map;
}

// Releases the whole map: every level with its cells, the table, the map bank.
KXAPI int KXCALL KX_MapDelete(int map) noexcept {
  const Bank* b = find_bank(map);
  if (!b || b->type != KX_BANK_MAP || b->size < int32_t(sizeof(MapRecord))) return 0;
  MapRef m;
  if (find_map(map, &m)) {
    const int32_t table = m.map->levelTable;
    for (int32_t n = 0; n <= m.map->levels; ++n) {
      delete_level(&m.slots[n]);
      if (!find_map(map, &m)) break;  // a damaged level named the table or the map as its cells
    }
    if (find_bank(table)) free_bank(table);
  }
  free_bank(map);
  return 1;
}

// Drops level n, then (unless removeOnly) puts a new zeroed width x height level in its slot.
KXAPI int KXCALL KX_MapCreateLevel(int map, int level, int width, int height, int removeOnly) noexcept {
  int32_t* slot = level_slot(map, level);
  if (!slot) return 0;
  delete_level(slot);
  if (removeOnly) return 0;
  const int64_t across = int64_t(width) + 1, down = int64_t(height) + 1;
  if (across < 0 || down < 0 || (down && across > INT32_MAX / 4 / down)) return 0;
  const int32_t cells = alloc_block(across * down * 4, 0);
  if (!cells) return 0;
  const int32_t bank = alloc_block(sizeof(MapLevelRecord), KX_BANK_MAP_LEVEL);
  if (!bank) {
    free_bank(cells);
    return 0;
  }
  auto* record = reinterpret_cast<MapLevelRecord*>(bank_data(bank));
  record->one = 1;
  record->width = width;
  record->height = height;
  record->cells = cells;
  // Allocation may have moved the table's block: find the slot again.
  slot = level_slot(map, level);
  if (!slot) {
    free_bank(cells);
    free_bank(bank);
    return 0;
  }
  *slot = bank;
  return 0;
}

// Frees level n and its cells.
KXAPI int KXCALL KX_MapDeleteLevel(int map, int level) noexcept {
  if (int32_t* slot = level_slot(map, level)) delete_level(slot);
  return 0;
}

// Address of level n's record.
KXAPI MapLevelRecord* KXCALL KX_MapGetLevelPtr(int map, int level) noexcept { return find_level(map, level); }

// Highest level number L.
KXAPI int KXCALL KX_MapGetLevels(int map) noexcept {
  MapRef m;
  return find_map(map, &m) ? m.map->levels : 0;
}

// Width of level n.
KXAPI int KXCALL KX_MapGetLevelWidth(int map, int level) noexcept {
  const MapLevelRecord* l = find_level(map, level);
  return l ? l->width : 0;
}

// Height of level n.
KXAPI int KXCALL KX_MapGetLevelHeight(int map, int level) noexcept {
  const MapLevelRecord* l = find_level(map, level);
  return l ? l->height : 0;
}
