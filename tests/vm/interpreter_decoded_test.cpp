// The decoded interpreter against the straightforward one on random programs: every opcode, bad
// indexes, targets and counts, random budgets, and pokes and stack changes between slices.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>
#include "core/interpreter.h"
#include "jit/jit.h"
#include "kx_opcodes.h"
#include "program_builder.h"

namespace {

using kxtest::Context;

constexpr int kInts = 8, kFloats = 8, kStack = 12;

const int kOpcodes[] = {
#define KX_OPCODE_NUMBER(number, name, operands, counted, flags, effect) number,
    KX_OPCODES(KX_OPCODE_NUMBER)
#undef KX_OPCODE_NUMBER
};
const char* const kLayouts[] = {
#define KX_OPCODE_LAYOUT(number, name, operands, counted, flags, effect) operands,
    KX_OPCODES(KX_OPCODE_LAYOUT)
#undef KX_OPCODE_LAYOUT
};

// Random images: mostly well-formed instructions over small tables, with a share of every kind of
// fault. Word 1084 (OP_IFZERO, uncounted) only ever jumps forward, so no slice can loop forever.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  int32_t tag() {
    const int r = pick(0, 99);
    return r < 65 ? VT_INT : r < 88 ? VT_FLOAT : r < 94 ? VT_PLACEHOLDER : pick(0, 1) ? 0 : 5000;
  }
  int32_t index() {
    if (chance(92)) return pick(0, 7);
    const int32_t odd[] = {8, 9, -1, 1000, INT_MIN, INT_MAX};
    return odd[pick(0, 5)];
  }
  int32_t position(int size) {
    const int r = pick(0, 99);
    if (r < 88) return pick(0, size - 1);
    if (r < 95) return size + pick(0, 2);
    return r < 98 ? -pick(1, 3) : INT_MAX;
  }
  int32_t count() {
    const int r = pick(0, 99);
    return r < 90 ? pick(0, 3) : r < 95 ? -pick(1, 2) : pick(50, INT_MAX);
  }

  void instruction(std::vector<int32_t>& w, int size) {
    if (chance(4)) {  // an instruction of the host's, or garbage
      const int32_t other[] = {2000, 1004, 1124, 0, -5, 1047 + 3};
      w.push_back(other[pick(0, 5)]);
      return;
    }
    if (chance(8)) {  // a comparison and the OP_IFNOT on its result, as compilers emit them
      const int32_t d = index();
      w.insert(w.end(), {OP_LT + pick(-2, 3), VT_INT, d, tag(), index(), tag(), index()});
      w.insert(w.end(), {chance(50) ? OP_IFNOT : OP_IFNOT2, VT_INT, chance(90) ? d : index(), position(size)});
      return;
    }
    if (chance(5)) {  // a loop body ending in a sum and the integer loop step
      const int at = int(w.size());
      w.insert(w.end(), {OP_ADD + 2 * pick(0, 3), tag(), index(), tag(), index(), tag(), index()});
      w.insert(w.end(), {OP_NEXT, tag(), index(), tag(), index(), chance(60) ? at : position(size)});
      return;
    }
    if (chance(7)) {  // a loop the compiling tier translates: arithmetic, a move, a step, a jump back
      const int at = int(w.size());
      const int32_t t = chance(70) ? VT_INT : VT_FLOAT;
      auto ref = [&] { return chance(90) ? t : tag(); };
      w.insert(w.end(), {OP_ADD + 2 * pick(0, 3), ref(), index(), ref(), index(), ref(), index()});
      if (chance(50)) w.insert(w.end(), {OP_MOVE, ref(), index(), ref(), index()});
      if (chance(40)) w.insert(w.end(), {chance(50) ? OP_INC : OP_DEC, ref(), index()});
      if (chance(30)) w.insert(w.end(), {OP_LT + pick(-2, 3), VT_INT, index(), VT_INT, index(), VT_INT, index()});
      if (chance(20)) w.insert(w.end(), {OP_IFNOT, ref(), index(), chance(50) ? at : position(size)});
      if (chance(70)) w.insert(w.end(), {OP_NEXT, ref(), index(), ref(), index(), at});
      else w.insert(w.end(), {OP_GOTO, at});
      return;
    }
    if (chance(10)) {  // a loop around stack transfers: a call, a subroutine, pushes and pops
      stack_loop(w, size);
      return;
    }
    if (chance(6)) {  // a call of a subroutine that pops its arguments and returns values
      const int n = pick(0, 2), r = pick(0, 3);
      const int sub = int(w.size()) + 4 + 2 * n + 2, end = sub + 2 + 2 * n + 7;
      w.insert(w.end(), {OP_CALL, n, r});
      for (int i = 0; i < n; ++i) w.insert(w.end(), {tag(), index()});
      w.insert(w.end(), {sub, OP_GOTO, end, OP_POP_LIST, n});
      for (int i = 0; i < n; ++i) w.insert(w.end(), {tag(), index()});
      w.push_back(OP_RETURN_VALUES);
      for (int i = 0; i < 3; ++i) w.insert(w.end(), {tag(), index()});
      return;
    }
    const int k = pick(0, int(std::size(kOpcodes)) - 1);
    w.push_back(kOpcodes[k]);
    int n = 0;
    for (const char* l = kLayouts[k]; *l; ++l) {
      switch (*l) {
        case 'v': w.push_back(tag()); w.push_back(index()); break;
        case 't': w.push_back(position(size)); break;
        case 'x': w.push_back(index()); break;
        case 'a': w.push_back(position(size)); break;
        case 'n':  // the first count sizes the list; OP_CALL's second is its result count
          w.push_back(l == std::strchr(kLayouts[k], 'n') ? (n = count()) : pick(-1, 3));
          break;
        case 'V': case 'T': case 'R': {
          const int items = *l == 'R' ? pick(0, 3) : std::min(n, 4);
          for (int i = 0; i < items; ++i) {
            if (*l == 'T') {
              w.push_back(position(size));
            } else {
              w.push_back(tag());
              w.push_back(index());
            }
          }
          break;
        }
      }
    }
  }

  // References for stack transfers: mostly integers, some floats, placeholders and other tags.
  void refs(std::vector<int32_t>& w, int n) {
    for (int i = 0; i < n; ++i) w.insert(w.end(), {chance(80) ? VT_INT : tag(), index()});
  }
  // A loop whose body calls a subroutine (popping its arguments, returning values the caller
  // pops), or uses GOSUB and RETURN, or pushes and pops lists; skipped over where it ends.
  void stack_loop(std::vector<int32_t>& w, int size) {
    const int at = int(w.size());
    std::vector<size_t> to_sub, to_end;  // words that take the subroutine's and the end's position
    const int kind = pick(0, 2);
    if (kind == 0) {
      const int n = pick(0, 3), r = chance(85) ? pick(0, 2) : pick(-1, 10);
      w.insert(w.end(), {OP_CALL, n, r});
      refs(w, n);
      to_sub.push_back(w.size());
      w.push_back(0);
      w.insert(w.end(), {OP_POP_LIST, chance(85) ? r : pick(0, 3)});
      refs(w, w.back());
    } else if (kind == 1) {
      w.push_back(OP_GOSUB);
      to_sub.push_back(w.size());
      w.push_back(0);
    } else {
      const int n = pick(0, 3);
      w.insert(w.end(), {OP_PUSH_LIST, n});
      refs(w, n);
      if (chance(50)) w.insert(w.end(), {OP_PUSH, VT_INT, index()});
      w.insert(w.end(), {OP_POP_LIST, chance(80) ? n : pick(0, 3)});
      refs(w, w.back());
    }
    w.insert(w.end(), {OP_ADD, VT_INT, index(), VT_INT, index(), VT_INT, index()});
    if (chance(70)) w.insert(w.end(), {OP_NEXT, VT_INT, index(), VT_INT, index(), at});
    else w.insert(w.end(), {OP_INC, VT_INT, index(), OP_GOTO, at});
    w.push_back(OP_GOTO);
    to_end.push_back(w.size());
    w.push_back(0);
    const int sub = int(w.size());
    if (kind != 2 && chance(50)) {  // a loop of its own: compiled apart from the call
      const int inner = int(w.size());
      w.insert(w.end(), {OP_INC, VT_INT, index(), OP_NEXT, VT_INT, index(), VT_INT, index(), inner});
    }
    if (kind == 0) {
      const int n = pick(0, 3);
      w.insert(w.end(), {OP_POP_LIST, n});
      refs(w, n);
      w.insert(w.end(), {OP_ADD, VT_INT, index(), VT_INT, index(), VT_INT, index()});
      w.push_back(OP_RETURN_VALUES);
      refs(w, pick(1, 4));
    } else if (kind == 1) {
      w.insert(w.end(), {OP_INC, VT_INT, index()});
      if (chance(20)) w.insert(w.end(), {OP_PUSH, VT_INT, index()});  // returns to where it pushed
      w.push_back(OP_RETURN);
    }
    const int end = int(w.size());
    for (size_t k : to_sub) w[k] = chance(95) ? sub : position(size);
    for (size_t k : to_end) w[k] = end;
  }

  std::vector<int32_t> image(int size) {
    std::vector<int32_t> w;
    while (int(w.size()) < size) {
      if (chance(6)) {  // a variable list for the locals instructions
        const int n = pick(0, 3);
        w.push_back(n);
        for (int i = 0; i < n; ++i) {
          w.push_back(tag());
          w.push_back(index());
        }
      } else {
        instruction(w, size);
      }
    }
    w.resize(size);
    return w;
  }

 private:
  std::mt19937 rng_;
};

