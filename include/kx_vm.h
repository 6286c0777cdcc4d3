/* KX_VM: the Korvex virtual machine and its run-time services (public interface). */
#ifndef KX_VM_H
#define KX_VM_H

#include <stdint.h>
#include "kx_export.h"

/* ---- Program contexts and stacks --------------------------------------------------------- */

enum { VT_INT = 1069, VT_FLOAT = 1070, VT_PLACEHOLDER = 1071 };
enum { XS_NOT_RUN = -1, XS_HANDOFF = 0, XS_BUDGET_SPENT = 1 };
enum { SK_ADDRESS = 1, SK_INT = 2, SK_FLOAT = 3, SK_PLACEHOLDER = 4 };

typedef struct StackEntry {
  int32_t reserved;            /* never written */
  int32_t kind;                /* SK_ADDRESS, SK_INT, SK_FLOAT or SK_PLACEHOLDER */
  int32_t value;
} StackEntry;

typedef struct ProgramContext {
  int32_t* code;               /* program image, codeWords words */
  int32_t* intVars;            /* integer variables, intCount entries */
  float* floatVars;            /* float variables, floatCount entries */
  int32_t reserved0;
  int32_t stackMax;            /* stack capacity in entries */
  int32_t stackCount;          /* entries in use */
  StackEntry* stack;           /* stackMax + 1 entries */
  int32_t pc;                  /* kept for the host; the interpreter ignores it */
  int32_t executedCycles;      /* budget units used by the last slice */
  int32_t lastExecutionState;  /* XS_* */
  int32_t reserved1;
  /* Our own bookkeeping after the shared fields: the interpreter never reads outside these. */
  int32_t codeWords;
  int32_t intCount;
  int32_t floatCount;
} ProgramContext;

