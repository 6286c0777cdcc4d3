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


/* ---- File services ----------------------------------------------------------------------- */


/* ---- Surfaces, current surface and locking ----------------------------------------------- */


/* ---- Rasteriser binding ------------------------------------------------------------------ */


/* ---- Drawing commands -------------------------------------------------------------------- */


/* ---- Image lifecycle, blits and effects -------------------------------------------------- */


/* ---- Window and mouse -------------------------------------------------------------------- */


/* ---- Image loading ----------------------------------------------------------------------- */


/* ---- Tile maps, mesh projection and geometry --------------------------------------------- */


#endif