// A backward or missing OP_IFZERO target would let a slice spin on uncounted instructions.
void keep_ifzero_forward(ProgramContext* c, int size) {
  for (int p = 0; p < size; ++p)
    if (VM_PeekProgramMemory(c, p) == OP_IFZERO && (p + 3 >= size || VM_PeekProgramMemory(c, p + 3) <= p))
      VM_PokeProgramMemory(c, p, 2000);
}

// One program three ways: the compiled tier (compiling every loop head at its first backward
// jump), the decoded form alone and the reference.
struct Trio {
  Context compiled, decoded, ref;
  ProgramContext* all[3] = {compiled.get(), decoded.get(), ref.get()};
};

void expect_same(ProgramContext* a, ProgramContext* b, const char* when, unsigned seed, int slice) {
  SCOPED_TRACE(testing::Message() << when << ", seed " << seed << ", slice " << slice);
  ASSERT_EQ(VM_GetLastExecutionState(a), VM_GetLastExecutionState(b));
  ASSERT_EQ(VM_GetExecutedCycles(a), VM_GetExecutedCycles(b));
  ASSERT_EQ(0, std::memcmp(a->intVars, b->intVars, kInts * sizeof(int32_t)));
  ASSERT_EQ(0, std::memcmp(a->floatVars, b->floatVars, kFloats * sizeof(float)));  // bit for bit
  ASSERT_EQ(VM_GetStackCurrentSize(a), VM_GetStackCurrentSize(b));
  for (int i = 0; i < 3 * (kStack + 1); ++i) ASSERT_EQ(VM_Stack_Peek(a, i), VM_Stack_Peek(b, i)) << "word " << i;
}

