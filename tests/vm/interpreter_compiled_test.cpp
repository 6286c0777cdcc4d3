// The compiled tier on its own terms: edge values through compiled arithmetic, pages never
// writable and executable at once, invalidation by pokes, new images and the off switch.
#include <gtest/gtest.h>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include "core/interpreter.h"
#include "jit/jit.h"
#include "program_builder.h"

namespace {

using kxtest::F;
using kxtest::I;
using kxtest::P;

int compiled_runs(const ProgramContext* c) {
  const auto* d = static_cast<const kx::DecodedImage*>(c->decoded);
  return d && d->jit ? d->jit->page_count : 0;
}

// Every instruction the tier translates, in one loop over edge values: integer wrap, division by
// 0 and INT_MIN / -1, float division by +-0, NaN and infinities through conversions and tests.
kxtest::Program edge_loop() {
  kxtest::Program p;
  auto top = p.label(), skip = p.label(), zero = p.label();
  p.bind(top).emit(OP_ADD, I(0), I(0), I(1));
  p.emit(OP_MUL, I(2), I(0), I(1));
  p.emit(OP_DIV, I(3), I(2), I(4));
  p.emit(OP_DIV_INT, 5, 4, 6);
  p.emit(OP_SUB_INT, 6, 1, 7);
  p.emit(OP_DIV, F(0), F(1), F(2));
  p.emit(OP_MUL, F(3), F(0), F(4));
  p.emit(OP_ADD, F(5), F(3), F(1));
  p.emit(OP_SUB, F(1), F(5), F(2));
  p.emit(OP_MOVE, I(8), F(3));
  p.emit(OP_MOVE, F(6), I(2));
  p.emit(OP_MOVE, F(7), F(0));
  p.emit(OP_INC, F(2));
  p.emit(OP_DEC, I(4));
  p.emit(OP_LE, I(9), I(2), I(8));
  p.emit(OP_IFNOT, I(9), skip);
  p.emit(OP_INC, I(10));
  p.bind(skip).emit(OP_IFZERO, F(4), zero);
  p.emit(OP_DEC, F(4));
  p.bind(zero).emit(OP_IFNOT, F(0), top);
  p.emit(OP_NEXT, I(11), I(12), top);
  p.emit(OP_NEXT, F(8), F(9), top);
  p.emit(2000);
  return p;
}

TEST(CompiledTier, EdgeValuesGiveTheReferenceResultsBitForBit) {
  const uint32_t saved = kx::jit_threshold;
  kx::jit_threshold = 1;
  const kxtest::Program p = edge_loop();
  const int32_t ints[][3] = {{INT_MAX, 1, 0}, {INT_MIN, -1, -1}, {7, 3, 0}, {-5, INT_MIN, 2}, {0, 0, 1}};
  const float floats[][3] = {{0.0f, -0.0f, NAN}, {1e30f, 1e30f, -0.0f}, {-INFINITY, 2.5f, 0.1f},
                             {FLT_MIN, 3.0f, 16777217.0f}, {2147483648.0f, NAN, -1.0f}};
  int compiled = 0;
  for (const auto& iv : ints)
    for (const auto& fv : floats) {
      kxtest::Context a = p.load(8, 16, 16), b = p.load(8, 16, 16);
      for (ProgramContext* c : {a.get(), b.get()}) {
        for (int i = 0; i < 16; ++i) c->intVars[i] = int32_t(uint32_t(iv[i % 3]) + uint32_t(i > 10 ? 0 : i));
        c->intVars[11] = 0;
        c->intVars[12] = 40;
        for (int i = 0; i < 16; ++i) c->floatVars[i] = fv[i % 3];
        c->floatVars[8] = 0.0f;
        c->floatVars[9] = 3.0f;
      }
      int pa = 0, pb = 0;
      for (int slice = 0; slice < 40; ++slice) {
        const int budget = 1 + slice % 7;
        pa = VM_Execute(a.get(), pa, budget);
        pb = kx::reference_execute(b.get(), pb, budget);
        ASSERT_EQ(pa, pb) << "slice " << slice;
        ASSERT_EQ(a->executedCycles, b->executedCycles);
        ASSERT_EQ(a->lastExecutionState, b->lastExecutionState);
        ASSERT_EQ(0, std::memcmp(a->intVars, b->intVars, 16 * sizeof(int32_t))) << "slice " << slice;
        ASSERT_EQ(0, std::memcmp(a->floatVars, b->floatVars, 16 * sizeof(float))) << "slice " << slice;
        if (a->lastExecutionState == XS_HANDOFF) break;
      }
      compiled += compiled_runs(a.get()) > 0;
    }
  kx::jit_threshold = saved;
  EXPECT_EQ(compiled, 25);
}

// Loops around the stack transfers, each through the compiled tier and the reference slice by
// slice at small budgets and capacities from none to roomy: full stacks, pops of the wrong kind,
// result counts past the listed references or below 1, returns to positions the compiled code does
// not know, and entries kept by references of no table.
kxtest::Program stack_loop(int shape) {
  kxtest::Program p;
  auto top = p.label(), sub = p.label(), inner = p.label(), end = p.label();
  const kxtest::Ref odd{5000, 0};  // no table: a push counts the entry and leaves it as it was
  switch (shape) {
    case 0:  // the benchmark's call: two arguments, one result
      p.bind(top).emit(OP_CALL, 2, 1, I(1), I(2), sub).emit(OP_POP_LIST, 1, I(3));
      break;
    case 1:  // more results than listed; an integer taking a float entry and a float an integer
      p.bind(top).emit(OP_CALL, 2, 4, I(1), F(1), sub).emit(OP_POP_LIST, 3, F(2), I(3), I(4));
      break;
    case 2:  // no result, or a negative count; the subroutine pops past its arguments
      p.bind(top).emit(OP_CALL, 1, 0, I(1), sub).emit(OP_CALL, 0, -1, sub);
      break;
    case 3:  // GOSUB, RETURN and a push that stays behind on every pass
      p.bind(top).emit(OP_GOSUB, sub).emit(OP_PUSH, I(1));
      break;
    case 4:  // lists pushed and popped, a placeholder and an odd reference among them
      p.bind(top).emit(OP_PUSH_LIST, 4, I(1), odd, P(0), F(1)).emit(OP_POP_LIST, 3, I(5), F(3), I(4));
      p.emit(OP_PUSH, I(2)).emit(OP_POP_LIST, 3, I(6), I(7), F(4));
      break;
    default:  // three results, more than the arguments made room for
      p.bind(top).emit(OP_CALL, 0, 3, sub).emit(OP_POP_LIST, 3, I(3), F(2), I(4));
      break;
  }
  p.emit(OP_ADD, I(0), I(0), I(3)).emit(OP_NEXT, I(8), I(9), top).emit(OP_GOTO, end);
  p.bind(sub);
  if (shape == 3) {
    p.emit(OP_INC, I(3)).emit(OP_RETURN);
  } else {
    if (shape == 2) p.emit(OP_POP_LIST, 3, I(5), F(6), I(6));
    else p.emit(OP_POP_LIST, 2, I(5), F(6));
    if (shape == 1) p.bind(inner).emit(OP_INC, I(10)).emit(OP_NEXT, I(10), I(11), inner);  // a loop of its own
    p.emit(OP_ADD, I(7), I(5), I(6)).emit(OP_RETURN_VALUES, I(7), F(6), I(1));
  }
  p.bind(end).emit(2000);
  return p;
}

TEST(CompiledTier, StackTransfersGiveTheReferenceStackAndVariables) {
  const uint32_t saved = kx::jit_threshold;
  const int saved_inline = kx::jit_inline_budget;
  kx::jit_threshold = 1;
  int compiled = 0;
  for (int inline_budget : {0, 8})
  for (int shape = 0; shape < 6; ++shape)
    for (int capacity : {0, 2, 4, 5, 7, 40}) {
      kx::jit_inline_budget = inline_budget;
      const kxtest::Program p = stack_loop(shape);
      kxtest::Context a = p.load(capacity, 16, 16), b = p.load(capacity, 16, 16);
      for (ProgramContext* c : {a.get(), b.get()}) {
        for (int i = 0; i < 16; ++i) {
          c->intVars[i] = i * 7 - 20;
          c->floatVars[i] = float(i) * 1.5f - 4.25f;
        }
        c->intVars[8] = 0;
        c->intVars[9] = 30;  // passes
        c->intVars[10] = 0;
        c->intVars[11] = 3;
      }
      int pa = 0, pb = 0;
      for (int slice = 0; slice < 400; ++slice) {
        SCOPED_TRACE(testing::Message() << "shape " << shape << ", capacity " << capacity << ", slice " << slice
                                        << ", emitted again up to " << inline_budget);
        const int budget = 1 + (slice * 5) % 11;
        pa = VM_Execute(a.get(), pa, budget);
        pb = kx::reference_execute(b.get(), pb, budget);
        ASSERT_EQ(pa, pb);
        ASSERT_EQ(a->executedCycles, b->executedCycles);
        ASSERT_EQ(a->lastExecutionState, b->lastExecutionState);
        ASSERT_EQ(a->stackCount, b->stackCount);
        ASSERT_EQ(0, std::memcmp(a->intVars, b->intVars, 16 * sizeof(int32_t)));
        ASSERT_EQ(0, std::memcmp(a->floatVars, b->floatVars, 16 * sizeof(float)));
        ASSERT_EQ(0, std::memcmp(a->stack, b->stack, size_t(capacity) * sizeof(StackEntry)));
        if (a->lastExecutionState == XS_HANDOFF) {
          if (a->code[pa] == 2000) break;
          ++pa, ++pb;  // a return the decoded form handed over: the host carries on after it
        }
      }
      compiled += capacity > 0 && compiled_runs(a.get()) > 0;  // without a stack, calls hand off
    }
  kx::jit_threshold = saved;
  kx::jit_inline_budget = saved_inline;
  EXPECT_EQ(compiled, 60);
}

// A counted loop long enough to be compiled; run to its hand-off.
kxtest::Context counted_loop() {
  kxtest::Program p;
  auto loop = p.label();
  p.bind(loop).emit(OP_ADD, I(0), I(0), I(1));
  p.emit(OP_NEXT, I(1), I(2), loop);
  p.emit(2000);
  kxtest::Context c = p.load(8, 4, 4);
  VM_PokeIntVariable(c.get(), 1, 1);
  VM_PokeIntVariable(c.get(), 2, 1000);
  return c;
}

TEST(CompiledTier, NoPageIsWritableAndExecutableAtOnce) {
  kxtest::Context c = counted_loop();
  ASSERT_EQ(VM_Execute(c.get(), 0, 1 << 20), 13);
  ASSERT_EQ(VM_PeekIntVariable(c.get(), 0), 500500);
  ASSERT_GT(compiled_runs(c.get()), 0);
  const auto* d = static_cast<const kx::DecodedImage*>(c->decoded);
  const uintptr_t code = uintptr_t(d->jit->pages[0].base);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  bool found = false;
  int lines = 0;
  while (std::getline(maps, line)) {
    ++lines;
    unsigned long lo = 0, hi = 0;
    char perms[5] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms), 3) << line;
    EXPECT_FALSE(perms[1] == 'w' && perms[2] == 'x') << line;
    if (code >= lo && code < hi) {
      found = true;
      EXPECT_STREQ(perms, "r-xp") << line;
    }
  }
  EXPECT_GT(lines, 5);
  EXPECT_TRUE(found);
}

