// The interpreter through VM_Execute: every opcode family, the budget, hand-offs and their
// positions, the stack transfers and subroutines, and the safe outcomes of bad programs.
#include <gtest/gtest.h>
#include <climits>
#include <ostream>
#include <cmath>
#include <random>
#include <vector>
#include "program_builder.h"

namespace {

using kxtest::Context;
using kxtest::F;
using kxtest::I;
using kxtest::P;
using kxtest::Program;
using kxtest::Ref;

constexpr int kHost = 2000;  // an instruction of the host's: always handed off

// Bundles the three results of one slice so a test can check where execution stopped, why it
// stopped and what it was charged.
struct Outcome {
  int pc, state, cycles;
};
// Executes one slice, then reads the state and the cycle count before anything else runs on the
// program, because both describe the latest slice and the next VM_Execute replaces them.
Outcome run(const Context& c, int start, int budget) {
  int pc = VM_Execute(c.get(), start, budget);
  return {pc, VM_GetLastExecutionState(c.get()), VM_GetExecutedCycles(c.get())};
}

// ---- values in, one instruction, values out ---------------------------------------------------

// Variables set before and checked after one instruction, then a host word.
struct Value {
  Ref ref;
  // A double holds each int32_t and each float exactly, so one field serves both variable tables
  // and the casts back lose nothing.
  double v;  // integer or float, per the reference's tag
};
struct OneInstruction {
  const char* what;
  std::vector<int32_t> words;  // the instruction, as words
  // Variables left out of `before` keep the value they have after loading, and variables left out
  // of `after` are not checked.
  std::vector<Value> before, after;
};

// Puts the opcode first although it is the last parameter, then a tag and an index for each
// reference. For example, op2(OP_MOVE, I(0), F(1)) yields five words: OP_MOVE, the tag of I(0), 0,
// the tag of F(1), 1.
std::vector<int32_t> words(std::initializer_list<std::pair<int, int>> refs_after, int op) {
  std::vector<int32_t> w{op};
  for (auto [tag, index] : refs_after) {
    w.push_back(tag);
    w.push_back(index);
  }
  return w;
}
std::vector<int32_t> op3(int op, Ref d, Ref a, Ref b) { return words({{d.tag, d.index}, {a.tag, a.index}, {b.tag, b.index}}, op); }
std::vector<int32_t> op2(int op, Ref d, Ref a) { return words({{d.tag, d.index}, {a.tag, a.index}}, op); }
std::vector<int32_t> op1(int op, Ref r) { return words({{r.tag, r.index}}, op); }

// Writes through the table the tag selects; a tag other than VT_INT falls to the float table.
// Integer values must fit in int32_t, since the cast from double is undefined outside that range.
void set(const Context& c, const Value& v) {
  if (v.ref.tag == VT_INT) VM_PokeIntVariable(c.get(), v.ref.index, int32_t(v.v));
  else VM_PokeFloatVariable(c.get(), v.ref.index, float(v.v));
}

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as raw bytes.
void PrintTo(const OneInstruction& t, std::ostream* os) { *os << t.what; }

// An empty fixture: it exists so that several instantiations below can feed their cases to the
// same test body.
class Instruction : public ::testing::TestWithParam<OneInstruction> {};

// Places the instruction at 0 with a host word directly behind it. Stopping exactly on that word
// shows that the instruction consumed its own words, no more and no fewer, and that it was not
// itself handed off.
TEST_P(Instruction, GivesItsResult) {
  const OneInstruction& t = GetParam();
  Program p;
  for (int32_t w : t.words) p.emit(w);
  const int end = p.here();
  p.emit(kHost);
  Context c = p.load();
  for (const Value& v : t.before) set(c, v);
  // A budget of 100 is far more than one instruction can use, so the slice must end by the
  // hand-off and not by running out.
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, end) << t.what;
  EXPECT_EQ(o.state, XS_HANDOFF);
  // Floats are compared for exact equality because several cases differ from a wrongly rounded
  // result by a single unit in the last place.
  for (const Value& v : t.after) {
    if (v.ref.tag == VT_INT) EXPECT_EQ(VM_PeekIntVariable(c.get(), v.ref.index), int32_t(v.v)) << t.what;
    else EXPECT_EQ(VM_PeekFloatVariable(c.get(), v.ref.index), float(v.v)) << t.what;
  }
}

const double kMin = INT_MIN, kMax = INT_MAX;
const double k2p24 = 16777216.0;  // 2^24: integers beyond it are not all floats