int compiled_runs(ProgramContext* c) {
  const auto* d = static_cast<const kx::DecodedImage*>(c->decoded);
  return d && d->jit ? d->jit->page_count : 0;
}
int compiled_stack_transfers(ProgramContext* c) {
  const auto* d = static_cast<const kx::DecodedImage*>(c->decoded);
  return d && d->jit ? d->jit->stack_transfers : 0;
}

// Lowers the compiling threshold for one test.
struct Threshold {
  uint32_t saved = kx::jit_threshold;
  explicit Threshold(uint32_t t) { kx::jit_threshold = t; }
  ~Threshold() { kx::jit_threshold = saved; }
};

// Restores the compiler's in-place budget after a test that changes it.
struct InlineBudget {
  int saved;
  explicit InlineBudget(int b) : saved(b) {}
  ~InlineBudget() { kx::jit_inline_budget = saved; }
};

TEST(DecodedInterpreter, MatchesTheReferenceOnRandomProgramsSliceBySlice) {
  const Threshold at_once(1);
  int handoffs = 0, spent = 0, generic_pokes = 0, compiled = 0, compiled_stack = 0;
  const InlineBudget restore(kx::jit_inline_budget);
  for (unsigned seed = 1; seed <= 400; ++seed) {
    kx::jit_inline_budget = seed % 3 ? restore.saved : 0;  // also every stack transfer's general code
    Generator g(seed);
    const int size = g.pick(8, 90);
    const std::vector<int32_t> image = g.image(size);
    Trio c{Context(VM_AllocProgram(size, kStack, kInts, kFloats)), Context(VM_AllocProgram(size, kStack, kInts, kFloats)),
           Context(VM_AllocProgram(size, kStack, kInts, kFloats))};
    ASSERT_TRUE(c.compiled && c.decoded && c.ref);
    ASSERT_EQ(VM_SetCompiling(c.decoded.get(), 0), 0);
    for (ProgramContext* x : c.all) {
      for (int i = 0; i < size; ++i) VM_PokeProgramMemory(x, i, image[i]);
      keep_ifzero_forward(x, size);
    }
    std::mt19937 values(seed);
    for (int i = 0; i < kInts; ++i) {
      const int32_t iv[] = {0, 1, -1, 2, 3, 7, INT_MIN, INT_MAX, 100, 16777217};
      const int32_t x = iv[values() % std::size(iv)];
      for (ProgramContext* y : c.all) VM_PokeIntVariable(y, i, x);
    }
    for (int i = 0; i < kFloats; ++i) {
      const float fv[] = {0.0f, 0.5f, -2.75f, 1.0f, 3.0f, 1e30f, -0.0f, 16777217.0f, 0.1f, NAN, -INFINITY, 2147483648.0f};
      const float x = fv[values() % std::size(fv)];
      for (ProgramContext* y : c.all) VM_PokeFloatVariable(y, i, x);
    }
    int pc = g.pick(0, size - 1);
    for (int slice = 0; slice < 120; ++slice) {
      const int budgets[] = {-1, 0, 1, 1, 2, 3, 5, 17, 200};
      const int budget = budgets[g.pick(0, int(std::size(budgets)) - 1)];
      const int pa = VM_Execute(c.compiled.get(), pc, budget);
      const int pd = VM_Execute(c.decoded.get(), pc, budget);
      const int pb = kx::reference_execute(c.ref.get(), pc, budget);
      ASSERT_EQ(pd, pb) << "decoded, seed " << seed << ", slice " << slice;
      ASSERT_EQ(pa, pb) << "compiled, seed " << seed << ", slice " << slice;
      expect_same(c.decoded.get(), c.ref.get(), "decoded, after the slice", seed, slice);
      expect_same(c.compiled.get(), c.ref.get(), "compiled, after the slice", seed, slice);
      if (HasFatalFailure()) return;
      compiled += compiled_runs(c.compiled.get()) > 0;
      compiled_stack += compiled_stack_transfers(c.compiled.get()) > 0;
      pc = pa;
      if (VM_GetLastExecutionState(c.ref.get()) == XS_HANDOFF) {
        ++handoffs;
        pc = uint32_t(pc) < uint32_t(size) ? pc + 1 : g.pick(0, size - 1);  // the host carries it out
      } else {
        ++spent;
      }
      // Between slices the host may change the program, the stack or a variable.
      const int act = g.pick(0, 99);
      if (act < 15) {
        const int at = g.pick(0, size - 1);
        std::vector<int32_t> fresh;
        g.instruction(fresh, size);
        for (int i = 0; i < int(fresh.size()) && at + i < size; ++i)
          for (ProgramContext* x : c.all) VM_PokeProgramMemory(x, at + i, fresh[i]);
        for (ProgramContext* x : c.all) keep_ifzero_forward(x, size);
        ++generic_pokes;
      } else if (act < 25) {
        const int value = g.chance(70) ? g.pick(0, size) : g.pick(-3, 5);
        for (ProgramContext* x : c.all) VM_Stack_Push_Address(x, value);
      } else if (act < 30) {
        const int tag = g.chance(50) ? VT_INT : VT_FLOAT;
        for (ProgramContext* x : c.all) VM_Stack_Push_Variable(x, tag, 1);
      } else if (act < 35) {
        for (ProgramContext* x : c.all) VM_Stack_Pop_INT(x);
      }
      if (g.chance(3)) pc = g.position(size);  // the host resumes anywhere, even outside
    }
  }
  // The random programs reach both ends of a slice often, and compiled code runs in many slices.
  EXPECT_GT(handoffs, 5000);
  EXPECT_GT(spent, 5000);
  EXPECT_GT(generic_pokes, 3000);
  EXPECT_GT(compiled, 500);
  EXPECT_GT(compiled_stack, 500);  // calls, returns, pushes and pops among the compiled code
}

