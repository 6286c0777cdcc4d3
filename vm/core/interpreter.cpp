// VM_Execute: runs a slice from the decoded form of the image, decoding each instruction the
// first time execution reaches it; the reference runs the instructions without a handler here.
#include <cstdint>
#include "arithmetic.h"
#include "context.h"
#include "interpreter.h"
#include "numeric.h"
#include "opcode_info.h"
#include "jit/jit.h"

using kx::div_float;
using kx::div_int;
using kx::store_int;

// Runs from word `start` until the budget is spent or an instruction is handed to the host;
// returns the position to continue at. Cross-jumping would merge the handlers' dispatches into
// one indirect jump, which predicts far worse.
KXAPI __attribute__((optimize("no-crossjumping", "no-gcse"))) int KXCALL
VM_Execute(ProgramContext* ctx, int start, int budget) noexcept {
  if (!ctx) return start;
  auto* const d = static_cast<kx::DecodedImage*>(ctx->decoded);
  int32_t* const code = ctx->code;
  if (!d || !code || d->words != ctx->codeWords) return kx::reference_execute(ctx, start, budget);

  static const void* const labels[kx::H_COUNT] = {
#define KX_DECODED_LABEL(name) &&L_##name,
      KX_DECODED_HANDLERS(KX_DECODED_LABEL)
#undef KX_DECODED_LABEL
  };

  // kx::open_slice and kx::slice_stack_count written out: through the helpers this function's
  // hot loop measured up to a sixth slower (code layout), though the work is the same.
  kx::current_program = ctx;
  ctx->lastExecutionState = XS_BUDGET_SPENT;
  if (budget <= 0) {
    ctx->executedCycles = 0;
    return start;
  }

  const int code_words = d->words;
  const kx::Tables v = kx::tables_of(ctx);
  kx::Slot* const slots = d->slots;
  // A new image or new table sizes invalidate every slot; a poke only the decoded ones.
  if (d->built_for != code || d->int_count != v.int_count || d->float_count != v.float_count) {
    for (int p = 0; p <= code_words; ++p) slots[p].handler = labels[kx::H_DECODE];
    d->built_for = code;
    d->int_count = v.int_count;
    d->float_count = v.float_count;
    d->lo = INT32_MAX;
    d->hi = -1;
    d->reach = 0;
    d->stale = 0;
    if (d->jit) kx::jit_discard(*d->jit, code_words);
  } else if (d->stale) {
    for (int p = d->lo; p <= d->hi; ++p) slots[p].handler = labels[kx::H_DECODE];
    d->lo = INT32_MAX;
    d->hi = -1;
    d->reach = 0;
    d->stale = 0;
    if (d->jit) kx::jit_discard(*d->jit, code_words);  // compiled runs are decoded slots too
  }
  code[code_words] = KX_OPCODE_FIRST - 1;  // the stop word the reference relies on

  // Hot state lives in locals for the whole slice; the stack count is written back on exit.
  int32_t* const ints = v.ints;
  float* const floats = v.floats;
  StackEntry* const stack = ctx->stack;
  const int stack_max = stack ? ctx->stackMax : 0;
  int sp = stack ? ctx->stackCount : 0;
  if (sp < 0 || sp > stack_max) sp = sp < 0 ? 0 : stack_max;  // a count the accessors cannot make
  int pc = start;
  int left = budget;
  kx::Slot* s;
  uint32_t* const heat = d->jit ? d->jit->heat : nullptr;
  // Compiled code keeps variables in registers and reads pushed values from their variables: it
  // runs only on tables and a stack that do not overlap (as VM_AllocProgram makes them) and a
  // capacity the accessors can make.
  const bool compiled_ok = heat && stack_max >= 0 && kx::apart(ints, v.int_count * 4, floats, v.float_count * 4) &&
                           kx::apart(ints, v.int_count * 4, stack, size_t(stack_max) * sizeof(StackEntry)) &&
                           kx::apart(floats, v.float_count * 4, stack, size_t(stack_max) * sizeof(StackEntry));

#define DISPATCH() goto* s->handler
  // After a counted instruction: one unit used, and the slice ends when none is left. At every
  // dispatch at least one unit is left, so the unit just used may have been the last.
#define COUNTED()                                                                      \
  do {                                                                                 \
    if (--left == 0) goto spent;                                                       \
    DISPATCH();                                                                        \
  } while (0)
#define STEP(name) s += kx::op::words_##name
  // A counted instruction that continues at a position found at run time (pc).
#define COUNTED_AT_PC()                                                                \
  do {                                                                                 \
    if (uint32_t(pc) > uint32_t(code_words)) {                                         \
      if (--left == 0) goto done;                                                      \
      goto handoff;                                                                    \
    }                                                                                  \
    s = slots + pc;                                                                    \
    COUNTED();                                                                         \
  } while (0)

  // A backward jump to t: t heads a loop, compiled once it has run often enough (a count past
  // the threshold is never counted on, so an entry is not compiled again).
#define HOT(t)                                                                         \
  do {                                                                                 \
    kx::Slot* const hot_ = (t);                                                        \
    if (heat && hot_ <= s && heat[hot_ - slots] < kx::jit_threshold &&                 \
        ++heat[hot_ - slots] == kx::jit_threshold &&                                   \
        kx::jit_compile(*d, code, v, int(hot_ - slots)))                               \
      hot_->handler = labels[kx::H_COMPILED];                                          \
  } while (0)

  if (uint32_t(pc) > uint32_t(code_words)) goto handoff;
  s = slots + pc;
  DISPATCH();

L_COMPILED : {
  const int at = int(s - slots);
  if (__builtin_expect(!compiled_ok, 0)) goto* labels[d->jit->head[at]];
  kx::JitFrame f{ints, floats, stack, left, sp, stack_max, 0};
  d->jit->entry[at](&f);
  left = f.left;
  sp = f.sp;
  pc = f.pc;
  if (left == 0) goto done;
  // The entry's own instruction left at once (its quick form did not apply): decoded it runs.
  if (pc == at) goto* labels[d->jit->head[at]];
  s = slots + pc;
  DISPATCH();
}

L_DECODE:
  s->handler = labels[kx::decode_at(*d, code, v, int(s - slots))];
  DISPATCH();
L_HANDOFF:
  pc = int(s - slots);
  goto handoff;
L_GENERIC : {
  const kx::RefRun r = kx::reference_run<true>(ctx, int(s - slots), left, sp);
  left = r.left;
  sp = r.sp;
  pc = r.pc;
  if (r.state == XS_HANDOFF) goto handoff;
  if (r.state == XS_BUDGET_SPENT) goto done;
  s = slots + pc;
  DISPATCH();
}

  // ---- moves and arithmetic: uncounted ----
L_MOVE_II:
  ints[s->a] = ints[s->b];
  STEP(OP_MOVE);
  DISPATCH();
L_MOVE_IF:
  ints[s->a] = kx::float_to_int(floats[s->b]);
  STEP(OP_MOVE);
  DISPATCH();
L_MOVE_FI:
  floats[s->a] = float(ints[s->b]);
  STEP(OP_MOVE);
  DISPATCH();
L_MOVE_FF:
  floats[s->a] = floats[s->b];
  STEP(OP_MOVE);
  DISPATCH();

#define THREE(label, table, expr, op)                                                  \
  label : {                                                                            \
    const auto x = table[s->b], y = table[s->c];                                       \
    table[s->a] = (expr);                                                              \
    STEP(op);                                                                          \
    DISPATCH();                                                                        \
  }
  THREE(L_ADD_III, ints, kx::wrap_add(x, y), OP_ADD)
  THREE(L_SUB_III, ints, kx::wrap_sub(x, y), OP_SUB)
  THREE(L_MUL_III, ints, kx::wrap_mul(x, y), OP_MUL)
  THREE(L_DIV_III, ints, div_int(x, y), OP_DIV)
  THREE(L_ADD_FFF, floats, x + y, OP_ADD)
  THREE(L_SUB_FFF, floats, x - y, OP_SUB)
  THREE(L_MUL_FFF, floats, x * y, OP_MUL)
  THREE(L_DIV_FFF, floats, div_float(x, y), OP_DIV)
  THREE(L_ADD_INT, ints, kx::wrap_add(x, y), OP_ADD_INT)
  THREE(L_SUB_INT, ints, kx::wrap_sub(x, y), OP_SUB_INT)
  THREE(L_MUL_INT, ints, kx::wrap_mul(x, y), OP_MUL_INT)
  THREE(L_DIV_INT, ints, div_int(x, y), OP_DIV_INT)
#undef THREE

  // An integer sum or difference followed by the integer loop step: one dispatch for both.
#define THEN_NEXT(label, expr)                                                         \
  label : {                                                                            \
    const int32_t x = ints[s->b], y = ints[s->c];                                      \
    ints[s->a] = (expr);                                                               \
    const int32_t n = kx::wrap_add(ints[s->n], 1);                                     \
    if (__builtin_expect(n > ints[s->e], 0)) {                                         \
      s += kx::op::words_OP_ADD + kx::op::words_OP_NEXT;                               \
    } else {                                                                           \
      ints[s->n] = n;                                                                  \
      HOT(s->target);                                                                  \
      s = s->target;                                                                   \
    }                                                                                  \
    COUNTED();                                                                         \
  }
  THEN_NEXT(L_ADD_III_NEXT, kx::wrap_add(x, y))
  THEN_NEXT(L_SUB_III_NEXT, kx::wrap_sub(x, y))
#undef THEN_NEXT

  // ---- counted single-variable updates ----
L_INC_I:
  ints[s->a] = kx::wrap_add(ints[s->a], 1);
  STEP(OP_INC);
  COUNTED();
L_DEC_I:
  ints[s->a] = kx::wrap_sub(ints[s->a], 1);
  STEP(OP_DEC);
  COUNTED();
L_INC_F:
  floats[s->a] += 1.0f;
  STEP(OP_INC);
  COUNTED();
L_DEC_F:
  floats[s->a] -= 1.0f;
  STEP(OP_DEC);
  COUNTED();

  // ---- jumps and loops ----
L_GOTO:
  HOT(s->target);
  s = s->target;
  COUNTED();
L_GOSUB:
  kx::push_entry(stack, sp, stack_max, SK_ADDRESS, s->c);
  s = s->target;
  COUNTED();
L_RETURN:
  // Without an address on top there is nowhere to return to: hand the instruction over.
  if (kx::top_kind(stack, sp) != SK_ADDRESS) goto L_HANDOFF;
  pc = stack[--sp].value;
  COUNTED_AT_PC();
L_IFNOT_I:
  if (ints[s->a] == 0) HOT(s->target);
  s = ints[s->a] == 0 ? s->target : s + kx::op::words_OP_IFNOT;
  COUNTED();
L_IFNOT_F:
  if (kx::float_to_int(floats[s->a]) == 0) HOT(s->target);
  s = kx::float_to_int(floats[s->a]) == 0 ? s->target : s + kx::op::words_OP_IFNOT;
  COUNTED();
L_IFZERO_I:
  s = ints[s->a] == 0 ? s->target : s + kx::op::words_OP_IFZERO;
  DISPATCH();
L_IFZERO_F:
  s = floats[s->a] == 0.0f ? s->target : s + kx::op::words_OP_IFZERO;
  DISPATCH();
L_NEXT_II : {
  // The counter keeps its last value when the loop ends.
  const int32_t n = kx::wrap_add(ints[s->a], 1);
  if (__builtin_expect(n > ints[s->b], 0)) {
    STEP(OP_NEXT);
  } else {
    ints[s->a] = n;
    HOT(s->target);
    s = s->target;
  }
  COUNTED();
}
L_NEXT_FF : {
  const float n = floats[s->a] + 1.0f;
  if (n > floats[s->b]) {
    STEP(OP_NEXT);
  } else {
    floats[s->a] = n;
    HOT(s->target);
    s = s->target;  // already t + 1
  }
  COUNTED();
}

  // ---- comparisons of integers, as single-precision values ----
#define COMPARE(name, rel)                                                             \
  L_##name##_III:                                                                      \
  ints[s->a] = float(ints[s->b]) rel float(ints[s->c]);                                \
  STEP(OP_LT);                                                                         \
  COUNTED();                                                                           \
  /* With the OP_IFNOT on the result that follows: two instructions, each counted. */  \
  L_##name##_III_IFNOT : {                                                             \
    const bool r = float(ints[s->b]) rel float(ints[s->c]);                            \
    ints[s->a] = r;                                                                    \
    if (--left == 0) {                                                                 \
      s = s->next;                                                                     \
      goto spent;                                                                      \
    }                                                                                  \
    if (!r) HOT(s->target);                                                           \
    s = r ? s + kx::op::words_OP_LT + kx::op::words_OP_IFNOT : s->target;             \
    COUNTED();                                                                         \
  }
  COMPARE(EQ, ==)
  COMPARE(NE, !=)
  COMPARE(LT, <)
  COMPARE(GT, >)
  COMPARE(LE, <=)
  COMPARE(GE, >=)