// The rounding cases tell one rounding from two. 2^24 + 1 plus 2^-30 lies just above halfway
// between the floats 2^24 and 2^24 + 2, so one rounding gives 2^24 + 2. Rounding the integer first
// gives 2^24, and so does a sum in double, which has 53 bits where this sum needs 55. Likewise
// (2^24 + 1) * 3 = 50331651 rounds to 50331652, not 50331648. Division by zero cases preset the
// destination, so the 0 found there was really written.
INSTANTIATE_TEST_SUITE_P(Arithmetic, Instruction, ::testing::Values(
    OneInstruction{"int add", op3(OP_ADD, I(0), I(1), I(2)), {{I(1), 2}, {I(2), 3}}, {{I(0), 5}}},
    OneInstruction{"int add wraps", op3(OP_ADD, I(0), I(1), I(2)), {{I(1), kMax}, {I(2), 1}}, {{I(0), kMin}}},
    OneInstruction{"int add of floats truncates each", op3(OP_ADD, I(0), F(1), F(2)), {{F(1), 2.9}, {F(2), -1.9}}, {{I(0), 1}}},
    OneInstruction{"float add", op3(OP_ADD, F(0), F(1), F(2)), {{F(1), 0.5}, {F(2), 0.25}}, {{F(0), 0.75}}},
    OneInstruction{"float add of an int is rounded once", op3(OP_ADD, F(0), I(1), F(2)),
                   {{I(1), k2p24 + 1}, {F(2), std::ldexp(1.0, -30)}}, {{F(0), k2p24 + 2}}},
    OneInstruction{"float add of two ints", op3(OP_ADD, F(0), I(1), I(2)), {{I(1), kMax}, {I(2), kMax}}, {{F(0), 4294967296.0}}},
    OneInstruction{"int sub", op3(OP_SUB, I(0), I(1), I(2)), {{I(1), 2}, {I(2), 5}}, {{I(0), -3}}},
    OneInstruction{"int sub wraps", op3(OP_SUB, I(0), I(1), I(2)), {{I(1), kMin}, {I(2), 1}}, {{I(0), kMax}}},
    OneInstruction{"float sub of ints", op3(OP_SUB, F(0), I(1), I(2)), {{I(1), k2p24 + 3}, {I(2), 1}}, {{F(0), k2p24 + 2}}},
    OneInstruction{"int mul keeps the low bits", op3(OP_MUL, I(0), I(1), I(2)), {{I(1), 65536}, {I(2), 65537}}, {{I(0), 65536}}},
    OneInstruction{"float mul of an int is rounded once", op3(OP_MUL, F(0), I(1), I(2)),
                   {{I(1), k2p24 + 1}, {I(2), 3}}, {{F(0), 50331652.0}}},
    OneInstruction{"float mul", op3(OP_MUL, F(0), F(1), F(2)), {{F(1), 1.5}, {F(2), -4}}, {{F(0), -6}}},
    OneInstruction{"int div truncates", op3(OP_DIV, I(0), I(1), I(2)), {{I(1), -7}, {I(2), 2}}, {{I(0), -3}}},
    OneInstruction{"int div by 0", op3(OP_DIV, I(0), I(1), I(2)), {{I(0), 9}, {I(1), 7}, {I(2), 0}}, {{I(0), 0}}},
    OneInstruction{"int div of INT_MIN by -1", op3(OP_DIV, I(0), I(1), I(2)), {{I(1), kMin}, {I(2), -1}}, {{I(0), kMin}}},
    OneInstruction{"int div by a float under 1 is by 0", op3(OP_DIV, I(0), I(1), F(2)), {{I(1), 7}, {F(2), 0.5}}, {{I(0), 0}}},
    OneInstruction{"float div by 0", op3(OP_DIV, F(0), F(1), F(2)), {{F(0), 3}, {F(1), 7}, {F(2), 0}}, {{F(0), 0}}},
    OneInstruction{"float div", op3(OP_DIV, F(0), F(1), F(2)), {{F(1), 7}, {F(2), 2}}, {{F(0), 3.5}}},
    OneInstruction{"float div of ints", op3(OP_DIV, F(0), I(1), I(2)), {{I(1), 1}, {I(2), 3}}, {{F(0), double(1.0f / 3.0f)}}},
    OneInstruction{"float div of ints is rounded once", op3(OP_DIV, F(0), I(1), I(2)),
                   {{I(1), kMax}, {I(2), 3}}, {{F(0), 715827882.0f}}},
    OneInstruction{"add_int", {OP_ADD_INT, 1, 2, 0}, {{I(1), 40}, {I(2), 2}}, {{I(0), 42}}},
    OneInstruction{"sub_int", {OP_SUB_INT, 1, 2, 0}, {{I(1), 40}, {I(2), 2}}, {{I(0), 38}}},
    OneInstruction{"mul_int wraps", {OP_MUL_INT, 1, 2, 0}, {{I(1), kMax}, {I(2), 2}}, {{I(0), -2}}},
    OneInstruction{"div_int truncates", {OP_DIV_INT, 1, 2, 0}, {{I(1), -7}, {I(2), 2}}, {{I(0), -3}}},
    OneInstruction{"div_int by 0", {OP_DIV_INT, 1, 2, 0}, {{I(0), 5}, {I(1), 7}, {I(2), 0}}, {{I(0), 0}}},
    OneInstruction{"div_int of INT_MIN by -1", {OP_DIV_INT, 1, 2, 0}, {{I(1), kMin}, {I(2), -1}}, {{I(0), kMin}}},
    OneInstruction{"inc int", op1(OP_INC, I(0)), {{I(0), 41}}, {{I(0), 42}}},
    OneInstruction{"inc float", op1(OP_INC, F(0)), {{F(0), 0.5}}, {{F(0), 1.5}}},
    OneInstruction{"dec int wraps", op1(OP_DEC, I(0)), {{I(0), kMin}}, {{I(0), kMax}}},
    OneInstruction{"dec float", op1(OP_DEC, F(0)), {{F(0), 0.5}}, {{F(0), -0.5}}}));

// 2^24 + 1 is halfway between two floats and rounds to the even one, 2^24. The last case holds for
// destinations: an odd tag writes to the float table, whereas an odd tag on the source makes the
// whole instruction the host's.
INSTANTIATE_TEST_SUITE_P(Moves, Instruction, ::testing::Values(
    OneInstruction{"int to int", op2(OP_MOVE, I(0), I(1)), {{I(1), -5}}, {{I(0), -5}}},
    OneInstruction{"float to int truncates", op2(OP_MOVE, I(0), F(1)), {{F(1), -7.9}}, {{I(0), -7}}},
    OneInstruction{"int to float rounds", op2(OP_MOVE, F(0), I(1)), {{I(1), k2p24 + 1}}, {{F(0), k2p24}}},
    OneInstruction{"float to float", op2(OP_MOVE, F(0), F(1)), {{F(1), 2.25}}, {{F(0), 2.25}}},
    OneInstruction{"any other destination tag is the float table", op2(OP_MOVE, P(0), I(1)), {{I(1), 3}}, {{F(0), 3}}}));

// Logic works on truncated integers: 6.9 becomes 6, and 6 & 3 is 2. NOT is logical, not bitwise,
// so 2 gives 0, while 0.5 truncates to 0 and gives 1. Comparisons turn both sides into floats, so
// 2^24 and 2^24 + 1 compare equal. False results are checked over a nonzero destination where one
// is preset.
INSTANTIATE_TEST_SUITE_P(LogicAndComparisons, Instruction, ::testing::Values(
    OneInstruction{"and of truncated floats", op3(OP_AND, I(0), F(1), I(2)), {{F(1), 6.9}, {I(2), 3}}, {{I(0), 2}}},
    OneInstruction{"or", op3(OP_OR, I(0), I(1), I(2)), {{I(1), 12}, {I(2), 3}}, {{I(0), 15}}},
    OneInstruction{"xor into a float", op3(OP_XOR, F(0), I(1), I(2)), {{I(1), 12}, {I(2), 10}}, {{F(0), 6}}},
    OneInstruction{"not of 0.5 is 1", op2(OP_NOT, I(0), F(1)), {{F(1), 0.5}}, {{I(0), 1}}},
    OneInstruction{"not of 2 is 0", op2(OP_NOT, I(0), I(1)), {{I(0), 7}, {I(1), 2}}, {{I(0), 0}}},
    OneInstruction{"eq of int 3 and float 3.0", op3(OP_EQ, I(0), I(1), F(2)), {{I(1), 3}, {F(2), 3}}, {{I(0), 1}}},
    OneInstruction{"eq compares in single precision", op3(OP_EQ, I(0), I(1), I(2)), {{I(1), k2p24}, {I(2), k2p24 + 1}}, {{I(0), 1}}},
    OneInstruction{"ne", op3(OP_NE, I(0), I(1), F(2)), {{I(1), 3}, {F(2), 3.5}}, {{I(0), 1}}},
    OneInstruction{"lt", op3(OP_LT, I(0), F(1), I(2)), {{F(1), 2.5}, {I(2), 3}}, {{I(0), 1}}},
    OneInstruction{"lt false", op3(OP_LT, I(0), I(1), I(2)), {{I(0), 9}, {I(1), 3}, {I(2), 3}}, {{I(0), 0}}},
    OneInstruction{"gt into a float", op3(OP_GT, F(0), I(1), I(2)), {{I(1), 4}, {I(2), 3}}, {{F(0), 1}}},
    OneInstruction{"le", op3(OP_LE, I(0), I(1), I(2)), {{I(1), 3}, {I(2), 3}}, {{I(0), 1}}},
    OneInstruction{"ge", op3(OP_GE, I(0), F(1), F(2)), {{F(1), -1}, {F(2), 0}}, {{I(0), 0}}}));

// ---- jumps: where the cursor goes --------------------------------------------------------------

// The instruction at 0 falls through to a host word right after it, or jumps to 20 (or 21).
struct JumpCase {
  const char* what;
  // Holds the complete instruction including its target or jump table, so the test body can emit
  // it without knowing its shape.
  std::vector<int32_t> words;  // target written as 20
  std::vector<Value> before;
  int expect_pc;  // -1: falls through
  std::vector<Value> after;
};

