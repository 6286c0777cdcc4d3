// Tile maps: level numbers, replacing and removing levels, the banks a map owns and frees.
#include <gtest/gtest.h>
#include <map>
#include <random>
#include "bank_fixture.h"

namespace {

// Several tests compare the used-bank count with fixed numbers, such as 2 after one create, so
// they need to start with no bank in use.
class Maps : public BankFixture {};

TEST_F(Maps, CreateLaysOutTheMapAndItsEmptyLevelTable) {
  const int map = KX_MapCreate(12345, 3);
  ASSERT_GT(map, 0);
  EXPECT_EQ(VM_BankType(map), KX_BANK_MAP);
  EXPECT_EQ(VM_BankSize(map), 16);
  const auto* r = static_cast<const MapRecord*>(VM_BankPtr(map));
  EXPECT_EQ(r->reserved0, 0);
  EXPECT_EQ(r->reserved4, 0);
  // The stored count is the highest level number, not the number of slots: 3 gives (3 + 1) * 4 =
  // 16 bytes of table.
  EXPECT_EQ(r->levels, 3);
  EXPECT_EQ(VM_BankSize(r->levelTable), 16);  // levels 0..3
  for (int n = 0; n < 4; ++n) EXPECT_EQ(VM_PeekInt(r->levelTable, 4 * n), 0);
  EXPECT_EQ(KX_MapGetLevels(map), 3);
  // The record and its level table are separate banks. The refused create below must leave the
  // count at 2, so a failure cannot leave half a map behind.
  EXPECT_EQ(VM_UsedBankQuantity(), 2);
  EXPECT_EQ(KX_MapCreate(0, -1), 0);
  EXPECT_EQ(VM_UsedBankQuantity(), 2);
}

TEST_F(Maps, LevelNumbersZeroToLAreValid) {
  const int map = KX_MapCreate(0, 3);
  struct Case {
    int level;
    bool valid;
  };
  // The first entry spells out Case to give the braced list its element type; the others convert
  // to it.
  for (const Case c : {Case{-1, false}, {0, true}, {1, true}, {2, true}, {3, true}, {4, false}}) {
    KX_MapCreateLevel(map, c.level, 10, 5, 0);
    EXPECT_EQ(KX_MapGetLevelPtr(map, c.level) != nullptr, c.valid) << c.level;
    EXPECT_EQ(KX_MapGetLevelWidth(map, c.level), c.valid ? 10 : 0) << c.level;
    EXPECT_EQ(KX_MapGetLevelHeight(map, c.level), c.valid ? 5 : 0) << c.level;
  }
  // Four valid levels add a record and a cell bank each, 2 + 8 = 10; the refused -1 and 4 add
  // nothing.
  EXPECT_EQ(VM_UsedBankQuantity(), 2 + 4 * 2);
}

TEST_F(Maps, LevelRecordAndCellBank) {
  const int map = KX_MapCreate(0, 2);
  // Success returns 0, the same as a bad map index does, so a caller has to ask KX_MapGetLevelPtr
  // whether the level exists.
  EXPECT_EQ(KX_MapCreateLevel(map, 1, 10, 5, 0), 0);
  const MapLevelRecord* l = KX_MapGetLevelPtr(map, 1);
  ASSERT_NE(l, nullptr);
  // The table holds bank numbers, 4 bytes per level, so level 1 sits at offset 4.
  const int32_t slot = VM_PeekInt(static_cast<const MapRecord*>(VM_BankPtr(map))->levelTable, 4);
  EXPECT_EQ(VM_BankPtr(slot), l);
  EXPECT_EQ(VM_BankType(slot), KX_BANK_MAP_LEVEL);
  EXPECT_EQ(VM_BankSize(slot), 28);
  // The cell bank's number is read back from the record because the allocator picks it; the other
  // six words are fixed.
  const int32_t want[7] = {1, 0, 10, 5, 0, l->cells, 0};
  EXPECT_EQ(std::memcmp(l, want, 28), 0);
  // The grid has one more column and row than the sizes given: (10 + 1) * (5 + 1) = 66 cells of 4
  // bytes.
  EXPECT_EQ(VM_BankSize(l->cells), 11 * 6 * 4);  // 264 bytes, zero-filled
  for (int k = 0; k < 264; k += 4) ASSERT_EQ(VM_PeekInt(l->cells, k), 0);
}

TEST_F(Maps, ReplacingAndRemovingFreeTheOldBanks) {
  const int map = KX_MapCreate(0, 3);
  KX_MapCreateLevel(map, 2, 4, 4, 0);
  const MapLevelRecord* first = KX_MapGetLevelPtr(map, 2);
  // Both bank numbers are copied out now: the next create frees this record, and `first` must not
  // be read after that.
  const int firstCells = first->cells;
  const int firstBank = VM_PeekInt(static_cast<const MapRecord*>(VM_BankPtr(map))->levelTable, 8);
  KX_MapCreateLevel(map, 2, 7, 3, 0);
  EXPECT_EQ(VM_UsedBankQuantity(), 4);  // map, table, one level and its cells
  EXPECT_EQ(KX_MapGetLevelWidth(map, 2), 7);
  const int secondBank = VM_PeekInt(static_cast<const MapRecord*>(VM_BankPtr(map))->levelTable, 8);
  // The first pair was freed before the new pair was made, so their numbers came back.
  EXPECT_TRUE((secondBank == firstBank || secondBank == firstCells));
  KX_MapCreateLevel(map, 2, 10, 10, 1);  // remove only
  EXPECT_EQ(KX_MapGetLevelPtr(map, 2), nullptr);
  EXPECT_EQ(VM_UsedBankQuantity(), 2);
  KX_MapCreateLevel(map, 0, 1, 1, 0);
  KX_MapDeleteLevel(map, 0);
  EXPECT_EQ(KX_MapGetLevelPtr(map, 0), nullptr);
  EXPECT_EQ(VM_UsedBankQuantity(), 2);
}

TEST_F(Maps, BadIndexesChangeNothingAndReturnZero) {
  const int map = KX_MapCreate(0, 1);
  // A live bank of another type, so the calls below have to check the type and not just that the
  // bank exists.
  const int plain = VM_Alloc(16);
  const int before = VM_UsedBankQuantity();
  for (int bad : {0, -1, plain, 9999}) {
    EXPECT_EQ(KX_MapGetLevels(bad), 0);
    EXPECT_EQ(KX_MapCreateLevel(bad, 0, 3, 3, 0), 0);
    EXPECT_EQ(KX_MapGetLevelPtr(bad, 0), nullptr);
    EXPECT_EQ(KX_MapGetLevelWidth(bad, 0), 0);
    EXPECT_EQ(KX_MapDelete(bad), 0);
    KX_MapDeleteLevel(bad, 0);
  }
  EXPECT_EQ(VM_BankExist(plain), 1);  // not a map: never freed as one
  KX_MapDeleteLevel(map, 1);          // an empty slot
  KX_MapDeleteLevel(map, 5);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
  // A damaged map: its table too short for L, or a slot naming a bank that is not a level.
  auto* r = static_cast<MapRecord*>(VM_BankPtr(map));
  // The table still has two slots (8 bytes), while level 500 would sit at byte 2000.
  r->levels = 1000;
  EXPECT_EQ(KX_MapGetLevels(map), 0);
  KX_MapCreateLevel(map, 500, 2, 2, 0);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
  r->levels = 1;
  // The slot now names a bank the map does not own; deleting the level must not free it.
  VM_PokeInt(r->levelTable, 0, plain);
  EXPECT_EQ(KX_MapGetLevelPtr(map, 0), nullptr);
  KX_MapDeleteLevel(map, 0);
  EXPECT_EQ(VM_BankExist(plain), 1);
  // Sizes that cannot be allocated leave the slot empty.
  VM_PokeInt(r->levelTable, 0, 0);
  // The byte count would be 2^31 * 2^31 * 4 = 2^64, which wraps to 0 even in 64-bit arithmetic, so
  // an unchecked product would pass for an empty bank.
  KX_MapCreateLevel(map, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0);
  EXPECT_EQ(KX_MapGetLevelPtr(map, 0), nullptr);
  // (-2 + 1) * (3 + 1) * 4 is -16 bytes, whereas the -1 by -1 level below comes to exactly 0 and
  // is accepted.
  KX_MapCreateLevel(map, 0, -2, 3, 0);
  EXPECT_EQ(KX_MapGetLevelPtr(map, 0), nullptr);
  KX_MapCreateLevel(map, 0, -1, -1, 0);  // no cells at all, still a level
  EXPECT_EQ(KX_MapGetLevelWidth(map, 0), -1);
  EXPECT_EQ(KX_MapCreate(0, 0x7FFFFFFF), 0);
}

TEST_F(Maps, DeleteReleasesEverythingTheMapOwns) {
  const int other = KX_MapCreate(0, 1);
  KX_MapCreateLevel(other, 1, 2, 2, 0);
  const int before = VM_UsedBankQuantity();
  const int map = KX_MapCreate(0, 4);
  // Slots 1 and 3 stay empty, so the delete has to step over gaps and still reach the last slot,
  // 4.
  for (int n : {0, 2, 4}) KX_MapCreateLevel(map, n, n + 1, 3, 0);
  EXPECT_EQ(VM_UsedBankQuantity(), before + 2 + 6);
  EXPECT_EQ(KX_MapDelete(map), 1);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
  EXPECT_EQ(VM_BankExist(map), 0);
  EXPECT_EQ(KX_MapDelete(map), 0);
  EXPECT_EQ(KX_MapGetLevelWidth(other, 1), 2);
}

// Random operations against a model of what each map holds; every map is deleted at the end
// and no bank may be left (the sanitizer build adds LeakSanitizer over the heap).
TEST_F(Maps, RandomOperationsLeaveNoBankBehind) {
  std::mt19937 rng(20);
  std::map<int, std::map<int, std::pair<int, int>>> model;  // map -> level -> (w, h)
  std::map<int, int> levelsOf;
  // Taking the remainder by hand keeps the sequence the same with any standard library; std
  // distributions may differ between them.
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int op = 0; op < 10000; ++op) {
    const int what = pick(10);
    if (what == 0 || model.empty()) {
      const int L = pick(6);
      const int m = KX_MapCreate(0, L);
      ASSERT_GT(m, 0);
      // Indexing inserts an empty level set, so a map without levels still counts for its two
      // banks.
      model[m];
      // Deleting a map leaves its entry here; when the bank number comes back, this line
      // overwrites the old L.
      levelsOf[m] = L;
      continue;
    }
    auto it = model.begin();
    std::advance(it, pick(int(model.size())));
    const int m = it->first, L = levelsOf[m];
    const int n = pick(L + 3) - 1;  // -1 .. L + 1
    const bool valid = n >= 0 && n <= L;
    if (what == 1) {
      ASSERT_EQ(KX_MapDelete(m), 1);
      model.erase(it);
    } else if (what <= 6) {
      // Sizes stay within 0..19, small enough for the model to assume that a valid create
      // succeeds.
      const int w = pick(20), h = pick(20), removeOnly = pick(4) == 0;
      KX_MapCreateLevel(m, n, w, h, removeOnly);
      if (valid) {
        if (removeOnly) it->second.erase(n);
        else it->second[n] = {w, h};
      }
    } else if (what == 7) {
      KX_MapDeleteLevel(m, n);
      if (valid) it->second.erase(n);
    } else {
      const auto lv = it->second.find(n);
      const bool has = lv != it->second.end();
      // A level of width 0 reads the same as a missing one, so the cell bank's size is checked as
      // well.
      ASSERT_EQ(KX_MapGetLevelWidth(m, n), has ? lv->second.first : 0);
      ASSERT_EQ(KX_MapGetLevelHeight(m, n), has ? lv->second.second : 0);
      if (has) {
        ASSERT_EQ(VM_BankSize(KX_MapGetLevelPtr(m, n)->cells), (lv->second.first + 1) * (lv->second.second + 1) * 4);
      }
    }
    // Two maps holding three levels and none need (2 + 6) + 2 = 10 banks. The check runs after
    // each operation except a create, which has already continued the loop, so a leak shows up
    // close to its cause.
    int banks = 0;
    for (const auto& [_, levels] : model) banks += 2 + 2 * int(levels.size());
    ASSERT_EQ(VM_UsedBankQuantity(), banks) << "after operation " << op;
  }
  for (const auto& [m, _] : model) EXPECT_EQ(KX_MapDelete(m), 1);
  EXPECT_EQ(VM_UsedBankQuantity(), 0);
}

}  // namespace
