// Float edge values and wrap-around through both the decoded form (VM_Execute) and the reference,
// each against the expected result: NaN, -0.0, values too large for an integer, INT_MIN / -1.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>
#include "core/interpreter.h"
#include "program_builder.h"

namespace {

using kxtest::Context;
using kxtest::F;
using kxtest::I;
using kxtest::Program;
using kxtest::Ref;

// Running into this opcode ends a slice with XS_HANDOFF at its own position, so the returned pc
// tells which way the instruction under test went.
constexpr int kHost = 2000;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A variable and its value. A double holds each int32_t and each float exactly, so one field
// serves both tags; the tag decides which conversion is made when the value is poked or compared.
struct Var {
  Ref ref;
  double v;
};
struct EdgeCase {
  const char* what;
  std::vector<int32_t> words;  // the instruction; a target word of 100 means "the jump"
  // Variables left out of "before" are counted on to be zero: "16777217 + 0.0" never sets F(2).
  // Those left out of "after" are not checked, and an empty "after" leaves just the final pc and
  // state.
  std::vector<Var> before, after;
  bool jumps;  // ends at position 100 (101 for a float OP_NEXT) instead of after the instruction
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name for a parameter
// instead of a dump of its bytes.
void PrintTo(const EdgeCase& t, std::ostream* os) { *os << t.what; }

// Builds an instruction's words: the opcode, a tag and index pair for each reference, then the
// tail, which holds the jump target. ins(OP_IFNOT, {F(1)}, {100}) gives four words: opcode, float
// tag, 1, 100.
std::vector<int32_t> ins(int op, std::initializer_list<Ref> refs, std::initializer_list<int32_t> tail = {}) {
  std::vector<int32_t> w{op};
  for (Ref r : refs) {
    w.push_back(r.tag);
    w.push_back(r.index);
  }
  w.insert(w.end(), tail);
  return w;
}

// Bit for bit, except that any NaN matches any NaN.
bool same_float(float a, float b) {
  // Plain == would not do: it takes 0.0 and -0.0 as equal, which would hide the signs the Zero
  // cases are about, and it rejects NaN against NaN. If only b is NaN the bytes differ, so the
  // result is false.
  return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
}

class Edge : public ::testing::TestWithParam<EdgeCase> {};

// Lays the instruction at position 0 with a host opcode right behind it and more at 100 and 101,
// runs it, and reads the outcome from where the run stopped and from the variables listed in
// "after". Each form gets its own program and context, so nothing written by the first run reaches
// the second.
TEST_P(Edge, BothFormsGiveTheExpectedResult) {
  const EdgeCase& t = GetParam();
  for (bool decoded : {true, false}) {
    SCOPED_TRACE(decoded ? "decoded" : "reference");
    Program p;
    for (int32_t w : t.words) p.emit(w);
    // Where execution arrives when no jump is taken: 7 for a three-operand OP_ADD, which is one
    // opcode and three pairs.
    const int end = p.here();
    p.emit(kHost);
    while (p.here() < 100) p.emit(0);
    // Two words because a float OP_NEXT lands one past its target; with a single one it would run
    // on beyond the host opcode.
    p.emit(kHost, kHost);  // 100 and 101
    Context c = p.load();
    for (const Var& v : t.before) {
      if (v.ref.tag == VT_INT) VM_PokeIntVariable(c.get(), v.ref.index, int32_t(v.v));
      else VM_PokeFloatVariable(c.get(), v.ref.index, float(v.v));
    }
    // The budget of 100 is far more than one instruction needs, so the run ends at a host opcode
    // and not for lack of budget; the state check below confirms it.
    const int pc = decoded ? VM_Execute(c.get(), 0, 100) : kx::reference_execute(c.get(), 0, 100);
    // words[1] is the tag of the counter, and it alone decides: an int counter with a float limit
    // still lands on 100.
    const int jump = t.words[0] == OP_NEXT && t.words[1] != VT_INT ? 101 : 100;
    EXPECT_EQ(pc, t.jumps ? jump : end) << t.what;
    EXPECT_EQ(VM_GetLastExecutionState(c.get()), XS_HANDOFF);
    for (const Var& v : t.after) {
      if (v.ref.tag == VT_INT) {
        EXPECT_EQ(VM_PeekIntVariable(c.get(), v.ref.index), int32_t(v.v)) << t.what;
      } else {
        const float got = VM_PeekFloatVariable(c.get(), v.ref.index);
        EXPECT_TRUE(same_float(got, float(v.v))) << t.what << ": " << got << " expected " << float(v.v);
      }
    }
  }
}

const double kMin = INT_MIN, kMax = INT_MAX, kNaNd = kNaN, kHuge = 1e30, kNegZero = -0.0;

// NaN becomes INT_MIN when converted to an integer, while float comparisons with it are false
// except "ne". Hence the two OP_NEXT cases differ: a float counter of 2 is not above NaN and steps
// to 3, but an int counter of 2 is above INT_MIN and ends unchanged. Destinations preset to 7 show
// that a result of 0 was really written.
INSTANTIATE_TEST_SUITE_P(NaN, Edge, ::testing::Values(
    EdgeCase{"eq of NaN and itself", ins(OP_EQ, {I(0), F(1), F(1)}), {{I(0), 7}, {F(1), kNaNd}}, {{I(0), 0}}, false},
    EdgeCase{"ne of NaN and itself", ins(OP_NE, {I(0), F(1), F(1)}), {{F(1), kNaNd}}, {{I(0), 1}}, false},
    EdgeCase{"lt with NaN", ins(OP_LT, {I(0), F(1), I(2)}), {{I(0), 7}, {F(1), kNaNd}, {I(2), 5}}, {{I(0), 0}}, false},
    EdgeCase{"ge with NaN", ins(OP_GE, {I(0), I(2), F(1)}), {{I(0), 7}, {F(1), kNaNd}}, {{I(0), 0}}, false},
    EdgeCase{"branch_gt with NaN", ins(OP_BRANCH_GT, {F(1), I(2)}, {100}), {{F(1), kNaNd}, {I(2), -5}}, {}, false},
    EdgeCase{"branch_nonneg with NaN", ins(OP_BRANCH_NONNEG, {F(1), I(2)}, {100}), {{F(1), kNaNd}}, {}, false},
    EdgeCase{"for_test with a NaN step tests downwards", ins(OP_FOR_TEST, {F(1), I(2), I(3)}, {100}),
             {{F(1), kNaNd}, {I(2), 3}, {I(3), 5}}, {}, true},
    EdgeCase{"ifnot of NaN (the integer is INT_MIN)", ins(OP_IFNOT, {F(1)}, {100}), {{F(1), kNaNd}}, {}, false},
    EdgeCase{"ifzero of NaN", ins(OP_IFZERO, {F(1)}, {100}), {{F(1), kNaNd}}, {}, false},
    EdgeCase{"float next under a NaN limit loops", ins(OP_NEXT, {F(0), F(1)}, {100}), {{F(0), 2}, {F(1), kNaNd}},
             {{F(0), 3}}, true},
    EdgeCase{"int next under a NaN limit (INT_MIN) ends", ins(OP_NEXT, {I(0), F(1)}, {100}),
             {{I(0), 2}, {F(1), kNaNd}}, {{I(0), 2}}, false},
    EdgeCase{"move of NaN into an int", ins(OP_MOVE, {I(0), F(1)}), {{F(1), kNaNd}}, {{I(0), kMin}}, false},
    EdgeCase{"float add with NaN", ins(OP_ADD, {F(0), F(1), I(2)}), {{F(1), kNaNd}, {I(2), 3}}, {{F(0), kNaNd}}, false}));

// Division by either zero yields 0, not infinity, and the preset 9 shows it was stored. For an int
// destination the operands are converted first, so -0.5 truncates to 0 and counts as a zero
// divisor. OP_IFZERO tests the float itself: 1e-40 would truncate to 0, yet must not jump.
INSTANTIATE_TEST_SUITE_P(Zero, Edge, ::testing::Values(
    EdgeCase{"ifzero of -0.0 jumps", ins(OP_IFZERO, {F(1)}, {100}), {{F(1), kNegZero}}, {}, true},
    EdgeCase{"ifnot of -0.0 jumps", ins(OP_IFNOT, {F(1)}, {100}), {{F(1), kNegZero}}, {}, true},
    EdgeCase{"ifzero of a tiny float does not", ins(OP_IFZERO, {F(1)}, {100}), {{F(1), 1e-40}}, {}, false},
    EdgeCase{"float div by -0.0 is 0", ins(OP_DIV, {F(0), F(1), F(2)}), {{F(0), 9}, {F(1), 7}, {F(2), kNegZero}},
             {{F(0), 0.0}}, false},
    EdgeCase{"int over -0.0 into a float is 0", ins(OP_DIV, {F(0), I(1), F(2)}), {{F(0), 9}, {I(1), 7}, {F(2), kNegZero}},
             {{F(0), 0.0}}, false},
    EdgeCase{"int div by a float -0.5 is by 0", ins(OP_DIV, {I(0), I(1), F(2)}), {{I(0), 9}, {I(1), 7}, {F(2), -0.5}},
             {{I(0), 0}}, false},
    EdgeCase{"eq of 0.0 and -0.0", ins(OP_EQ, {I(0), F(1), F(2)}), {{F(1), 0.0}, {F(2), kNegZero}}, {{I(0), 1}}, false},
    EdgeCase{"sum of -0.0 and -0.0 stays -0.0", ins(OP_ADD, {F(0), F(1), F(2)}), {{F(1), kNegZero}, {F(2), kNegZero}},
             {{F(0), kNegZero}}, false},
    EdgeCase{"int 0 plus -0.0 is +0.0", ins(OP_ADD, {F(0), I(1), F(2)}), {{F(2), kNegZero}}, {{F(0), 0.0}}, false},
    EdgeCase{"-0.0 times a positive int is -0.0", ins(OP_MUL, {F(0), F(1), I(2)}), {{F(1), kNegZero}, {I(2), 3}},
             {{F(0), kNegZero}}, false}));

// Floats outside the int range convert to INT_MIN, so 1e30 + 1 gives INT_MIN + 1. Arithmetic into
// a float rounds only the result: 16777217 + 0.5 gives 16777218, whereas rounding the integer
// first would give 16777216. Comparisons do round their integers first, so 16777216 and 16777217
// are equal there. An int counter equal to its limit still steps, which is how INT_MAX wraps to
// INT_MIN and loops.
INSTANTIATE_TEST_SUITE_P(Range, Edge, ::testing::Values(
    EdgeCase{"huge float moved into an int", ins(OP_MOVE, {I(0), F(1)}), {{F(1), kHuge}}, {{I(0), kMin}}, false},
    EdgeCase{"-huge float moved into an int", ins(OP_MOVE, {I(0), F(1)}), {{F(1), -kHuge}}, {{I(0), kMin}}, false},
    EdgeCase{"2^31 moved into an int", ins(OP_MOVE, {I(0), F(1)}), {{F(1), 2147483648.0}}, {{I(0), kMin}}, false},
    EdgeCase{"int add of a huge float", ins(OP_ADD, {I(0), F(1), I(2)}), {{F(1), kHuge}, {I(2), 1}}, {{I(0), kMin + 1}}, false},
    EdgeCase{"ifnot of a huge float", ins(OP_IFNOT, {F(1)}, {100}), {{F(1), kHuge}}, {}, false},
    EdgeCase{"int next with a huge limit ends", ins(OP_NEXT, {I(0), F(1)}, {100}), {{I(0), 5}, {F(1), kHuge}},
             {{I(0), 5}}, false},
    EdgeCase{"int next at INT_MAX wraps and loops", ins(OP_NEXT, {I(0), I(1)}, {100}), {{I(0), kMax}, {I(1), kMax}},
             {{I(0), kMin}}, true},
    EdgeCase{"int div INT_MIN by -1", ins(OP_DIV, {I(0), I(1), I(2)}), {{I(1), kMin}, {I(2), -1}}, {{I(0), kMin}}, false},
    EdgeCase{"int div of a huge float by -1", ins(OP_DIV, {I(0), F(1), I(2)}), {{F(1), kHuge}, {I(2), -1}}, {{I(0), kMin}}, false},
    EdgeCase{"div_int INT_MIN by -1", {OP_DIV_INT, 1, 2, 0}, {{I(1), kMin}, {I(2), -1}}, {{I(0), kMin}}, false},
    EdgeCase{"INT_MIN / -1 into a float is 2^31", ins(OP_DIV, {F(0), I(1), I(2)}), {{I(1), kMin}, {I(2), -1}},
             {{F(0), 2147483648.0}}, false},
    EdgeCase{"16777217 + 0.0 is the nearest single", ins(OP_ADD, {F(0), I(1), F(2)}), {{I(1), 16777217}},
             {{F(0), 16777216}}, false},
    EdgeCase{"16777217 + 0.5 rounds up", ins(OP_ADD, {F(0), I(1), F(2)}), {{I(1), 16777217}, {F(2), 0.5}},
             {{F(0), 16777218}}, false},
    EdgeCase{"16777219 - 0.0 rounds to even", ins(OP_SUB, {F(0), I(1), F(2)}), {{I(1), 16777219}}, {{F(0), 16777220}}, false},
    EdgeCase{"INT_MAX * 1.0", ins(OP_MUL, {F(0), I(1), F(2)}), {{I(1), kMax}, {F(2), 1}}, {{F(0), 2147483648.0}}, false},
    EdgeCase{"33554431 / 2.0 rounded once", ins(OP_DIV, {F(0), I(1), F(2)}), {{I(1), 33554431}, {F(2), 2}},
             {{F(0), 16777216}}, false},
    EdgeCase{"float product overflows to infinity", ins(OP_MUL, {F(0), F(1), I(2)}), {{F(1), 3e38}, {I(2), 2}},
             {{F(0), double(INFINITY)}}, false},
    EdgeCase{"lt of ints equal in single precision", ins(OP_LT, {I(0), I(1), I(2)}), {{I(0), 7}, {I(1), 16777216}, {I(2), 16777217}},
             {{I(0), 0}}, false},
    EdgeCase{"branch_lt of ints equal in single precision", ins(OP_BRANCH_LT, {I(1), I(2)}, {100}),
             {{I(1), 16777216}, {I(2), 16777217}}, {}, false},
    EdgeCase{"float next stops growing at 2^24", ins(OP_NEXT, {F(0), F(1)}, {100}), {{F(0), 16777216}, {F(1), kHuge}},
             {{F(0), 16777216}}, true},
    EdgeCase{"float inc at 2^24", ins(OP_INC, {F(0)}), {{F(0), 16777216}}, {{F(0), 16777216}}, false},
    EdgeCase{"int counter into a float next limit rounds the limit", ins(OP_NEXT, {F(0), I(1)}, {100}),
             {{F(0), 16777215}, {I(1), 16777217}}, {{F(0), 16777216}}, true}));

// An integer comparison fused with the OP_IFNOT after it, on values only single precision tells
// apart: the pair runs as one in the decoded form.
TEST(Edge, FusedComparisonAndIfnotCompareInSinglePrecision) {
  for (bool decoded : {true, false}) {
    Program p;
    // The comparison fills words 0 to 6 and the OP_IFNOT 7 to 10, so falling through would stop at
    // 11 and jumping stops at 100.
    p.emit(OP_GT, I(0), I(1), I(2)).emit(OP_IFNOT, I(0), 100).emit(kHost);
    while (p.here() < 100) p.emit(0);
    p.emit(kHost);
    Context c = p.load();
    // As integers 16777217 is greater and the branch would fall through. In single precision it
    // rounds to 16777216, the comparison gives 0 and OP_IFNOT jumps.
    VM_PokeIntVariable(c.get(), 1, 16777217);
    VM_PokeIntVariable(c.get(), 2, 16777216);
    const int pc = decoded ? VM_Execute(c.get(), 0, 100) : kx::reference_execute(c.get(), 0, 100);
    EXPECT_EQ(pc, 100) << (decoded ? "decoded" : "reference");
    // The comparison's result is checked too, since later instructions may read it even when the
    // pair runs as one.
    EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 0);
  }
}

}  // namespace
