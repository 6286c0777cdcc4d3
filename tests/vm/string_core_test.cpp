// String banks: the three layouts, growth sizes, aliasing in VM_AddStrings, copies and comparisons.
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "bank_fixture.h"
#include "kx_vm.h"
#include "graphics/raster_binding.h"
#include "strings/case_table.h"

namespace {

class StringCore : public BankFixture {};

TEST_F(StringCore, NewStringsHaveTheType1Layout) {
  int s = VM_NewKXStr(10);
  EXPECT_EQ(VM_BankType(s), 1);
  EXPECT_EQ(VM_BankStructure(s), 0);
  EXPECT_EQ(VM_BankSize(s), 15);
  EXPECT_EQ(VM_StrLen(s), 0);
  EXPECT_EQ(VM_StrBufferSize(s), 10);
  EXPECT_EQ(VM_StrFirstChrPtr(s), static_cast<char*>(VM_StrPtr(s)) + 4);
  EXPECT_EQ(VM_StrFirstChrPtr(s)[0], 0);

  int neg = VM_NewKXStr(-7);
  EXPECT_EQ(VM_BankSize(neg), 5);
  EXPECT_EQ(VM_StrBufferSize(neg), 0);

  int t = VM_NewStrFromPtr("hello");
  EXPECT_EQ(text_of(t), "hello");
  EXPECT_EQ(VM_StrBufferSize(t), 5);
  EXPECT_EQ(VM_PeekInt(t, 0), 5);
  EXPECT_EQ(VM_PeekByte(t, 9), 0);  // terminator after the last character
  int before = VM_UsedBankQuantity();
  EXPECT_EQ(VM_NewStrFromPtr(""), 0);
  EXPECT_EQ(VM_NewStrFromPtr(nullptr), 0);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
}

TEST_F(StringCore, TheThreeLayoutsAndOtherBanksReadAlike) {
  int host = VM_TypedAlloc(4 + 8 + 1, 2, 0);  // counted, made by the host
  VM_PokeInt(host, 0, 3);
  std::memcpy(static_cast<char*>(VM_BankPtr(host)) + 4, "abc", 3);
  int text = VM_TypedAlloc(10, 3, 0);         // zero-terminated
  std::memcpy(VM_BankPtr(text), "wxyz", 4);
  int plain = VM_Alloc(12);
  std::memcpy(VM_BankPtr(plain), "plain", 5);

  struct Case { int bank; int len; int capacity; int firstOffset; std::string chars; };
  const Case cases[] = {
      {host, 3, 8, 4, "abc"},
      {text, 4, 10, 0, "wxyz"},
      {plain, 0, 12, -1, ""},
      {0, 0, 0, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    EXPECT_EQ(VM_StrLen(c.bank), c.len);
    EXPECT_EQ(VM_StrBufferSize(c.bank), c.capacity);
    char* first = VM_StrFirstChrPtr(c.bank);
    if (c.firstOffset < 0) {
      EXPECT_EQ(first, nullptr);
      EXPECT_EQ(VM_StrPtr(c.bank), nullptr);
    } else {
      EXPECT_EQ(first, static_cast<char*>(VM_BankPtr(c.bank)) + c.firstOffset);
      EXPECT_EQ(VM_StrPtr(c.bank), VM_BankPtr(c.bank));
    }
    EXPECT_EQ(text_of(c.bank), c.chars);
  }
  // Copies out of the host layouts work like type 1.
  char out[8] = {};
  EXPECT_EQ(VM_StrMoveChrsToPtr(host, 1, 5, out), 2);
  EXPECT_STREQ(out, "bc");
  EXPECT_EQ(VM_StrMoveChrsToPtr(text, 0, 2, out), 2);
  EXPECT_EQ(std::string(out, 2), "wx");
}

TEST_F(StringCore, RefreshLenKeepsTheLengthInsideTheBlock) {
  int s = make_string("abcdef");
  EXPECT_EQ(VM_StrRefreshLen(s, 3), 3);
  EXPECT_EQ(text_of(s), "abc");
  EXPECT_EQ(VM_PeekByte(s, 7), 0);
  EXPECT_EQ(VM_StrBufferSize(s), 6);
  EXPECT_EQ(VM_StrRefreshLen(s, 1000), 6);  // clamped to the capacity
  EXPECT_EQ(VM_StrLen(s), 6);
  EXPECT_EQ(VM_StrRefreshLen(s, -4), 0);
  // A length poked past the capacity is read back clamped, never beyond the block.
  VM_PokeInt(s, 0, 1 << 30);
  EXPECT_EQ(VM_StrLen(s), 6);
  VM_PokeInt(s, 0, -5);
  EXPECT_EQ(VM_StrLen(s), 0);

  int text = VM_TypedAlloc(4, 3, 0);
  std::memset(VM_BankPtr(text), 'q', 4);      // no terminator inside the block
  EXPECT_EQ(VM_StrLen(text), 4);
  EXPECT_EQ(VM_StrRefreshLen(text, 4), 3);    // the terminator must fit in the block
  EXPECT_EQ(VM_StrLen(text), 3);

  int tiny = VM_TypedAlloc(3, 1, 0);          // too small for a counted string
  EXPECT_EQ(VM_StrLen(tiny), 0);
  EXPECT_EQ(VM_StrFirstChrPtr(tiny), nullptr);
  EXPECT_EQ(VM_StrRefreshLen(tiny, 2), 0);
  EXPECT_EQ(VM_ResizeStr(tiny, 4), 4);        // resizing repairs it
  EXPECT_EQ(VM_BankSize(tiny), 9);
}

TEST_F(StringCore, ResizeStrSetsCapacityAndLength) {
  int s = make_string("hello");
  EXPECT_EQ(VM_ResizeStr(s, 8), 8);
  EXPECT_EQ(VM_BankSize(s), 13);
  EXPECT_EQ(VM_StrBufferSize(s), 8);
  EXPECT_EQ(text_of(s), std::string("hello\0\0\0", 8));
  EXPECT_EQ(VM_ResizeStr(s, 2), 2);
  EXPECT_EQ(text_of(s), "he");
  int text = VM_TypedAlloc(3, 3, 0);
  EXPECT_EQ(VM_ResizeStr(text, 6), 6);
  EXPECT_EQ(VM_BankSize(text), 7);
  int plain = VM_Alloc(4);
  EXPECT_EQ(VM_ResizeStr(plain, 10), 0);
  EXPECT_EQ(VM_BankSize(plain), 4);
}

// Capacity after each growing operation, as the growth rules give it.
TEST_F(StringCore, GrowthSizes) {
  int one = make_string("x");
  int s300 = make_string(std::string(300, 'q'));

  int empty = VM_NewKXStr(0);
  VM_AddStrings(empty, empty, one);
  EXPECT_EQ(VM_StrBufferSize(empty), 1 + 32);
  EXPECT_EQ(text_of(empty), "x");

  VM_AddStrings(s300, s300, s300);
  EXPECT_EQ(VM_StrBufferSize(s300), 600 + 300);
  EXPECT_EQ(text_of(s300), std::string(600, 'q'));

  int big = make_string(std::string(300000, 'z'));
  int dst = VM_NewKXStr(0);
  VM_AddStrings(dst, big, big);
  EXPECT_EQ(VM_StrBufferSize(dst), 600000 + 100000);  // g is clamped to 100000

  int p = VM_NewKXStr(4);
  EXPECT_EQ(VM_PeekMemToStr(p, "abcd", 0), 4);
  EXPECT_EQ(VM_StrBufferSize(p), 20);
  int q = VM_NewKXStr(4);
  EXPECT_EQ(VM_PeekMemToStr(q, "abc", 0), 3);
  EXPECT_EQ(VM_StrBufferSize(q), 4);

  int c = VM_NewKXStr(2);
  EXPECT_EQ(VM_CopyStrToStr(c, make_string("abcde")), 5);
  EXPECT_EQ(VM_StrBufferSize(c), 5 + 16);
  EXPECT_EQ(VM_CopyStrToStr(c, make_string("ab")), 2);
  EXPECT_EQ(VM_StrBufferSize(c), 21);
  EXPECT_EQ(VM_CopyStrToStr(c, c), 0);

  int joined = VM_CombineStrs(make_string("ab"), make_string("cde"));
  EXPECT_EQ(text_of(joined), "abcde");
  EXPECT_EQ(VM_StrBufferSize(joined), 5 + 16);
  int clone = VM_CloneStr(joined);
  EXPECT_EQ(text_of(clone), "abcde");
  EXPECT_EQ(VM_StrBufferSize(clone), 5);
}

// VM_AddStrings(dst, a, b) for every way dst can alias the sources.
TEST_F(StringCore, AddStringsWithAliasing) {
  struct Case { const char* name; int dstIs; std::string dst, a, b, expect; };
  // dstIs: 0 distinct, 1 dst is a, 2 dst is b, 3 dst is both.
  const Case cases[] = {
      {"d = a = b", 3, "ab", "", "", "abab"},
      {"d = a = b, empty", 3, "", "", "", ""},
      {"d = b", 2, "yz", "x", "", "xyz"},
      {"d = b, a empty", 2, "yz", "", "", "yz"},
      {"d = a", 1, "he", "", "llo", "hello"},
      {"d = a, b empty", 1, "he", "", "", "he"},
      {"distinct", 0, "old text", "ab", "cd", "abcd"},
      {"distinct, a empty", 0, "old text", "", "cd", "cd"},
      {"distinct, b empty", 0, "old", "ab", "", "ab"},
      {"distinct, both empty", 0, "old", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int d = make_string(c.dst);
    int a = c.dstIs & 1 ? d : make_string(c.a);
    int b = c.dstIs & 2 ? d : make_string(c.b);
    int banks = VM_UsedBankQuantity();
    VM_AddStrings(d, a, b);
    EXPECT_EQ(text_of(d), c.expect);
    EXPECT_EQ(VM_BankType(d), 1);
    EXPECT_EQ(VM_StrFirstChrPtr(d)[VM_StrLen(d)], 0);
    EXPECT_EQ(VM_UsedBankQuantity(), banks);  // the temporary of d = b is gone again
    if (!(c.dstIs & 1)) {
      EXPECT_EQ(text_of(a), c.a);
    }
    if (!(c.dstIs & 2)) {
      EXPECT_EQ(text_of(b), c.b);
    }
  }
}

TEST_F(StringCore, AddStringsIntoBIsPutBackUnderTheSameNumber) {
  int a = make_string("x");
  int d = make_string("yz");
  int spare = VM_Alloc(1);
  VM_Free(spare);                                // the next number handed out is `spare`
  VM_AddStrings(d, a, d);
  EXPECT_EQ(text_of(d), "xyz");
  // d first grows to 3 + 32 (its length too), so the combined block holds 1 + 35 + 16.
  EXPECT_EQ(VM_StrBufferSize(d), 1 + 35 + 16);
  EXPECT_EQ(VM_Alloc(1), spare);                 // the temporary's number went back to the head
}

TEST_F(StringCore, AppendsIntoRoomToSpare) {
  struct Case { std::string dst, b; int capacity; std::string expect; };
  const Case cases[] = {
      {"he", "llo", 10, "hello"}, {"", "x", 5, "x"}, {"abc", "", 4, "abc"}, {"abc", "d", 4, "abcd"},  // 4 = L: grows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expect);
    int d = VM_NewKXStr(c.capacity);
    VM_PeekMemToStr(d, c.dst.data(), int(c.dst.size()));
    VM_ResizeStr(d, c.capacity);
    VM_StrRefreshLen(d, int(c.dst.size()));
    int b = make_string(c.b);
    VM_AddStrings(d, d, b);
    EXPECT_EQ(text_of(d), c.expect);
    EXPECT_EQ(VM_StrFirstChrPtr(d)[c.expect.size()], 0);
    int grown = int(c.expect.size()) >= c.capacity ? int(c.expect.size()) + 32 : c.capacity;
    EXPECT_EQ(VM_StrBufferSize(d), grown);
  }
  // A host-made counted string takes the same path.
  int host = VM_TypedAlloc(5 + 8, 2, 0);
  int b = make_string("ok");
  VM_AddStrings(host, host, b);
  EXPECT_EQ(text_of(host), "ok");
  EXPECT_EQ(VM_BankType(host), 2);
}

// A stored length a host wrote out of range reads as clamped into the block, on the append path
// as everywhere: the characters appended follow what the length reads as, never before the
// block or past it.
TEST_F(StringCore, AppendsReadStoredLengthsClampedToTheBlock) {
  struct Case { int32_t dstLen, srcLen; std::string expect; } cases[] = {
      {-1, 1, "x"}, {INT32_MIN, 1, "x"}, {-5, 2, "xy"},           // dst below 0 reads as empty
      {2, -3, "ab"}, {2, INT32_MIN, "ab"},                          // source below 0: nothing to add
      {2, 99, "abxyz"},                                             // source past its block: all it holds
      {99, 1, "abcdefghijklmnopx"},                                 // dst past its block: full, so it grows
      {3, 1, "abcx"},                                               // in range: the plain append
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dstLen) + " + " + std::to_string(c.srcLen));
    const int d = make_string("abcdefghijklmnop");  // capacity 16
    const int b = make_string("xyz");
    std::memcpy(VM_StrPtr(d), &c.dstLen, 4);
    std::memcpy(VM_StrPtr(b), &c.srcLen, 4);
    VM_AddStrings(d, d, b);
    EXPECT_EQ(text_of(d), c.expect);
    EXPECT_EQ(VM_StrFirstChrPtr(d)[c.expect.size()], 0);
  }
}

// Random copies, appends and reads over a pool of strings (aliasing included) against std::string.
TEST_F(StringCore, RandomOperationsMatchStdString) {
  std::mt19937 rng(99);
  std::vector<int> pool;
  std::vector<std::string> model;
  for (int i = 0; i < 6; ++i) {
    std::string t(rng() % 5, char('a' + i));
    pool.push_back(make_string(t));
    model.push_back(t);
  }
  auto random_text = [&]() {
    std::string t(rng() % 40, '\0');
    for (char& ch : t) ch = char('A' + rng() % 26);
    return t;
  };
  for (int op = 0; op < 20000; ++op) {
    size_t d = rng() % pool.size(), a = rng() % pool.size(), b = rng() % pool.size();
    switch (rng() % 6) {
      case 0: case 1: case 2:
        VM_AddStrings(pool[d], pool[a], pool[b]);
        model[d] = model[a] + model[b];
        break;
      case 3:
        VM_CopyStrToStr(pool[d], pool[a]);
        if (d != a) model[d] = model[a];
        break;
      case 4: {
        std::string t = random_text();
        VM_PeekMemToStr(pool[d], t.data(), int(t.size()));  // count 0 reads the empty text
        model[d] = t;
        break;
      }
      default:
        // Keep the strings short now and then, so growth keeps happening.
        if (model[d].size() > 2000) {
          VM_StrRefreshLen(pool[d], 3);
          model[d].resize(3);
        }
        break;
    }
    ASSERT_EQ(text_of(pool[d]), model[d]) << op << " d" << d << " a" << a << " b" << b;
    ASSERT_EQ(VM_StrFirstChrPtr(pool[d])[model[d].size()], 0) << op;
    ASSERT_LE(VM_StrLen(pool[d]), VM_StrBufferSize(pool[d])) << op;
  }
  for (size_t i = 0; i < pool.size(); ++i) EXPECT_EQ(text_of(pool[i]), model[i]);
  EXPECT_EQ(VM_UsedBankQuantity(), int(pool.size()));
}

TEST_F(StringCore, OpeningBuildsTheUpperCaseTableAndBindsTheRasteriser) {
  const uint8_t* upper = kx::upper_case_table();
  for (int c = 0; c < 256; ++c) {
    int expect = c >= 'a' && c <= 'z' ? c - 32 : c;
    EXPECT_EQ(upper[c], expect) << c;
  }
  EXPECT_NE(kx::raster_binding.module, nullptr);
  VM_CloseMemoryManager();
  EXPECT_EQ(kx::raster_binding.module, nullptr);
  EXPECT_EQ(VM_OpenMemoryManager(16), 1);
  EXPECT_NE(kx::raster_binding.module, nullptr);
}

// Sources that name no bank (or a bank that is not a string) are the empty string.
TEST_F(StringCore, MissingSourcesAreEmptyStrings) {
  int freed = make_string("gone");
  VM_Free(freed);
  int plain = VM_Alloc(8);
  for (int src : {-1, 0, freed, plain, 2147483647}) {
    SCOPED_TRACE(src);
    int d = make_string("full");
    int x = make_string("x");
    EXPECT_EQ(VM_CopyStrToStr(d, src), 0);
    EXPECT_EQ(text_of(d), "");
    VM_AddStrings(d, src, x);
    EXPECT_EQ(text_of(d), "x");
    VM_AddStrings(d, d, src);
    EXPECT_EQ(text_of(d), "x");
    EXPECT_EQ(VM_CombineStrs(src, src), 0);
    char buf[4] = "abc";
    VM_PokeStrToMem(src, buf, 0);           // string 0 writes nothing, others their terminator
    EXPECT_EQ(std::string(buf, 3), src == 0 ? std::string("abc") : std::string("\0bc", 3));
    if (src != 0) {
      int clone = VM_CloneStr(src);     // a new, empty string
      EXPECT_EQ(VM_BankType(clone), 1);
      EXPECT_EQ(VM_StrLen(clone), 0);
    }
  }
}

TEST_F(StringCore, DestinationsThatAreNotStringsAreLeftAlone) {
  int plain = VM_Alloc(16);
  std::memset(VM_BankPtr(plain), 7, 16);
  int a = make_string("abc");
  VM_AddStrings(plain, a, a);
  VM_AddStrings(0, a, a);
  EXPECT_EQ(VM_CopyStrToStr(plain, a), 0);
  EXPECT_EQ(VM_PeekMemToStr(plain, "xyz", 3), 0);
  EXPECT_EQ(VM_PeekMemToStr(0, "xyz", 3), 0);
  EXPECT_EQ(VM_BankSize(plain), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(VM_PeekByte(plain, i), 7);
  EXPECT_EQ(text_of(a), "abc");
}

TEST_F(StringCore, TextLayoutGrowsWithRoomForItsTerminator) {
  int text = VM_TypedAlloc(3, 3, 0);
  int src = make_string("abc");
  EXPECT_EQ(VM_CopyStrToStr(text, src), 3);
  EXPECT_EQ(text_of(text), "abc");
  EXPECT_EQ(VM_PeekByte(text, 3), 0);
  VM_AddStrings(text, text, src);
  EXPECT_EQ(std::string(static_cast<char*>(VM_StrPtr(text))), "abcabc");
}

// A zero-terminated text's capacity is its block size: a result one shorter still fits with its
// terminator and does not grow; a result of the block size does (a copy too, which would
// otherwise put the terminator past the block).
TEST_F(StringCore, TextLayoutGrowsAtItsBlockSize) {
  enum Op { kPeek, kAdd, kCopy };
  struct Case { const char* name; Op op; int len; int capacity; };
  const Case cases[] = {
      {"peek, one short", kPeek, 9, 10},      {"peek, block size", kPeek, 10, 10 + 16 + 1},
      {"append, one short", kAdd, 9, 10},     {"append, block size", kAdd, 10, 10 + 32 + 1},
      {"copy, one short", kCopy, 9, 10},      {"copy, block size", kCopy, 10, 10 + 16 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int text = VM_TypedAlloc(10, 3, 0);
    std::string expect(size_t(c.len), 'q');
    int whole = make_string(expect);
    int tail = make_string(expect.substr(4));
    switch (c.op) {
      case kPeek: EXPECT_EQ(VM_PeekMemToStr(text, expect.data(), c.len), c.len); break;
      case kCopy: EXPECT_EQ(VM_CopyStrToStr(text, whole), c.len); break;
      case kAdd:
        std::memcpy(VM_BankPtr(text), "qqqq", 4);
        VM_AddStrings(text, text, tail);
        break;
    }
    EXPECT_EQ(text_of(text), expect);
    EXPECT_EQ(VM_StrBufferSize(text), c.capacity);
    EXPECT_EQ(VM_PeekByte(text, c.len), 0);
  }
}

TEST_F(StringCore, PeekMemToStrReadsBytesOrText) {
  int s = VM_NewKXStr(16);
  EXPECT_EQ(VM_PeekMemToStr(s, "ab\0cd", 5), 5);
  EXPECT_EQ(text_of(s), std::string("ab\0cd", 5));
  EXPECT_EQ(VM_PeekMemToStr(s, "text", 0), 4);
  EXPECT_EQ(text_of(s), "text");
  EXPECT_EQ(VM_PeekMemToStr(s, nullptr, 3), 0);
  EXPECT_EQ(VM_PeekMemToStr(s, "x", -1), 0);
  EXPECT_EQ(text_of(s), "text");
  // A source inside the string's own block stays valid when the block grows.
  int own = make_string("0123456789");
  EXPECT_EQ(VM_PeekMemToStr(own, VM_StrFirstChrPtr(own) + 2, 0), 8);
  EXPECT_EQ(text_of(own), "23456789");
}

TEST_F(StringCore, CopiesOutToMemory) {
  int s = make_string("hello");
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  VM_PokeStrToMem(s, buf, 3);
  EXPECT_EQ(std::string(buf, 4), "hel#");
  std::memset(buf, '#', sizeof buf);
  VM_PokeStrToMem(s, buf, 0);
  EXPECT_EQ(std::string(buf, 7), std::string("hello\0#", 7));
  std::memset(buf, '#', sizeof buf);
  VM_PokeStrToMem(s, buf, 50);                   // never more than the string holds
  EXPECT_EQ(std::string(buf, 6), "hello#");
  VM_PokeStrToMem(s, buf, -1);
  VM_PokeStrToMem(0, buf, 0);
  EXPECT_EQ(std::string(buf, 6), "hello#");

  struct Case { int pos, count, copied; std::string out; };
  const Case cases[] = {{0, 5, 5, "hello"}, {1, 2, 2, "el"}, {3, 10, 2, "lo"},
                        {5, 1, 0, ""}, {-1, 3, 0, ""}, {0, 0, 0, ""}, {0, -3, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos * 100 + c.count);
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(VM_StrMoveChrsToPtr(s, c.pos, c.count, buf), c.copied);
    EXPECT_EQ(std::string(buf, size_t(c.copied) + 1), c.out + "#");
    std::memset(buf, '#', sizeof buf);
    VM_StrCopyChrsToPtr(s, c.pos, c.count, buf);
    EXPECT_EQ(std::string(buf, size_t(c.copied) + 1), c.out + "#");
  }
}

TEST_F(StringCore, CloneFileNameTrimsSpacesAndTabs) {
  struct Case { std::string in, out; };
  const Case cases[] = {{" \t name.txt \t ", "name.txt"}, {"a b", "a b"}, {" \t ", ""}, {"x", "x"}};
  for (const Case& c : cases) {
    int s = make_string(c.in);
    int t = VM_CloneFileNameStr(s);
    EXPECT_NE(t, s);
    EXPECT_EQ(text_of(t), c.out);
    EXPECT_EQ(text_of(s), c.in);
  }
  // The set string is made once and kept: later calls allocate only the clone.
  int s = make_string("  k ");
  int banks = VM_UsedBankQuantity();
  VM_CloneFileNameStr(s);
  EXPECT_EQ(VM_UsedBankQuantity(), banks + 1);
  EXPECT_EQ(VM_CloneStr(0), 0);
  EXPECT_EQ(VM_CombineStrs(0, VM_NewKXStr(4)), 0);
}

TEST_F(StringCore, Comparisons) {
  struct Case { std::string a, b; int eq, gt, ge, lt, le; };
  const Case cases[] = {
      {"abc", "abc", 1, 0, 1, 0, 1},
      {"abc", "", 0, 1, 1, 0, 0},
      {"", "abc", 0, 0, 0, 1, 1},
      {"", "", 1, 0, 1, 0, 1},
      {"abd", "abc", 0, 1, 1, 0, 0},
      {"ab", "abc", 0, 0, 0, 1, 1},
      {"b", "abc", 0, 1, 1, 0, 0},
      {"a", "\xe9", 0, 0, 0, 1, 1},          // bytes compare unsigned: 97 < 233
      {"\x80", "\x7f", 0, 1, 1, 0, 0},
      {std::string("a\0b", 3), std::string("a\0c", 3), 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    int a = make_string(c.a), b = make_string(c.b);
    EXPECT_EQ(VM_StrCmpEqual(a, b), c.eq);
    EXPECT_EQ(VM_StrCmpNotEqual(a, b), 1 - c.eq);
    EXPECT_EQ(VM_StrCmpGrt(a, b), c.gt);
    EXPECT_EQ(VM_StrCmpGrtE(a, b), c.ge);
    EXPECT_EQ(VM_StrCmpLow(a, b), c.lt);
    EXPECT_EQ(VM_StrCmpLowE(a, b), c.le);
  }
  // String 0 and banks that are not strings are empty strings.
  int plain = VM_Alloc(8);
  EXPECT_EQ(VM_StrCmpEqual(0, plain), 1);
  EXPECT_EQ(VM_StrCmpLow(0, make_string("a")), 1);
  EXPECT_EQ(VM_NullStr(make_string("a")), 0);
  EXPECT_EQ(VM_StrLenNullTerm("four"), 4);
  EXPECT_EQ(VM_StrLenNullTerm(nullptr), 0);
}

}  // namespace