#undef COMPARE

  // ---- the stack ----
L_PUSH_I:
  kx::push_entry(stack, sp, stack_max, SK_INT, ints[s->a]);
  STEP(OP_PUSH);
  COUNTED();
L_CALL : {
  // Return position, result count, then the arguments.
  kx::push_entry(stack, sp, stack_max, SK_ADDRESS, s->c);
  kx::push_entry(stack, sp, stack_max, SK_ADDRESS, s->b);
  const int32_t* const refs = s->refs;
  for (int k = 0, n = s->n; k < n; ++k) kx::push_variable(stack, sp, stack_max, v, refs[2 * k], refs[2 * k + 1]);
  s = s->target;
  COUNTED();
}
L_CALL_I : {
  // Only integer arguments: when they all fit, no entry needs the overflow test.
  const int n = s->n;
  if (sp + 2 + n > stack_max) goto L_CALL;
  StackEntry* const e = stack + sp;
  e[0].kind = SK_ADDRESS;
  e[0].value = s->c;
  e[1].kind = SK_ADDRESS;
  e[1].value = s->b;
  const int32_t* const refs = s->refs;
  for (int k = 0; k < n; ++k) {
    e[2 + k].kind = SK_INT;
    e[2 + k].value = ints[refs[2 * k + 1]];
  }
  sp += 2 + n;
  s = s->target;
  COUNTED();
}
  // One or two integer arguments: the entries written without a loop.
