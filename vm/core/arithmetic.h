// What an instruction computes and how a slice opens, once for both interpreters (the decoded
// fast path in interpreter.cpp and the reference in interpreter_reference.cpp), so the two
// cannot drift apart.
#pragma once
#include <cstdint>
#include "context.h"
#include "numeric.h"

namespace kx {

// Integer division: dividing by 0 gives 0; INT_MIN / -1 wraps to INT_MIN instead of trapping.
KX_INLINE int32_t div_int(int32_t a, int32_t b) { return b == 0 ? 0 : b == -1 ? int32_t(0u - uint32_t(a)) : a / b; }
// Float division: dividing by 0 gives 0.
KX_INLINE float div_float(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

// Stores into a reference the caller has checked: an integer result into a float variable is
// converted, a float result into an integer variable truncated (the processor's conversion).
KX_INLINE void store_int(int32_t* ints, float* floats, int tag, int index, int32_t r) {
  if (tag == VT_INT) ints[index] = r;
  else floats[index] = float(r);
}
KX_INLINE void store_float(int32_t* ints, float* floats, int tag, int index, float r) {
  if (tag == VT_INT) ints[index] = float_to_int(r);
  else floats[index] = r;
}
KX_INLINE void store_int(const Tables& v, int tag, int index, int32_t r) { store_int(v.ints, v.floats, tag, index, r); }
KX_INLINE void store_float(const Tables& v, int tag, int index, float r) { store_float(v.ints, v.floats, tag, index, r); }

// Opens a slice: the context becomes the current program and its state "budget spent" until
// something else happens. False when the budget leaves nothing to run (no cycles used).
KX_INLINE bool open_slice(ProgramContext* ctx, int budget) {
  current_program = ctx;
  ctx->lastExecutionState = XS_BUDGET_SPENT;
  if (budget > 0) return true;
  ctx->executedCycles = 0;
  return false;
}

// The stack count a slice starts from, pulled into 0..stackMax (a count the accessors cannot
// make, but a host can write).
KX_INLINE int slice_stack_count(const ProgramContext* ctx) {
  const int stack_max = ctx->stack ? ctx->stackMax : 0;
  const int sp = ctx->stack ? ctx->stackCount : 0;
  return sp < 0 ? 0 : sp > stack_max ? stack_max : sp;
}

}  // namespace kx
