// GCF_INIT: the table through which other modules call the bank, string and file services.
#include "kx_vm.h"
#include "service_table.h"

namespace kx {
CoreServices services = {};
}

namespace {

#define KX_SLOT(name) reinterpret_cast<void*>(&name),

// Each group in slot order; the first name sits in the group's first slot.
void* const banks[] = {KX_SLOT(VM_Alloc) KX_SLOT(VM_TypedAlloc) KX_SLOT(VM_Free) KX_SLOT(VM_FreeFromPtr)
                           KX_SLOT(VM_Resize)};
void* const bank_access[] = {
    KX_SLOT(VM_BankExist) KX_SLOT(VM_BankPtr) KX_SLOT(VM_BankSize) KX_SLOT(VM_BankType) KX_SLOT(VM_BankStructure)
    KX_SLOT(VM_ClearBank) KX_SLOT(VM_FillBank) KX_SLOT(VM_CopyBankBytes) KX_SLOT(VM_CloneBank)
    KX_SLOT(VM_SortArrayI) KX_SLOT(VM_SortArrayF) KX_SLOT(VM_PokeByte) KX_SLOT(VM_PeekByte) KX_SLOT(VM_PokeWord)
    KX_SLOT(VM_PeekWord) KX_SLOT(VM_PokeInt) KX_SLOT(VM_PeekInt) KX_SLOT(VM_PokeFloat) KX_SLOT(VM_PeekFloat)};
void* const strings[] = {
    KX_SLOT(VM_NewKXStr) KX_SLOT(VM_ResizeStr) KX_SLOT(VM_PeekMemToStr) KX_SLOT(VM_PokeStrToMem)
    KX_SLOT(VM_StrCopyChrsToPtr) KX_SLOT(VM_StrMoveChrsToPtr) KX_SLOT(VM_StrBufferSize) KX_SLOT(VM_StrLen)
    KX_SLOT(VM_StrRefreshLen) KX_SLOT(VM_StrFirstChrPtr) KX_SLOT(VM_StrPtr) KX_SLOT(VM_StrValL)
    KX_SLOT(VM_StrValF) KX_SLOT(VM_StrStringL) KX_SLOT(VM_StrStringF) KX_SLOT(VM_StrDigitsL) KX_SLOT(VM_StrBinL)
    KX_SLOT(VM_StrHexL) KX_SLOT(VM_StrCHR) KX_SLOT(VM_StrLower) KX_SLOT(VM_StrUpper) KX_SLOT(VM_StrAutoCaps)
    KX_SLOT(VM_StrFlip) KX_SLOT(VM_StrAsc) KX_SLOT(VM_StrCutLeft) KX_SLOT(VM_StrCutRight) KX_SLOT(VM_StrLeft)
    KX_SLOT(VM_StrRight) KX_SLOT(VM_StrMid) KX_SLOT(VM_StrTrimLeft) KX_SLOT(VM_StrTrimRight) KX_SLOT(VM_StrTrim)
    KX_SLOT(VM_StrInsert) KX_SLOT(VM_StrMake) KX_SLOT(VM_StrPad) KX_SLOT(VM_StrInstring) KX_SLOT(VM_StrReplace)
    KX_SLOT(VM_CombineStrs) KX_SLOT(VM_CloneStr) KX_SLOT(VM_CloneFileNameStr) KX_SLOT(VM_CopyStrToStr)
    KX_SLOT(VM_NullStr) KX_SLOT(VM_AddStrings) KX_SLOT(VM_NewStrFromPtr) KX_SLOT(VM_StrCmpEqual)
    KX_SLOT(VM_StrCmpNotEqual) KX_SLOT(VM_StrCmpGrt) KX_SLOT(VM_StrCmpGrtE) KX_SLOT(VM_StrCmpLow)
    KX_SLOT(VM_StrCmpLowE)};
void* const files[] = {
    KX_SLOT(VM_FileOpen) KX_SLOT(VM_FileRead) KX_SLOT(VM_FileWrite) KX_SLOT(VM_FileClose) KX_SLOT(VM_FileEOF)
    KX_SLOT(VM_FilePos) KX_SLOT(VM_FileSetPos) KX_SLOT(VM_FileSize) KX_SLOT(VM_FileExist) KX_SLOT(VM_FileReadB)
    KX_SLOT(VM_FileReadW) KX_SLOT(VM_FileReadL) KX_SLOT(VM_FileReadF) KX_SLOT(VM_FileReadStr)
    KX_SLOT(VM_FileReadCHR) KX_SLOT(VM_FileReadMem) KX_SLOT(VM_FileReadValueL) KX_SLOT(VM_FileReadValueF)
    KX_SLOT(VM_FileWriteB) KX_SLOT(VM_FileWriteW) KX_SLOT(VM_FileWriteL) KX_SLOT(VM_FileWriteF)
    KX_SLOT(VM_FileWriteStr) KX_SLOT(VM_FileWriteCHR) KX_SLOT(VM_FileWriteMem)};
#undef KX_SLOT

// The four groups at their first slots; modules copy them by these positions and lengths.
static_assert(sizeof banks / sizeof banks[0] == 5 && sizeof bank_access / sizeof bank_access[0] == 19 &&
              sizeof strings / sizeof strings[0] == 50 && sizeof files / sizeof files[0] == 25,
              "service table groups have fixed lengths");
static_assert(sizeof(void*) == 4, "slot s lies at byte 4s");

template <int N> void fill(int first, void* const (&group)[N]) {
  for (int i = 0; i < N; ++i) kx::services.table[first + i] = group[i];
}

}  // namespace

// The service table: slots 200-204, 220-238, 300-349 and 400-424; every other slot is null.
KXAPI void* KXCALL GCF_INIT(void) noexcept {
  fill(200, banks);
  fill(220, bank_access);
  fill(300, strings);
  fill(400, files);
  return kx::services.table;
}