L_CALL_I1 : {
  if (sp + 3 > stack_max) goto L_CALL;
  StackEntry* const e = stack + sp;
  e[0].kind = SK_ADDRESS;
  e[0].value = s->c;
  e[1].kind = SK_ADDRESS;
  e[1].value = s->b;
  e[2].kind = SK_INT;
  e[2].value = ints[s->refs[1]];
  sp += 3;
  s = s->target;
  COUNTED();
}
L_CALL_I2 : {
  if (sp + 4 > stack_max) goto L_CALL;
  StackEntry* const e = stack + sp;
  const int32_t* const refs = s->refs;
  e[0].kind = SK_ADDRESS;
  e[0].value = s->c;
  e[1].kind = SK_ADDRESS;
  e[1].value = s->b;
  e[2].kind = SK_INT;
  e[2].value = ints[refs[1]];
  e[3].kind = SK_INT;
  e[3].value = ints[refs[3]];
  sp += 4;
  s = s->target;
  COUNTED();
}
  // An entry is taken into an integer when it is SK_INT or SK_FLOAT.
#define POPS_INTO_INT(e) (uint32_t((e).kind - SK_INT) <= uint32_t(SK_FLOAT - SK_INT))
L_POP_LIST_I2:
  if (sp >= 2 && POPS_INTO_INT(stack[sp - 1]) && POPS_INTO_INT(stack[sp - 2])) {
    ints[s->a] = stack[sp - 1].value;
    ints[s->b] = stack[sp - 2].value;
    sp -= 2;
    s = s->next;
    COUNTED();
  }
  goto L_POP_LIST_I;
