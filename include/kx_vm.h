/* KX_VM: the Korvex virtual machine and its run-time services (public interface). */
/* Convention for every export below (kxasm --api builds docs/api.md from it, and a test checks
   it): a comment ends on the line directly above each prototype and says what the call does and
   what it returns, in one line where it can; every parameter is named in the prototype. A
   comment followed by a blank line is a note on the section, not on the next prototype. */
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
  /* The interpreter's decoded form of the image. It follows VM_PokeProgramMemory and a change
     of the `code` pointer; a host that writes `code` words directly, without the Poke, while
     the program has run, gets instructions decoded before the write. */
  void* decoded;
} ProgramContext;

/* A new zero-filled context: codeWords words of program, a stack of stackMax entries, intCount
   and floatCount variables; null when an allocation fails. */
KXAPI ProgramContext* KXCALL VM_AllocProgram(int codeWords, int stackMax, int intCount, int floatCount) KX_NOEXCEPT;
/* Frees the context and its blocks. */
KXAPI void KXCALL VM_DeleteProgram(ProgramContext* context) KX_NOEXCEPT;
/* Stack capacity in entries. */
KXAPI int KXCALL VM_GetStackMaxSize(ProgramContext* context) KX_NOEXCEPT;
/* Stack entries in use. */
KXAPI int KXCALL VM_GetStackCurrentSize(ProgramContext* context) KX_NOEXCEPT;
/* Pushes an SK_ADDRESS entry holding value; a full stack ignores it. */
KXAPI void KXCALL VM_Stack_Push_Address(ProgramContext* context, int value) KX_NOEXCEPT;
/* Pops an SK_ADDRESS entry; 0 and nothing removed for any other top. */
KXAPI int KXCALL VM_Stack_Pop_Addr(ProgramContext* context) KX_NOEXCEPT;
/* Pops an SK_INT or SK_ADDRESS entry; 0 and nothing removed for any other top. */
KXAPI int KXCALL VM_Stack_Pop_INT(ProgramContext* context) KX_NOEXCEPT;
/* Word wordIndex of the stack storage (entry wordIndex / 3); 0 outside the storage. */
KXAPI int KXCALL VM_Stack_Peek(ProgramContext* context, int wordIndex) KX_NOEXCEPT;
/* Pushes variable index of kind typeTag (VT_INT, VT_FLOAT) of the current program; an index
   outside its table pushes nothing. */
KXAPI void KXCALL VM_Stack_Push_Variable(ProgramContext* context, int typeTag, int index) KX_NOEXCEPT;
/* Stores the host's program counter; the interpreter neither reads nor writes it. */
KXAPI void KXCALL VM_SetPC(ProgramContext* context, int pc) KX_NOEXCEPT;
/* The host's program counter, as VM_SetPC left it. */
KXAPI int KXCALL VM_GetPC(ProgramContext* context) KX_NOEXCEPT;
/* Budget units used by the last slice. */
KXAPI int KXCALL VM_GetExecutedCycles(ProgramContext* context) KX_NOEXCEPT;
/* How the last slice ended: XS_NOT_RUN, XS_HANDOFF or XS_BUDGET_SPENT. */
KXAPI int KXCALL VM_GetLastExecutionState(ProgramContext* context) KX_NOEXCEPT;
/* Stores value at word wordIndex of the program; ignored outside the program or without a
   context. */
KXAPI void KXCALL VM_PokeProgramMemory(ProgramContext* context, int wordIndex, int value) KX_NOEXCEPT;
/* Word wordIndex of the program; 0 outside it. */
KXAPI int KXCALL VM_PeekProgramMemory(ProgramContext* context, int wordIndex) KX_NOEXCEPT;
/* Stores integer variable index; ignored outside the table. */
KXAPI void KXCALL VM_PokeIntVariable(ProgramContext* context, int index, int value) KX_NOEXCEPT;
/* Integer variable index; 0 outside the table. */
KXAPI int KXCALL VM_PeekIntVariable(ProgramContext* context, int index) KX_NOEXCEPT;
/* Stores float variable index; ignored outside the table. */
KXAPI void KXCALL VM_PokeFloatVariable(ProgramContext* context, int index, float value) KX_NOEXCEPT;
/* Float variable index; 0 outside the table. */
KXAPI float KXCALL VM_PeekFloatVariable(ProgramContext* context, int index) KX_NOEXCEPT;

/* ---- Interpreter ------------------------------------------------------------------------- */

/* Runs one slice from word `start` with a cycle budget; returns the position to continue at. */
KXAPI int KXCALL VM_Execute(ProgramContext* context, int start, int budget) KX_NOEXCEPT;
/* Turns the compiled tier of VM_Execute on (1, the default) or off (0) for this context; the
   results are the same either way. Returns whether the tier is now on: never where the processor
   lacks SSE2 or the system will not make code pages executable. */
KXAPI int KXCALL VM_SetCompiling(ProgramContext* context, int on) KX_NOEXCEPT;

/* ---- Service table and plug-in calls ----------------------------------------------------- */

/* The 1000-slot table of bank, string and file services (slot s at byte 4s); filled on each call. */
KXAPI void* KXCALL GCF_INIT(void) KX_NOEXCEPT;
/* Loads a plug-in library by file name (".dll" names the ".so"; a name without an extension
   gets ".so"), given as the address of its
   characters (VM_StrFirstChrPtr of a string, not the string's number); 0 when missing or
   flag != 0. */
KXAPI void* KXCALL VM_LoadLib(const char* fileName, int flag) KX_NOEXCEPT;
/* The library's function of that exact name (characters' address; decorated names resolve
   too); 0 when missing or flag != 0. */
KXAPI void* KXCALL VM_LibGetFunct(void* library, const char* name, int flag) KX_NOEXCEPT;
/* Releases a library: 1 when released, 0 for a null or unknown handle or flag != 0. */
KXAPI int KXCALL VM_CloseLib(void* library, int flag) KX_NOEXCEPT;
/* Stages the integer (or address) value in parameter slot slot (0..254) for the next plug-in
   call; returns slot + 1. */
KXAPI int KXCALL VM_SetP(int slot, int value) KX_NOEXCEPT;
/* Stages a float's bits in parameter slot slot; returns slot + 1. */
KXAPI int KXCALL VM_SetPF(int slot, float value) KX_NOEXCEPT;
/* Stages the address of string str's first character (zero-terminated text; empty text for 0);
   returns slot + 1. */
KXAPI int KXCALL VM_SetPS(int slot, int str) KX_NOEXCEPT;
/* Call a standard-call function with the first n slots as its arguments. B, L and F restore the
   stack themselves, so a callee that leaves its arguments is tolerated. */

/* Calls function with the first count staged slots as its arguments; the low 8 bits of its
   integer result (0 for a null function). */
KXAPI int KXCALL VM_CallLibB(void* function, int count) KX_NOEXCEPT;
/* Calls function with the first count staged slots; its 32-bit integer result (0 for a null
   function). */
KXAPI int KXCALL VM_CallLibL(void* function, int count) KX_NOEXCEPT;
/* Calls function with the first count staged slots; its float result rounded to single
   precision. */
KXAPI float KXCALL VM_CallLibF(void* function, int count) KX_NOEXCEPT;
/* Calls function with the first count staged slots and copies its text result into str (a new
   128-character string when str is 0); returns the string. */
KXAPI int KXCALL VM_CallLibToS(void* function, int count, int str) KX_NOEXCEPT;
/* Calls function with the first count staged slots for its effect only. */
KXAPI void KXCALL VM_CallLibNull(void* function, int count) KX_NOEXCEPT;
/* Stores element index of the integer array in bank (data word 26 + index); outside the bank
   nothing is written. Returns value. */
KXAPI int KXCALL VM_PokeArrayInt(int bank, int index, int value) KX_NOEXCEPT;
/* Element index of the integer array in bank; 0 outside the bank. */
KXAPI int KXCALL VM_PeekArrayInt(int bank, int index) KX_NOEXCEPT;


/* ---- Memory manager and banks ------------------------------------------------------------ */

/* Opens the bank table with n numbers (0 reserved); builds the case tables and binds KX_QRIX.
   Returns 1 when the rasteriser was bound. */