// Runs a random program to a fixed number of budget units (or hand-offs); the host's answer to
// each hand-off, pokes included, depends only on how many hand-offs came before.
struct End {
  std::vector<int32_t> words;  // variables as bits, the stack, then pc, cycles and hand-offs
  bool operator==(const End&) const = default;
};
template <class Budget> End run_random(unsigned seed, Budget budget) {
  Generator g(seed);
  const int size = g.pick(8, 90);
  const std::vector<int32_t> image = g.image(size);
  Context c(VM_AllocProgram(size, kStack, kInts, kFloats));
  for (int i = 0; i < size; ++i) VM_PokeProgramMemory(c.get(), i, image[i]);
  keep_ifzero_forward(c.get(), size);
  for (int i = 0; i < kInts; ++i) VM_PokeIntVariable(c.get(), i, int(seed % 5) - 1 + i);
  for (int i = 0; i < kFloats; ++i) VM_PokeFloatVariable(c.get(), i, 0.5f * i - 1.0f);
  constexpr int kUnits = 3000, kHandoffs = 300;
  int pc = 0, units = 0, handoffs = 0;
  while (units < kUnits && handoffs < kHandoffs) {
    pc = VM_Execute(c.get(), pc, std::min(budget(), kUnits - units));
    units += VM_GetExecutedCycles(c.get());
    if (VM_GetLastExecutionState(c.get()) != XS_HANDOFF) continue;
    ++handoffs;
    Generator host(seed * 1000 + handoffs);
    pc = uint32_t(pc) < uint32_t(size - 1) ? pc + 1 : host.pick(0, size - 1);
    if (handoffs % 3 == 0) {
      std::vector<int32_t> fresh;
      host.instruction(fresh, size);
      const int at = host.pick(0, size - 1);
      for (int i = 0; i < int(fresh.size()) && at + i < size; ++i) VM_PokeProgramMemory(c.get(), at + i, fresh[i]);
      keep_ifzero_forward(c.get(), size);
    }
  }
  End e;
  e.words.assign(c->intVars, c->intVars + kInts);
  for (int i = 0; i < kFloats; ++i) {
    int32_t bits;
    std::memcpy(&bits, &c->floatVars[i], sizeof bits);
    e.words.push_back(bits);
  }
  for (int i = 0; i < 3 * VM_GetStackCurrentSize(c.get()); ++i) e.words.push_back(VM_Stack_Peek(c.get(), i));
  e.words.insert(e.words.end(), {pc, units, handoffs});
  return e;
}