KXAPI ProgramContext* KXCALL VM_AllocProgram(int codeWords, int stackMax, int intCount, int floatCount) KX_NOEXCEPT;
KXAPI void KXCALL VM_DeleteProgram(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetStackMaxSize(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetStackCurrentSize(ProgramContext* context) KX_NOEXCEPT;
KXAPI void KXCALL VM_Stack_Push_Address(ProgramContext* context, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_Stack_Pop_Addr(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_Stack_Pop_INT(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_Stack_Peek(ProgramContext* context, int wordIndex) KX_NOEXCEPT;
KXAPI void KXCALL VM_Stack_Push_Variable(ProgramContext* context, int typeTag, int index) KX_NOEXCEPT;
KXAPI void KXCALL VM_SetPC(ProgramContext* context, int pc) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetPC(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetExecutedCycles(ProgramContext* context) KX_NOEXCEPT;
KXAPI int KXCALL VM_GetLastExecutionState(ProgramContext* context) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeProgramMemory(ProgramContext* context, int wordIndex, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekProgramMemory(ProgramContext* context, int wordIndex) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeIntVariable(ProgramContext* context, int index, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekIntVariable(ProgramContext* context, int index) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeFloatVariable(ProgramContext* context, int index, float value) KX_NOEXCEPT;
KXAPI float KXCALL VM_PeekFloatVariable(ProgramContext* context, int index) KX_NOEXCEPT;

/* ---- Interpreter ------------------------------------------------------------------------- */

/* Runs one slice from word `start` with a cycle budget; returns the position to continue at. */
KXAPI int KXCALL VM_Execute(ProgramContext* context, int start, int budget) KX_NOEXCEPT;

/* ---- Service table and plug-in calls ----------------------------------------------------- */

/* The 1000-slot table of bank, string and file services (slot s at byte 4s); filled on each call. */
KXAPI void* KXCALL GCF_INIT(void) KX_NOEXCEPT;
/* Loads a plug-in library by file name (".dll" names the ".so"); 0 when missing or flag != 0. */
KXAPI void* KXCALL VM_LoadLib(const char* fileName, int flag) KX_NOEXCEPT;
/* The library's function of that exact name (decorated names resolve too); 0 when missing. */
KXAPI void* KXCALL VM_LibGetFunct(void* library, const char* name, int flag) KX_NOEXCEPT;
/* Releases a library: 1 when released, 0 for a null handle or flag != 0. */
KXAPI int KXCALL VM_CloseLib(void* library, int flag) KX_NOEXCEPT;
/* Stage parameter slot i (0..254) for the next plug-in call; each returns i + 1. */
KXAPI int KXCALL VM_SetP(int slot, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_SetPF(int slot, float value) KX_NOEXCEPT;
/* Stages the address of the string's first character (zero-terminated text). */
KXAPI int KXCALL VM_SetPS(int slot, int str) KX_NOEXCEPT;
/* Call a standard-call function with the first n slots as its arguments. B, L and F restore the
   stack themselves, so a callee that leaves its arguments is tolerated. */
KXAPI int KXCALL VM_CallLibB(void* function, int count) KX_NOEXCEPT;
KXAPI int KXCALL VM_CallLibL(void* function, int count) KX_NOEXCEPT;
KXAPI float KXCALL VM_CallLibF(void* function, int count) KX_NOEXCEPT;
/* The function's text result copied into str (a new 128-character string when str is 0). */
KXAPI int KXCALL VM_CallLibToS(void* function, int count, int str) KX_NOEXCEPT;
KXAPI void KXCALL VM_CallLibNull(void* function, int count) KX_NOEXCEPT;
/* Element i of the integer array in the bank: data word 26 + i, after the array header. */
KXAPI int KXCALL VM_PokeArrayInt(int bank, int index, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekArrayInt(int bank, int index) KX_NOEXCEPT;


/* ---- Memory manager and banks ------------------------------------------------------------ */

/* Opens the bank table with n numbers (0 reserved); builds the case tables and binds KX_QRIX.
   Returns 1 when the rasteriser was bound. */
KXAPI int KXCALL VM_OpenMemoryManager(int tableSize) KX_NOEXCEPT;
/* Releases the rasteriser and the table; bank blocks still alive are not freed. */
KXAPI void KXCALL VM_CloseMemoryManager(void) KX_NOEXCEPT;
/* Number of bank numbers in the table. */
KXAPI int KXCALL VM_MMCacheSize(void) KX_NOEXCEPT;
/* New zero-filled bank; -1 when the manager is not open. */
KXAPI int KXCALL VM_TypedAlloc(int size, int type, int structure) KX_NOEXCEPT;
/* VM_TypedAlloc(size, 0, 0). */
KXAPI int KXCALL VM_Alloc(int size) KX_NOEXCEPT;
/* Moves the bank to a block of newSize bytes, keeping what fits. */
KXAPI void KXCALL VM_Resize(int bank, int newSize) KX_NOEXCEPT;
/* Drops one reference; frees the bank when none is left. */
KXAPI void KXCALL VM_Free(int bank) KX_NOEXCEPT;
/* VM_Free on every bank whose block is at the address; returns how many. */
KXAPI int KXCALL VM_FreeFromPtr(void* address) KX_NOEXCEPT;
/* VM_Free once on every existing bank; returns the table size. */
KXAPI int KXCALL VM_FreeALLBanks(void) KX_NOEXCEPT;
KXAPI void KXCALL VM_IncBankRef(int bank) KX_NOEXCEPT;
KXAPI void KXCALL VM_DecBankRef(int bank) KX_NOEXCEPT;
/* Number of existing banks. */
KXAPI int KXCALL VM_UsedBankQuantity(void) KX_NOEXCEPT;
KXAPI int KXCALL VM_BankExist(int bank) KX_NOEXCEPT;
KXAPI void* KXCALL VM_BankPtr(int bank) KX_NOEXCEPT;
KXAPI int KXCALL VM_BankSize(int bank) KX_NOEXCEPT;
KXAPI int KXCALL VM_BankType(int bank) KX_NOEXCEPT;
KXAPI int KXCALL VM_BankStructure(int bank) KX_NOEXCEPT;
KXAPI int KXCALL VM_BankRef(int bank) KX_NOEXCEPT;
/* Exchanges block, size, type and structure of two numbers; reference counts stay. */
KXAPI void KXCALL VM_SwapBankPtrs(int bankA, int bankB) KX_NOEXCEPT;
KXAPI void KXCALL VM_ClearBank(int bank, int value) KX_NOEXCEPT;
/* Sets the bytes between the two offsets (the larger one excluded). */
KXAPI void KXCALL VM_FillBank(int bank, int fromOffset, int toOffset, int value) KX_NOEXCEPT;
/* Copies bytes from..to (the larger excluded) of src to dst at dstOffset, clamped to both banks. */
KXAPI void KXCALL VM_CopyBankBytes(int src, int fromOffset, int toOffset, int dst, int dstOffset) KX_NOEXCEPT;
/* New plain bank holding a copy of the bank's bytes; 0 for bank 0. */
KXAPI int KXCALL VM_CloneBank(int bank) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeByte(int bank, int offset, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekByte(int bank, int offset) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeWord(int bank, int offset, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekWord(int bank, int offset) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeInt(int bank, int offset, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekInt(int bank, int offset) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeFloat(int bank, int offset, float value) KX_NOEXCEPT;
KXAPI float KXCALL VM_PeekFloat(int bank, int offset) KX_NOEXCEPT;
/* Stores ref at the offset and adds a reference to it; stores 0 for a missing ref. */
KXAPI void KXCALL VM_PokeBankRef(int bank, int offset, int ref) KX_NOEXCEPT;

/* ---- Raw memory, item lists and sorting -------------------------------------------------- */

KXAPI int KXCALL PutByte(void* address, int value) KX_NOEXCEPT;
KXAPI int KXCALL PutWord(void* address, int value) KX_NOEXCEPT;
KXAPI int KXCALL PutInteger(void* address, int value) KX_NOEXCEPT;
KXAPI void KXCALL PutFloat(void* address, float value) KX_NOEXCEPT;
KXAPI int KXCALL GetByte(const void* address) KX_NOEXCEPT;
KXAPI int KXCALL GetWord(const void* address) KX_NOEXCEPT;
KXAPI int KXCALL GetInteger(const void* address) KX_NOEXCEPT;
KXAPI float KXCALL GetFloat(const void* address) KX_NOEXCEPT;
KXAPI int KXCALL KX_PeekByte(const void* address) KX_NOEXCEPT;
KXAPI int KXCALL KX_PeekWord(const void* address) KX_NOEXCEPT;
KXAPI int KXCALL KX_PeekINT(const void* address) KX_NOEXCEPT;
KXAPI int KXCALL KX_PokeByte(void* address, int value) KX_NOEXCEPT;
KXAPI int KXCALL KX_PokeWord(void* address, int value) KX_NOEXCEPT;
KXAPI int KXCALL KX_PokeINT(void* address, int value) KX_NOEXCEPT;
KXAPI int KXCALL KXp_PokeINT(void* address, int value) KX_NOEXCEPT;
KXAPI void KXCALL KX_PokeIntRect(void* address, int a, int b, int c, int d) KX_NOEXCEPT;
/* Zero-filled block of size bytes, or null. */
KXAPI void* KXCALL KX_AllocMem(int size) KX_NOEXCEPT;
/* Frees a KX_AllocMem block; returns null. */
KXAPI void* KXCALL KX_FreeMem(void* block) KX_NOEXCEPT;
/* The size asked for when the block was made or last resized. */
KXAPI int KXCALL KX_MemSize(void* block) KX_NOEXCEPT;
/* The block resized, possibly moved; null (block untouched) when it cannot grow. */
KXAPI void* KXCALL KX_ResizeMem(void* block, int newSize) KX_NOEXCEPT;
/* Copies count bytes (overlap allowed); returns count. */
KXAPI int KXCALL KX_CopyMemory(const void* src, void* dst, int count) KX_NOEXCEPT;
/* Bytes of physical memory currently available. */
KXAPI int KXCALL KX_AvailSysMem(void) KX_NOEXCEPT;

/* Item list: one block of 32-bit words. Word 1 heads the free list, word 2 the used list, word 3
   is the last item index n; item k sits at word 4k + 4 as {status, k, previous, next}, links
   being word positions (-1 for none). */
typedef int32_t LinkList;
KXAPI LinkList* KXCALL LinkList_Create(int lastIndex) KX_NOEXCEPT;
KXAPI LinkList* KXCALL LinkList_Delete(LinkList* list) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_GetListSize(LinkList* list) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_GetFreeItem(LinkList* list) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_GetFirstItem(LinkList* list) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_GetNextItem(LinkList* list, int item) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_GetPreviousItem(LinkList* list, int item) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_Convert_Index_To_Element(LinkList* list, int item) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_ItemStatus(LinkList* list, int item) KX_NOEXCEPT;
KXAPI void KXCALL LinkList_AddItem(LinkList* list, int item) KX_NOEXCEPT;
KXAPI void KXCALL LinkList_FreeItem(LinkList* list, int item) KX_NOEXCEPT;
KXAPI int KXCALL LinkList_GetLastFreeItem(LinkList* list) KX_NOEXCEPT;
KXAPI void KXCALL LinkList_SetPreviousLink(LinkList* list, int item, int linked) KX_NOEXCEPT;
KXAPI void KXCALL LinkList_SetNextLink(LinkList* list, int item, int linked) KX_NOEXCEPT;
KXAPI void KXCALL LinkList_SetFreeListPointer(LinkList* list, int item) KX_NOEXCEPT;
/* A new list with m more free items; the old block is freed. */
KXAPI LinkList* KXCALL LinkList_Expand(LinkList* list, int extraItems) KX_NOEXCEPT;

/* Ascending in-place quicksorts over the closed index range lo..hi. */
KXAPI void KXCALL VM_SortArrayI(int32_t* values, int lo, int hi) KX_NOEXCEPT;
KXAPI void KXCALL VM_SortArrayF(float* values, int lo, int hi) KX_NOEXCEPT;
/* Sorts the {key, value} records the entries point to by key, moving the records' words. */
KXAPI void KXCALL VM_SortIntList(int32_t** records, int lo, int hi) KX_NOEXCEPT;

/* ---- Strings: representation and core operations ----------------------------------------- */

/* String banks: type 1 (ours) and 2 (host) hold a 32-bit length, the characters and a zero;
   type 3 is zero-terminated text. Bank 0 and other types are the empty string. */
KXAPI int KXCALL VM_NewKXStr(int capacity) KX_NOEXCEPT;
KXAPI int KXCALL VM_NewStrFromPtr(const char* text) KX_NOEXCEPT;
KXAPI int KXCALL VM_ResizeStr(int str, int capacity) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrBufferSize(int str) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrLen(int str) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrRefreshLen(int str, int length) KX_NOEXCEPT;
KXAPI void* KXCALL VM_StrPtr(int str) KX_NOEXCEPT;
KXAPI char* KXCALL VM_StrFirstChrPtr(int str) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrLenNullTerm(const char* text) KX_NOEXCEPT;
KXAPI int KXCALL VM_NullStr(int str) KX_NOEXCEPT;
KXAPI int KXCALL VM_CopyStrToStr(int dst, int src) KX_NOEXCEPT;
KXAPI int KXCALL VM_CloneStr(int str) KX_NOEXCEPT;
KXAPI int KXCALL VM_CloneFileNameStr(int str) KX_NOEXCEPT;
KXAPI int KXCALL VM_CombineStrs(int a, int b) KX_NOEXCEPT;
KXAPI void KXCALL VM_AddStrings(int dst, int a, int b) KX_NOEXCEPT;
KXAPI int KXCALL VM_PeekMemToStr(int str, const void* src, int count) KX_NOEXCEPT;
KXAPI void KXCALL VM_PokeStrToMem(int str, void* dst, int count) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrCopyChrsToPtr(int str, int position, int count, void* dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrMoveChrsToPtr(int str, int position, int count, void* dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrCmpEqual(int a, int b) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrCmpNotEqual(int a, int b) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrCmpGrt(int a, int b) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrCmpGrtE(int a, int b) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrCmpLow(int a, int b) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrCmpLowE(int a, int b) KX_NOEXCEPT;


/* ---- String library ---------------------------------------------------------------------- */

/* Strings are bank numbers; dst is the string that receives a result and grows in place.
   Positions count from 1 unless marked "from 0". A case flag of 0 searches exactly, any other
   value ignores the case of a to z. */
KXAPI int KXCALL VM_StrValL(int src) KX_NOEXCEPT;
KXAPI float KXCALL VM_StrValF(int src) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrStringL(int dst, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrStringF(int dst, float value) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrDigitsL(int dst, int value, int width) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrBinL(int dst, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrHexL(int dst, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrCHR(int code, int dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrAsc(int src, int position) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrLower(int src, int dst) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrUpper(int src, int dst) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrAutoCaps(int src, int dst) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrFlip(int src, int dst) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrLowerPtr(char* address, int count) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrUpperPtr(char* address, int count) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrCutLeft(int src, int dst, int position) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrCutRight(int src, int dst, int position) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrLeft(int src, int dst, int count) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrRight(int src, int dst, int count) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrMid(int src, int dst, int position, int count) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrTrimLeft(int src, int set, int dst) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrTrimRight(int src, int set, int dst) KX_NOEXCEPT;
KXAPI void KXCALL VM_StrTrim(int src, int set, int dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrFindNextDelimiter(int src, int set, int start0) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrInsert(int src, int inserted, int position0, int dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrMake(int src, int repeat, int dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrPad(int src, int pad, int counter, int group, int dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrInstring(int src, int searched, int position, int caseFlag) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrReplace(int src, int searched, int replacement, int position, int caseFlag,
                               int firstOnly, int dst) KX_NOEXCEPT;
/* Fragments stay readable until the next split; they read the source as it stands then. */
KXAPI int KXCALL VM_StrSplit(int src, int set) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrSplit_FragStr(int index0, int dst) KX_NOEXCEPT;
KXAPI int KXCALL VM_StrSplit_FragValL(int index0) KX_NOEXCEPT;
KXAPI float KXCALL VM_StrSplit_FragValF(int index0) KX_NOEXCEPT;


/* ---- File services ----------------------------------------------------------------------- */

/* A file handle is the address of an open stream; 0 means none. pos >= 0 transfers at that
   byte and leaves the current position as it was; pos < 0 transfers at the current position. */
KXAPI int KXCALL VM_FileOpen(int name) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileRead(int name) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWrite(int name) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileClose(int handle) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileEOF(int handle) KX_NOEXCEPT;
KXAPI int KXCALL VM_FilePos(int handle) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileSetPos(int handle, int position) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileSize(int name) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileExist(int name) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileReadB(int handle, int pos) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileReadW(int handle, int pos) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileReadL(int handle, int pos) KX_NOEXCEPT;
KXAPI float KXCALL VM_FileReadF(int handle, int pos) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileReadStr(int handle, int pos, int string) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileReadCHR(int handle, int pos, int string, int count) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileReadMem(int handle, int pos, void* address, int count) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileReadValueL(int handle, int pos) KX_NOEXCEPT;
KXAPI float KXCALL VM_FileReadValueF(int handle, int pos) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWriteB(int handle, int pos, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWriteW(int handle, int pos, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWriteL(int handle, int pos, int value) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWriteF(int handle, int pos, float value) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWriteStr(int handle, int pos, int string) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWriteCHR(int handle, int pos, int string, int count) KX_NOEXCEPT;
KXAPI int KXCALL VM_FileWriteMem(int handle, int pos, const void* first, const void* end) KX_NOEXCEPT;
KXAPI int KXCALL VM_CHDIR(const char* path) KX_NOEXCEPT;
KXAPI void KXCALL VM_FileTempFolder(int string) KX_NOEXCEPT;
KXAPI void KXCALL VM_FileApplicationDataFolder(int string) KX_NOEXCEPT;
KXAPI int KXCALL Timer(void) KX_NOEXCEPT;
KXAPI void* KXCALL VM_GethInstance(void* window) KX_NOEXCEPT;


/* ---- Surfaces, current surface and locking ----------------------------------------------- */


/* ---- Rasteriser binding ------------------------------------------------------------------ */


/* ---- Drawing commands -------------------------------------------------------------------- */


/* ---- Image lifecycle, blits and effects -------------------------------------------------- */


/* ---- Window and mouse -------------------------------------------------------------------- */


/* ---- Image loading ----------------------------------------------------------------------- */


/* ---- Tile maps, mesh projection and geometry --------------------------------------------- */


#endif