KXAPI int KXCALL VM_OpenMemoryManager(int tableSize) KX_NOEXCEPT;
/* Releases the rasteriser and the table; bank blocks still alive are not freed. Opening the
   manager while it is open frees every live bank's block first. */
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
/* One more reference to the bank (one more VM_Free needed to free it). */
KXAPI void KXCALL VM_IncBankRef(int bank) KX_NOEXCEPT;
/* One reference less; never frees. */
KXAPI void KXCALL VM_DecBankRef(int bank) KX_NOEXCEPT;
/* Number of existing banks. */
KXAPI int KXCALL VM_UsedBankQuantity(void) KX_NOEXCEPT;
/* 1 when the bank exists, else 0. */
KXAPI int KXCALL VM_BankExist(int bank) KX_NOEXCEPT;
/* The bank's block, or null. */
KXAPI void* KXCALL VM_BankPtr(int bank) KX_NOEXCEPT;
/* The bank's size in bytes, or 0. */
KXAPI int KXCALL VM_BankSize(int bank) KX_NOEXCEPT;
/* The bank's type, sign-extended from 16 bits, or 0. */
KXAPI int KXCALL VM_BankType(int bank) KX_NOEXCEPT;
/* The bank's structure code, sign-extended from 16 bits, or 0. */
KXAPI int KXCALL VM_BankStructure(int bank) KX_NOEXCEPT;
/* The bank's extra reference count, or 0. */
KXAPI int KXCALL VM_BankRef(int bank) KX_NOEXCEPT;
/* Exchanges block, size, type and structure of two numbers; reference counts stay. */
KXAPI void KXCALL VM_SwapBankPtrs(int bankA, int bankB) KX_NOEXCEPT;
/* Sets every byte of the bank to the low 8 bits of value. */
KXAPI void KXCALL VM_ClearBank(int bank, int value) KX_NOEXCEPT;
/* Sets the bytes between the two offsets (the larger one excluded). */
KXAPI void KXCALL VM_FillBank(int bank, int fromOffset, int toOffset, int value) KX_NOEXCEPT;
/* Copies bytes from..to (the larger excluded) of src to dst at dstOffset, clamped to both banks. */
KXAPI void KXCALL VM_CopyBankBytes(int src, int fromOffset, int toOffset, int dst, int dstOffset) KX_NOEXCEPT;
/* New plain bank holding a copy of the bank's bytes; 0 for bank 0. */
KXAPI int KXCALL VM_CloneBank(int bank) KX_NOEXCEPT;
/* Stores the low 8 bits of value at the byte offset; ignored outside the block. */
KXAPI void KXCALL VM_PokeByte(int bank, int offset, int value) KX_NOEXCEPT;
/* The byte at offset; 0 outside the block. */
KXAPI int KXCALL VM_PeekByte(int bank, int offset) KX_NOEXCEPT;
/* Stores the low 16 bits of value at offset, low byte first; ignored outside the block. */
KXAPI void KXCALL VM_PokeWord(int bank, int offset, int value) KX_NOEXCEPT;
/* The unsigned 16-bit word at offset; 0 outside the block. */
KXAPI int KXCALL VM_PeekWord(int bank, int offset) KX_NOEXCEPT;
/* Stores the 32-bit value at offset, low byte first; ignored outside the block. */
KXAPI void KXCALL VM_PokeInt(int bank, int offset, int value) KX_NOEXCEPT;
/* The 32-bit integer at offset; 0 outside the block. */
KXAPI int KXCALL VM_PeekInt(int bank, int offset) KX_NOEXCEPT;
/* Stores the float at offset; ignored outside the block. */
KXAPI void KXCALL VM_PokeFloat(int bank, int offset, float value) KX_NOEXCEPT;
/* The float at offset; 0 outside the block. */
KXAPI float KXCALL VM_PeekFloat(int bank, int offset) KX_NOEXCEPT;
/* Stores ref at the offset and adds a reference to it; stores 0 for a missing ref. */
KXAPI void KXCALL VM_PokeBankRef(int bank, int offset, int ref) KX_NOEXCEPT;

/* ---- Raw memory, item lists and sorting -------------------------------------------------- */

/* Stores the low 8 bits of value at the address; returns value. A null address writes nothing;
   any other must be writable. */
KXAPI int KXCALL PutByte(void* address, int value) KX_NOEXCEPT;
/* Stores the low 16 bits of value at the address; returns value. */
KXAPI int KXCALL PutWord(void* address, int value) KX_NOEXCEPT;
/* Stores the 32-bit value at the address; returns value. */
KXAPI int KXCALL PutInteger(void* address, int value) KX_NOEXCEPT;
/* Stores the float at the address. */
KXAPI void KXCALL PutFloat(void* address, float value) KX_NOEXCEPT;
/* The byte at the address (zero-extended); 0 for a null address. */
KXAPI int KXCALL GetByte(const void* address) KX_NOEXCEPT;
/* The 16-bit word at the address (zero-extended); 0 for a null address. */
KXAPI int KXCALL GetWord(const void* address) KX_NOEXCEPT;
/* The 32-bit integer at the address; 0 for a null address. */
KXAPI int KXCALL GetInteger(const void* address) KX_NOEXCEPT;
/* The float at the address; 0 for a null address. */
KXAPI float KXCALL GetFloat(const void* address) KX_NOEXCEPT;
/* GetByte under another name. */
KXAPI int KXCALL KX_PeekByte(const void* address) KX_NOEXCEPT;
/* GetWord under another name. */
KXAPI int KXCALL KX_PeekWord(const void* address) KX_NOEXCEPT;
/* GetInteger under another name. */
KXAPI int KXCALL KX_PeekINT(const void* address) KX_NOEXCEPT;
/* Stores the low 8 bits of value at the address; returns value. */
KXAPI int KXCALL KX_PokeByte(void* address, int value) KX_NOEXCEPT;
/* Stores the low 16 bits of value at the address; returns value. */
KXAPI int KXCALL KX_PokeWord(void* address, int value) KX_NOEXCEPT;
/* Stores the 32-bit value at the address; returns value. */
KXAPI int KXCALL KX_PokeINT(void* address, int value) KX_NOEXCEPT;
/* KX_PokeINT under another name. */
KXAPI int KXCALL KXp_PokeINT(void* address, int value) KX_NOEXCEPT;
/* Stores a, b, c, d as four integers one after another at the address. */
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
/* New list of items 0..lastIndex, all free. */
KXAPI LinkList* KXCALL LinkList_Create(int lastIndex) KX_NOEXCEPT;
/* Frees the list; returns null. */
KXAPI LinkList* KXCALL LinkList_Delete(LinkList* list) KX_NOEXCEPT;
/* The last item index n. */
KXAPI int KXCALL LinkList_GetListSize(LinkList* list) KX_NOEXCEPT;
/* First free item, or -1. */
KXAPI int KXCALL LinkList_GetFreeItem(LinkList* list) KX_NOEXCEPT;
/* First used item (the most recently added), or -1. */
KXAPI int KXCALL LinkList_GetFirstItem(LinkList* list) KX_NOEXCEPT;
/* The item after item in its list, or -1. */
KXAPI int KXCALL LinkList_GetNextItem(LinkList* list, int item) KX_NOEXCEPT;
/* The item before item in its list, or -1. */
KXAPI int KXCALL LinkList_GetPreviousItem(LinkList* list, int item) KX_NOEXCEPT;
/* The item's element number, or -1 for an index outside the list. */
KXAPI int KXCALL LinkList_Convert_Index_To_Element(LinkList* list, int item) KX_NOEXCEPT;
/* 1 when the item exists and is used, else 0. */
KXAPI int KXCALL LinkList_ItemStatus(LinkList* list, int item) KX_NOEXCEPT;
/* Marks a free item used (head of the used list). */
KXAPI void KXCALL LinkList_AddItem(LinkList* list, int item) KX_NOEXCEPT;
/* Marks a used item free (head of the free list). */
KXAPI void KXCALL LinkList_FreeItem(LinkList* list, int item) KX_NOEXCEPT;
/* Element number of the last item of the free list, or -1. */
KXAPI int KXCALL LinkList_GetLastFreeItem(LinkList* list) KX_NOEXCEPT;
/* Item's previous link becomes item linked (-1 for none). */
KXAPI void KXCALL LinkList_SetPreviousLink(LinkList* list, int item, int linked) KX_NOEXCEPT;
/* Item's next link becomes item linked (-1 for none). */
KXAPI void KXCALL LinkList_SetNextLink(LinkList* list, int item, int linked) KX_NOEXCEPT;
/* The free list starts at item item (-1: the free list is empty). */
KXAPI void KXCALL LinkList_SetFreeListPointer(LinkList* list, int item) KX_NOEXCEPT;
/* A new list with m more free items; the old block is freed. */
KXAPI LinkList* KXCALL LinkList_Expand(LinkList* list, int extraItems) KX_NOEXCEPT;

/* Ascending in-place quicksorts over the closed index range lo..hi. */

/* Sorts the integers values[lo..hi] (both included) ascending, in place. */
KXAPI void KXCALL VM_SortArrayI(int32_t* values, int lo, int hi) KX_NOEXCEPT;
/* Sorts the floats values[lo..hi] (both included) ascending, in place. */
KXAPI void KXCALL VM_SortArrayF(float* values, int lo, int hi) KX_NOEXCEPT;
/* Sorts the {key, value} records the entries point to by key, moving the records' words. */
KXAPI void KXCALL VM_SortIntList(int32_t** records, int lo, int hi) KX_NOEXCEPT;

