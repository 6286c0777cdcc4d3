// Plug-in calls against the example plug-in: loading, staging, every argument count and result
// kind, callees that leave their arguments, and the integer-array accessors.
#include <gtest/gtest.h>
#include <cfenv>
#include <climits>
#include <cstdint>
#include <string>
#include <execinfo.h>
#include "bank_fixture.h"
#include "kx_vm.h"

namespace {

class Plugin : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    lib = VM_LoadLib("KX_ExamplePlugin.dll", 0);
    ASSERT_NE(lib, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(VM_CloseLib(lib, 0), 1);
    BankFixture::TearDown();
  }
  void* fn(const char* name) {
    void* f = VM_LibGetFunct(lib, name, 0);
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  void* lib = nullptr;
};

TEST_F(Plugin, LoadingRefusesWhatIsMissingAndEveryFlagButZero) {
  EXPECT_EQ(VM_LoadLib("NoSuchPlugin.dll", 0), nullptr);
  EXPECT_EQ(VM_LoadLib(nullptr, 0), nullptr);
  EXPECT_EQ(VM_LoadLib("KX_ExamplePlugin.dll", 1), nullptr);
  EXPECT_EQ(VM_LibGetFunct(lib, "Plugin_NoSuchFunction", 0), nullptr);
  EXPECT_EQ(VM_LibGetFunct(lib, "Plugin_Answer", 1), nullptr);
  EXPECT_EQ(VM_LibGetFunct(nullptr, "Plugin_Answer", 0), nullptr);
  EXPECT_EQ(VM_CloseLib(nullptr, 0), 0);
  int local = 0;
  EXPECT_EQ(VM_CloseLib(&local, 0), 0);  // never loaded: refused, not followed
  EXPECT_EQ(VM_LibGetFunct(&local, "Plugin_Add", 0), nullptr);
  void* second = VM_LoadLib("KX_ExamplePlugin.so", 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(VM_CloseLib(second, 7), 0);  // not released: the flag is not 0
  EXPECT_EQ(VM_CloseLib(second, 0), 1);
}

// Names are looked up exactly as passed: a decorated name only where the plug-in lists it, with
// the right byte count.
TEST_F(Plugin, DecoratedNamesAreFoundWhereThePluginListsThem) {
  void* add = fn("Plugin_Add");
  EXPECT_EQ(VM_LibGetFunct(lib, "_Plugin_Add@8", 0), add);
  EXPECT_EQ(VM_LibGetFunct(lib, "_Plugin_Add@12", 0), nullptr);
  EXPECT_EQ(VM_LibGetFunct(lib, "_Plugin_Answer@0", 0), nullptr);  // not listed
  EXPECT_EQ(VM_LibGetFunct(lib, "plugin_add", 0), nullptr);
  EXPECT_EQ(VM_LibGetFunct(lib, "_Plugin_Add@8", 1), nullptr);
  VM_SetPF(0, 5.0f);
  EXPECT_EQ(VM_CallLibF(VM_LibGetFunct(lib, "_Plugin_Half@4", 0), 1), 2.5f);
}

TEST_F(Plugin, StagingReturnsTheNextSlot) {
  int i = 0;
  i = VM_SetP(i, 10);
  i = VM_SetPF(i, 2.5f);
  i = VM_SetP(i, -4);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(VM_SetP(254, 1), 255);
  EXPECT_EQ(VM_SetP(255, 1), 256);  // outside the block: returned, not stored
  EXPECT_EQ(VM_SetP(-1, 1), 0);
  VM_SetP(0, 7);
  VM_SetPF(1, 0.5f);
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Mix"), 2), 750);  // f(7, 0.5)
}

TEST_F(Plugin, ArgumentCountsFromNoneToTheWholeBlock) {
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Answer"), 0), 42);
  VM_SetPF(0, 3.0f);
  EXPECT_EQ(VM_CallLibF(fn("Plugin_Half"), 1), 1.5f);
  VM_SetP(0, 40);
  VM_SetP(1, 2);
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Add"), 2), 42);
  for (int i = 0; i < 8; ++i) VM_SetP(i, i + 1);
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Weighted8"), 8), 204);  // sum of k * k
  int expect = 0;
  for (int i = 0; i < 255; ++i) {
    VM_SetP(i, i - 100);
    expect += (i + 1) * (i - 100);
  }
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Weighted255"), 255), expect);
  // Counts outside 0..255 are clamped, never read past the block.
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Answer"), -3), 42);
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Weighted255"), 1000), expect);
}

TEST_F(Plugin, TheFiveResultKinds) {
  EXPECT_EQ(VM_CallLibB(fn("Plugin_Return300"), 0), 44);
  VM_SetP(0, -1);
  VM_SetP(1, 0);
  EXPECT_EQ(VM_CallLibB(fn("Plugin_Add"), 2), 255);
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Add"), 2), -1);
  VM_SetPF(0, 1.0f);
  EXPECT_EQ(VM_CallLibF(fn("Plugin_Third"), 1), float(1.0 / 3.0));  // a double, rounded
  VM_SetP(0, 77);
  VM_CallLibNull(fn("Plugin_Store"), 1);
  EXPECT_EQ(VM_CallLibL(fn("Plugin_Stored"), 0), 77);

  const int name = make_string("World");
  VM_SetPS(0, name);
  const int s = VM_CallLibToS(fn("Plugin_Greet"), 1, 0);
  ASSERT_GT(s, 0);
  EXPECT_EQ(text_of(s), "Hello, World!");
  EXPECT_EQ(VM_StrBufferSize(s), 128);
  VM_SetPS(0, 0);  // the empty string arrives as empty text, not as a null address
  const int empty = VM_CallLibToS(fn("Plugin_Greet"), 1, 0);
  EXPECT_EQ(text_of(empty), "Hello, !");
  // Into an existing string, which keeps its number and grows for a long text.
  VM_SetP(0, 300);
  EXPECT_EQ(VM_CallLibToS(fn("Plugin_LongText"), 1, s), s);
  const std::string long_text = text_of(s);
  ASSERT_EQ(long_text.size(), 300u);
  EXPECT_EQ(long_text.substr(0, 3), "abc");
  EXPECT_EQ(long_text[299], char('a' + 299 % 26));
  // No text at all (a null address) empties the string.
  EXPECT_EQ(VM_CallLibToS(fn("Plugin_NoText"), 0, s), s);
  EXPECT_EQ(text_of(s), "");
}

TEST_F(Plugin, CalleesThatLeaveTheirArgumentsAreTolerated) {
  void* sub = fn("Plugin_CdeclSub");
  void* scale = fn("Plugin_CdeclScale");
  // Thousands of calls: a stack left unbalanced by one would have drifted far by the end.
  int total = 0, expect = 0;
  for (int i = 0; i < 5000; ++i) {
    VM_SetP(0, i);
    VM_SetP(1, 3);
    total += VM_CallLibL(sub, 2) + VM_CallLibB(sub, 2);
    expect += (i - 3) + ((i - 3) & 0xFF);
  }
  EXPECT_EQ(total, expect);
  VM_SetP(0, 3);
  VM_SetPF(1, 0.5f);
  float f = 0;
  for (int i = 0; i < 1000; ++i) f += VM_CallLibF(scale, 2);
  EXPECT_EQ(f, 1500.0f);
}

// An integer call to a function that returns a float leaves that float on the x87 stack; eight of
// them would fill it and turn every later float result into NaN. A float call to a function that
// returns none would pop an empty stack. Both must leave the stack as it was.
TEST_F(Plugin, ResultKindsTheCalleeDoesNotMatchLeaveTheFloatStackSound) {
  void* half = fn("Plugin_Half");
  VM_SetPF(0, 3.0f);
  for (int i = 0; i < 12; ++i) {
    VM_CallLibL(half, 1);
    VM_CallLibB(half, 1);
    VM_CallLibNull(half, 1);
  }
  EXPECT_EQ(VM_CallLibF(half, 1), 1.5f);
  volatile long double third = 1.0L;
  third = third / 3.0L;
  EXPECT_EQ(float(third), float(1.0L / 3.0L));

  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(VM_CallLibF(fn("Plugin_Answer"), 0), 0.0f);  // no float result: 0
  EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << "popped an empty x87 stack";
  EXPECT_EQ(VM_CallLibF(half, 1), 1.5f);
}

// A 64-bit result comes back in edx:eax; the integer calls keep its low word.
TEST_F(Plugin, SixtyFourBitResultsGiveTheirLowWord) {
  VM_SetP(0, 0x11223344);
  VM_SetP(1, int(0x8899AABBu));
  EXPECT_EQ(uint32_t(VM_CallLibL(fn("Plugin_Wide"), 2)), 0x8899AABBu);
  EXPECT_EQ(VM_CallLibB(fn("Plugin_Wide"), 2), 0xBB);
}

// Every count from 1 to 255, through whichever path the call takes for it: the words arrive in
// order on a 16-byte aligned stack, and the C-call callee's leftovers do not matter to any kind.
TEST_F(Plugin, EveryCountArrivesInOrderOnAnAlignedStack) {
  void* weighted = fn("Plugin_CdeclWeighted");
  for (int i = 1; i < 255; ++i) VM_SetP(i, 1000 - 7 * i);
  for (int n = 1; n <= 255; ++n) {
    VM_SetP(0, n);
    int expect = 0;
    for (int i = 1; i < n; ++i) expect += i * (1000 - 7 * i);
    EXPECT_EQ(VM_CallLibL(weighted, n), expect) << n << " words";
    EXPECT_EQ(VM_CallLibB(weighted, n), expect & 0xFF) << n << " words";
    VM_CallLibNull(weighted, n);
    EXPECT_EQ(VM_CallLibF(weighted, n), 0.0f) << n << " words";
  }
}

// Unwinders (debuggers, backtraces) walk through a plug-in call: the callee sees this test's
// frames above its own and the call's, whether the call pushed a fixed count or looped.
TEST_F(Plugin, UnwindersSeeThroughTheCall) {
  void* frames[256];
  const int here = backtrace(frames, 256);
  void* depth = fn("Plugin_FrameDepth");
  EXPECT_EQ(VM_CallLibL(depth, 0), here + 2);
  EXPECT_EQ(VM_CallLibL(depth, 40), here + 2);
}

TEST_F(Plugin, NullFunctionsAreRefused) {
  EXPECT_EQ(VM_CallLibL(nullptr, 2), 0);
  EXPECT_EQ(VM_CallLibB(nullptr, 2), 0);
  EXPECT_EQ(VM_CallLibF(nullptr, 2), 0.0f);
  VM_CallLibNull(nullptr, 2);
  const int s = VM_CallLibToS(nullptr, 0, 0);
  EXPECT_GT(s, 0);
  EXPECT_EQ(text_of(s), "");
}

class ArrayInt : public BankFixture {};

TEST_F(ArrayInt, ElementsFollowTheTwentySixWordHeader) {
  const int a = VM_Alloc((26 + 4) * 4);
  ASSERT_GT(a, 0);
  EXPECT_EQ(VM_PokeArrayInt(a, 0, 11), 11);
  EXPECT_EQ(VM_PokeArrayInt(a, 3, -7), -7);
  EXPECT_EQ(VM_PeekInt(a, 26 * 4), 11);
  EXPECT_EQ(VM_PeekInt(a, 29 * 4), -7);
  EXPECT_EQ(VM_PeekArrayInt(a, 0), 11);
  EXPECT_EQ(VM_PeekArrayInt(a, 3), -7);
  VM_PokeInt(a, 27 * 4, 123);
  EXPECT_EQ(VM_PeekArrayInt(a, 1), 123);
  // Outside the bank: nothing written, 0 read (the value is still returned).
  for (int bad : {4, -1, -26, INT_MAX, INT_MIN}) {
    EXPECT_EQ(VM_PokeArrayInt(a, bad, 5), 5);
    EXPECT_EQ(VM_PeekArrayInt(a, bad), 0);
  }
  EXPECT_EQ(VM_PokeArrayInt(9999, 0, 5), 5);
  EXPECT_EQ(VM_PeekArrayInt(9999, 0), 0);
  EXPECT_EQ(VM_PeekArrayInt(0, 0), 0);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(VM_PeekInt(a, 4 * i), 0) << "header word " << i;
}

}  // namespace
