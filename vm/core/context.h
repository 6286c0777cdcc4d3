// Stack primitives and variable-table views shared by the context accessors and the interpreter.
#pragma once
#include <cstddef>
#include <cstdint>
#include "kx_vm.h"
#include "numeric.h"

static_assert(offsetof(ProgramContext, code) == 0 && offsetof(ProgramContext, intVars) == 4 &&
              offsetof(ProgramContext, floatVars) == 8 && offsetof(ProgramContext, reserved0) == 12 &&
              offsetof(ProgramContext, stackMax) == 16 && offsetof(ProgramContext, stackCount) == 20 &&
              offsetof(ProgramContext, stack) == 24 && offsetof(ProgramContext, pc) == 28 &&
              offsetof(ProgramContext, executedCycles) == 32 &&
              offsetof(ProgramContext, lastExecutionState) == 36 && offsetof(ProgramContext, reserved1) == 40 &&
              offsetof(ProgramContext, codeWords) == 44 && offsetof(ProgramContext, intCount) == 48 &&
              offsetof(ProgramContext, floatCount) == 52 && offsetof(ProgramContext, decoded) == 56,
              "ProgramContext layout is shared with hosts");
static_assert(sizeof(StackEntry) == 12 && offsetof(StackEntry, kind) == 4 && offsetof(StackEntry, value) == 8,
              "a stack entry is three words");

#define KX_INLINE inline __attribute__((always_inline))

namespace kx {

// The program most recently passed to VM_Execute; its tables feed VM_Stack_Push_Variable.
extern ProgramContext* current_program;

// The variable tables of one program with their sizes (0 when a table is missing).
struct Tables {
  int32_t* ints;
  float* floats;
  uint32_t int_count;
  uint32_t float_count;
};

inline Tables tables_of(const ProgramContext* ctx) {
  return {ctx->intVars, ctx->floatVars, ctx->intVars ? uint32_t(ctx->intCount) : 0u,
          ctx->floatVars ? uint32_t(ctx->floatCount) : 0u};
}

// A reference as arithmetic, logic and comparisons read it: VT_INT names the integer table,
// every other tag the float table.
KX_INLINE bool ref_ok(const Tables& v, int tag, int index) {
  return uint32_t(index) < (tag == VT_INT ? v.int_count : v.float_count);
}

// A reference as the stack transfers read it: VT_INT and VT_FLOAT name a table, other tags none.
KX_INLINE bool transfer_ok(const Tables& v, int tag, int index) {
  if (tag == VT_INT) return uint32_t(index) < v.int_count;
  if (tag == VT_FLOAT) return uint32_t(index) < v.float_count;
  return true;
}

// The stack primitives work on (storage, count, capacity) so the interpreter can keep the count
// in a local during a slice. Storage is null only with a capacity of 0.
KX_INLINE void push_entry(StackEntry* stack, int& count, int max, int kind, int value) {
  if (count >= max) return;  // a full stack drops the push
  StackEntry& e = stack[count++];
  e.kind = kind;
  e.value = value;
}

// Pushes a variable as VM_Stack_Push_Variable does; the caller has checked it with transfer_ok.
KX_INLINE void push_variable(StackEntry* stack, int& count, int max, const Tables& v, int tag, int index) {
  if (count >= max) return;
  StackEntry& e = stack[count++];
  if (tag == VT_INT) {
    e.kind = SK_INT;
    e.value = v.ints[index];
  } else if (tag == VT_FLOAT) {
    e.kind = SK_FLOAT;
    e.value = float_to_int(v.floats[index]);
  } else if (tag == VT_PLACEHOLDER) {
    e.kind = SK_PLACEHOLDER;
    e.value = 0;
  }  // any other tag: the slot is counted and keeps what it held
}

KX_INLINE int top_kind(const StackEntry* stack, int count) { return count > 0 ? stack[count - 1].kind : -1; }

KX_INLINE int pop_address(StackEntry* stack, int& count) {
  if (top_kind(stack, count) != SK_ADDRESS) return 0;
  return stack[--count].value;
}

KX_INLINE int pop_int(StackEntry* stack, int& count) {
  int k = top_kind(stack, count);
  if (k != SK_INT && k != SK_ADDRESS) return 0;
  return stack[--count].value;
}

KX_INLINE float pop_float(StackEntry* stack, int& count) {
  if (top_kind(stack, count) != SK_FLOAT) return 0.0f;
  return float(stack[--count].value);
}

}  // namespace kx