/* ---- Strings: representation and core operations ----------------------------------------- */

/* String banks: type 1 (ours) and 2 (host) hold a 32-bit length, the characters and a zero;
   type 3 is zero-terminated text. Bank 0 and other types are the empty string. */

/* New empty type-1 string with room for capacity characters (negative counts as 0); its bank
   number. */
KXAPI int KXCALL VM_NewKXStr(int capacity) KX_NOEXCEPT;
/* New string holding the zero-terminated text, capacity its length; 0 for an empty or null
   text. */
KXAPI int KXCALL VM_NewStrFromPtr(const char* text) KX_NOEXCEPT;
/* Resizes the string's bank to hold capacity characters and sets its length to that. */
KXAPI int KXCALL VM_ResizeStr(int str, int capacity) KX_NOEXCEPT;
/* Capacity: block size - 5 for counted strings, the block size for text and other banks. */
KXAPI int KXCALL VM_StrBufferSize(int str) KX_NOEXCEPT;
/* Length in characters; 0 for bank 0 and banks that are not strings. */
KXAPI int KXCALL VM_StrLen(int str) KX_NOEXCEPT;
/* Sets the length (kept within the capacity) and its terminator; returns the length set. */
KXAPI int KXCALL VM_StrRefreshLen(int str, int length) KX_NOEXCEPT;
/* The string's block, or null for a bank that is not a string. */
KXAPI void* KXCALL VM_StrPtr(int str) KX_NOEXCEPT;
/* Address of the first character (what VM_LoadLib and other char* arguments take), or null. */
KXAPI char* KXCALL VM_StrFirstChrPtr(int str) KX_NOEXCEPT;
/* Length of a zero-terminated text at the address (0 for null). */
KXAPI int KXCALL VM_StrLenNullTerm(const char* text) KX_NOEXCEPT;
/* Makes the string empty. */
KXAPI int KXCALL VM_NullStr(int str) KX_NOEXCEPT;
/* Sets dst to a copy of src; returns the new length (0 when dst is src). */
KXAPI int KXCALL VM_CopyStrToStr(int dst, int src) KX_NOEXCEPT;
/* A new string with the same characters (capacity its length); 0 for string 0. */
KXAPI int KXCALL VM_CloneStr(int str) KX_NOEXCEPT;
/* A clone without leading and trailing spaces and tabs. */
KXAPI int KXCALL VM_CloneFileNameStr(int str) KX_NOEXCEPT;
/* A new string holding a then b (capacity both lengths + 16); 0 when both are empty. */
KXAPI int KXCALL VM_CombineStrs(int a, int b) KX_NOEXCEPT;
/* Sets dst to a followed by b; dst may be a, b or both. */
KXAPI void KXCALL VM_AddStrings(int dst, int a, int b) KX_NOEXCEPT;
/* Sets the string to count bytes read at src (count 0: the zero-terminated text there). */
KXAPI int KXCALL VM_PeekMemToStr(int str, const void* src, int count) KX_NOEXCEPT;
/* Copies min(count, length) characters to dst, or all of them and a zero byte for count 0. */
KXAPI void KXCALL VM_PokeStrToMem(int str, void* dst, int count) KX_NOEXCEPT;
/* Copies up to count characters from position (from 0) to dst; no terminator. */
KXAPI void KXCALL VM_StrCopyChrsToPtr(int str, int position, int count, void* dst) KX_NOEXCEPT;
/* As VM_StrCopyChrsToPtr, returning the number of characters copied. */
KXAPI int KXCALL VM_StrMoveChrsToPtr(int str, int position, int count, void* dst) KX_NOEXCEPT;
/* 1 when the lengths and all characters are equal, else 0. */
KXAPI int KXCALL VM_StrCmpEqual(int a, int b) KX_NOEXCEPT;
/* 1 unless a and b are equal. */
KXAPI int KXCALL VM_StrCmpNotEqual(int a, int b) KX_NOEXCEPT;
/* 1 when a > b: the first differing byte (unsigned) decides, else the longer string is greater. */
KXAPI int KXCALL VM_StrCmpGrt(int a, int b) KX_NOEXCEPT;
/* 1 when a >= b, ordered as VM_StrCmpGrt. */
KXAPI int KXCALL VM_StrCmpGrtE(int a, int b) KX_NOEXCEPT;
/* 1 when a < b, ordered as VM_StrCmpGrt. */
KXAPI int KXCALL VM_StrCmpLow(int a, int b) KX_NOEXCEPT;
/* 1 when a <= b, ordered as VM_StrCmpGrt. */
KXAPI int KXCALL VM_StrCmpLowE(int a, int b) KX_NOEXCEPT;


/* ---- String library ---------------------------------------------------------------------- */

/* Strings are bank numbers; dst is the string that receives a result and grows in place.
   Positions count from 1 unless marked "from 0". A case flag of 0 searches exactly, any other
   value ignores the case of a to z. */

/* Integer value of a string (%binary, $hex or decimal). */
KXAPI int KXCALL VM_StrValL(int src) KX_NOEXCEPT;
/* Float value of a string. */
KXAPI float KXCALL VM_StrValF(int src) KX_NOEXCEPT;
/* dst becomes the decimal text of value. */
KXAPI int KXCALL VM_StrStringL(int dst, int value) KX_NOEXCEPT;
/* dst becomes the text of value with seven significant digits. */
KXAPI int KXCALL VM_StrStringF(int dst, float value) KX_NOEXCEPT;
/* dst becomes value's decimal text right-aligned in a zero-filled field of width characters (at
   most 128). */
KXAPI int KXCALL VM_StrDigitsL(int dst, int value, int width) KX_NOEXCEPT;
/* dst becomes % and the 32 bits of value. */
KXAPI int KXCALL VM_StrBinL(int dst, int value) KX_NOEXCEPT;
/* dst becomes $ and the 8 hexadecimal digits of value. */
KXAPI int KXCALL VM_StrHexL(int dst, int value) KX_NOEXCEPT;
/* dst becomes the one character with the low 8 bits of code, or empty for 0. */
KXAPI int KXCALL VM_StrCHR(int code, int dst) KX_NOEXCEPT;
/* Byte at position (from 1) of src, or -1 beyond the end. */
KXAPI int KXCALL VM_StrAsc(int src, int position) KX_NOEXCEPT;
/* dst becomes src in lower case. */
KXAPI void KXCALL VM_StrLower(int src, int dst) KX_NOEXCEPT;
/* dst becomes src in upper case. */
KXAPI void KXCALL VM_StrUpper(int src, int dst) KX_NOEXCEPT;
/* dst becomes src in lower case with the first letter of each space-separated word raised. */
KXAPI void KXCALL VM_StrAutoCaps(int src, int dst) KX_NOEXCEPT;
/* dst becomes src reversed. */
KXAPI void KXCALL VM_StrFlip(int src, int dst) KX_NOEXCEPT;
/* Lower case in place on count bytes at the address. */
KXAPI void KXCALL VM_StrLowerPtr(char* address, int count) KX_NOEXCEPT;
/* Upper case in place on count bytes at the address. */
KXAPI void KXCALL VM_StrUpperPtr(char* address, int count) KX_NOEXCEPT;
/* dst becomes src without its first position characters (a copy when position is outside 1 to
   the length). */
KXAPI void KXCALL VM_StrCutLeft(int src, int dst, int position) KX_NOEXCEPT;
/* dst keeps the position - 1 characters of src before position (a copy when position is outside
   1 to the length). */
KXAPI void KXCALL VM_StrCutRight(int src, int dst, int position) KX_NOEXCEPT;
/* dst becomes the first count characters of src; src is unchanged (source first, then
   destination). */
KXAPI void KXCALL VM_StrLeft(int src, int dst, int count) KX_NOEXCEPT;
/* dst becomes the last count characters of src; src is unchanged. */
KXAPI void KXCALL VM_StrRight(int src, int dst, int count) KX_NOEXCEPT;
/* dst becomes count characters of src from position (from 1; below 1 counts as 1), or as many
   as remain. */
KXAPI int KXCALL VM_StrMid(int src, int dst, int position, int count) KX_NOEXCEPT;
/* dst becomes src without its leading characters that occur in set. */
KXAPI void KXCALL VM_StrTrimLeft(int src, int set, int dst) KX_NOEXCEPT;
/* dst becomes src without its trailing characters that occur in set. */
KXAPI void KXCALL VM_StrTrimRight(int src, int set, int dst) KX_NOEXCEPT;
/* dst becomes src without the characters of set at either end. */
KXAPI void KXCALL VM_StrTrim(int src, int set, int dst) KX_NOEXCEPT;
/* First position (from 0) at or after start0 whose character is in set, or -1. */
KXAPI int KXCALL VM_StrFindNextDelimiter(int src, int set, int start0) KX_NOEXCEPT;
/* dst becomes the first position0 characters of src, then inserted, then the rest of src. */
KXAPI int KXCALL VM_StrInsert(int src, int inserted, int position0, int dst) KX_NOEXCEPT;
/* dst becomes src repeated repeat times. */
KXAPI int KXCALL VM_StrMake(int src, int repeat, int dst) KX_NOEXCEPT;
/* dst receives src with pad written after every group of group characters, the first group
   counted from counter. */
