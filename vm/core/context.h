// Stack primitives shared by the context accessors and the interpreter.
#pragma once
#include <cstddef>
#include "kx_vm.h"
#include "numeric.h"

static_assert(offsetof(ProgramContext, code) == 0 && offsetof(ProgramContext, intVars) == 4 &&
              offsetof(ProgramContext, floatVars) == 8 && offsetof(ProgramContext, stackMax) == 16 &&
              offsetof(ProgramContext, stackCount) == 20 && offsetof(ProgramContext, stack) == 24 &&
              offsetof(ProgramContext, pc) == 28 && offsetof(ProgramContext, executedCycles) == 32 &&
              offsetof(ProgramContext, lastExecutionState) == 36 && offsetof(ProgramContext, codeWords) == 44,
              "ProgramContext layout is shared with hosts");
static_assert(sizeof(StackEntry) == 12, "a stack entry is three words");

namespace kx {

// The program most recently passed to VM_Execute; its tables feed VM_Stack_Push_Variable.
extern ProgramContext* current_program;

inline void push_entry(ProgramContext* ctx, int kind, int value) {
  if (!ctx->stack || ctx->stackCount >= ctx->stackMax) return;  // a full stack drops the push
  StackEntry& e = ctx->stack[ctx->stackCount++];
  e.kind = kind;
  e.value = value;
}

inline int top_kind(const ProgramContext* ctx) {
  return ctx->stackCount > 0 ? ctx->stack[ctx->stackCount - 1].kind : -1;
}

inline int pop_address(ProgramContext* ctx) {
  if (top_kind(ctx) != SK_ADDRESS) return 0;
  return ctx->stack[--ctx->stackCount].value;
}

inline int pop_int(ProgramContext* ctx) {
  int k = top_kind(ctx);
  if (k != SK_INT && k != SK_ADDRESS) return 0;
  return ctx->stack[--ctx->stackCount].value;
}

inline float pop_float(ProgramContext* ctx) {
  if (top_kind(ctx) != SK_FLOAT) return 0.0f;
  return float(ctx->stack[--ctx->stackCount].value);
}

inline void push_variable(ProgramContext* ctx, const int32_t* ints, const float* floats, int tag, int index) {
  if (!ctx->stack || ctx->stackCount >= ctx->stackMax) return;
  StackEntry& e = ctx->stack[ctx->stackCount++];
  switch (tag) {
    case VT_INT: e.kind = SK_INT; e.value = ints[index]; break;
    case VT_FLOAT: e.kind = SK_FLOAT; e.value = float_to_int(floats[index]); break;
    case VT_PLACEHOLDER: e.kind = SK_PLACEHOLDER; e.value = 0; break;
    default: break;  // the slot is counted but left as it was
  }
}

}  // namespace kx
