// Program contexts: creation, the bounded stack and its entry layout, the checked accessors.
#include <gtest/gtest.h>
#include <climits>
#include "program_builder.h"

namespace {

using kxtest::Context;
using kxtest::F;
using kxtest::I;

// Wraps a new program in the owning handle that the tests reach through get(). The arguments are,
// in order, code words, stack entries, int variables and float variables. A refused allocation
// would leave the handle empty, which is why some tests assert it before use.
Context fresh(int code = 8, int stack = 4, int ints = 4, int floats = 4) {
  return Context(VM_AllocProgram(code, stack, ints, floats));
}

TEST(Context, StartsZeroedAndNotRun) {
  Context c = fresh(8, 5, 3, 2);
  ASSERT_TRUE(c);
  EXPECT_EQ(VM_GetLastExecutionState(c.get()), XS_NOT_RUN);
  EXPECT_EQ(VM_GetExecutedCycles(c.get()), 0);
  EXPECT_EQ(VM_GetStackMaxSize(c.get()), 5);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
  EXPECT_EQ(VM_GetPC(c.get()), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(VM_PeekProgramMemory(c.get(), i), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(VM_PeekIntVariable(c.get(), i), 0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(VM_PeekFloatVariable(c.get(), i), 0.0f);
  // Five entries of capacity plus one spare make 6 entries of three words, so words 0 to 17 cover
  // the whole stack storage.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(VM_Stack_Peek(c.get(), i), 0);
}

// Each of the four sizes is tried negative on its own, so one check cannot hide the lack of
// another. INT_MAX covers sizes that are positive but still refused.
TEST(Context, RefusesWhatCannotBeAllocated) {
  EXPECT_EQ(VM_AllocProgram(-1, 4, 4, 4), nullptr);
  EXPECT_EQ(VM_AllocProgram(4, -1, 4, 4), nullptr);
  EXPECT_EQ(VM_AllocProgram(4, 4, -1, 4), nullptr);
  EXPECT_EQ(VM_AllocProgram(4, 4, 4, -1), nullptr);
  EXPECT_EQ(VM_AllocProgram(INT_MAX, 4, 4, 4), nullptr);
  EXPECT_EQ(VM_AllocProgram(4, INT_MAX, 4, 4), nullptr);
  Context empty = fresh(0, 0, 0, 0);  // empty tables are still a context
  ASSERT_TRUE(empty);
  // Deleting null must be harmless.
  VM_DeleteProgram(nullptr);
}

TEST(Context, ZeroCapacityIgnoresPushesAndPopsGiveZero) {
  Context c = fresh(4, 0);
  VM_Stack_Push_Address(c.get(), 7);
  VM_Stack_Push_Variable(c.get(), VT_INT, 0);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
  EXPECT_EQ(VM_Stack_Pop_Addr(c.get()), 0);
  EXPECT_EQ(VM_Stack_Pop_INT(c.get()), 0);
}

TEST(Context, FullStackDropsPushes) {
  Context c = fresh(4, 2);
  // With room for two, 10 and 20 go in and 30 is lost without disturbing them. The pops then give
  // 20, 10 and, on the empty stack, 0.
  for (int v : {10, 20, 30}) VM_Stack_Push_Address(c.get(), v);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2);
  EXPECT_EQ(VM_Stack_Pop_Addr(c.get()), 20);
  EXPECT_EQ(VM_Stack_Pop_Addr(c.get()), 10);
  EXPECT_EQ(VM_Stack_Pop_Addr(c.get()), 0);
}

TEST(Context, PopsTakeOnlyTheirKinds) {
  Context c = fresh();
  VM_PokeIntVariable(c.get(), 1, -42);
  VM_Stack_Push_Address(c.get(), 99);
  // The last argument is an index into the int variables, so the entry holds -42 rather than 1.
  VM_Stack_Push_Variable(c.get(), VT_INT, 1);
  EXPECT_EQ(VM_Stack_Pop_Addr(c.get()), 0);  // SK_INT on top: nothing removed
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2);
  EXPECT_EQ(VM_Stack_Pop_INT(c.get()), -42);
  EXPECT_EQ(VM_Stack_Pop_INT(c.get()), 99);  // an address pops as an integer too
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);

  VM_PokeFloatVariable(c.get(), 0, 2.5f);
  VM_Stack_Push_Variable(c.get(), VT_FLOAT, 0);
  VM_Stack_Push_Variable(c.get(), VT_PLACEHOLDER, 3);
  EXPECT_EQ(VM_Stack_Pop_INT(c.get()), 0);  // placeholder stays
  // The placeholder on top matches neither pop, so it also shields the float below it and both
  // entries remain.
  EXPECT_EQ(VM_Stack_Pop_Addr(c.get()), 0);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 2);
}