KXAPI int KXCALL VM_StrPad(int src, int pad, int counter, int group, int dst) KX_NOEXCEPT;
/* Position (from 1) of the first occurrence of searched in src at or after position, or 0. */
KXAPI int KXCALL VM_StrInstring(int src, int searched, int position, int caseFlag) KX_NOEXCEPT;
/* dst becomes src with the non-overlapping matches of searched from position replaced by
   replacement (only the first when firstOnly is not 0). */
KXAPI int KXCALL VM_StrReplace(int src, int searched, int replacement, int position, int caseFlag,
                               int firstOnly, int dst) KX_NOEXCEPT;
/* Fragments stay readable until the next split; they read the source as it stands then. */

/* Splits src at every character of set; the number of non-empty fragments, each trimmed of
   spaces and tabs. Fragments stay readable until the next split. */
KXAPI int KXCALL VM_StrSplit(int src, int set) KX_NOEXCEPT;
/* dst becomes fragment index0 (from 0) of the last split; empty when there is no such fragment. */
KXAPI int KXCALL VM_StrSplit_FragStr(int index0, int dst) KX_NOEXCEPT;
/* Integer value of fragment index0, read like VM_StrValL. */
KXAPI int KXCALL VM_StrSplit_FragValL(int index0) KX_NOEXCEPT;
/* Float value of fragment index0, read like VM_StrValF. */
KXAPI float KXCALL VM_StrSplit_FragValF(int index0) KX_NOEXCEPT;


/* ---- File services ----------------------------------------------------------------------- */

/* A file handle is the address of an open stream; 0 means none. The services keep the set of
   streams they opened: a handle that is not open (closed, never opened, made up) is treated as
   0, so every call with it does nothing and returns 0, closing twice included. pos >= 0
   transfers at that byte and leaves the current position as it was; pos < 0 transfers at the
   current position. */

/* Opens an existing file (name: a string) for reading and writing in place; its handle, or 0. */
KXAPI int KXCALL VM_FileOpen(int name) KX_NOEXCEPT;
/* Opens the file a string names for reading; its handle, or 0. */
KXAPI int KXCALL VM_FileRead(int name) KX_NOEXCEPT;
/* Creates or empties the file a string names for writing; its handle, or 0. */
KXAPI int KXCALL VM_FileWrite(int name) KX_NOEXCEPT;
/* Closes the handle; 0 on success, and 0 (nothing done) for a handle that is not open. */
KXAPI int KXCALL VM_FileClose(int handle) KX_NOEXCEPT;
/* 1 when the current position is at or beyond the end of the file, else 0. */
KXAPI int KXCALL VM_FileEOF(int handle) KX_NOEXCEPT;
/* Current position in bytes. */
KXAPI int KXCALL VM_FilePos(int handle) KX_NOEXCEPT;
/* Moves to the absolute position; 0. */
KXAPI int KXCALL VM_FileSetPos(int handle, int position) KX_NOEXCEPT;
/* Size in bytes of the file a string names; 0 when it cannot be opened. */
KXAPI int KXCALL VM_FileSize(int name) KX_NOEXCEPT;
/* 1 when the file a string names can be opened for reading, else 0. */
KXAPI int KXCALL VM_FileExist(int name) KX_NOEXCEPT;
/* The byte (0 to 255) at pos (-1: the current position); 0 past the end. */
KXAPI int KXCALL VM_FileReadB(int handle, int pos) KX_NOEXCEPT;
/* The unsigned 16-bit word at pos (-1: the current position), low byte first. */
KXAPI int KXCALL VM_FileReadW(int handle, int pos) KX_NOEXCEPT;
/* The signed 32-bit integer at pos (-1: the current position), low byte first. */
KXAPI int KXCALL VM_FileReadL(int handle, int pos) KX_NOEXCEPT;
/* The float whose 4 bytes are at pos (-1: the current position). */
KXAPI float KXCALL VM_FileReadF(int handle, int pos) KX_NOEXCEPT;
/* One text line at pos (-1: the current position) into string (ended by byte 13 alone; a lone
   10 stays in the text); 0. */
KXAPI int KXCALL VM_FileReadStr(int handle, int pos, int string) KX_NOEXCEPT;
/* count bytes at pos (-1: current) into string, or a zero-terminated text when count <= 0; 0. */
KXAPI int KXCALL VM_FileReadCHR(int handle, int pos, int string, int count) KX_NOEXCEPT;
/* Up to count bytes at pos (-1: current) into memory at the address; the number read. */
KXAPI int KXCALL VM_FileReadMem(int handle, int pos, void* address, int count) KX_NOEXCEPT;
/* A text line at pos (-1: current) read as an integer. */
KXAPI int KXCALL VM_FileReadValueL(int handle, int pos) KX_NOEXCEPT;
/* A text line at pos (-1: current) read as a float. */
KXAPI float KXCALL VM_FileReadValueF(int handle, int pos) KX_NOEXCEPT;
/* Writes the low byte of value at pos (-1: the current position); 0. */
KXAPI int KXCALL VM_FileWriteB(int handle, int pos, int value) KX_NOEXCEPT;
/* Writes the low 16 bits of value at pos (-1: current), low byte first; 0. */
KXAPI int KXCALL VM_FileWriteW(int handle, int pos, int value) KX_NOEXCEPT;
/* Writes the 32 bits of value at pos (-1: current), low byte first; 0. */
KXAPI int KXCALL VM_FileWriteL(int handle, int pos, int value) KX_NOEXCEPT;
/* Writes the float's 4 bytes at pos (-1: current); 0. */
KXAPI int KXCALL VM_FileWriteF(int handle, int pos, float value) KX_NOEXCEPT;
/* Writes the string's characters and then the bytes 13, 10 at pos (-1: the current position);
   0. */
KXAPI int KXCALL VM_FileWriteStr(int handle, int pos, int string) KX_NOEXCEPT;
/* Writes at pos (-1: current) every character and a zero byte when count <= 0, else the first
   min(count, length) characters; 0. */
KXAPI int KXCALL VM_FileWriteCHR(int handle, int pos, int string, int count) KX_NOEXCEPT;
/* Writes the bytes from first up to, not including, end at pos (-1: current); 1 (0 for a handle
   that is not open). */
KXAPI int KXCALL VM_FileWriteMem(int handle, int pos, const void* first, const void* end) KX_NOEXCEPT;
/* Makes the path (zero-terminated text) the current directory; 0. */
KXAPI int KXCALL VM_CHDIR(const char* path) KX_NOEXCEPT;
/* string becomes the temporary folder, with its trailing separator. */
KXAPI void KXCALL VM_FileTempFolder(int string) KX_NOEXCEPT;
/* string becomes the per-user data folder with a trailing separator ($XDG_DATA_HOME, else
   ~/.local/share/); empty when neither is known. */
KXAPI void KXCALL VM_FileApplicationDataFolder(int string) KX_NOEXCEPT;
/* Milliseconds since the system started, wrapping at 32 bits. */
KXAPI int KXCALL Timer(void) KX_NOEXCEPT;
/* The instance of the module that owns the window. */
KXAPI void* KXCALL VM_GethInstance(void* window) KX_NOEXCEPT;


/* ---- Surfaces, current surface and locking ----------------------------------------------- */

#include <stddef.h>
#ifdef __cplusplus
#define KX_LAYOUT_CHECK(cond, what) static_assert(cond, what)
#else
#define KX_LAYOUT_CHECK(cond, what) _Static_assert(cond, what)
#endif

struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirect3DDevice7;

/* Sub-records shared by position with the host; every field is 32 bits. */
typedef struct SurfaceSize {
  int32_t width, height;
  int32_t depth;               /* bits per pixel for screens; stored only, for images */
} SurfaceSize;

typedef struct Viewport {
  int32_t x1, y1;              /* inclusive */
  int32_t x2, y2;              /* exclusive */
} Viewport;

typedef struct LockBuffer {
  int32_t locked;              /* 0 or 1 */
  void* pixels;                /* pixel (0,0) while locked */
  int32_t pitch;               /* bytes per row, may be negative */
  int32_t format;              /* pixel format code 1..5, never changed by locking */
} LockBuffer;

typedef struct ImageType {
  int32_t flags;               /* KX_IMAGE_* creation flags */
  int32_t type;                /* KX_SURFACE_DDRAW, KX_SURFACE_FX or KX_SURFACE_TEXTURE */
} ImageType;