L_POP_LIST_I1:
  if (sp >= 1 && POPS_INTO_INT(stack[sp - 1])) ints[s->a] = stack[--sp].value;
  s = s->next;
  COUNTED();
L_POP_LIST_I : {
  const int32_t* const refs = s->refs;
  for (int k = 0, n = s->n; k < n; ++k) {
    if (sp <= 0 || !POPS_INTO_INT(stack[sp - 1])) continue;
    ints[refs[2 * k + 1]] = stack[--sp].value;
  }
  s = s->next;
  COUNTED();
}
L_POP_LIST : {
  // A numeric entry of the other kind is popped and converted; addresses and placeholders stay.
  const int32_t* const refs = s->refs;
  for (int k = 0, n = s->n; k < n; ++k) {
    const int tag = refs[2 * k];
    const int top = kx::top_kind(stack, sp);
    if ((tag == VT_INT || tag == VT_FLOAT) && (top == SK_INT || top == SK_FLOAT))
      store_int(ints, floats, tag, refs[2 * k + 1], stack[--sp].value);
  }
  s = s->next;
  COUNTED();
}
L_PUSH_LIST : {
  const int32_t* const refs = s->refs;
  for (int k = 0, n = s->n; k < n; ++k) kx::push_variable(stack, sp, stack_max, v, refs[2 * k], refs[2 * k + 1]);
  s = s->next;
  COUNTED();
}
L_RETURN_VALUES : {
  // Takes the result count and the return position off; both must be addresses.
  if (sp < 2 || stack[sp - 1].kind != SK_ADDRESS || stack[sp - 2].kind != SK_ADDRESS) goto L_HANDOFF;
  const int r = stack[sp - 1].value;
  if (r > s->n) goto L_GENERIC;  // more results than were checked: the reference decides
  pc = stack[sp - 2].value;
  sp -= 2;
  const int32_t* const refs = s->refs;
  if (r <= s->b && sp + r <= stack_max) {
    // Integers only, all fitting: no tag or overflow test per entry.
    for (int k = 0; k < r; ++k) {
      stack[sp + k].kind = SK_INT;
      stack[sp + k].value = ints[refs[2 * k + 1]];
    }
    if (r > 0) sp += r;
  } else {
    for (int k = 0; k < r; ++k) kx::push_variable(stack, sp, stack_max, v, refs[2 * k], refs[2 * k + 1]);
  }
  COUNTED_AT_PC();
}

spent:
  pc = int(s - slots);
  goto done;
handoff:
  ctx->lastExecutionState = XS_HANDOFF;
done:
  if (stack) ctx->stackCount = sp;
  ctx->executedCycles = budget - left;
  return pc;

#undef DISPATCH
#undef COUNTED
#undef STEP
#undef COUNTED_AT_PC
#undef POPS_INTO_INT
#undef HOT
}