TEST(DecodedInterpreter, RandomProgramsEndAlikeInOneSliceOrMany) {
  for (unsigned seed = 1; seed <= 150; ++seed) {
    const End whole = run_random(seed, [] { return INT_MAX; });
    std::mt19937 rng(seed);
    const End sliced = run_random(seed, [&] { return int(rng() % 9) - 1; });
    EXPECT_EQ(sliced.words, whole.words) << "seed " << seed;
  }
}

// A host that hands the context a new image or new tables is followed, not the old decoding.
TEST(DecodedInterpreter, FollowsANewImagePointerAndNewTables) {
  kxtest::Program p;
  p.emit(OP_ADD, kxtest::I(0), kxtest::I(1), kxtest::I(2), 2000);
  Context c = p.load(8, 4, 4);
  VM_PokeIntVariable(c.get(), 1, 5);
  VM_PokeIntVariable(c.get(), 2, 6);
  EXPECT_EQ(VM_Execute(c.get(), 0, 10), 7);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 11);

  // Same words in a block of the host's, but a SUB: decoded afresh.
  std::vector<int32_t> other(c->code, c->code + c->codeWords + 1);
  other[0] = OP_SUB;
  int32_t* const mine = c->code;
  c->code = other.data();
  EXPECT_EQ(VM_Execute(c.get(), 0, 10), 7);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), -1);
  c->code = mine;

  // A new integer table is read through the same decoded instruction.
  int32_t table[4] = {0, 100, 200, 0};
  int32_t* const ints = c->intVars;
  c->intVars = table;
  EXPECT_EQ(VM_Execute(c.get(), 0, 10), 7);
  EXPECT_EQ(table[0], 300);
  c->intVars = ints;

  // A poke replaces an instruction that has already run.
  VM_PokeProgramMemory(c.get(), 0, OP_MUL);
  EXPECT_EQ(VM_Execute(c.get(), 0, 10), 7);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 30);
}

// Pokes of the last words of an instruction that has run, where nothing after it was decoded.
TEST(DecodedInterpreter, SeesAPokeOfTheLastWordsOfARunInstruction) {
  Context c(VM_AllocProgram(10, 16, 4, 4));
  const int32_t image[] = {2000, OP_CALL, 2, 0, VT_INT, 1, VT_INT, 2, 0, 2000};
  for (int i = 0; i < 10; ++i) VM_PokeProgramMemory(c.get(), i, image[i]);
  VM_PokeIntVariable(c.get(), 2, 22);
  VM_PokeIntVariable(c.get(), 3, 33);
  EXPECT_EQ(VM_Execute(c.get(), 1, 100), 0);
  EXPECT_EQ(VM_Stack_Peek(c.get(), 3 * 3 + 2), 22);
  VM_PokeProgramMemory(c.get(), 8, 9);  // the target
  EXPECT_EQ(VM_Execute(c.get(), 1, 100), 9);
  VM_PokeProgramMemory(c.get(), 7, 3);  // the second argument's index
  EXPECT_EQ(VM_Execute(c.get(), 1, 100), 9);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 12);
  EXPECT_EQ(VM_Stack_Peek(c.get(), 7 * 3 + 2), 22);
  EXPECT_EQ(VM_Stack_Peek(c.get(), 11 * 3 + 2), 33);
}

}  // namespace