TEST(CompiledTier, PokesNewImagesAndTheSwitchDiscardCompiledRuns) {
  kxtest::Context c = counted_loop();
  ASSERT_EQ(VM_Execute(c.get(), 0, 1 << 20), 13);
  ASSERT_GT(compiled_runs(c.get()), 0);

  // A poke into the compiled loop: the ADD becomes a SUB.
  VM_PokeProgramMemory(c.get(), 0, OP_SUB);
  VM_PokeIntVariable(c.get(), 0, 0);
  VM_PokeIntVariable(c.get(), 1, 1);
  ASSERT_EQ(VM_Execute(c.get(), 0, 1 << 20), 13);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), -500500);
  EXPECT_GT(compiled_runs(c.get()), 0);  // compiled again from the new words

  // A new image pointer: its words are followed.
  std::vector<int32_t> other(c->code, c->code + c->codeWords + 1);
  other[0] = OP_MUL;
  int32_t* const mine = c->code;
  c->code = other.data();
  VM_PokeIntVariable(c.get(), 0, 1);
  VM_PokeIntVariable(c.get(), 1, 1);
  VM_PokeIntVariable(c.get(), 2, 10);
  ASSERT_EQ(VM_Execute(c.get(), 0, 1 << 20), 13);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 3628800);
  c->code = mine;

  // Off: nothing compiled, the same results.
  EXPECT_EQ(VM_SetCompiling(c.get(), 0), 0);
  VM_PokeIntVariable(c.get(), 0, 0);
  VM_PokeIntVariable(c.get(), 1, 1);
  VM_PokeIntVariable(c.get(), 2, 1000);
  ASSERT_EQ(VM_Execute(c.get(), 0, 1 << 20), 13);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), -500500);
  EXPECT_EQ(compiled_runs(c.get()), 0);
  EXPECT_EQ(VM_SetCompiling(c.get(), 1), 1);
  EXPECT_EQ(VM_SetCompiling(nullptr, 1), 0);
}