void PrintTo(const JumpCase& t, std::ostream* os) { *os << t.what; }

class Jump : public ::testing::TestWithParam<JumpCase> {};

// Fills the rest of the image with host words so that wherever the jump lands, execution stops at
// once and the returned position is the landing place. A wrong target therefore shows up as a
// wrong number.
TEST_P(Jump, LandsWhereExpected) {
  const JumpCase& t = GetParam();
  Program p;
  for (int32_t w : t.words) p.emit(w);
  // Must be taken before the padding is added, as it marks the fall-through position directly
  // behind the instruction.
  const int next = p.here();
  while (p.here() < 24) p.emit(kHost);
  Context c = p.load();
  for (const Value& v : t.before) set(c, v);
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, t.expect_pc < 0 ? next : t.expect_pc) << t.what;
  EXPECT_EQ(o.state, XS_HANDOFF);
  for (const Value& v : t.after) {
    if (v.ref.tag == VT_INT) EXPECT_EQ(VM_PeekIntVariable(c.get(), v.ref.index), int32_t(v.v)) << t.what;
    else EXPECT_EQ(VM_PeekFloatVariable(c.get(), v.ref.index), float(v.v)) << t.what;
  }
}

// Appends what follows the references: a single target, or for ON_GOTO the count and then its
// table. The vector is taken by value, so the caller's words stay as they were.
std::vector<int32_t> with_target(std::vector<int32_t> w, std::initializer_list<int32_t> tail) {
  w.insert(w.end(), tail);
  return w;
}

// IFNOT truncates first, so 0.25 counts as zero, while IFZERO tests the float as it is. NEXT adds
// 1 and stores it only if the sum stays within the limit: 9 becomes 10 against 10, but 10 stays 10
// and falls through. ON_GOTO counts from 0, so k = 1 in the table 10, 20, 15 picks 20. FOR_TEST
// jumps when the loop is over: a negative step asks whether the value is below the limit, any
// other step whether it is above.
INSTANTIATE_TEST_SUITE_P(Branches, Jump, ::testing::Values(
    JumpCase{"goto", {OP_GOTO, 20}, {}, 20, {}},
    JumpCase{"ifnot int 0 jumps", with_target(op1(OP_IFNOT, I(0)), {20}), {{I(0), 0}}, 20, {}},
    JumpCase{"ifnot int 1 continues", with_target(op1(OP_IFNOT, I(0)), {20}), {{I(0), 1}}, -1, {}},
    JumpCase{"ifnot float 0.25 jumps", with_target(op1(OP_IFNOT, F(0)), {20}), {{F(0), 0.25}}, 20, {}},
    JumpCase{"1048 is ifnot too", with_target(op1(1048, F(0)), {20}), {{F(0), -0.5}}, 20, {}},
    JumpCase{"ifzero float 0.25 continues", with_target(op1(OP_IFZERO, F(0)), {20}), {{F(0), 0.25}}, -1, {}},
    JumpCase{"ifzero float 0 jumps", with_target(op1(OP_IFZERO, F(0)), {20}), {{F(0), 0}}, 20, {}},
    JumpCase{"ifzero int 0 jumps", with_target(op1(OP_IFZERO, I(0)), {20}), {{I(0), 0}}, 20, {}},
    JumpCase{"next int 9 to 10 jumps to t", with_target(op2(OP_NEXT, I(0), I(1)), {20}), {{I(0), 9}, {I(1), 10}}, 20, {{I(0), 10}}},
    JumpCase{"next int at 10 continues and keeps 10", with_target(op2(OP_NEXT, I(0), I(1)), {20}), {{I(0), 10}, {I(1), 10}}, -1, {{I(0), 10}}},
    JumpCase{"next int against a float limit truncates it", with_target(op2(OP_NEXT, I(0), F(1)), {20}), {{I(0), 9}, {F(1), 10.9}}, 20, {{I(0), 10}}},
    JumpCase{"next float jumps to t + 1", with_target(op2(OP_NEXT, F(0), F(1)), {20}), {{F(0), 9}, {F(1), 10}}, 21, {{F(0), 10}}},
    JumpCase{"next float past the limit continues", with_target(op2(OP_NEXT, F(0), I(1)), {20}), {{F(0), 9.5}, {I(1), 10}}, -1, {{F(0), 9.5}}},
    JumpCase{"next float with a fractional limit", with_target(op2(OP_NEXT, F(0), F(1)), {20}), {{F(0), 9.25}, {F(1), 10.25}}, 21, {{F(0), 10.25}}},
    JumpCase{"on_goto k = 1", with_target(op1(OP_ON_GOTO, I(0)), {3, 10, 20, 15}), {{I(0), 1}}, 20, {}},
    JumpCase{"on_goto k = n continues", with_target(op1(OP_ON_GOTO, I(0)), {3, 10, 20, 15}), {{I(0), 3}}, -1, {}},
    JumpCase{"on_goto k = -1 continues", with_target(op1(OP_ON_GOTO, I(0)), {3, 10, 20, 15}), {{I(0), -1}}, -1, {}},
    JumpCase{"on_goto with no targets", with_target(op1(OP_ON_GOTO, I(0)), {-2}), {{I(0), 0}}, -1, {}},
    JumpCase{"on_goto truncates a float", with_target(op1(OP_ON_GOTO, F(0)), {2, 10, 20}), {{F(0), 1.9}}, 20, {}},
    JumpCase{"branch_gt taken", with_target(op2(OP_BRANCH_GT, I(0), F(1)), {20}), {{I(0), 3}, {F(1), 2.5}}, 20, {}},
    JumpCase{"branch_gt not taken", with_target(op2(OP_BRANCH_GT, I(0), I(1)), {20}), {{I(0), 3}, {I(1), 3}}, -1, {}},
    JumpCase{"branch_lt taken", with_target(op2(OP_BRANCH_LT, F(0), I(1)), {20}), {{F(0), 2.5}, {I(1), 3}}, 20, {}},
    JumpCase{"branch_nonneg on 0", with_target(op2(OP_BRANCH_NONNEG, F(0), I(1)), {20}), {{F(0), 0}, {I(1), -9}}, 20, {}},
    JumpCase{"branch_nonneg on -0.5", with_target(op2(OP_BRANCH_NONNEG, F(0), I(1)), {20}), {{F(0), -0.5}}, -1, {}},
    JumpCase{"for_test step -1, 3 below 5 jumps", with_target(op3(OP_FOR_TEST, I(0), I(1), I(2)), {20}),
             {{I(0), -1}, {I(1), 3}, {I(2), 5}}, 20, {}},
    JumpCase{"for_test step -1, 5 above 3 continues", with_target(op3(OP_FOR_TEST, I(0), I(1), I(2)), {20}),
             {{I(0), -1}, {I(1), 5}, {I(2), 3}}, -1, {}},
    JumpCase{"for_test step 1, 6 past 5 jumps", with_target(op3(OP_FOR_TEST, I(0), I(1), I(2)), {20}),
             {{I(0), 1}, {I(1), 6}, {I(2), 5}}, 20, {}},
    JumpCase{"for_test step 0 counts upward", with_target(op3(OP_FOR_TEST, F(0), F(1), F(2)), {20}),
             {{F(0), 0}, {F(1), 5}, {F(2), 5}}, -1, {}}));

