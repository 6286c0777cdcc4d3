// The straightforward interpreter: decodes each instruction from the image as it runs it. It is
// the reference for the decoded fast path and carries out, one at a time, the instructions that
// path has no handler for.
#include <algorithm>
#include <cstdint>
#include "arithmetic.h"
#include "context.h"
#include "interpreter.h"
#include "exact_float.h"
#include "numeric.h"
#include "opcode_info.h"

namespace {

using kx::Tables;

// The exact value float arithmetic starts from: integers are not rounded to float first.
KX_INLINE double exact_value(const Tables& v, int tag, int index) {
  return tag == VT_INT ? double(v.ints[index]) : double(v.floats[index]);
}

// Checked reads: false when the index lies outside the table the tag names.
KX_INLINE bool read_int(const Tables& v, int tag, int index, int32_t& out) {
  if (tag == VT_INT) [[likely]] {
    if (uint32_t(index) >= v.int_count) return false;
    out = v.ints[index];
  } else {
    if (uint32_t(index) >= v.float_count) return false;
    out = kx::float_to_int(v.floats[index]);
  }
  return true;
}
KX_INLINE bool read_float(const Tables& v, int tag, int index, float& out) {
  if (tag == VT_INT) {
    if (uint32_t(index) >= v.int_count) return false;
    out = float(v.ints[index]);
  } else {
    if (uint32_t(index) >= v.float_count) return false;
    out = v.floats[index];
  }
  return true;
}

using kx::store_float;
using kx::store_int;

// The arithmetic family: integer into a VT_INT destination, else float, rounded once.
struct Add {
  static int32_t ints(int32_t a, int32_t b) { return kx::wrap_add(a, b); }
  static float floats(float a, float b) { return a + b; }
  static float mixed(double a, double b) { return kx::rounded_sum(a, b); }
};
struct Sub {
  static int32_t ints(int32_t a, int32_t b) { return kx::wrap_sub(a, b); }
  static float floats(float a, float b) { return a - b; }
  static float mixed(double a, double b) { return kx::rounded_sum(a, -b); }
};
struct Mul {
  static int32_t ints(int32_t a, int32_t b) { return kx::wrap_mul(a, b); }
  static float floats(float a, float b) { return a * b; }
  static float mixed(double a, double b) { return kx::rounded_product(a, b); }
};
struct Div {
  static int32_t ints(int32_t a, int32_t b) { return kx::div_int(a, b); }
  static float floats(float a, float b) { return kx::div_float(a, b); }
  static float mixed(double a, double b) { return b == 0.0 ? 0.0f : kx::rounded_quotient(a, b); }
};

// w points at the destination's tag: D, A, B. False (nothing written) for an index outside.
template <class Op> KX_INLINE bool arithmetic(const Tables& v, const int32_t* w) {
  const int dt = w[0], di = w[1], at = w[2], ai = w[3], bt = w[4], bi = w[5];
  // All three integer: one test of the tags and one of the largest index.
  if (((dt ^ VT_INT) | (at ^ VT_INT) | (bt ^ VT_INT)) == 0) [[likely]] {
    if (std::max({uint32_t(di), uint32_t(ai), uint32_t(bi)}) >= v.int_count) return false;
    v.ints[di] = Op::ints(v.ints[ai], v.ints[bi]);
    return true;
  }
  if (dt == VT_INT) {
    int32_t a, b;
    if (uint32_t(di) >= v.int_count || !read_int(v, at, ai, a) || !read_int(v, bt, bi, b)) return false;
    v.ints[di] = Op::ints(a, b);
    return true;
  }
  if (uint32_t(di) >= v.float_count || !kx::ref_ok(v, at, ai) || !kx::ref_ok(v, bt, bi)) return false;
  if (at != VT_INT && bt != VT_INT) v.floats[di] = Op::floats(v.floats[ai], v.floats[bi]);
  else v.floats[di] = Op::mixed(exact_value(v, at, ai), exact_value(v, bt, bi));
  return true;
}

// x, y, z: plain integer indices.
template <class Op> KX_INLINE bool int_arithmetic(const Tables& v, const int32_t* w) {
  const uint32_t x = w[0], y = w[1], z = w[2];
  if (x >= v.int_count || y >= v.int_count || z >= v.int_count) return false;
  v.ints[z] = Op::ints(v.ints[x], v.ints[y]);
  return true;
}

struct And { static int32_t of(int32_t a, int32_t b) { return a & b; } };
struct Or { static int32_t of(int32_t a, int32_t b) { return a | b; } };
struct Xor { static int32_t of(int32_t a, int32_t b) { return a ^ b; } };

template <class Op> KX_INLINE bool logic(const Tables& v, const int32_t* w) {
  int32_t a, b;
  if (!kx::ref_ok(v, w[0], w[1]) || !read_int(v, w[2], w[3], a) || !read_int(v, w[4], w[5], b)) return false;
  store_int(v, w[0], w[1], Op::of(a, b));
  return true;
}

// Comparisons see both operands rounded to single precision.
struct Eq { static bool of(float a, float b) { return a == b; } };
struct Ne { static bool of(float a, float b) { return a != b; } };
struct Lt { static bool of(float a, float b) { return a < b; } };
struct Gt { static bool of(float a, float b) { return a > b; } };
struct Le { static bool of(float a, float b) { return a <= b; } };
struct Ge { static bool of(float a, float b) { return a >= b; } };

// w: A, B. False when either index lies outside; `result` gets the comparison.
template <class Cmp> KX_INLINE bool compare(const Tables& v, const int32_t* w, bool& result) {
  float a, b;
  if (!read_float(v, w[0], w[1], a) || !read_float(v, w[2], w[3], b)) return false;
  result = Cmp::of(a, b);
  return true;
}

KX_INLINE bool transfers_ok(const Tables& v, const int32_t* refs, int n) {
  for (int k = 0; k < n; ++k)
    if (!kx::transfer_ok(v, refs[2 * k], refs[2 * k + 1])) return false;
  return true;
}

// Entries in a list of n references that fits in `room` words (a negative n is empty);
// -1 when it does not fit.
KX_INLINE int list_length(int n, int room) {
  if (n <= 0) return 0;
  return n <= room / 2 ? n : -1;
}

}  // namespace