// A loop with a hand-off in it, as hosts run them: every pass enters the compiled run from the
// decoded loop step, and the run is compiled once, not again each time the count comes round.
TEST(CompiledTier, ALoopEnteredFromTheDecodedFormIsCompiledOnce) {
  kxtest::Program p;
  auto top = p.label();
  p.bind(top).emit(OP_INC, I(0)).emit(2000).emit(OP_NEXT, I(1), I(2), top).emit(2000);
  kxtest::Context c = p.load(8, 4, 4);
  VM_PokeIntVariable(c.get(), 2, 1000);
  int pc = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    pc = VM_Execute(c.get(), pc, 1 << 20);
    ASSERT_EQ(pc, 3);
    ++pc;  // the host carries the hand-off out
  }
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 1000);
  EXPECT_EQ(compiled_runs(c.get()), 1);
}

// A budget that ends inside a compiled loop ends it after the unit that used the last of it.
TEST(CompiledTier, SlicesEndInsideCompiledLoopsWhereTheDecodedFormEnds) {
  kxtest::Context c = counted_loop(), r = counted_loop();
  ASSERT_EQ(VM_SetCompiling(r.get(), 0), 0);
  int pc = 0, pr = 0;
  for (int budget : {100, 1, 2, 3, 77, 500}) {
    pc = VM_Execute(c.get(), pc, budget);
    pr = VM_Execute(r.get(), pr, budget);
    EXPECT_EQ(pc, pr);
    EXPECT_EQ(c->executedCycles, r->executedCycles);
    EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), VM_PeekIntVariable(r.get(), 0));
    EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), VM_PeekIntVariable(r.get(), 1));
  }
  EXPECT_GT(compiled_runs(c.get()), 0);
}

}  // namespace