// ---- budget, states and hand-off positions ----------------------------------------------------

TEST(Budget, NoneRunsNothing) {
  Program p;
  p.emit(OP_INC, I(0), kHost);
  Context c = p.load();
  // One program serves all three budgets because none of them may change it; the check after the
  // loop confirms that INC never ran.
  for (int budget : {0, -5, INT_MIN}) {
    Outcome o = run(c, 0, budget);
    EXPECT_EQ(o.pc, 0);
    EXPECT_EQ(o.cycles, 0);
    EXPECT_EQ(o.state, XS_BUDGET_SPENT);
  }
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 0);
}

TEST(Budget, StraightLineArithmeticCostsNothing) {
  Program p;
  for (int i = 0; i < 5; ++i) p.emit(OP_ADD, I(0), I(0), I(1));
  // SUB_INT takes bare integer indexes with the destination last, unlike ADD, whose destination
  // comes first. I(0) is 15 after five additions of 3, so 15 - 3 = 12 goes to I(2).
  p.emit(OP_SUB_INT, 0, 1, 2, OP_MOVE, F(0), I(0), OP_IFZERO, I(3), 0);  // I(3) is 1: no jump
  const int host = p.here();
  p.emit(kHost);
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 1, 3);
  VM_PokeIntVariable(c.get(), 3, 1);
  // A budget of 1 is the sharpest choice here: a single counted instruction would end the slice
  // before the host word was reached.
  Outcome o = run(c, 0, 1);
  EXPECT_EQ(o.pc, host);
  EXPECT_EQ(o.cycles, 0);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 15);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 2), 12);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 0), 15.0f);
}

// Starts at the GOTO, past the INC, and jumps to itself five times. The charge for each taken jump
// is what ends a loop that would otherwise run forever.
TEST(Budget, GotoItselfSpendsTheWholeBudget) {
  Program p;
  p.emit(OP_INC, I(0), OP_GOTO, 3);
  Context c = p.load();
  Outcome o = run(c, 3, 5);
  EXPECT_EQ(o.pc, 3);
  EXPECT_EQ(o.cycles, 5);
  EXPECT_EQ(o.state, XS_BUDGET_SPENT);
}

TEST(Budget, CountedInstructionsStopTheSliceAfterThemselves) {
  // INC is counted, ADD is not: with a budget of 2 the slice ends right after the second INC,
  // and the uncounted ADDs between them run.
  Program p;
  p.emit(OP_INC, I(0), OP_ADD, I(1), I(1), I(0), OP_INC, I(0));
  const int after = p.here();
  p.emit(OP_ADD, I(1), I(1), I(0), kHost);
  Context c = p.load();
  // INC makes I(0) 1, ADD makes I(1) 1, and the second INC uses up the budget before the last ADD
  // can run.
  Outcome o = run(c, 0, 2);
  EXPECT_EQ(o.pc, after);
  EXPECT_EQ(o.cycles, 2);
  EXPECT_EQ(o.state, XS_BUDGET_SPENT);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), 1);
  // The count starts again from 0 in each slice. The remaining ADD gives 1 + 2 = 3 in I(1), costs
  // nothing, and the host word is reached with the budget of 2 untouched.
  o = run(c, o.pc, 2);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(o.cycles, 0);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), 3);
}

TEST(Handoff, ReturnsTheInstructionAndCountsWhatRanBeforeIt) {
  Program p;
  p.emit(OP_INC, I(0), OP_INC, I(0));
  const int host = p.here();
  p.emit(kHost, 7, 8);  // a host instruction with two operand words of its own
  // The interpreter does not know how long a host instruction is, so the position after its two
  // operand words has to be supplied by whoever resumes.
  const int resume = p.here();
  p.emit(OP_INC, I(0), kHost);
  Context c = p.load();
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, host);
  EXPECT_EQ(o.state, XS_HANDOFF);
  // Two INCs were counted; the host word itself adds nothing to the count.
  EXPECT_EQ(o.cycles, 2);
  // The host carries it out and resumes after it.
  o = run(c, resume, 100);
  EXPECT_EQ(o.pc, resume + 3);
  EXPECT_EQ(o.cycles, 1);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 3);
}

// Puts each number at position 3, behind an INC. The INC must have taken effect and the position
// must be that of the unknown number, with the reference after it left unread.
TEST(Handoff, NumbersOutsideTheSetGoToTheHost) {
  for (int op : {0, -1, 1002, 1004, 1033, 1049, 1054, 1085, 1088, 1109, 1115, 1124, INT_MIN, INT_MAX}) {
    Program p;
    p.emit(OP_INC, I(0), op, I(0));
    Context c = p.load();
    Outcome o = run(c, 0, 100);
    EXPECT_EQ(o.pc, 3) << op;
    EXPECT_EQ(o.state, XS_HANDOFF) << op;
    EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 1) << op;
  }
}

// The position is that of the MOVE itself and I(0) keeps 5, so the host finds the instruction
// whole and can carry it out from the start.
TEST(Handoff, MoveFromAnotherTagIsTheHosts) {
  Program p;
  p.emit(OP_MOVE, I(0), P(1), kHost);
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 0, 5);
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, 0);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 5);
}

// ---- stack transfers and subroutines ----------------------------------------------------------

TEST(Stack, PushAndPopEachKind) {
  Program p;
  // Leaves three entries, from the bottom: the integer 7, the float and a placeholder. A
  // placeholder carries no variable, so index 9 is not looked up.
  p.emit(OP_PUSH, I(0), OP_PUSH, F(0), OP_PUSH, P(9));
  p.emit(OP_POP_INT, I(1));    // placeholder on top: nothing removed, I(1) gets 0
  p.emit(OP_POP_FLOAT, F(1));  // the same for the float pop
  p.emit(kHost);
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 0, 7);
  VM_PokeIntVariable(c.get(), 1, 99);
  VM_PokeFloatVariable(c.get(), 0, -2.5f);
  VM_PokeFloatVariable(c.get(), 1, 99.0f);
  run(c, 0, 100);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 3);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), 0);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 1), 0.0f);
  // Each entry takes three words, with its kind at 3e + 1 and its value at 3e + 2. Words 4 and 5
  // therefore belong to entry 1, whose -2.5 was cut to -2 when pushed; word 7 is the kind of entry
  // 2.
  EXPECT_EQ(VM_Stack_Peek(c.get(), 4), SK_FLOAT);
  EXPECT_EQ(VM_Stack_Peek(c.get(), 5), -2);
  EXPECT_EQ(VM_Stack_Peek(c.get(), 7), SK_PLACEHOLDER);

  // Each pop takes only its kinds; an address pops as an integer.
  Program q;
  // The four pops meet the stack pushed below from its top: the integer pop finds a float and
  // removes nothing, the two float pops take the floats, and the last integer pop reaches the
  // address.
  q.emit(OP_POP_INT, I(2), OP_POP_FLOAT, I(3), OP_POP_FLOAT, F(3), OP_POP_INT, F(2), kHost);
  Context d = q.load();
  VM_Execute(d.get(), 0, 0);  // d becomes the current program, whose variables pushes read
  VM_PokeFloatVariable(d.get(), 0, 8.75f);
  // Pushed first so that it lies under both floats and is reached last.
  VM_Stack_Push_Address(d.get(), 5);
  VM_Stack_Push_Variable(d.get(), VT_FLOAT, 0);
  VM_Stack_Push_Variable(d.get(), VT_FLOAT, 0);
  // Starts at 1 so that the 0 expected later proves the failed pop wrote to the variable.
  VM_PokeIntVariable(d.get(), 2, 1);
  run(d, 0, 100);
  EXPECT_EQ(VM_PeekIntVariable(d.get(), 2), 0);       // float on top: the int pop leaves it
  EXPECT_EQ(VM_PeekIntVariable(d.get(), 3), 8);       // float pop into an int
  EXPECT_EQ(VM_PeekFloatVariable(d.get(), 3), 8.0f);  // whole number: the fraction is gone
  EXPECT_EQ(VM_PeekFloatVariable(d.get(), 2), 5.0f);  // the address, as a float
  EXPECT_EQ(VM_GetStackCurrentSize(d.get()), 0);
}