typedef struct FXImage {
  int32_t present;
  int32_t bank;                /* bank holding the pixels */
  int32_t reserved;
  void* pixels;
  int32_t pitch;
  int32_t format;
} FXImage;

enum { KX_BANK_SCREEN = 8, KX_BANK_IMAGE = 9 };
enum { KX_SURFACE_DDRAW = 1, KX_SURFACE_FX = 2, KX_SURFACE_TEXTURE = 4 };
enum { KX_IMAGE_DDRAW = 1, KX_IMAGE_FX = 2, KX_IMAGE_TEXTURE = 4, KX_IMAGE_SYSTEMMEMORY = 0x100 };

/* Screen surface record (bank type 8), filled by the host; the gaps are the host's. */
typedef struct ScreenSurfaceRecord {
  int32_t host0;
  SurfaceSize size;                    /* depth 16, 24 or 32 */
  Viewport viewport;
  LockBuffer lock;                     /* format: the screen's pixel format code */
  int32_t host48[4];
  ImageType imageType;                 /* type 1 */
  struct IDirectDraw7* ddraw;
  int32_t host76;
  struct IDirectDrawSurface7* surface;
  int32_t host84[2];
  struct IDirect3DDevice7* d3dDevice;  /* only to choose texture formats */
} ScreenSurfaceRecord;

/* Image record (bank type 9, 140 bytes). */
typedef struct ImageRecord {
  int32_t created;                     /* 1 once created */
  SurfaceSize size;
  int32_t maskColour;
  int32_t screen;                      /* bank of the screen it was made for */
  LockBuffer lock;                     /* format: the screen's */
  int32_t reserved40[4];
  ImageType imageType;
  struct IDirectDraw7* ddraw;          /* copy of the screen's */
  int32_t ownsSurface;
  struct IDirectDrawSurface7* surface;
  FXImage fx;
  int32_t reserved100[4];
  int32_t ownsTexture;
  struct IDirectDrawSurface7* texture;
  Viewport viewport;
} ImageRecord;

KX_LAYOUT_CHECK(sizeof(void*) == 4, "records hold 32-bit pointers");
KX_LAYOUT_CHECK(offsetof(ScreenSurfaceRecord, size) == 4 && offsetof(ScreenSurfaceRecord, viewport) == 16 &&
                offsetof(ScreenSurfaceRecord, lock) == 32 && offsetof(ScreenSurfaceRecord, imageType) == 64 &&
                offsetof(ScreenSurfaceRecord, ddraw) == 72 && offsetof(ScreenSurfaceRecord, surface) == 80 &&
                offsetof(ScreenSurfaceRecord, d3dDevice) == 92 && sizeof(ScreenSurfaceRecord) == 96,
                "screen surface record layout");
KX_LAYOUT_CHECK(offsetof(ImageRecord, size) == 4 && offsetof(ImageRecord, maskColour) == 16 &&
                offsetof(ImageRecord, screen) == 20 && offsetof(ImageRecord, lock) == 24 &&
                offsetof(ImageRecord, imageType) == 56 && offsetof(ImageRecord, ddraw) == 64 &&
                offsetof(ImageRecord, ownsSurface) == 68 && offsetof(ImageRecord, surface) == 72 &&
                offsetof(ImageRecord, fx) == 76 && offsetof(ImageRecord, reserved100) == 100 &&
                offsetof(ImageRecord, ownsTexture) == 116 && offsetof(ImageRecord, texture) == 120 &&
                offsetof(ImageRecord, viewport) == 124 && sizeof(ImageRecord) == 140,
                "image record layout");
KX_LAYOUT_CHECK(sizeof(LockBuffer) == 16 && sizeof(FXImage) == 24 && sizeof(ImageType) == 8, "sub-records");

/* Makes a valid surface current and sets the rasteriser's viewport from it; clears it otherwise. 0. */
KXAPI int KXCALL KX_SetCurrentSurface(int surface) KX_NOEXCEPT;
/* The current surface, 0 when there is none. */
KXAPI int KXCALL KX_GetCurrentSurface(void) KX_NOEXCEPT;
/* Second source of KX_ImageBltFX: stores a valid surface, else 0; returns what it stored. */
KXAPI int KXCALL KX_SetCurrentBlitFXSurface(int surface) KX_NOEXCEPT;
/* 1 for a screen (type 8) or image (type 9) bank large enough for its record, else 0. */
KXAPI int KXCALL KX_ValidSurface(int surface) KX_NOEXCEPT;
/* Locks through DirectDraw (types 1, 4) or the FX bank (type 2); 1 on success. */
KXAPI int KXCALL KX_LockSurface(int surface) KX_NOEXCEPT;
/* Unlocks a locked surface; 1 on success. */
KXAPI int KXCALL KX_UnLockSurface(int surface) KX_NOEXCEPT;
/* The surface's DirectDraw surface: the screen's, an image's own (type 1) or its texture (type 4). */
KXAPI struct IDirectDrawSurface7* KXCALL KX_GetGfxSurface(int surface) KX_NOEXCEPT;
/* Addresses of the sub-records inside a screen or image record, 0 for other banks. */

/* Address of the LockBuffer inside a screen or image record, 0 for other banks. */
KXAPI LockBuffer* KXCALL KX_GetLockBufferPtr(int surface) KX_NOEXCEPT;
/* Address of the SurfaceSize inside a screen or image record, 0 for other banks. */
KXAPI SurfaceSize* KXCALL KX_GetSurfaceSizePtr(int surface) KX_NOEXCEPT;
/* Address of the Viewport inside a screen or image record, 0 for other banks. */
KXAPI Viewport* KXCALL KX_GetViewportPtr(int surface) KX_NOEXCEPT;
/* Address of the ImageType inside a screen or image record, 0 for other banks. */
KXAPI ImageType* KXCALL KX_GetImageTypePtr(int surface) KX_NOEXCEPT;
/* The FXImage sub-record of an image (bank type 9 only), else 0. */
KXAPI FXImage* KXCALL KX_GetFXImagePtr(int image) KX_NOEXCEPT;
/* SurfaceSize fields, 0 when there is none. */

/* SurfaceSize width, 0 when there is none. */
KXAPI int KXCALL KX_SurfaceWidth(int surface) KX_NOEXCEPT;
/* SurfaceSize height, 0 when there is none. */
KXAPI int KXCALL KX_SurfaceHeight(int surface) KX_NOEXCEPT;
/* SurfaceSize depth, 0 when there is none. */
KXAPI int KXCALL KX_SurfaceDepth(int surface) KX_NOEXCEPT;
/* Pixel address of the surface, locking it for the read when it is not locked; 0 if that fails. */
KXAPI void* KXCALL KX_SurfacePTR(int surface) KX_NOEXCEPT;
/* Pitch of the surface, locking it for the read when it is not locked; 0 if that fails. */
KXAPI int KXCALL KX_SurfacePitch(int surface) KX_NOEXCEPT;
/* Pixel format code while the surface is locked, else 0. */
KXAPI int KXCALL KX_SurfaceFormat(int surface) KX_NOEXCEPT;
/* Orders and clamps the rectangle into the surface's Viewport; its address, or 0. */
KXAPI Viewport* KXCALL KX_SurfaceSetViewport(int surface, int x1, int y1, int x2, int y2) KX_NOEXCEPT;
/* The Viewport address of a valid surface, else 0. */
KXAPI Viewport* KXCALL KX_SurfaceGetViewportPtr(int surface) KX_NOEXCEPT;



/* ---- Rasteriser binding ------------------------------------------------------------------ */
/* VM_OpenMemoryManager loads KX_QRIX.dll and looks its entries up by the rasteriser's own
   decorated names ("_QRIX_ShadeBox@36", "_QRIX_FillRect_Light@24", ...); a name the library
   lacks leaves its entry empty and the commands that need it do nothing. No exports here. */


/* ---- Drawing commands -------------------------------------------------------------------- */

/* Commands draw on the current surface, clipped to its Viewport, and leave its lock state as
   they found it (except the hardware fill of KX_Box). */
