// GCF_INIT seen from a host: every listed slot holds the export of its name, all others are null.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kx_platform.h"
#include "kx_vm.h"

namespace {

struct Group {
  int first;
  std::vector<const char*> names;
};

const std::vector<Group> kGroups = {
    {200, {"VM_Alloc", "VM_TypedAlloc", "VM_Free", "VM_FreeFromPtr", "VM_Resize"}},
    {220, {"VM_BankExist", "VM_BankPtr", "VM_BankSize", "VM_BankType", "VM_BankStructure", "VM_ClearBank",
           "VM_FillBank", "VM_CopyBankBytes", "VM_CloneBank", "VM_SortArrayI", "VM_SortArrayF", "VM_PokeByte",
           "VM_PeekByte", "VM_PokeWord", "VM_PeekWord", "VM_PokeInt", "VM_PeekInt", "VM_PokeFloat", "VM_PeekFloat"}},
    {300, {"VM_NewKXStr", "VM_ResizeStr", "VM_PeekMemToStr", "VM_PokeStrToMem", "VM_StrCopyChrsToPtr",
           "VM_StrMoveChrsToPtr", "VM_StrBufferSize", "VM_StrLen", "VM_StrRefreshLen", "VM_StrFirstChrPtr",
           "VM_StrPtr", "VM_StrValL", "VM_StrValF", "VM_StrStringL", "VM_StrStringF", "VM_StrDigitsL", "VM_StrBinL",
           "VM_StrHexL", "VM_StrCHR", "VM_StrLower", "VM_StrUpper", "VM_StrAutoCaps", "VM_StrFlip", "VM_StrAsc",
           "VM_StrCutLeft", "VM_StrCutRight", "VM_StrLeft", "VM_StrRight", "VM_StrMid", "VM_StrTrimLeft",
           "VM_StrTrimRight", "VM_StrTrim", "VM_StrInsert", "VM_StrMake", "VM_StrPad", "VM_StrInstring",
           "VM_StrReplace", "VM_CombineStrs", "VM_CloneStr", "VM_CloneFileNameStr", "VM_CopyStrToStr", "VM_NullStr",
           "VM_AddStrings", "VM_NewStrFromPtr", "VM_StrCmpEqual", "VM_StrCmpNotEqual", "VM_StrCmpGrt",
           "VM_StrCmpGrtE", "VM_StrCmpLow", "VM_StrCmpLowE"}},
    {400, {"VM_FileOpen", "VM_FileRead", "VM_FileWrite", "VM_FileClose", "VM_FileEOF", "VM_FilePos",
           "VM_FileSetPos", "VM_FileSize", "VM_FileExist", "VM_FileReadB", "VM_FileReadW", "VM_FileReadL",
           "VM_FileReadF", "VM_FileReadStr", "VM_FileReadCHR", "VM_FileReadMem", "VM_FileReadValueL",
           "VM_FileReadValueF", "VM_FileWriteB", "VM_FileWriteW", "VM_FileWriteL", "VM_FileWriteF",
           "VM_FileWriteStr", "VM_FileWriteCHR", "VM_FileWriteMem"}},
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
  void TearDown() override { FreeLibrary(vm); }
  template <class F> F slot(int s) { return reinterpret_cast<F>(table[s]); }
  HMODULE vm = nullptr;
  void* (KXCALL* init)() = nullptr;
  void* const* table = nullptr;
};

TEST_F(ServiceTable, ListedSlotsHoldTheirExportsAndAllOthersAreNull) {
  std::vector<bool> listed(1000, false);
  for (const Group& g : kGroups) {
    for (int i = 0; i < int(g.names.size()); ++i) {
      const int s = g.first + i;
      listed[s] = true;
      void* expect = GetProcAddress(vm, g.names[i]);
      ASSERT_NE(expect, nullptr) << g.names[i];
      EXPECT_EQ(table[s], expect) << "slot " << s << " should be " << g.names[i];
    }
  }
  for (int s = 0; s < 1000; ++s) {
    if (!listed[s]) {
      EXPECT_EQ(table[s], nullptr) << "slot " << s;
    }
  }
  EXPECT_EQ(table[199], nullptr);
  EXPECT_EQ(table[205], nullptr);
  EXPECT_EQ(table[425], nullptr);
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
  EXPECT_EQ(init(), table);
  EXPECT_EQ(table[221], GetProcAddress(vm, "VM_BankPtr"));
  EXPECT_EQ(table[424], GetProcAddress(vm, "VM_FileWriteMem"));
}

TEST_F(ServiceTable, CallsThroughTheSlotsReachTheServices) {
  auto open = reinterpret_cast<int(KXCALL*)(int)>(GetProcAddress(vm, "VM_OpenMemoryManager"));
  auto close = reinterpret_cast<void(KXCALL*)()>(GetProcAddress(vm, "VM_CloseMemoryManager"));
  ASSERT_TRUE(open && close);
  open(16);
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
  EXPECT_EQ(slot<int(KXCALL*)(int)>(408)(s), 0);  // VM_FileExist("table")
  slot<void(KXCALL*)(int)>(202)(s);  // a string is a bank too
  EXPECT_EQ(slot<int(KXCALL*)(int)>(220)(s), 0);
  close();
}

}  // namespace