// With room for two entries, the list pushes 10 and 11 and the third value, 12, is dropped. The
// pops then give 11 and 10, and both pops from the empty stack write 0 over the preset values.
TEST(Stack, OverflowDropsAndUnderflowYieldsZero) {
  Program p;
  p.emit(OP_PUSH_LIST, 3, I(0), I(1), I(2));
  p.emit(OP_POP_INT, I(3), OP_POP_INT, I(4), OP_POP_INT, I(5), OP_POP_FLOAT, F(0), kHost);
  Context c = p.load(2);
  for (int i = 0; i < 6; ++i) VM_PokeIntVariable(c.get(), i, 10 + i);
  VM_PokeFloatVariable(c.get(), 0, 4.0f);
  run(c, 0, 100);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 3), 11);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 4), 10);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 5), 0);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 0), 0.0f);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
}

TEST(Stack, PopListTakesMatchingKindsAndConvertsTheOtherNumericKind) {
  Program p;
  // The fifth reference, a placeholder, pops nothing, so this list of five removes four entries.
  p.emit(OP_POP_LIST, 5, I(0), F(0), I(1), F(1), P(0), kHost);
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 9, 7);
  VM_PokeFloatVariable(c.get(), 9, -2.5f);
  // Popped from the top: I(0), F(0), then I(1) over a float and F(1) over an integer.
  VM_Stack_Push_Address(c.get(), 1234);  // stays: a list never pops an address
  VM_Stack_Push_Variable(c.get(), VT_INT, 9);
  // Floats enter as -2, not -2.5, since the fraction is lost on the stack. That is why both F(0)
  // and I(1) end up at -2.
  VM_Stack_Push_Variable(c.get(), VT_FLOAT, 9);
  VM_Stack_Push_Variable(c.get(), VT_FLOAT, 9);
  VM_Stack_Push_Variable(c.get(), VT_INT, 9);
  run(c, 0, 100);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 7);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 0), -2.0f);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), -2);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 1), 7.0f);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 1);
  EXPECT_EQ(VM_Stack_Pop_Addr(c.get()), 1234);
}

// Neither numeric reference may take the placeholder on top. In contrast to POP_INT, which writes
// 0 when it finds nothing to take, a list pop leaves the variable alone, so I(0) is still 5.
TEST(Stack, PopListLeavesAddressesAndPlaceholders) {
  Program p;
  p.emit(OP_PUSH, P(0), OP_POP_LIST, 2, I(0), F(0), kHost);
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 0, 5);
  run(c, 0, 100);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 1);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 5);
}

TEST(Stack, LocalsPushedAndPoppedOverOneListRestoreEachVariable) {
  Program p;
  auto list = p.label(), code = p.label();
  p.emit(OP_GOTO, code);
  // The list is data lying among the code. The GOTO before it is needed because execution would
  // otherwise run into its count and references as if they were instructions.
  p.bind(list).list({I(0), F(0), P(0), I(1)});
  p.bind(code).emit(OP_PUSH_LOCALS, list, OP_CLEAR_LOCALS, list);
  const int cleared = p.here();
  // The host word between clearing and popping gives the test a point at which to look at the
  // cleared variables and the full stack; it resumes one word further on.
  p.emit(kHost, OP_POP_LOCALS, list, kHost);
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 0, 3);
  VM_PokeIntVariable(c.get(), 1, -4);
  VM_PokeFloatVariable(c.get(), 0, 2.0f);
  EXPECT_EQ(run(c, 0, 100).pc, cleared);
  // All four references produced an entry, the placeholder included.
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 4);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 0);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), 0);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 0), 0.0f);
  // Popping from the last reference: I(1) gets its value back, the placeholder reference pops
  // nothing, so F(0) and I(0) meet the placeholder entry: they get 0 and it stays.
  run(c, cleared + 1, 100);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), -4);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 0), 0.0f);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 0);
  // What remains is the entries of I(0) and F(0) with the placeholder above them; one entry out of
  // four was popped.
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 3);
}

TEST(Stack, LocalsRoundTripWithoutPlaceholders) {
  Program p;
  auto list = p.label(), code = p.label();
  p.emit(OP_GOTO, code);
  p.bind(list).list({I(0), F(0), I(1)});
  // Clearing in between matters: without it the variables would still hold their old values and
  // the final checks would pass even if POP_LOCALS did nothing.
  p.bind(code).emit(OP_PUSH_LOCALS, list, OP_CLEAR_LOCALS, list, OP_POP_LOCALS, list, kHost);
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 0, 3);
  VM_PokeIntVariable(c.get(), 1, -4);
  VM_PokeFloatVariable(c.get(), 0, 2.75f);
  run(c, 0, 100);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 3);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), -4);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 0), 2.0f);  // the stack keeps whole numbers
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
}

// Each round costs three cycles, for GOSUB, INC and RETURN, so two rounds make 6. The host word is
// at 4 because a GOSUB is two words long, and each return lands directly behind its own call.
TEST(Subroutine, GosubAndReturn) {
  Program p;
  auto sub = p.label();
  p.emit(OP_GOSUB, sub, OP_GOSUB, sub, kHost);
  p.bind(sub).emit(OP_INC, I(0), OP_RETURN);
  Context c = p.load();
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, 4);
  EXPECT_EQ(o.cycles, 6);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 2);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
}