TEST(Context, EntriesAreThreeWordsKindThenValue) {
  Context c = fresh();
  VM_PokeIntVariable(c.get(), 0, 5);
  VM_PokeFloatVariable(c.get(), 0, -2.75f);
  VM_Stack_Push_Address(c.get(), 1234);
  VM_Stack_Push_Variable(c.get(), VT_INT, 0);
  VM_Stack_Push_Variable(c.get(), VT_FLOAT, 0);
  VM_Stack_Push_Variable(c.get(), VT_PLACEHOLDER, 0);
  // Each group of three is one entry: a word still 0, the kind, then the value. The float -2.75 is
  // held as the integer -2.
  const int expect[] = {0, SK_ADDRESS, 1234, 0, SK_INT, 5, 0, SK_FLOAT, -2, 0, SK_PLACEHOLDER, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(VM_Stack_Peek(c.get(), i), expect[i]) << "word " << i;
  // Outside the storage (stackMax + 1 entries) reads as 0.
  EXPECT_EQ(VM_Stack_Peek(c.get(), -1), 0);
  // Capacity 4 gives 5 entries of three words, so 14 is the last readable index and 15 the first
  // outside.
  EXPECT_EQ(VM_Stack_Peek(c.get(), 15), 0);
}

TEST(Context, UnknownTagCountsAnEntryWithoutWritingIt) {
  Context c = fresh();
  VM_Stack_Push_Address(c.get(), 77);
  // The pop lowers the count but leaves 77 in the slot, which the next push reuses.
  VM_Stack_Pop_Addr(c.get());
  VM_Stack_Push_Variable(c.get(), 5000, 0);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 1);
  EXPECT_EQ(VM_Stack_Peek(c.get(), 2), 77);  // the slot keeps what it held
}

TEST(Context, FloatPushTruncatesTowardZero) {
  // -3.9 goes onto the stack as -3 and comes back as -3.0.
  kxtest::Program p;
  p.emit(OP_POP_FLOAT, F(1), 2000);
  Context c = p.load();
  VM_PokeFloatVariable(c.get(), 0, -3.9f);
  VM_Stack_Push_Variable(c.get(), VT_FLOAT, 0);
  VM_Execute(c.get(), 0, 10);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 1), -3.0f);
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
}

// The values come from the current program's variables, while the entry goes onto the stack of the
// context passed in. With a current, a push on b therefore yields 111 instead of its own 222.
TEST(Context, PushVariableReadsTheCurrentProgram) {
  Context a = fresh(), b = fresh();
  VM_PokeIntVariable(a.get(), 0, 111);
  VM_PokeIntVariable(b.get(), 0, 222);
  VM_Stack_Push_Variable(b.get(), VT_INT, 0);  // nothing run yet: its own tables
  EXPECT_EQ(VM_Stack_Pop_INT(b.get()), 222);
  VM_Execute(a.get(), 0, 0);  // a becomes the current program
  VM_Stack_Push_Variable(b.get(), VT_INT, 0);
  EXPECT_EQ(VM_Stack_Pop_INT(b.get()), 111);
  // Deletion has to clear the current program too, or the next push would read variables already
  // freed.
  a.reset();  // deleting the current program leaves none
  VM_Stack_Push_Variable(b.get(), VT_INT, 0);
  EXPECT_EQ(VM_Stack_Pop_INT(b.get()), 222);
}

TEST(Context, AccessorsIgnoreIndicesOutsideTheirBlocks) {
  Context c = fresh(4, 4, 2, 2);
  // Each block holds two variables, so 2 is the first index past the end.
  for (int bad : {-1, 2, INT_MAX, INT_MIN}) {
    VM_PokeIntVariable(c.get(), bad, 9);
    VM_PokeFloatVariable(c.get(), bad, 9.0f);
    EXPECT_EQ(VM_PeekIntVariable(c.get(), bad), 0);
    EXPECT_EQ(VM_PeekFloatVariable(c.get(), bad), 0.0f);
    VM_Stack_Push_Variable(c.get(), VT_INT, bad);
    VM_Stack_Push_Variable(c.get(), VT_FLOAT, bad);
  }
  for (int bad : {-1, 4, INT_MAX}) {
    VM_PokeProgramMemory(c.get(), bad, 9);
    EXPECT_EQ(VM_PeekProgramMemory(c.get(), bad), 0);
  }
  // The pushes with bad indices in the first loop must not have added entries.
  EXPECT_EQ(VM_GetStackCurrentSize(c.get()), 0);
  VM_PokeIntVariable(c.get(), 1, 5);
  VM_PokeFloatVariable(c.get(), 1, 0.5f);
  // Index 3 is the last of four code words, as 1 is the last of two variables, so the range checks
  // must still let the final element through.
  VM_PokeProgramMemory(c.get(), 3, 1003);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), 5);
  EXPECT_EQ(VM_PeekFloatVariable(c.get(), 1), 0.5f);
  EXPECT_EQ(VM_PeekProgramMemory(c.get(), 3), 1003);
}

TEST(Context, PcIsTheHostsAndExecuteIgnoresIt) {
  kxtest::Program p;
  p.emit(OP_INC, I(0), 2000, OP_INC, I(1), 2000);
  Context c = p.load();
  VM_SetPC(c.get(), 3);
  EXPECT_EQ(VM_GetPC(c.get()), 3);
  // The run starts at the index passed in, not at the stored PC of 3. Each operand takes two
  // words, so the first statement fills words 0 to 2 and the run stops on the 2000 at word 3. The
  // second starts at 4 and stops at 7.
  EXPECT_EQ(VM_Execute(c.get(), 0, 10), 3);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 0), 1);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), 0);
  EXPECT_EQ(VM_GetPC(c.get()), 3);
  VM_SetPC(c.get(), 0);
  EXPECT_EQ(VM_Execute(c.get(), 4, 10), 7);
  EXPECT_EQ(VM_PeekIntVariable(c.get(), 1), 1);
  EXPECT_EQ(VM_GetPC(c.get()), 0);
}

}  // namespace