/* Fills the current viewport: KX_Box with draw mode 2. */
KXAPI void KXCALL KX_Cls(int colour) KX_NOEXCEPT;
/* One pixel inside the viewport; mode AND 0xFFF0, or solid when that is 0. */
KXAPI void KXCALL KX_Dot(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* KX_Dot into whatever buffer the rasteriser holds: no lock, no target selection. */
KXAPI void KXCALL KX_Dot2(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* Points the rasteriser at the current surface when it is locked. */
KXAPI void KXCALL KX_FastDot_SetCurrentBuffer(void) KX_NOEXCEPT;
/* Straight to the rasteriser, unchecked: the program keeps (x, y) inside the locked buffer. */
KXAPI void KXCALL KX_FastDot(int x, int y, int colour, int mode) KX_NOEXCEPT;
/* Colour at (x, y), 0 outside the viewport. */
KXAPI int KXCALL KX_Point(int x, int y) KX_NOEXCEPT;
/* Colour at (x, y) of the rasteriser's buffer, unchecked. */
KXAPI int KXCALL KX_FastPoint(int x, int y) KX_NOEXCEPT;
/* The rasteriser's run length from (x, y), 0 outside the viewport. */
KXAPI int KXCALL KX_PixelRunLength(int x, int y, int dx, int dy, int colour) KX_NOEXCEPT;
/* Box from (x1, y1) to (x2, y2) exclusive, corners in any order; mode 2 on DirectDraw surfaces
   is a hardware fill, which leaves the surface unlocked. */
KXAPI void KXCALL KX_Box(int x1, int y1, int x2, int y2, int colour, int mode) KX_NOEXCEPT;
/* Four-corner gradient box (c1 top left, c2 top right, c3 bottom right, c4 bottom left) in a
   draw mode; alpha is accepted and not used. */
KXAPI void KXCALL KX_ShadeBox(int x1, int y1, int x2, int y2, int c1, int c2, int c3, int c4, int mode,
                              int alpha) KX_NOEXCEPT;
/* Circle at (x, y) of radius in colour; fill 0 fills it, 1 draws the outline; nothing when its
   box lies beyond an edge. */
KXAPI void KXCALL KX_Circle(int x, int y, int radius, int colour, int fill) KX_NOEXCEPT;
/* Ellipse at (x, y) with radii rx across and ry down; fill 0 fills it, 1 draws the outline, as
   KX_Circle. */
KXAPI void KXCALL KX_Ellipse(int x, int y, int rx, int ry, int colour, int fill) KX_NOEXCEPT;
/* Line between float end points, clipped to the viewport here, drawn by the rasteriser. */
KXAPI void KXCALL KX_Line(float x1, float y1, float x2, float y2, int colour, int mode) KX_NOEXCEPT;
/* The rasteriser's span-buffer shape drawing (row heads, ignored, colour, mode), if it has it. */
KXAPI void KXCALL KX_DrawShape(int rows, int ignored, int colour, int mode) KX_NOEXCEPT;



/* ---- Image lifecycle, blits and effects -------------------------------------------------- */

/* Images belong to a screen and own up to three stores, by creation flag: KX_IMAGE_DDRAW an
   off-screen surface (system memory with KX_IMAGE_SYSTEMMEMORY), KX_IMAGE_FX a pixel bank,
   KX_IMAGE_TEXTURE a texture. Every command refuses a bad index with 0 (-1 for KX_ImageClone). */
/* New image of that size for the screen, its stores cleared to 0; 0 on failure, having released
   whatever it made. */
KXAPI int KXCALL KX_ImageCreate(int screen, int width, int height, int depth, int flags) KX_NOEXCEPT;
/* Releases the image's stores and its bank (its screen becomes current if it was); 1, or 0. */
KXAPI int KXCALL KX_ImageDelete(int image) KX_NOEXCEPT;
/* New image with the same flags and copies of each store; -1 without a living screen, 0 when
   creation failed. */
KXAPI int KXCALL KX_ImageClone(int image) KX_NOEXCEPT;
/* The older clone: a copy of the record with its own surface and its own FX pixels, no texture;
   0 on failure. */
KXAPI int KXCALL KX_ImageClone_ORIGINAL(int image) KX_NOEXCEPT;
/* With what bit 0 and flags bit 1: copies the DirectDraw surface's pixels into the FX image. 0. */
KXAPI int KXCALL KX_ImageSync(int image, int what, int flags) KX_NOEXCEPT;
/* Turns the image into an FX image for good (surface pixels synced first); 1, or 0. */
KXAPI int KXCALL KX_ImagePrepareFX(int image) KX_NOEXCEPT;
/* Sets the mask colour (RGB) and the surfaces' source colour keys to it; 1, or 0. */
KXAPI int KXCALL KX_ImageMaskColour(int image, int colour) KX_NOEXCEPT;
/* The mask colour, 0 for a bad index. */
KXAPI int KXCALL KX_ImageGetMaskColour(int image) KX_NOEXCEPT;
/* Draw to and read from store `type` (1, 2 or 4) when the creation flags have it. 0. */
KXAPI int KXCALL KX_ImageRenderTo(int image, int type) KX_NOEXCEPT;
/* The store drawn to (1, 2 or 4), 0 for a bad index. */
KXAPI int KXCALL KX_ImageGetRenderTo(int image) KX_NOEXCEPT;
/* The creation flags, 0 for a bad index. */
KXAPI int KXCALL KX_ImageGetType(int image) KX_NOEXCEPT;
/* Non-zero: starts caching texture changes and returns flag; 0: stops (no scene to end without a
   Direct3D device) and returns 0. */
KXAPI int KXCALL KX_CacheTexturesChanges(int flag) KX_NOEXCEPT;

/* Blits onto the current surface, clipped to its viewport: DirectDraw's blits when both sides
   have surfaces, else the rasteriser's from the image's FX pixels. masked 1 skips the mask
   colour. Source rectangles are held inside the image; a source without FX pixels draws
   nothing and gives 0. */
/* Copies corners (x1, y1)-(x2, y2) of a surface to (dx, dy) of another; -1 names the current. */
KXAPI void KXCALL KX_SurfaceCopyRect(int source, int x1, int y1, int x2, int y2, int destination, int dx, int dy,
                                     int masked) KX_NOEXCEPT;
/* The whole image at (x, y); 1, or 0 when wholly outside or for a bad index. */
KXAPI int KXCALL KX_ImageBlt(int image, int x, int y, int masked) KX_NOEXCEPT;
/* Rectangle {x1, y1, x2, y2} of the image at (x, y); 1, or 0. */
KXAPI int KXCALL KX_ImageBltRect(int image, const int* rect, int x, int y, int masked) KX_NOEXCEPT;
/* The rasteriser's effect blit of the image's locked pixels (the program locks the source),
   blended with the blit-FX surface when one is set: mask flags, then effect code and three
   parameters as QRIX_BlitFX takes them; 1, or 0. */
KXAPI int KXCALL KX_ImageBltFX(int image, int x, int y, int maskFlags, int ignored, int effect, int colour,
                               int useBlendBuffer, int reserved) KX_NOEXCEPT;
/* columns x rows copies side by side from (x, y). */
KXAPI void KXCALL KX_ImageBltGrid(int image, int x, int y, int columns, int rows, int masked) KX_NOEXCEPT;
/* Copies covering the viewport, one of them at (x, y). */
KXAPI void KXCALL KX_ImageBltTile(int image, int x, int y, int masked) KX_NOEXCEPT;

/* Effects over the image's viewport; the current surface is left as found. */
/* Scales every byte by level / 100. */
KXAPI void KXCALL KX_ImageFade(int image, int level) KX_NOEXCEPT;
/* Grey by luminance. */
KXAPI void KXCALL KX_ImageGreyScale(int image) KX_NOEXCEPT;
/* Mirrors the viewport horizontally and/or vertically (bit 0 of each). */
KXAPI void KXCALL KX_ImageMirror(int image, int horizontal, int vertical) KX_NOEXCEPT;
/* A box over the viewport in the colour and box flags. */
KXAPI void KXCALL KX_ImageRGBMask(int image, int colour, int mode) KX_NOEXCEPT;
/* The rasteriser's phong map from the light at (lightX, lightY). */
KXAPI void KXCALL KX_ImagePhongMap(int image, int lightX, int lightY, int colour, float intensity,
                                   float falloff) KX_NOEXCEPT;
/* The rasteriser's light from (lightX, lightY). */
KXAPI void KXCALL KX_ImageLight(int image, int lightX, int lightY, float intensity, float falloff) KX_NOEXCEPT;
/* Each pixel the 3 x 3 sum around it over divisor (held to -255..255; 0 does nothing), rows and
   columns wrapping inside the viewport. */
KXAPI void KXCALL KX_ImageBlur(int image, float divisor) KX_NOEXCEPT;
/* New size w x sx, h x sy (absolute: floor(sx) x floor(sy)), each at most 4000, every store
   stretched; 1, or 0 (size below 1, or a store that cannot be made: the image is unchanged). */
KXAPI int KXCALL KX_ImageScale(int image, float sx, float sy, int absolute) KX_NOEXCEPT;
/* Moves the picture by (dx, dy), wrapping. */
KXAPI void KXCALL KX_ImageScroll(int image, int dx, int dy, int masked) KX_NOEXCEPT;


/* ---- Window and mouse -------------------------------------------------------------------- */

struct IDirectInputDevice7;

/* Window record (a host-made bank of at least 164 bytes); the gaps are the host's. */
typedef struct WindowRecord {
  int32_t host0[2];
  void* handle;                        /* HWND */
  int32_t host12;
  struct {                             /* a 44-byte WINDOWPLACEMENT, refreshed by the operations */
    uint32_t length, flags, showCmd;
    int32_t minX, minY, maxX, maxY;
    int32_t left, top, right, bottom;  /* rcNormalPosition */
  } placement;
  int32_t host60[25];
  int32_t closeRequests;               /* the host adds one per close request */
} WindowRecord;

/* The screen surface record (bank type 8) with its mouse fields, at least 180 bytes. */
typedef struct ScreenMouseRecord {
  ScreenSurfaceRecord surface;
  int32_t hasMouse;                    /* non-zero when there is a mouse device */
  struct IDirectInputDevice7* mouse;
  int32_t host104[8];
  int32_t frozen;                      /* non-zero: updates leave x, y and their moves alone */
  int32_t host140[2];
  int32_t x, y;                        /* 0 <= x < width, 0 <= y < height */
  int32_t wheel;                       /* accumulated by KX_MouseZ */
  int32_t buttons;                     /* bit 0 button 1 .. bit 3 button 4 */
  int32_t moveX, moveY, moveZ;         /* of the last update */
  int32_t acquired;
} ScreenMouseRecord;

KX_LAYOUT_CHECK(offsetof(WindowRecord, handle) == 8 && offsetof(WindowRecord, placement) == 16 &&
                offsetof(WindowRecord, placement.left) == 44 && offsetof(WindowRecord, placement.bottom) == 56 &&
                offsetof(WindowRecord, closeRequests) == 160 && sizeof(WindowRecord) == 164,
                "window record layout");
KX_LAYOUT_CHECK(offsetof(ScreenMouseRecord, hasMouse) == 96 && offsetof(ScreenMouseRecord, mouse) == 100 &&
                offsetof(ScreenMouseRecord, frozen) == 136 && offsetof(ScreenMouseRecord, x) == 148 &&
                offsetof(ScreenMouseRecord, wheel) == 156 && offsetof(ScreenMouseRecord, buttons) == 160 &&
                offsetof(ScreenMouseRecord, moveX) == 164 && offsetof(ScreenMouseRecord, acquired) == 176 &&
                sizeof(ScreenMouseRecord) == 180,
                "screen mouse fields");

/* Window record operations; index 0 or a bank too small for the record does nothing (0). */
KXAPI void KXCALL KX_PositionWindow(int window, int x, int y) KX_NOEXCEPT;
/* Sizes the window to width x height. */
KXAPI void KXCALL KX_SizeWindow(int window, int width, int height) KX_NOEXCEPT;
/* Centres the window on the usable display, keeping its size. */
KXAPI void KXCALL KX_CenterWindow(int window) KX_NOEXCEPT;
/* Places the window over the whole usable display. */
KXAPI void KXCALL KX_FullScreenWindow(int window) KX_NOEXCEPT;
/* Left edge of the window (its placement refreshed into the record first). */
KXAPI int KXCALL KX_GetWindowX(int window) KX_NOEXCEPT;
/* Top edge of the window. */
KXAPI int KXCALL KX_GetWindowY(int window) KX_NOEXCEPT;
/* Width of the window. */
KXAPI int KXCALL KX_GetWindowWidth(int window) KX_NOEXCEPT;
/* Height of the window. */
KXAPI int KXCALL KX_GetWindowHeight(int window) KX_NOEXCEPT;
/* The window handle (HWND) the record names. */
KXAPI void* KXCALL KX_GetWindowHandle(int window) KX_NOEXCEPT;
/* 1 and one close request fewer when there is one, else 0. */
KXAPI int KXCALL KX_GetWindowClose(int window) KX_NOEXCEPT;
/* The title (at most 1023 characters) into the string, grown to 1024 first. */
KXAPI void KXCALL KX_GetWindowTitle(int window, int string) KX_NOEXCEPT;
/* Titles the window with the string's characters. */
KXAPI void KXCALL KX_SetWindowTitle(int window, int string) KX_NOEXCEPT;

/* Raw window handle operations. */
KXAPI int KXCALL KX_PositionHWND(void* hwnd, int x, int y) KX_NOEXCEPT;
/* Left edge of the window by handle. */
KXAPI int KXCALL KX_GetHWNDX(void* hwnd) KX_NOEXCEPT;
/* Top edge of the window by handle. */
KXAPI int KXCALL KX_GetHWNDY(void* hwnd) KX_NOEXCEPT;
/* Places the window at (x, y) with the size; the result of SetWindowPlacement. */
KXAPI int KXCALL KX_ShapeHWND(void* hwnd, int x, int y, int width, int height) KX_NOEXCEPT;
/* The window's application instance, kept as the process's; 0 for a zero handle. */
KXAPI void* KXCALL KX_GetHinstance(void* hwnd) KX_NOEXCEPT;

/* Mouse operations on a screen record; index 0, a bad index or no device: 0. */
KXAPI int KXCALL KX_MouseAquire(int screen) KX_NOEXCEPT;
/* Reads the device: moves, clamped position, wheel move, buttons; 1 on success. */
KXAPI int KXCALL KX_MouseUpdateInputState(int screen) KX_NOEXCEPT;
/* Button bits of the last update, 0 when not positive. */
KXAPI int KXCALL KX_MouseButton(int screen) KX_NOEXCEPT;
/* Mouse x, 0 <= x < screen width. */
KXAPI int KXCALL KX_MouseX(int screen) KX_NOEXCEPT;
/* Mouse y, 0 <= y < screen height. */
KXAPI int KXCALL KX_MouseY(int screen) KX_NOEXCEPT;
/* Adds the last wheel move to the accumulated wheel value and returns it. */
KXAPI int KXCALL KX_MouseZ(int screen) KX_NOEXCEPT;
/* The last move, cleared by the read. */
KXAPI int KXCALL KX_MouseMoveX(int screen) KX_NOEXCEPT;
/* The last y move, cleared by the read. */
KXAPI int KXCALL KX_MouseMoveY(int screen) KX_NOEXCEPT;
/* The last wheel move, cleared by the read. */
KXAPI int KXCALL KX_MouseMoveZ(int screen) KX_NOEXCEPT;

/* The first function key held down, 1 (F1) to 12 (F12), from the key-state table; 0 for none. */
KXAPI int KXCALL KX_KeyStateFKEYS(void) KX_NOEXCEPT;
/* Entry n of the debug table (64 entries, nothing fills them); 0 outside it. */
KXAPI int KXCALL KX_WindowDebug(int n) KX_NOEXCEPT;
/* KX_WindowDebug under its second name. */
KXAPI int KXCALL KX_WindowDebug2(int n) KX_NOEXCEPT;

/* Our addition: the key-state table, 256 entries of 8 bytes indexed by DirectInput key code; an
   entry's first 32-bit word is 0 while its key is held down and 1 while it is up. The host
   writes it (all up at start-up, then from the window's keyboard); it starts zero-filled. */
KXAPI void* KXCALL KX_KeyStateTable(void) KX_NOEXCEPT;


/* ---- Image loading ----------------------------------------------------------------------- */

/* Reads a BMP, TGA or PNG file (name: a string) into a new plain bank of pixels, rows top first
   without padding, in the depth code's layout: 32 = words 0xAARRGGBB, 24 = bytes red, green,
   blue, 15 = the file's 16-bit words. The bank's number, or 0 for a missing or refused file. */
KXAPI int KXCALL VM_Image_Load(int name) KX_NOEXCEPT;
/* The last load: 0 width, 1 height, 2 depth code, 3 palette entries (BMP of 8 bits or less);
   all 0 after a refused file; any other `which` gives 0. */
KXAPI int KXCALL VM_Image_QueryLastLoad(int which) KX_NOEXCEPT;

/* ---- Tile maps, mesh projection and geometry --------------------------------------------- */

/* A map (bank type 13) is a numbered set of levels 0..levels; each level (bank type 14) owns a
   cell bank of (width + 1) x (height + 1) 32-bit cells. */
enum { KX_BANK_MAP = 13, KX_BANK_MAP_LEVEL = 14 };

typedef struct MapRecord {
  int32_t reserved0, reserved4;        /* 0 */
  int32_t levels;                      /* L: level numbers 0..L are valid */
  int32_t levelTable;                  /* bank of L + 1 ints, each a level bank or 0 */
} MapRecord;

typedef struct MapLevelRecord {
  int32_t one;                         /* 1 */
  int32_t reserved4;
  int32_t width, height;
  int32_t reserved16;
  int32_t cells;                       /* bank of (width + 1) x (height + 1) cells */
  int32_t reserved24;
} MapLevelRecord;

KX_LAYOUT_CHECK(offsetof(MapRecord, levels) == 8 && offsetof(MapRecord, levelTable) == 12 && sizeof(MapRecord) == 16,
                "map record layout");
KX_LAYOUT_CHECK(offsetof(MapLevelRecord, width) == 8 && offsetof(MapLevelRecord, height) == 12 &&
                offsetof(MapLevelRecord, cells) == 20 && sizeof(MapLevelRecord) == 28,
                "map level record layout");

/* A new map with levels 0..L and an empty level table; 0 for L < 0 or when it cannot be made. */
KXAPI int KXCALL KX_MapCreate(int ignored, int levels) KX_NOEXCEPT;
/* Frees the map with its level table, levels and cell banks; 1 when it was a map, else 0. */
KXAPI int KXCALL KX_MapDelete(int map) KX_NOEXCEPT;
/* Replaces level n by a new width x height level, or only removes it when removeOnly != 0. 0. */
KXAPI int KXCALL KX_MapCreateLevel(int map, int level, int width, int height, int removeOnly) KX_NOEXCEPT;
/* Frees level n and its cell bank. 0. */
KXAPI int KXCALL KX_MapDeleteLevel(int map, int level) KX_NOEXCEPT;
/* Address of level n's record, 0 when there is none. */
KXAPI MapLevelRecord* KXCALL KX_MapGetLevelPtr(int map, int level) KX_NOEXCEPT;
/* L of the map, 0 for a bad index. */
KXAPI int KXCALL KX_MapGetLevels(int map) KX_NOEXCEPT;
/* Width or height of level n, 0 when there is none. */
KXAPI int KXCALL KX_MapGetLevelWidth(int map, int level) KX_NOEXCEPT;
/* Height of level n, 0 when there is none. */
KXAPI int KXCALL KX_MapGetLevelHeight(int map, int level) KX_NOEXCEPT;

/* Angle and segment maths on 32-bit floats, angles in degrees. */

/* Radians to degrees with the single-precision constant 57.295776. */
KXAPI float KXCALL Math_fRadToDegree(float radians) KX_NOEXCEPT;
/* Degrees to radians with the single-precision constant 0.017453292. */
KXAPI float KXCALL Math_fDegreeToRad(float degrees) KX_NOEXCEPT;
/* -1, 0 or 1. */
KXAPI int KXCALL Math_SgnL(int n) KX_NOEXCEPT;
/* Ceiling as an integer (out of range: INT32_MIN). */
KXAPI int KXCALL Math_Ceil(float f) KX_NOEXCEPT;
/* Floor as an integer (out of range: INT32_MIN). */
KXAPI int KXCALL Math_Floor(float f) KX_NOEXCEPT;
/* a modulo 360, negative remainders moved up by 360. */
KXAPI float KXCALL Math_WrapAngle(float a) KX_NOEXCEPT;
/* Cosine of degrees (taken to radians with the double constant 0.017453292519444445). */
KXAPI float KXCALL Math_CosH(float a) KX_NOEXCEPT;
/* Sine of degrees. */
KXAPI float KXCALL Math_SinH(float a) KX_NOEXCEPT;
/* Tangent of degrees. */
KXAPI float KXCALL Math_TanH(float a) KX_NOEXCEPT;
/* Direction from point 1 to point 2 in [0, 360). */
KXAPI float KXCALL Math_GetAngle2D(float x1, float y1, float x2, float y2) KX_NOEXCEPT;
/* The smaller angle between a and b, 0..180. */
KXAPI float KXCALL Math_AngleDifference(float a, float b) KX_NOEXCEPT;
/* 0 within the tolerance ahead, else 1 or -1: the way to turn from current towards target. */
KXAPI float KXCALL Math_TurnDirection(float current, float target, float tolerance) KX_NOEXCEPT;
/* Math_TurnDirection from the wrapped heading towards point 2. */
KXAPI float KXCALL Math_RotateToPoint(float x1, float y1, float angle, float x2, float y2, float tolerance) KX_NOEXCEPT;
/* 1 when the segments (four floats x1, y1, x2, y2 each) cross, ends included; 0 when not or parallel. */
KXAPI int KXCALL Math_LinesHit(const float* line1, const float* line2) KX_NOEXCEPT;
/* As Math_LinesHit, storing the crossing point (two floats) when they cross. */
KXAPI int KXCALL Math_LinesIntersect(const float* line1, const float* line2, float* point) KX_NOEXCEPT;

/* Mesh records, shared by position with the host and plug-ins. */
typedef struct MeshRecord {
  int32_t reserved0, reserved4;
  int32_t vertexCount;
  int32_t reserved12;
  int32_t vertices;                    /* bank of vertexCount MeshVertex records */
  int32_t faceCount;                   /* must be above 0 */
  int32_t reserved24;
  int32_t faces;                       /* bank of faceCount MeshFace records */
  int32_t reserved32;
  int32_t windingCull;                 /* non-zero: drop triangles whose orientation is above 0 */
} MeshRecord;

typedef struct MeshVertex {
  float x, y, z;
  int32_t carried[3];                  /* copied into the projected vertex cache */
} MeshVertex;

typedef struct MeshCorner {
  int32_t vertex;                      /* index into the vertex array */
  int32_t values[3];                   /* copied into the triangle cache */
  int32_t unused;
} MeshCorner;

typedef struct MeshFace {
  int32_t corners;                     /* 3 or 4; other counts yield nothing */
  MeshCorner corner[4];
} MeshFace;

typedef struct MeshCamera {
  int32_t reserved0;
  float x, y, z;
  float a, b, c;                       /* degrees */
  int32_t reserved28[3];
  int32_t mode;                        /* 0 or 1 */
  int32_t noRotation;                  /* mode 0: non-zero leaves the vertices unrotated */
  float focalX, focalY;
  float centreX, centreY;
} MeshCamera;

/* Projected vertex cache entry i belongs to vertex i. */
typedef struct ProjectedVertex {
  float screenX, screenY;
  float rawX, rawY;                    /* written only by the untransformed form */
  float depth;
  int32_t carried[3];
} ProjectedVertex;

/* Triangle cache: three corners per triangle. */
typedef struct TriangleCorner {
  float screenX, screenY, depth;
  int32_t unused3;
  int32_t value3;                      /* the face corner's third value */
  int32_t unused5;
  int32_t value1, value2;              /* the face corner's first and second values */
} TriangleCorner;

KX_LAYOUT_CHECK(offsetof(MeshRecord, vertexCount) == 8 && offsetof(MeshRecord, vertices) == 16 &&
                offsetof(MeshRecord, faceCount) == 20 && offsetof(MeshRecord, faces) == 28 &&
                offsetof(MeshRecord, windingCull) == 36 && sizeof(MeshRecord) == 40,
                "mesh record layout");
KX_LAYOUT_CHECK(sizeof(MeshVertex) == 24 && sizeof(MeshCorner) == 20 && sizeof(MeshFace) == 84 &&
                offsetof(MeshFace, corner) == 4, "vertex and face layout");
KX_LAYOUT_CHECK(offsetof(MeshCamera, x) == 4 && offsetof(MeshCamera, a) == 16 && offsetof(MeshCamera, mode) == 40 &&
                offsetof(MeshCamera, noRotation) == 44 && offsetof(MeshCamera, focalX) == 48 &&
                offsetof(MeshCamera, centreX) == 56 && sizeof(MeshCamera) == 64,
                "camera record layout");
KX_LAYOUT_CHECK(sizeof(ProjectedVertex) == 32 && offsetof(ProjectedVertex, depth) == 16 &&
                sizeof(TriangleCorner) == 32 && offsetof(TriangleCorner, value3) == 16 &&
                offsetof(TriangleCorner, value1) == 24, "cache entry layouts");

enum { KX_VERTEX_CACHE_ENTRIES = 100000, KX_TRIANGLE_CACHE_ENTRIES = 300000 };
enum { KX_MESH_NEAR = 1, KX_MESH_FAR = 70000 };

/* Projects every vertex of the mesh into the vertex cache (project = 0: camera-relative only;
   a camera may then be 0). A mesh of more than 100000 vertices is refused. 1. */
KXAPI int KXCALL VM_MeshProjectVertex(int mesh, const MeshCamera* camera, int project) KX_NOEXCEPT;
/* Projects the mesh (through the camera when one is given) and writes its visible faces into
   the triangle cache; the number of corners written (3 per triangle), 0 for a bad mesh. */
KXAPI int KXCALL VM_MeshTranslateToVertexCache(int mesh, const MeshCamera* camera) KX_NOEXCEPT;
/* Our addition: the caches' addresses and sizes in entries (cache 0 the projected vertices,
   cache 1 the triangle corners); 0 for another number. */
KXAPI void* KXCALL VM_MeshCachePtr(int cache) KX_NOEXCEPT;
/* Entries of cache 0 (100000) or 1 (300000); 0 for another number. */
KXAPI int KXCALL VM_MeshCacheEntries(int cache) KX_NOEXCEPT;


#endif