TEST(Subroutine, CallPopListReturnValuesRoundTrip) {
  // quotient and remainder of a by b, two arguments and two results.
  Program p;
  auto divmod = p.label();
  // The words are argument count, result count, argument references and then the target. The
  // return position pushed is the one behind the target, which `back` records.
  p.emit(OP_CALL, 2, 2, I(0), I(1), divmod);
  const int back = p.here();
  p.emit(kHost, OP_POP_LIST, 2, I(3), I(2), kHost);
  // Arguments come off the stack last first, so I(11) gets the divisor 5 and I(10) gets 47. This
  // has to happen before RETURN_VALUES, which expects the result count on top with the return
  // position beneath it.
  p.bind(divmod).emit(OP_POP_LIST, 2, I(11), I(10));
  // 47 / 5 = 9 goes to I(12), 9 * 5 = 45 to I(13), and 47 - 45 = 2 replaces it as the remainder.
  p.emit(OP_DIV, I(12), I(10), I(11), OP_MUL, I(13), I(12), I(11), OP_SUB, I(13), I(10), I(13));
  p.emit(OP_RETURN_VALUES, I(12), I(13), I(14));  // a third reference: r stops at two
  Context c = p.load();
  VM_PokeIntVariable(c.get(), 0, 47);
  VM_PokeIntVariable(c.get(), 1, 5);
  // Right after the call: return position, result count, then the arguments.
  EXPECT_EQ(run(c, 0, 1).state, XS_BUDGET_SPENT);
  // An assertion and not an expectation, since the peeks below make sense only if all four entries
  // are there.
  ASSERT_EQ(VM_GetStackCurrentSize(c.get()), 4);
  // Pairs of kind and value from the bottom of the stack up. The result count is stored as an
  // address entry too, which is what RETURN_VALUES tests for later.
  const int layout[] = {SK_ADDRESS, back, SK_ADDRESS, 2, SK_INT, 47, SK_INT, 5};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(VM_Stack_Peek(c.get(), 3 * e + 1), layout[2 * e]);
    EXPECT_EQ(VM_Stack_Peek(c.get(), 3 * e + 2), layout[2 * e + 1]);
  }
  // Continues at the first word of the subroutine, where the call went; the call used up the one
  // cycle of the previous slice.
  Outcome o = run(c, p.at(divmod), 100);
  EXPECT_EQ(o.pc, back);
  EXPECT_EQ(o.cycles, 2);  // POP_LIST and RETURN_VALUES
  // The quotient 9 lies under the remainder 2, so the caller's list names I(3) before I(2).
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2);
  run(c, back + 1, 100);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 2), 9);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 3), 2);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
}

TEST(Subroutine, CallWithoutArgumentsOrResults) {
  Program p;
  auto sub = p.label();
  // A negative argument count behaves as none: the target follows directly after the two counts,
  // making the call four words long. With a result count of 0, the reference after RETURN_VALUES
  // is not pushed.
  p.emit(OP_CALL, -1, 0, sub, kHost);
  p.bind(sub).emit(OP_INC, I(0), OP_RETURN_VALUES, I(0));
  Context c = p.load();
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, 4);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 1);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
}

// ---- safe outcomes of programs that would go wrong ------------------------------------------

TEST(Safety, ReturnWithoutAnAddressHandsOffAtTheReturn) {
  for (int op : {int(OP_RETURN), int(OP_RETURN_VALUES)}) {
    Program p;
    p.emit(OP_INC, I(0), op, I(0), kHost);
    Context c = p.load();
    Outcome o = run(c, 0, 100);  // empty stack
    EXPECT_EQ(o.pc, 3) << op;
    EXPECT_EQ(o.state, XS_HANDOFF);
    // A valid address lies below, but the return looks no deeper than the top. It finds an
    // integer, leaves both entries in place and hands off without being counted.
    VM_Stack_Push_Address(c.get(), 0);
    VM_Stack_Push_Variable(c.get(), VT_INT, 0);  // an integer on top
    o = run(c, 3, 100);
    EXPECT_EQ(o.pc, 3);
    EXPECT_EQ(o.state, XS_HANDOFF);
    EXPECT_EQ(o.cycles, 0);
    EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2);
  }
  // RETURN_VALUES needs both its entries to be addresses.
  Program p;
  p.emit(OP_RETURN_VALUES, kHost);
  Context c = p.load();
  // Here the top entry would do as a result count, but the one under it is not an address. Both
  // are still there afterwards, so the check comes before anything is popped.
  VM_Stack_Push_Variable(c.get(), VT_INT, 0);
  VM_Stack_Push_Address(c.get(), 0);
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, 0);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2);
}

// Each program, in an image of exactly its own words, hands off at `expect` with nothing done.
struct BadProgram {
  const char* what;
  std::vector<int32_t> words;
  // `expect` is the position of the faulty instruction when its operands or variables are bad, and
  // the bad position itself when execution starts, runs or jumps outside.
  int start, expect;
};

void PrintTo(const BadProgram& t, std::ostream* os) { *os << t.what; }

class Outside : public ::testing::TestWithParam<BadProgram> {};

TEST_P(Outside, HandsOffWithoutTouchingAnything) {
  const BadProgram& t = GetParam();
  // The image has no spare words, so an operand one past the last word is already outside. There
  // are four variables of each type, which makes index 4 the first invalid one.
  Context c(VM_AllocProgram(int(t.words.size()), 8, 4, 4));
  for (int i = 0; i < int(t.words.size()); ++i) VM_PokeProgramMemory(c.get(), i, t.words[i]);
  // Gives each variable a value of its own so that a stray write to any of them is noticed.
  for (int i = 0; i < 4; ++i) {
    VM_PokeIntVariable(c.get(), i, 100 + i);
    VM_PokeFloatVariable(c.get(), i, 200.0f + i);
  }
  VM_Stack_Push_Address(c.get(), 1000);  // a return position outside every image here
  // On top, this serves as a return position for RETURN and as a result count of 1 for
  // RETURN_VALUES. The latter then needs one reference, so those cases fail because of the
  // reference and not because of the stack.
  VM_Stack_Push_Address(c.get(), 1);
  Outcome o = run(c, t.start, 100);
  EXPECT_EQ(o.pc, t.expect) << t.what;
  EXPECT_EQ(o.state, XS_HANDOFF) << t.what;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(VM_PeekIntVariable(c.get(), i), 100 + i) << t.what;
    EXPECT_EQ(VM_PeekFloatVariable(c.get(), i), 200.0f + i) << t.what;
  }
  // RETURN is the exception: it succeeds, pops its address and is handed off at the place it
  // returned to.
  if (t.words[0] != OP_RETURN) {
    EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2) << t.what;
  }
}

// Operand tables are judged as a whole before use: ON_GOTO announces three targets but two words
// remain, and a pushed list lacks the index of its second reference. Counts of INT_MAX would
// overflow a 32-bit end position if it were computed as start plus count. A bad jump target
// differs, because the jump is taken and the target becomes the position reported.
INSTANTIATE_TEST_SUITE_P(Image, Outside, ::testing::Values(
    BadProgram{"start past the end", {OP_GOTO, 0}, 2, 2},
    BadProgram{"start far past the end", {OP_GOTO, 0}, 1 << 30, 1 << 30},
    BadProgram{"negative start", {OP_GOTO, 0}, -1, -1},
    BadProgram{"running off the end", {OP_GOTO, 2, OP_GOTO, 4}, 0, 4},
    BadProgram{"operands past the end", {OP_GOTO, 2, OP_ADD, VT_INT, 0, VT_INT, 0, VT_INT}, 0, 2},
    BadProgram{"target past the end", {OP_GOTO, 3}, 0, 3},
    BadProgram{"negative target", {OP_GOTO, -7}, 0, -7},
    BadProgram{"on_goto table past the end", {OP_ON_GOTO, VT_INT, 0, 3, 0, 0}, 0, 0},
    BadProgram{"on_goto with a huge count", {OP_ON_GOTO, VT_INT, 0, INT_MAX, 0, 0}, 0, 0},
    BadProgram{"call target past the end", {OP_CALL, 2, 0, VT_INT, 0, VT_INT, 1}, 0, 0},
    BadProgram{"call with a huge count", {OP_CALL, INT_MAX, 0, VT_INT, 0, 0}, 0, 0},
    BadProgram{"push_list past the end", {OP_PUSH_LIST, 2, VT_INT, 0, VT_INT}, 0, 0},
    BadProgram{"pop_list past the end", {OP_POP_LIST, 3, VT_INT, 0}, 0, 0},
    BadProgram{"return_values references past the end", {OP_RETURN_VALUES, VT_INT}, 0, 0},
    BadProgram{"locals list outside", {OP_CLEAR_LOCALS, 9}, 0, 0},
    BadProgram{"locals list negative", {OP_PUSH_LOCALS, -1}, 0, 0},
    BadProgram{"locals list longer than the image", {OP_POP_LOCALS, 2, 2, VT_INT, 0}, 0, 0},
    BadProgram{"return to the end of the image", {OP_RETURN}, 0, 1}));

