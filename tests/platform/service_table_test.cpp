// GCF_INIT seen from a host: every listed slot holds the export of its name, all others are null.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kx_platform.h"
#include "kx_service_slots.h"
#include "kx_vm.h"

namespace {

// Fetches the table of function pointers from KX_VM.dll through GCF_INIT, then checks it by slot
// number and by calling through it. The expected pairs come from KX_SERVICE_SLOTS, which is
// expanded into number and name, and each name is looked up again with GetProcAddress for
// comparison. The fixture loads the library, resolves the function and fetches the table in that
// order before each test. The tests read slots 0 to 999, so the table must have at least 1000
// entries.
struct Slot {
  int slot;
  const char* name;
};

// The one list GCF_INIT fills the table from.
const std::vector<Slot> kSlots = {
#define KX_SLOT_ROW(slot, name) {slot, #name},
    KX_SERVICE_SLOTS(KX_SLOT_ROW)
#undef KX_SLOT_ROW
};

class ServiceTable : public ::testing::Test {
 protected:
  void SetUp() override {
    vm = LoadLibraryA("KX_VM.dll");
    ASSERT_NE(vm, nullptr);
    init = reinterpret_cast<void* (KXCALL*)()>(GetProcAddress(vm, "_GCF_INIT@0"));
    ASSERT_NE(init, nullptr);
    table = static_cast<void* const*>(init());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(init(), table) << "the same table every time";
  }
  // Runs even when an assertion stopped SetUp; vm may then be null, which FreeLibrary answers with
  // 0.
  void TearDown() override { FreeLibrary(vm); }
  // The cast is unchecked: F must repeat the export's exact signature, including KXCALL, or the
  // call is undefined.
  template <class F> F slot(int s) { return reinterpret_cast<F>(table[s]); }
  HMODULE vm = nullptr;
  void* (KXCALL* init)() = nullptr;
  void* const* table = nullptr;
};

TEST_F(ServiceTable, ListedSlotsHoldTheirExportsAndAllOthersAreNull) {
  std::vector<bool> listed(1000, false);
  for (const Slot& e : kSlots) {
    listed[e.slot] = true;
    void* expect = GetProcAddress(vm, e.name);
    ASSERT_NE(expect, nullptr) << e.name;
    EXPECT_EQ(table[e.slot], expect) << "slot " << e.slot << " should be " << e.name;
  }
  // The groups: 200-204, 220-238, 300-349 and 400-424, every slot of each in use.
  std::vector<int> want, got;
  for (auto [lo, hi] : {std::pair{200, 204}, {220, 238}, {300, 349}, {400, 424}})
    for (int k = lo; k <= hi; ++k) want.push_back(k);
  for (const Slot& e : kSlots) got.push_back(e.slot);
  // Comparing vectors also checks order and repeats: the list must be ascending with each slot
  // once, 5 + 19 + 50 + 25 = 99 rows.
  EXPECT_EQ(got, want);
  for (int s = 0; s < 1000; ++s) {
    if (!listed[s]) {
      EXPECT_EQ(table[s], nullptr) << "slot " << s;
    }
  }
  EXPECT_EQ(table[199], nullptr);
  EXPECT_EQ(table[205], nullptr);
  EXPECT_EQ(table[425], nullptr);
  // These pairs are written out by hand because the loop above takes its expectations from the
  // same list as the table, so a wrong row there would pass it.
  EXPECT_EQ(table[201], GetProcAddress(vm, "_VM_TypedAlloc@12"));
  EXPECT_EQ(table[238], GetProcAddress(vm, "VM_PeekFloat"));
  EXPECT_EQ(table[349], GetProcAddress(vm, "VM_StrCmpLowE"));
  EXPECT_EQ(table[424], GetProcAddress(vm, "VM_FileWriteMem"));
}

// Each call writes the listed slots again, so a slot a module overwrote is mended.
TEST_F(ServiceTable, EachCallWritesTheListedSlotsAgain) {
  void** writable = const_cast<void**>(table);
  writable[221] = nullptr;
  writable[424] = nullptr;
  // Besides being the check, this call restores the two slots in a table that later callers share.
  EXPECT_EQ(init(), table);
  EXPECT_EQ(table[221], GetProcAddress(vm, "VM_BankPtr"));
  EXPECT_EQ(table[424], GetProcAddress(vm, "VM_FileWriteMem"));
}

TEST_F(ServiceTable, CallsThroughTheSlotsReachTheServices) {
  auto open = reinterpret_cast<int(KXCALL*)(int)>(GetProcAddress(vm, "VM_OpenMemoryManager"));
  auto close = reinterpret_cast<void(KXCALL*)()>(GetProcAddress(vm, "VM_CloseMemoryManager"));
  ASSERT_TRUE(open && close);
  open(16);
  // A bank of 64 bytes; the int written at offset 8 below fits inside it.
  const int bank = slot<int(KXCALL*)(int)>(200)(64);
  ASSERT_GT(bank, 0);
  EXPECT_EQ(slot<int(KXCALL*)(int)>(222)(bank), 64);  // VM_BankSize
  slot<void(KXCALL*)(int, int, int)>(235)(bank, 8, -12345);  // VM_PokeInt
  EXPECT_EQ(slot<int(KXCALL*)(int, int)>(236)(bank, 8), -12345);
  slot<void(KXCALL*)(int)>(202)(bank);  // VM_Free
  EXPECT_EQ(slot<int(KXCALL*)(int)>(220)(bank), 0);  // VM_BankExist

  const int s = slot<int(KXCALL*)(const char*)>(343)("table");  // VM_NewStrFromPtr
  EXPECT_EQ(slot<int(KXCALL*)(int)>(307)(s), 5);  // VM_StrLen
  const char* chars = slot<char*(KXCALL*)(int)>(309)(s);  // VM_StrFirstChrPtr
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(std::string(chars), "table");
  // Relies on the working directory holding no file called "table".
  EXPECT_EQ(slot<int(KXCALL*)(int)>(408)(s), 0);  // VM_FileExist("table")
  slot<void(KXCALL*)(int)>(202)(s);  // a string is a bank too
  EXPECT_EQ(slot<int(KXCALL*)(int)>(220)(s), 0);
  close();
}

}  // namespace
