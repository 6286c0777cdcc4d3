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


/* ---- Memory manager and banks ------------------------------------------------------------ */


/* ---- Raw memory, item lists and sorting -------------------------------------------------- */


/* ---- Strings: representation and core operations ----------------------------------------- */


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