// References are checked before any effect takes place. In the PUSH_LIST case the first reference
// is good and the second is not, yet the stack must still hold two entries, so the first may not
// have been pushed. The same goes for a good source with a bad destination and the other way
// round.
INSTANTIATE_TEST_SUITE_P(Variables, Outside, ::testing::Values(
    BadProgram{"add destination", {OP_ADD, VT_INT, 4, VT_INT, 0, VT_INT, 0}, 0, 0},
    BadProgram{"add float operand", {OP_ADD, VT_FLOAT, 0, VT_INT, 0, VT_FLOAT, -1}, 0, 0},
    BadProgram{"div_int index", {OP_DIV_INT, 0, 1, 4}, 0, 0},
    BadProgram{"mul_int index", {OP_MUL_INT, INT_MIN, 1, 2}, 0, 0},
    BadProgram{"move source", {OP_MOVE, VT_INT, 0, VT_FLOAT, 4}, 0, 0},
    BadProgram{"move destination", {OP_MOVE, VT_FLOAT, 4, VT_INT, 0}, 0, 0},
    BadProgram{"inc", {OP_INC, 1071, 4}, 0, 0},
    BadProgram{"next counter", {OP_NEXT, VT_INT, 4, VT_INT, 0, 0}, 0, 0},
    BadProgram{"next limit", {OP_NEXT, VT_INT, 0, VT_FLOAT, 4, 0}, 0, 0},
    BadProgram{"comparison", {OP_LT, VT_INT, 0, VT_INT, 0, VT_FLOAT, 9}, 0, 0},
    BadProgram{"logic", {OP_XOR, VT_INT, 0, VT_INT, 9, VT_INT, 0}, 0, 0},
    BadProgram{"ifnot", {OP_IFNOT, VT_INT, 4, 0}, 0, 0},
    BadProgram{"ifzero", {OP_IFZERO, VT_FLOAT, 4, 0}, 0, 0},
    BadProgram{"branch", {OP_BRANCH_GT, VT_INT, 0, VT_INT, 4, 0}, 0, 0},
    BadProgram{"for_test", {OP_FOR_TEST, VT_INT, 0, VT_INT, 0, VT_INT, 4, 0}, 0, 0},
    BadProgram{"on_goto", {OP_ON_GOTO, VT_INT, 4, 0}, 0, 0},
    BadProgram{"pop_int", {OP_POP_INT, VT_INT, 4}, 0, 0},
    BadProgram{"pop_float", {OP_POP_FLOAT, 1071, 4}, 0, 0},
    BadProgram{"push", {OP_PUSH, VT_FLOAT, 4}, 0, 0},
    BadProgram{"push_list, second reference", {OP_PUSH_LIST, 2, VT_INT, 0, VT_INT, 4}, 0, 0},
    BadProgram{"pop_list, second reference", {OP_POP_LIST, 2, 1071, 99, VT_FLOAT, 4}, 0, 0},
    BadProgram{"call argument", {OP_CALL, 1, 0, VT_INT, 4, 0}, 0, 0},
    BadProgram{"return_values result", {OP_RETURN_VALUES, VT_INT, 4}, 0, 0},
    BadProgram{"clear_locals", {OP_CLEAR_LOCALS, 2, 1, VT_FLOAT, 4}, 0, 0}));

TEST(Safety, JumpsOutsideCountAndHandOffAtTheTarget) {
  // A float NEXT loops to t + 1: past the end, the step is done and counted, then it hands off.
  Program p;
  // The counter F(0) starts at 0 and the limit is 5, so the step to 1 is within the limit and the
  // loop goes on to 6 + 1 = 7.
  p.emit(OP_NEXT, F(0), F(1), 6);
  Context c = p.load();
  VM_PokeFloatVariable(c.get(), 1, 5.0f);
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, 7);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(o.cycles, 1);
  // The step stays done, unlike a bad operand, where the instruction has no effect at all: the
  // NEXT was valid and just its destination lies outside.
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 0), 1.0f);
}

TEST(Safety, ReturnToAPositionOutsideHandsOffThere) {
  Program p;
  p.emit(OP_RETURN, kHost);
  Context c = p.load();
  VM_Stack_Push_Address(c.get(), 500);
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, 500);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(o.cycles, 1);
  // With the budget spent by the return itself, the next slice hands off there.
  VM_Stack_Push_Address(c.get(), -3);
  // The budget is looked at before the new position is, so this slice reports a spent budget even
  // though -3 is outside the image.
  o = run(c, 0, 1);
  EXPECT_EQ(o.pc, -3);
  EXPECT_EQ(o.state, XS_BUDGET_SPENT);
  o = run(c, o.pc, 1);
  EXPECT_EQ(o.pc, -3);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(o.cycles, 0);
  // RETURN_VALUES resumes at its popped position the same way.
  Program q;
  q.emit(OP_RETURN_VALUES, kHost);
  Context d = q.load();
  // The position goes in first and the result count of 0 on top. With no results wanted, no
  // references are read after the instruction.
  VM_Stack_Push_Address(d.get(), 1 << 20);
  VM_Stack_Push_Address(d.get(), 0);
  o = run(d, 0, 100);
  EXPECT_EQ(o.pc, 1 << 20);
  EXPECT_EQ(o.state, XS_HANDOFF);
  EXPECT_EQ(VM_GetStackCurrentSize(d.get()), 0);
}

TEST(Safety, TagsThatNameNoTableAreNeverChecked) {
  // Stack transfers read nothing for a placeholder or an unknown tag, whatever its index.
  Program p;
  // The three instructions take 3 + 3 + 4 = 10 words, which is where the host word sits. Both
  // pushes add an entry, even the one with an unknown tag, and the list pop removes none.
  p.emit(OP_PUSH, P(-5), OP_PUSH, 4242, 1 << 30, OP_POP_LIST, 1, P(99999), kHost);
  Context c = p.load();
  Outcome o = run(c, 0, 100);
  EXPECT_EQ(o.pc, 10);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2);
}

// ---- slicing never changes results -----------------------------------------------------------