namespace kx {

// Runs from `pc` with `left` budget units (at least 1) and stack count `sp`; with Single, stops
// after one instruction (state kStepped, pc inside the image). Cross-jumping would merge the
// handlers' dispatches into one indirect jump, which predicts far worse.
template <bool Single>
__attribute__((optimize("no-crossjumping", "no-gcse"))) RefRun reference_run(ProgramContext* ctx, int pc, int left,
                                                                              int sp) noexcept {
  // Dense table over the opcode range: every number not in the list hands off. Built on the
  // first call (a thread-safe static initialisation) and constant from then on.
  struct JumpTable {
    const void* at[KX_OPCODE_LAST - KX_OPCODE_FIRST + 1];
  };
  static const JumpTable table = ({
    JumpTable t;
    for (const void*& slot : t.at) slot = &&handoff;
#define KX_OPCODE_SLOT(number, name, operands, counted, flags, effect) t.at[number - KX_OPCODE_FIRST] = &&L_##name;
    KX_OPCODES(KX_OPCODE_SLOT)
#undef KX_OPCODE_SLOT
    t;
  });

  // Hot state lives in locals for the whole slice; the stack count is written back on exit.
  int32_t* const code = ctx->code;
  const int code_words = code ? ctx->codeWords : 0;
  const Tables v = kx::tables_of(ctx);
  StackEntry* const stack = ctx->stack;
  const int stack_max = stack ? ctx->stackMax : 0;
  const int32_t* w;

  // The cursor stays within 0..code_words: every jump is checked, and the word after the image
  // holds a number that is no opcode, so falling off the end hands off there.
#define DISPATCH()                                                                     \
  do {                                                                                 \
    const uint32_t slot = uint32_t(code[pc]) - uint32_t(KX_OPCODE_FIRST);              \
    if (slot > uint32_t(KX_OPCODE_LAST - KX_OPCODE_FIRST)) goto handoff;               \
    goto* table.at[slot];                                                              \
  } while (0)
  // Opens a handler: its fixed operands must lie inside the image. w: the first operand word.
#define HANDLER(name)                                                                  \
  L_##name:                                                                            \
  if (pc > code_words - kx::op::words_##name) goto handoff;                           \
  w = code + pc + 1;
  // Closes a handler: a counted instruction uses one unit, and the slice ends when none is left.
#define FINISH(name)                                                                   \
  do {                                                                                 \
    if constexpr (kx::op::counted_##name) {                                            \
      if (--left <= 0) goto done;                                                      \
    }                                                                                  \
    if constexpr (Single) goto stepped;                                                \
    DISPATCH();                                                                        \
  } while (0)
  // Closes a handler that may have moved the cursor anywhere: outside the image the instruction
  // still counts, and the next one hands off at the cursor.
#define FINISH_JUMP(name)                                                              \
  do {                                                                                 \
    if (uint32_t(pc) > uint32_t(code_words)) {                                         \
      if constexpr (kx::op::counted_##name) {                                          \
        if (--left <= 0) goto done;                                                    \
      }                                                                                \
      goto handoff;                                                                    \
    }                                                                                  \
    FINISH(name);                                                                      \
  } while (0)
#define SEQUENTIAL(name) pc += kx::op::words_##name
#define JUMP_IF(cond, target, name) pc = (cond) ? (target) : pc + kx::op::words_##name

  if (!code || uint32_t(pc) > uint32_t(code_words)) goto handoff;
  code[code_words] = KX_OPCODE_FIRST - 1;  // the stop word after the image
  DISPATCH();

  HANDLER(OP_MOVE) {
    const int dt = w[0], di = w[1], st = w[2], si = w[3];
    if (!kx::ref_ok(v, dt, di)) goto handoff;
    if (st == VT_INT) {
      if (uint32_t(si) >= v.int_count) goto handoff;
      store_int(v, dt, di, v.ints[si]);
    } else if (st == VT_FLOAT) {
      if (uint32_t(si) >= v.float_count) goto handoff;
      store_float(v, dt, di, v.floats[si]);
    } else {
      goto handoff;
    }
    SEQUENTIAL(OP_MOVE);
    FINISH(OP_MOVE);
  }
#define ARITHMETIC(name, Op)                                                   \
  HANDLER(name) {                                                              \
    if (!arithmetic<Op>(v, w)) goto handoff;                                   \
    SEQUENTIAL(name);                                                          \
    FINISH(name);                                                              \
  }
  ARITHMETIC(OP_ADD, Add)
  ARITHMETIC(OP_SUB, Sub)
  ARITHMETIC(OP_MUL, Mul)
  ARITHMETIC(OP_DIV, Div)
#undef ARITHMETIC
#define INT_ARITHMETIC(name, Op)                                               \
  HANDLER(name) {                                                              \
    if (!int_arithmetic<Op>(v, w)) goto handoff;                               \
    SEQUENTIAL(name);                                                          \
    FINISH(name);                                                              \
  }
  INT_ARITHMETIC(OP_ADD_INT, Add)
  INT_ARITHMETIC(OP_SUB_INT, Sub)
  INT_ARITHMETIC(OP_MUL_INT, Mul)
  INT_ARITHMETIC(OP_DIV_INT, Div)
#undef INT_ARITHMETIC

  HANDLER(OP_INC) {
    if (!kx::ref_ok(v, w[0], w[1])) goto handoff;
    if (w[0] == VT_INT) v.ints[w[1]] = kx::wrap_add(v.ints[w[1]], 1);
    else v.floats[w[1]] += 1.0f;
    SEQUENTIAL(OP_INC);
    FINISH(OP_INC);
  }
  HANDLER(OP_DEC) {
    if (!kx::ref_ok(v, w[0], w[1])) goto handoff;
    if (w[0] == VT_INT) v.ints[w[1]] = kx::wrap_sub(v.ints[w[1]], 1);
    else v.floats[w[1]] -= 1.0f;
    SEQUENTIAL(OP_DEC);
    FINISH(OP_DEC);
  }

  HANDLER(OP_NEXT) {
    // w: K, L, t. An integer counter loops to t, a float counter to t + 1.
    const int ki = w[1];
    if (w[0] == VT_INT) [[likely]] {
      int32_t lim;
      if (w[2] == VT_INT) [[likely]] {
        if (std::max(uint32_t(ki), uint32_t(w[3])) >= v.int_count) goto handoff;
        lim = v.ints[w[3]];
      } else if (uint32_t(ki) >= v.int_count || !read_int(v, w[2], w[3], lim)) {
        goto handoff;
      }
      const int32_t n = kx::wrap_add(v.ints[ki], 1);
      if (n > lim) {
        SEQUENTIAL(OP_NEXT);
        FINISH(OP_NEXT);
      }
      v.ints[ki] = n;
      pc = w[4];
    } else {
      float lim;
      if (uint32_t(ki) >= v.float_count || !read_float(v, w[2], w[3], lim)) goto handoff;
      const float n = v.floats[ki] + 1.0f;
      if (n > lim) {
        SEQUENTIAL(OP_NEXT);
        FINISH(OP_NEXT);
      }
      v.floats[ki] = n;
      pc = kx::wrap_add(w[4], 1);
    }
    FINISH_JUMP(OP_NEXT);
  }
  HANDLER(OP_FOR_TEST) {
    // w: S, K, L, t. The step's sign picks the direction in which K passes L.
    float step, k, lim;
    if (!read_float(v, w[0], w[1], step) || !read_float(v, w[2], w[3], k) || !read_float(v, w[4], w[5], lim))
      goto handoff;
    JUMP_IF(step >= 0.0f ? k > lim : k < lim, w[6], OP_FOR_TEST);
    FINISH_JUMP(OP_FOR_TEST);
  }

  HANDLER(OP_GOTO) {
    pc = w[0];
    FINISH_JUMP(OP_GOTO);
  }
  HANDLER(OP_GOSUB) {
    kx::push_entry(stack, sp, stack_max, SK_ADDRESS, pc + kx::op::words_OP_GOSUB);
    pc = w[0];
    FINISH_JUMP(OP_GOSUB);
  }
  HANDLER(OP_RETURN) {
    // Without an address on top there is nowhere to return to: hand the instruction over.
    if (kx::top_kind(stack, sp) != SK_ADDRESS) goto handoff;
    pc = stack[--sp].value;
    FINISH_JUMP(OP_RETURN);
  }
#define IF_NOT(name)                                                           \
  HANDLER(name) {                                                              \
    int32_t x;                                                                 \
    if (!read_int(v, w[0], w[1], x)) goto handoff;                             \
    JUMP_IF(x == 0, w[2], name);                                               \
    FINISH_JUMP(name);                                                         \
  }
  IF_NOT(OP_IFNOT)
  IF_NOT(OP_IFNOT2)
#undef IF_NOT
  HANDLER(OP_IFZERO) {
    if (!kx::ref_ok(v, w[0], w[1])) goto handoff;
    JUMP_IF(w[0] == VT_INT ? v.ints[w[1]] == 0 : v.floats[w[1]] == 0.0f, w[2], OP_IFZERO);
    FINISH_JUMP(OP_IFZERO);
  }
  HANDLER(OP_ON_GOTO) {
    // w: R, n, then n targets.
    int32_t k;
    if (!read_int(v, w[0], w[1], k)) goto handoff;
    const int n = list_length(w[2], 2 * (code_words - pc - kx::op::words_OP_ON_GOTO));
    if (n < 0) goto handoff;
    pc = uint32_t(k) < uint32_t(n) ? w[3 + k] : pc + kx::op::words_OP_ON_GOTO + n;
    FINISH_JUMP(OP_ON_GOTO);
  }

#define BRANCH(name, Cmp)                                                      \
  HANDLER(name) {                                                              \
    bool taken;                                                                \
    if (!compare<Cmp>(v, w, taken)) goto handoff;                              \
    JUMP_IF(taken, w[4], name);                                                \
    FINISH_JUMP(name);                                                         \
  }
  BRANCH(OP_BRANCH_GT, Gt)
  BRANCH(OP_BRANCH_LT, Lt)
#undef BRANCH
  HANDLER(OP_BRANCH_NONNEG) {
    // B is part of the instruction but plays no part in it, so it is not read.
    float a;
    if (!read_float(v, w[0], w[1], a)) goto handoff;
    JUMP_IF(a >= 0.0f, w[4], OP_BRANCH_NONNEG);
    FINISH_JUMP(OP_BRANCH_NONNEG);
  }

#define COMPARE(name, Cmp)                                                     \
  HANDLER(name) {                                                              \
    bool result;                                                               \
    if (!kx::ref_ok(v, w[0], w[1]) || !compare<Cmp>(v, w + 2, result)) goto handoff; \
    store_int(v, w[0], w[1], result ? 1 : 0);                                  \
    SEQUENTIAL(name);                                                          \
    FINISH(name);                                                              \
  }
  COMPARE(OP_EQ, Eq)
  COMPARE(OP_NE, Ne)
  COMPARE(OP_LT, Lt)
  COMPARE(OP_GT, Gt)
  COMPARE(OP_LE, Le)
  COMPARE(OP_GE, Ge)
#undef COMPARE

#define LOGIC(name, Op)                                                        \
  HANDLER(name) {                                                              \
    if (!logic<Op>(v, w)) goto handoff;                                        \
    SEQUENTIAL(name);                                                          \
    FINISH(name);                                                              \
  }
  LOGIC(OP_AND, And)
  LOGIC(OP_OR, Or)
  LOGIC(OP_XOR, Xor)
#undef LOGIC
  HANDLER(OP_NOT) {
    int32_t a;
    if (!kx::ref_ok(v, w[0], w[1]) || !read_int(v, w[2], w[3], a)) goto handoff;
    store_int(v, w[0], w[1], a == 0 ? 1 : 0);
    SEQUENTIAL(OP_NOT);
    FINISH(OP_NOT);
  }

  HANDLER(OP_PUSH) {
    if (!kx::transfer_ok(v, w[0], w[1])) goto handoff;
    kx::push_variable(stack, sp, stack_max, v, w[0], w[1]);
    SEQUENTIAL(OP_PUSH);
    FINISH(OP_PUSH);
  }
  HANDLER(OP_POP_INT) {
    if (!kx::ref_ok(v, w[0], w[1])) goto handoff;
    store_int(v, w[0], w[1], kx::pop_int(stack, sp));
    SEQUENTIAL(OP_POP_INT);
    FINISH(OP_POP_INT);
  }
  HANDLER(OP_POP_FLOAT) {
    if (!kx::ref_ok(v, w[0], w[1])) goto handoff;
    store_float(v, w[0], w[1], kx::pop_float(stack, sp));
    SEQUENTIAL(OP_POP_FLOAT);
    FINISH(OP_POP_FLOAT);
  }
  HANDLER(OP_PUSH_LIST) {
    // w: n, then n references.
    const int n = list_length(w[0], code_words - pc - kx::op::words_OP_PUSH_LIST);
    if (n < 0 || !transfers_ok(v, w + 1, n)) goto handoff;
    for (int k = 0; k < n; ++k) kx::push_variable(stack, sp, stack_max, v, w[1 + 2 * k], w[2 + 2 * k]);
    pc += kx::op::words_OP_PUSH_LIST + 2 * n;
    FINISH(OP_PUSH_LIST);
  }
  HANDLER(OP_POP_LIST) {
    // A numeric entry of the other kind is popped and converted, as the matching push and pop
    // would have done; addresses and placeholders stay for the next instruction.
    const int n = list_length(w[0], code_words - pc - kx::op::words_OP_POP_LIST);
    if (n < 0 || !transfers_ok(v, w + 1, n)) goto handoff;
    for (int k = 0; k < n; ++k) {
      const int tag = w[1 + 2 * k];
      const int top = kx::top_kind(stack, sp);
      if ((tag == VT_INT || tag == VT_FLOAT) && (top == SK_INT || top == SK_FLOAT))
        store_int(v, tag, w[2 + 2 * k], stack[--sp].value);
    }
    pc += kx::op::words_OP_POP_LIST + 2 * n;
    FINISH(OP_POP_LIST);
  }
  HANDLER(OP_CALL) {
    // w: n, r, n references, t. Leaves return position, r and the arguments on the stack.
    const int n = list_length(w[0], code_words - pc - kx::op::words_OP_CALL);
    if (n < 0 || !transfers_ok(v, w + 2, n)) goto handoff;
    const int next = pc + kx::op::words_OP_CALL + 2 * n;
    kx::push_entry(stack, sp, stack_max, SK_ADDRESS, next);
    kx::push_entry(stack, sp, stack_max, SK_ADDRESS, w[1]);
    for (int k = 0; k < n; ++k) kx::push_variable(stack, sp, stack_max, v, w[2 + 2 * k], w[3 + 2 * k]);
    pc = code[next - 1];
    FINISH_JUMP(OP_CALL);
  }
  HANDLER(OP_RETURN_VALUES) {
    // Takes the result count and the return position off; both must be addresses.
    if (sp < 2 || stack[sp - 1].kind != SK_ADDRESS || stack[sp - 2].kind != SK_ADDRESS) goto handoff;
    const int n = list_length(stack[sp - 1].value, code_words - pc - kx::op::words_OP_RETURN_VALUES);
    if (n < 0 || !transfers_ok(v, w, n)) goto handoff;
    const int resume = stack[sp - 2].value;
    sp -= 2;
    for (int k = 0; k < n; ++k) kx::push_variable(stack, sp, stack_max, v, w[2 * k], w[2 * k + 1]);
    pc = resume;
    FINISH_JUMP(OP_RETURN_VALUES);
  }

  // The variable-list instructions name a list in the image: a count word, then references.
#define LOCALS_LIST()                                                                      \
  const int a = w[0];                                                                      \
  if (uint32_t(a) >= uint32_t(code_words)) goto handoff;                                   \
  const int n = list_length(code[a], code_words - a - 1);                                  \
  const int32_t* const refs = code + a + 1;                                                \
  if (n < 0 || !transfers_ok(v, refs, n)) goto handoff;
  HANDLER(OP_CLEAR_LOCALS) {
    LOCALS_LIST()
    for (int k = 0; k < n; ++k) {
      const int tag = refs[2 * k], index = refs[2 * k + 1];
      if (tag == VT_INT) v.ints[index] = 0;
      else if (tag == VT_FLOAT) v.floats[index] = 0.0f;
    }
    SEQUENTIAL(OP_CLEAR_LOCALS);
    FINISH(OP_CLEAR_LOCALS);
  }
  HANDLER(OP_PUSH_LOCALS) {
    LOCALS_LIST()
    for (int k = 0; k < n; ++k) kx::push_variable(stack, sp, stack_max, v, refs[2 * k], refs[2 * k + 1]);
    SEQUENTIAL(OP_PUSH_LOCALS);
    FINISH(OP_PUSH_LOCALS);
  }
  HANDLER(OP_POP_LOCALS) {
    LOCALS_LIST()
    for (int k = n - 1; k >= 0; --k) {
      const int tag = refs[2 * k], index = refs[2 * k + 1];
      if (tag == VT_INT) v.ints[index] = kx::pop_int(stack, sp);
      else if (tag == VT_FLOAT) v.floats[index] = kx::pop_float(stack, sp);
    }
    SEQUENTIAL(OP_POP_LOCALS);
    FINISH(OP_POP_LOCALS);
  }
#undef LOCALS_LIST

handoff:
  return {pc, left, sp, XS_HANDOFF};
done:
  return {pc, left, sp, XS_BUDGET_SPENT};
stepped: __attribute__((unused));
  return {pc, left, sp, kStepped};

#undef DISPATCH
#undef HANDLER
#undef FINISH
#undef FINISH_JUMP
#undef SEQUENTIAL
#undef JUMP_IF
}

template RefRun reference_run<true>(ProgramContext*, int, int, int) noexcept;

// The whole slice, with VM_Execute's bookkeeping.
int reference_execute(ProgramContext* ctx, int start, int budget) noexcept {
  if (!ctx) return start;
  if (!open_slice(ctx, budget)) return start;
  const RefRun r = reference_run<false>(ctx, start, budget, slice_stack_count(ctx));
  if (ctx->stack) ctx->stackCount = r.sp;
  ctx->executedCycles = budget - r.left;
  if (r.state == XS_HANDOFF) ctx->lastExecutionState = XS_HANDOFF;
  return r.pc;
}

}  // namespace kx