// Nested loops (integer and float counters), a subroutine with arguments, a result and saved
// locals, branches, a jump table and a host instruction that halves I(0): enough of everything
// to cross slice boundaries everywhere.
Program busy_program() {
  Program p;
  auto outer = p.label(), inner = p.label(), skip = p.label(), sub = p.label(), list = p.label();
  auto start = p.label(), fl = p.label(), body = p.label(), tail = p.label(), done = p.label();
  p.emit(OP_GOTO, start);
  // These two variables are overwritten inside the subroutine, which saves and restores them
  // through this list.
  p.bind(list).list({I(6), F(2)});
  p.bind(start).emit(OP_MOVE, I(1), I(9));  // i = 1
  p.bind(outer).emit(OP_MOVE, I(2), I(9));  // j = 1
  // Passes i and j and asks for one result, which the next instruction must pop to keep the stack
  // level from one round to the next.
  p.bind(inner).emit(OP_CALL, 2, 1, I(1), I(2), sub);
  p.emit(OP_POP_LIST, 1, I(3));
  // Adds the result to the running total in I(0), then sets I(4) to whether the result is below
  // the threshold in I(10); the branch after it skips the F(0) and I(5) updates when it is not.
  p.emit(OP_ADD, I(0), I(0), I(3), OP_LT, I(4), I(3), I(10));
  p.emit(OP_IFNOT, I(4), skip);
  p.emit(OP_ADD, F(0), F(0), I(3), OP_INC, I(5));
  p.bind(skip).emit(OP_NEXT, I(2), I(7), inner);
  p.emit(kHost);  // the host halves I(0)
  // A float loop: its NEXT resumes at t + 1, so the word at t is skipped on entry.
  p.emit(OP_MOVE, F(1), I(9), OP_GOTO, body);
  // The loop target needs a word to skip over. A 0 is not an instruction of the interpreter, so a
  // jump that wrongly landed here would cause an extra hand-off and be noticed.
  p.bind(fl).emit(0);
  // The counter takes the values 1, 2 and 3, as 4 would pass the limit of 3.5. Each outer round
  // therefore adds 6 to F(3).
  p.bind(body).emit(OP_ADD, F(3), F(3), F(1), OP_NEXT, F(1), F(4), fl);
  p.emit(OP_NEXT, I(1), I(8), outer);
  p.emit(OP_GOTO, done);
  // The arguments are popped before the locals are pushed; in the other order the saved values
  // would lie on top and be taken for the arguments.
  p.bind(sub).emit(OP_POP_LIST, 2, I(12), I(11), OP_PUSH_LOCALS, list);
  // F(2) is i * j - 3.5 and is truncated for the integer division. For a product of 6 it is 2.5,
  // so 6 / 2 = 3; for a product of 4 it is 0.5, which divides by 0 and gives 0.
  p.emit(OP_MUL, I(6), I(11), I(12), OP_SUB, F(2), I(6), F(4), OP_DIV, I(13), I(6), F(2));
  // The table covers k = 0 and k = 1, so from j = 2 on the jump falls through to the INC.
  p.emit(OP_ON_GOTO, I(12), 2, tail, tail);  // j = 1 skips the INC
  p.emit(OP_INC, I(15));
  // The saved locals must come off first because they lie above the result count and the return
  // position. I(13) is not in the list, so the result survives the restore.
  p.bind(tail).emit(OP_POP_LOCALS, list, OP_RETURN_VALUES, I(13));
  // A host number different from kHost, which tells the driver that the program has ended.
  p.bind(done).emit(kHost + 1);
  return p;
}

// Everything a run leaves behind that must not depend on slicing. The final position is appended
// as the last element of `ints`.
struct Final {
  std::vector<int32_t> ints;
  std::vector<float> floats;
  std::vector<int32_t> stack;
  int handoffs = 0, cycles = 0;
};

// Runs to the end, carrying out the host's instruction; each slice gets a budget from `budget`.
template <class Budget> Final run_to_end(const Program& p, Budget budget) {
  Context c = p.load(32, 16, 8);
  VM_PokeIntVariable(c.get(), 7, 6);     // inner limit
  VM_PokeIntVariable(c.get(), 8, 5);     // outer limit
  VM_PokeIntVariable(c.get(), 9, 1);     // one
  VM_PokeIntVariable(c.get(), 10, 12);   // threshold
  VM_PokeFloatVariable(c.get(), 4, 3.5f);
  Final f;
  int pc = 0;
  // The bound turns a program that fails to advance into a failed comparison instead of a hang. It
  // is generous because slices with a budget of 0 or less make no progress but are counted too.
  for (int slices = 0; slices < 1000000; ++slices) {
    pc = VM_Execute(c.get(), pc, budget());
    // The interpreter reports cycles per slice, so they are summed here to give a total that can
    // be compared between runs.
    f.cycles += VM_GetExecutedCycles(c.get());
    if (VM_GetLastExecutionState(c.get()) != XS_HANDOFF) continue;
    ++f.handoffs;
    // A hand-off leaves the position on the host's word. The driver reads it there, halves I(0)
    // for kHost and steps over the word itself; without that step the same word would be handed
    // off again.
    int op = VM_PeekProgramMemory(c.get(), pc);
    if (op != kHost) break;
    VM_PokeIntVariable(c.get(), 0, VM_PeekIntVariable(c.get(), 0) / 2);
    ++pc;
  }
  for (int i = 0; i < 16; ++i) f.ints.push_back(VM_PeekIntVariable(c.get(), i));
  for (int i = 0; i < 8; ++i) f.floats.push_back(VM_PeekFloatVariable(c.get(), i));
  // Copies the raw words, three to an entry, so kinds are compared along with values.
  for (int i = 0; i < 3 * VM_GetStackCurrentSize(c.get()); ++i) f.stack.push_back(VM_Stack_Peek(c.get(), i));
  f.ints.push_back(pc);
  return f;
}

TEST(Slicing, ManySlicesOfRandomBudgetsEndLikeOne) {
  const Program p = busy_program();
  // With an INT_MAX budget the slices end at hand-offs alone, which makes this run the reference
  // for the others.
  const Final whole = run_to_end(p, [] { return INT_MAX; });
  ASSERT_EQ(whole.ints.back(), p.words().size() - 1) << "the program reaches its end";
  // One hand-off for each of the five outer rounds and one for the end word.
  EXPECT_EQ(whole.handoffs, 5 + 1);
  // This and the next check guard against a program that does no work, for which the comparisons
  // below would hold trivially.
  EXPECT_NE(whole.ints[0], 0);
  EXPECT_NE(whole.floats[3], 0.0f);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    // The range starts at -1, so slices that run nothing are mixed in, and its upper end varies
    // from 1 to 7 with the seed. Budgets this small put slice boundaries inside calls, loops and
    // the save and restore of locals.
    std::uniform_int_distribution<int> small(-1, 1 + int(seed % 7));
    const Final sliced = run_to_end(p, [&] { return small(rng); });
    EXPECT_EQ(sliced.ints, whole.ints) << "seed " << seed;
    EXPECT_EQ(sliced.floats, whole.floats) << "seed " << seed;
    EXPECT_EQ(sliced.stack, whole.stack) << "seed " << seed;
    // Equal totals mean that no counted instruction is charged twice or missed when a slice ends
    // next to it.
    EXPECT_EQ(sliced.cycles, whole.cycles) << "seed " << seed;
    EXPECT_EQ(sliced.handoffs, whole.handoffs) << "seed " << seed;
  }
}

}  // namespace
