// The bank manager: numbering and growth, reference counts, accessors, clamped copies, bad numbers.
#include <gtest/gtest.h>
#include <cstring>
#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "bank_fixture.h"
#include "kx_vm.h"
#include "memory/bank_table.h"

namespace {

// Drives the bank manager through its exported calls: first in fixed scenarios with exact expected
// numbers and bytes, then in a long random run mirrored by a plain model, and last with numbers
// that name no bank. The fixture opens a table of 16 numbers for each test, and tests that need
// another size, or a closed manager, change that themselves. Two helpers read the manager's
// internal table directly, so they depend on the word layout of its number list and must change
// along with it.
class Banks : public BankFixture {};

// Bank numbers in free-list order, read from the manager's item list.
std::vector<int> free_numbers() {
  std::vector<int> out;
  const LinkList* l = kx::bank_table.numbers;
  // Word 1 of the list is the position of the first node; in a node, word 1 is the bank number and
  // word 3 the position of the next, with -1 at the end. The size test ends the walk if damaged
  // links ever form a loop.
  for (int p = l[1]; p != -1 && out.size() <= size_t(kx::bank_table.size); p = l[p + 3]) out.push_back(l[p + 1]);
  return out;
}

// Uses the bank's size rather than a terminator, so zero bytes are kept. A null block address
// gives the same empty string as a bank of size 0; tests that must tell the two apart ask
// VM_BankExist.
std::string bytes_of(int bank) {
  auto* p = static_cast<const char*>(VM_BankPtr(bank));
  return p ? std::string(p, size_t(VM_BankSize(bank))) : std::string();
}

// Needs an open manager, since the copy goes straight to the new block without a check for
// failure.
int bank_with(const std::string& bytes) {
  int b = VM_Alloc(int(bytes.size()));
  std::memcpy(VM_BankPtr(b), bytes.data(), bytes.size());
  return b;
}

TEST_F(Banks, NumbersAreHandedOutAscendingAndReusedMostRecentFirst) {
  EXPECT_EQ(VM_MMCacheSize(), 16);
  EXPECT_EQ(VM_Alloc(8), 1);
  EXPECT_EQ(VM_Alloc(8), 2);
  EXPECT_EQ(VM_Alloc(8), 3);
  VM_Free(2);
  EXPECT_EQ(VM_Alloc(8), 2);
  // The free list starts at 4 here. Freeing 1 and then 3 puts each at the front, which makes it 3,
  // 1, 4, and the next three allocations follow that order.
  VM_Free(1);
  VM_Free(3);
  EXPECT_EQ(VM_Alloc(1), 3);
  EXPECT_EQ(VM_Alloc(1), 1);
  EXPECT_EQ(VM_Alloc(1), 4);
  EXPECT_EQ(VM_UsedBankQuantity(), 4);
  EXPECT_EQ(VM_BankExist(0), 0);
}

TEST_F(Banks, TableGrowsBy10000WhenNumbersRunOut) {
  // A table of 4 has only the numbers 1 to 3 to give, as 0 is reserved. The fourth allocation adds
  // 4 to 10003 and takes 4 at once, which leaves 9999 free numbers from 5 on.
  VM_OpenMemoryManager(4);
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(VM_Alloc(4), n);
  void* block1 = VM_BankPtr(1);
  EXPECT_EQ(VM_Alloc(4), 4);
  EXPECT_EQ(VM_MMCacheSize(), 10004);
  EXPECT_EQ(VM_BankPtr(1), block1);  // numbers and blocks stay
  std::vector<int> order = free_numbers();
  ASSERT_EQ(order.size(), 9999u);
  EXPECT_EQ(order.front(), 5);
  EXPECT_EQ(order.back(), 10003);
}

TEST_F(Banks, GrowthFreesNumbersThatHoldNoBlock) {
  // All three numbers are handed out by the third call, but 2 has no block, so growth puts it back
  // in front of 4 to 10003.
  VM_OpenMemoryManager(4);
  EXPECT_EQ(VM_Alloc(4), 1);
  EXPECT_EQ(VM_Alloc(-1), 2);        // the number is consumed, the bank does not exist
  EXPECT_EQ(VM_BankExist(2), 0);
  EXPECT_EQ(VM_Alloc(4), 3);
  EXPECT_EQ(VM_Alloc(4), 2);         // after growth the free list is ascending again
  EXPECT_EQ(VM_Alloc(4), 4);
  EXPECT_EQ(VM_MMCacheSize(), 10004);

  // A number without a block that receives one by a swap stays in use through growth.
  VM_FreeALLBanks();
  VM_OpenMemoryManager(4);
  EXPECT_EQ(VM_Alloc(4), 1);
  EXPECT_EQ(VM_Alloc(-1), 2);
  EXPECT_EQ(VM_Alloc(4), 3);
  // Number 2 was neither live nor free before the swap. Number 3 goes back on the free list, so
  // the next allocation needs no growth; the one after it does, and must not bring 2 back.
  VM_SwapBankPtrs(2, 3);             // 2 holds the block now, 3 is free
  EXPECT_EQ(VM_BankExist(2), 1);
  EXPECT_EQ(VM_Alloc(4), 3);
  EXPECT_EQ(VM_Alloc(4), 4);
  EXPECT_EQ(VM_Alloc(4), 5);
  // The result is the table size, 4 + 10000, and not the number of banks freed, which is five
  // here.
  EXPECT_EQ(VM_FreeALLBanks(), 10004);
}

// The count holds extra references and starts at 0. VM_Free lowers it and releases the bank only
// when it falls below 0, so one VM_IncBankRef means that two VM_Free calls are needed. A count
// already at -2 falls to -3, and the bank goes at the first VM_Free.
TEST_F(Banks, ReferenceCounts) {
  int b = VM_Alloc(4);
  VM_IncBankRef(b);
  EXPECT_EQ(VM_BankRef(b), 1);
  VM_Free(b);
  EXPECT_EQ(VM_BankExist(b), 1);
  EXPECT_EQ(VM_BankRef(b), 0);
  VM_Free(b);
  EXPECT_EQ(VM_BankExist(b), 0);

  int c = VM_Alloc(4);
  VM_DecBankRef(c);                  // never frees, even below 0
  VM_DecBankRef(c);
  EXPECT_EQ(VM_BankExist(c), 1);
  EXPECT_EQ(VM_BankRef(c), -2);
  VM_Free(c);
  EXPECT_EQ(VM_BankExist(c), 0);

  // VM_FreeALLBanks frees each bank once: banks with extra references survive one lower.
  int x = VM_Alloc(1), y = VM_Alloc(1), z = VM_Alloc(1);
  VM_IncBankRef(y);
  VM_IncBankRef(y);
  EXPECT_EQ(VM_FreeALLBanks(), 16);
  EXPECT_EQ(VM_BankExist(x) + VM_BankExist(z), 0);
  EXPECT_EQ(VM_BankRef(y), 1);
  EXPECT_EQ(VM_UsedBankQuantity(), 1);
}

TEST_F(Banks, FreeFromPtrReleasesTheBankAtThatAddress) {
  int a = VM_Alloc(4), b = VM_Alloc(4);
  // The result tells whether a bank starts at the address. Null and the address of a local
  // variable belong to no bank, so both give 0 and free nothing.
  EXPECT_EQ(VM_FreeFromPtr(VM_BankPtr(b)), 1);
  EXPECT_EQ(VM_BankExist(b), 0);
  EXPECT_EQ(VM_BankExist(a), 1);
  EXPECT_EQ(VM_FreeFromPtr(nullptr), 0);
  int local = 0;
  EXPECT_EQ(VM_FreeFromPtr(&local), 0);
}

TEST_F(Banks, DescriptorFields) {
  // Type and structure are read back as signed 16-bit values: 65535 becomes -1 and 40000 becomes
  // -25536. The size is not narrowed this way.
  int b = VM_TypedAlloc(7, 65535, 40000);
  EXPECT_EQ(VM_BankType(b), -1);
  EXPECT_EQ(VM_BankStructure(b), 40000 - 65536);
  EXPECT_EQ(VM_BankSize(b), 7);
  EXPECT_EQ(VM_BankRef(b), 0);
  EXPECT_EQ(bytes_of(b), std::string(7, '\0'));
  int empty = VM_Alloc(0);
  EXPECT_EQ(VM_BankExist(empty), 1);
  EXPECT_EQ(VM_BankSize(empty), 0);
}

TEST_F(Banks, TypedAccessorsAreLittleEndianAtAnyOffset) {
  int b = VM_Alloc(12);
  VM_PokeInt(b, 1, 0x11223344);
  EXPECT_EQ(VM_PeekByte(b, 1), 0x44);
  EXPECT_EQ(VM_PeekByte(b, 4), 0x11);
  // The int at offset 1 lies in memory as 44 33 22 11, so the word at offset 2 takes 33 as its low
  // byte and 22 as its high byte.
  EXPECT_EQ(VM_PeekWord(b, 2), 0x2233);
  EXPECT_EQ(VM_PeekInt(b, 1), 0x11223344);
  VM_PokeWord(b, 5, 0x1FFFF);
  EXPECT_EQ(VM_PeekWord(b, 5), 0xFFFF);
  VM_PokeByte(b, 7, -1);
  EXPECT_EQ(VM_PeekByte(b, 7), 255);
  VM_PokeInt(b, 8, -2);
  EXPECT_EQ(VM_PeekInt(b, 8), -2);
  VM_PokeFloat(b, 3, 1.5f);
  EXPECT_EQ(VM_PeekFloat(b, 3), 1.5f);
  // Offsets outside the block are refused rather than written.
  std::string before = bytes_of(b);
  // The whole value has to fit, not just its first byte: an int at 9 would end at 13 in a block of
  // 12. The offset 2147483647 further down checks that the bounds test does not wrap when the
  // value's size is added.
  VM_PokeInt(b, 9, 7);
  VM_PokeInt(b, -1, 7);
  VM_PokeByte(b, 12, 7);
  VM_PokeFloat(b, 2147483647, 1.0f);
  EXPECT_EQ(bytes_of(b), before);
  EXPECT_EQ(VM_PeekInt(b, 9), 0);
  EXPECT_EQ(VM_PeekWord(b, 11), 0);
  EXPECT_EQ(VM_PeekByte(b, -1), 0);
}

TEST_F(Banks, ResizeKeepsBytesAndZeroesTheRest) {
  int b = bank_with("abcdef");
  VM_Resize(b, 10);
  EXPECT_EQ(bytes_of(b), std::string("abcdef\0\0\0\0", 10));
  // Reads past the bank's size on purpose: the block is longer than asked for, and those extra
  // bytes must be zero after a resize too.
  for (int i = 10; i < 18; ++i) EXPECT_EQ(static_cast<char*>(VM_BankPtr(b))[i], 0);  // 8 spare bytes
  VM_Resize(b, 3);
  EXPECT_EQ(bytes_of(b), "abc");
  VM_Resize(b, 6);
  EXPECT_EQ(bytes_of(b), std::string("abc\0\0\0", 6));  // what was cut off does not come back
  VM_Resize(b, -1);
  EXPECT_EQ(VM_BankSize(b), 6);
}

TEST_F(Banks, ClearAndFill) {
  int b = VM_Alloc(8);
  VM_ClearBank(b, 0x1AB);            // the low 8 bits
  EXPECT_EQ(bytes_of(b), std::string(8, '\xAB'));
  struct Case { int from, to; std::string expect; };
  const Case cases[] = {
      {2, 5, "..xxx..."}, {5, 2, "..xxx..."}, {3, 3, "........"},
      {-4, 2, "xx......"}, {6, 100, "......xx"}, {-9, -1, "........"}, {8, 20, "........"},
  };
  for (const Case& c : cases) {
    // Packs both offsets into one number for the failure message: 2 and 5 show as 2005.
    SCOPED_TRACE(c.from * 1000 + c.to);
    VM_ClearBank(b, '.');
    // The range runs from the lower offset up to, but not including, the higher one, and is cut to
    // the bank: -4 to 2 fills bytes 0 and 1. Of the value only the low 8 bits count, so adding
    // 0x300 still writes 'x'.
    VM_FillBank(b, c.from, c.to, 'x' + 0x300);
    EXPECT_EQ(bytes_of(b), c.expect);
  }
}

TEST_F(Banks, CopyBankBytesClampsToBothBanks) {
  // Offsets before the source are skipped in both banks: from -3 to 5 into offset 0 drops three
  // positions, so source bytes 0 to 4 land at 3 to 7. A negative destination offset is not clipped
  // like this; it cancels the copy.
  struct Case { const char* name; int from, to, dstOffset, dstSize; std::string expect; };
  const std::string src = "0123456789";
  const Case cases[] = {
      {"plain range", 2, 5, 1, 10, ".234......"},
      {"reversed offsets", 5, 2, 1, 10, ".234......"},
      {"negative start shifts the destination", -3, 5, 0, 10, "...01234.."},
      {"end clamped to the source", 7, 20, 0, 10, "789......."},
      {"offset at the destination end", 0, 4, 10, 10, ".........."},
      {"negative destination offset", 0, 4, -1, 10, ".........."},
      {"start beyond the source", 11, 12, 0, 10, ".........."},
      {"start at the source end", 10, 12, 0, 10, ".........."},
      {"range before the source", -5, -1, 0, 10, ".........."},
      {"count clamped to the destination's room", 0, 10, 6, 8, "......01"},
      {"small destination", 0, 10, 0, 3, "012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh banks for each case keep one case's writes out of the next. They are left for the
    // fixture to free, and 22 of them outgrow the 15 usable numbers, so the table grows part way
    // through.
    int a = bank_with(src);
    int d = bank_with(std::string(size_t(c.dstSize), '.'));
    VM_CopyBankBytes(a, c.from, c.to, d, c.dstOffset);
    EXPECT_EQ(bytes_of(d), c.expect);
    EXPECT_EQ(bytes_of(a), src);
  }
}

TEST_F(Banks, CopyBankBytesWithinOneBankCopiesAsThroughABuffer) {
  int b = bank_with("abcdefgh");
  // A plain forward byte loop would read bytes it had already overwritten and give "abababah". The
  // second copy overlaps the other way, where a backward loop would go wrong, so the direction has
  // to suit the offsets.
  VM_CopyBankBytes(b, 0, 5, b, 2);   // destination starts inside the source range
  EXPECT_EQ(bytes_of(b), "ababcdeh");
  int c = bank_with("abcdefgh");
  VM_CopyBankBytes(c, 3, 8, c, 0);
  EXPECT_EQ(bytes_of(c), "defghfgh");
  int missing = VM_Alloc(1);
  VM_Free(missing);
  VM_CopyBankBytes(missing, -4, 4, c, 0);  // a missing source has size 0: nothing to copy
  EXPECT_EQ(bytes_of(c), "defghfgh");
}

TEST_F(Banks, CloneBankCopiesBytesButNotTheType) {
  int b = VM_TypedAlloc(5, 9, 3);
  std::memcpy(VM_BankPtr(b), "hello", 5);
  int c = VM_CloneBank(b);
  EXPECT_NE(c, b);
  EXPECT_EQ(bytes_of(c), "hello");
  EXPECT_EQ(VM_BankType(c), 0);
  EXPECT_EQ(VM_BankStructure(c), 0);
  EXPECT_NE(VM_BankPtr(c), VM_BankPtr(b));
  // Only number 0 is refused outright. Number 1000 lies past the 16-number table and still yields
  // a new bank, which the caller then has to free.
  int before = VM_UsedBankQuantity();
  EXPECT_EQ(VM_CloneBank(0), 0);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
  // A number without a bank clones to an empty plain bank.
  int e = VM_CloneBank(1000);
  EXPECT_EQ(VM_BankExist(e), 1);
  EXPECT_EQ(VM_BankSize(e), 0);
}

TEST_F(Banks, PokeBankRefCountsTheReferencedBank) {
  int holder = VM_Alloc(8);
  int target = VM_Alloc(1);
  VM_PokeBankRef(holder, 4, target);
  EXPECT_EQ(VM_PeekInt(holder, 4), target);
  EXPECT_EQ(VM_BankRef(target), 1);
  // The 77 makes the stored 0 visible, as a fresh bank holds zeroes anyway.
  VM_PokeInt(holder, 0, 77);
  VM_PokeBankRef(holder, 0, 999);    // a missing bank stores 0
  EXPECT_EQ(VM_PeekInt(holder, 0), 0);
  // Offset 6 plus 4 bytes is past the 8-byte block. The target's count must stay as it was, or it
  // would hold a reference that no bank stores.
  VM_PokeBankRef(holder, 6, target); // would run past the block
  EXPECT_EQ(VM_BankRef(target), 1);
  EXPECT_EQ(VM_PeekInt(holder, 4), target);
}

TEST_F(Banks, SwapExchangesBlocksAndKeepsReferenceCounts) {
  int a = VM_TypedAlloc(3, 1, 2), b = VM_TypedAlloc(5, 7, 8);
  void* pa = VM_BankPtr(a);
  void* pb = VM_BankPtr(b);
  // Reference counts belong to the number, because holders refer to a bank by number. The block,
  // size, type and structure move, while the 1 given to a here stays with a.
  VM_IncBankRef(a);
  VM_SwapBankPtrs(a, b);
  EXPECT_EQ(VM_BankPtr(a), pb);
  EXPECT_EQ(VM_BankPtr(b), pa);
  EXPECT_EQ(VM_BankSize(a), 5);
  EXPECT_EQ(VM_BankType(a), 7);
  EXPECT_EQ(VM_BankStructure(b), 2);
  EXPECT_EQ(VM_BankRef(a), 1);
  EXPECT_EQ(VM_BankRef(b), 0);
}

TEST_F(Banks, SwapWithAFreeNumberKeepsTheFreeListConsistent) {
  int a = VM_Alloc(4), f = VM_Alloc(4), c = VM_Alloc(4);
  // The free list is now f, c + 1 and so on. The swap has to take f out of it and put a at the
  // front; leaving f there would hand out a number that is in use.
  VM_Free(f);
  void* block = VM_BankPtr(a);
  VM_SwapBankPtrs(a, f);
  EXPECT_EQ(VM_BankExist(a), 0);
  EXPECT_EQ(VM_BankPtr(f), block);
  EXPECT_EQ(free_numbers().front(), a);  // the number left without a block is free again
  EXPECT_EQ(VM_Alloc(4), a);
  EXPECT_EQ(VM_Alloc(4), c + 1);         // f is in use: it is not handed out
  EXPECT_EQ(VM_UsedBankQuantity(), 4);
  VM_SwapBankPtrs(f, 0);                 // bank 0 never receives a block
  EXPECT_EQ(VM_BankPtr(f), block);
  EXPECT_EQ(VM_BankExist(0), 0);
}

TEST_F(Banks, ClosedManagerRefusesAllocation) {
  EXPECT_EQ(VM_OpenMemoryManager(8), 1);  // KX_QRIX sits beside the test program
  VM_CloseMemoryManager();
  EXPECT_EQ(VM_MMCacheSize(), 0);
  // Failure looks different by call: the bank allocators give -1 and VM_NewKXStr gives 0. A
  // negative size on an open manager is different again, as it returns a number that has no block.
  EXPECT_EQ(VM_TypedAlloc(4, 0, 0), -1);
  EXPECT_EQ(VM_Alloc(4), -1);
  EXPECT_EQ(VM_BankExist(1), 0);
  EXPECT_EQ(VM_NewKXStr(4), 0);
  VM_OpenMemoryManager(0);                // at least one number: bank 0
  // With only the reserved number 0 in the table, the first allocation has to grow it at once,
  // from 1 to 10001.
  EXPECT_EQ(VM_MMCacheSize(), 1);
  EXPECT_EQ(VM_Alloc(1), 1);
  EXPECT_EQ(VM_MMCacheSize(), 10001);
}

// Opening again while open frees the live banks (the leak checker sees any block left behind)
// and starts a fresh table.
TEST_F(Banks, ReopeningTheManagerFreesLiveBanks) {
  const int a = VM_Alloc(100), b = VM_TypedAlloc(40, 1, 0);
  VM_IncBankRef(b);  // freed whatever its reference count
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(VM_OpenMemoryManager(8), 1);
  EXPECT_EQ(VM_MMCacheSize(), 8);
  EXPECT_EQ(VM_BankExist(a), 0);
  EXPECT_EQ(VM_BankExist(b), 0);
  EXPECT_EQ(VM_Alloc(4), 1);
}

// A simple model of the manager: which numbers hold banks, their fields and bytes, the free list.
class BankModel {
 public:
  // size always equals the length of bytes; type and structure are kept as already narrowed to 16
  // bits.
  struct Entry { int size, type, structure, ref; std::string bytes; };

  // Starts at 1, so number 0 never enters the free list and alloc cannot return it.
  explicit BankModel(int tableSize) : size_(tableSize) {
    for (int n = 1; n < tableSize; ++n) push_back(n);
  }

  int alloc(int size, int type, int structure) {
    if (free_.empty()) {
      // Growth: numbers without a block come back first, then the new ones, ascending.
      for (int n : consumed_) push_back(n);
      consumed_.clear();
      for (int n = size_; n < size_ + 10000; ++n) push_back(n);
      size_ += 10000;
    }
    int n = free_.front();
    remove(n);
    // A negative size still uses up the number and returns it, but no entry is made. The number
    // waits in consumed_ until growth, or until a swap gives it a block.
    if (size < 0) consumed_.insert(n);
    else live_[n] = Entry{size, int16_t(type), int16_t(structure), 0, std::string(size_t(size), '\0')};
    return n;
  }

  // The order of the conditions matters: the count is lowered only for a live bank, and the bank
  // stays while the result is 0 or more. A freed number goes to the front, which makes it the next
  // one handed out.
  void free(int n) {
    auto it = live_.find(n);
    if (it == live_.end() || --it->second.ref >= 0) return;
    live_.erase(it);
    push_front(n);
  }

  void resize(int n, int size) {
    if (auto it = live_.find(n); it != live_.end()) {
      it->second.bytes.resize(size_t(size), '\0');
      it->second.size = size;
    }
  }

  void add_ref(int n, int d) {
    if (auto it = live_.find(n); it != live_.end()) it->second.ref += d;
  }

  void poke(int n, int offset, char v) {
    if (auto it = live_.find(n); it != live_.end()) it->second.bytes[size_t(offset)] = v;
  }

  void swap(int a, int b) {
    if (a == b || a <= 0 || b <= 0 || a >= size_ || b >= size_) return;
    bool la = live_.count(a), lb = live_.count(b);
    if (!la && !lb) return;
    if (la && lb) {
      // std::swap exchanges the whole entries, counts included, so both counts are saved first and
      // put back with their numbers.
      Entry& x = live_[a];
      Entry& y = live_[b];
      int rx = x.ref, ry = y.ref;
      std::swap(x, y);
      x.ref = rx;
      y.ref = ry;
      return;
    }
    int from = la ? a : b, to = la ? b : a;
    Entry e = live_[from];
    live_.erase(from);
    e.ref = 0;                                  // the receiving number's count: it held no bank
    live_[to] = e;
    // The receiving number was either free or consumed. Both removals are made because each does
    // nothing when the number is not there.
    remove(to);
    consumed_.erase(to);
    push_front(from);
  }

  const std::map<int, Entry>& live() const { return live_; }
  const std::list<int>& free_list() const { return free_; }
  int table_size() const { return size_; }

 private:
  // where_ remembers each free number's place in the list, so a swap can take one out of the
  // middle without a search. This works because std::list iterators stay valid while other
  // elements come and go.
  void push_back(int n) { where_[n] = free_.insert(free_.end(), n); }
  void push_front(int n) { where_[n] = free_.insert(free_.begin(), n); }
  void remove(int n) {
    if (auto it = where_.find(n); it != where_.end()) {
      free_.erase(it->second);
      where_.erase(it);
    }
  }

  int size_;
  // Each number from 1 to size_ - 1 is in exactly one of live_, consumed_ and free_, and every
  // method that moves a number has to keep that true.
  std::map<int, Entry> live_;
  // An ordered set, because growth returns these numbers in ascending order.
  std::set<int> consumed_;   // handed out, but the block could not be had
  std::list<int> free_;
  std::map<int, std::list<int>::iterator> where_;
};

// Equal totals, together with a check of each model bank, rule out extra banks in the manager. The
// free lists must agree in order as well as content, since the order decides the numbers handed
// out later. A failed ASSERT leaves only this function, so the caller has to test for it.
void expect_matches(const BankModel& m) {
  ASSERT_EQ(VM_MMCacheSize(), m.table_size());
  ASSERT_EQ(VM_UsedBankQuantity(), int(m.live().size()));
  for (const auto& [n, e] : m.live()) {
    ASSERT_EQ(VM_BankExist(n), 1) << n;
    ASSERT_EQ(VM_BankSize(n), e.size) << n;
    ASSERT_EQ(VM_BankType(n), e.type) << n;
    ASSERT_EQ(VM_BankStructure(n), e.structure) << n;
    ASSERT_EQ(VM_BankRef(n), e.ref) << n;
    ASSERT_EQ(bytes_of(n), e.bytes) << n;
  }
  std::vector<int> order = free_numbers();
  ASSERT_TRUE(std::equal(order.begin(), order.end(), m.free_list().begin(), m.free_list().end()));
}

TEST_F(Banks, RandomOperationsMatchAModel) {
  // A fixed seed gives the same sequence in each run, so the operation number printed on failure
  // is enough to find the step again.
  std::mt19937 rng(20261222);
  BankModel model(kInitialTableSize);
  auto pick = [&]() {
    // Mostly banks that exist, sometimes any number (free, out of range, negative).
    if (!model.live().empty() && rng() % 4 != 0) {
      auto it = model.live().begin();
      // Map iterators move one element at a time, so the choice is kept to the 64 lowest or 64
      // highest live numbers to keep the steps few.
      std::advance(it, rng() % std::min<size_t>(model.live().size(), 64));
      return rng() % 2 ? it->first : std::prev(model.live().end(), 1 + rng() % std::min<size_t>(model.live().size(), 64))->first;
    }
    // Covers -2 up to the table size plus 1: for a table of 16 that is -2 to 17, two numbers too
    // low and two too high, besides 0.
    return int(rng() % uint32_t(model.table_size() + 4)) - 2;
  };
  for (int op = 0; op < 100000; ++op) {
    // Three draws in ten allocate and two free, and a free often only lowers a count or hits no
    // bank, so live banks pile up until the table has to grow.
    switch (rng() % 10) {
      case 0: case 1: case 2: {
        // Sizes run from -1 to 64, so some allocations get a number without a block. Types and
        // structures go past 65535 to exercise the 16-bit narrowing.
        int size = int(rng() % 66) - 1, type = int(rng() % 70000), structure = int(rng() % 70000);
        ASSERT_EQ(VM_TypedAlloc(size, type, structure), model.alloc(size, type, structure)) << op;
        break;
      }
      case 3: case 4: {
        int n = pick();
        VM_Free(n);
        model.free(n);
        break;
      }
      case 5: {
        int n = pick(), size = int(rng() % 80);
        VM_Resize(n, size);
        model.resize(n, size);
        break;
      }
      case 6: {
        int n = pick(), d = rng() % 3 == 0 ? -1 : 1;
        if (d > 0) VM_IncBankRef(n); else VM_DecBankRef(n);
        model.add_ref(n, d);
        break;
      }
      case 7: {
        int n = pick(), a = pick();
        VM_SwapBankPtrs(n, a);
        model.swap(n, a);
        break;
      }
      default: {
        int n = pick();
        // Skips missing and empty banks, whose size of 0 would otherwise be the divisor of the
        // remainder below.
        if (VM_BankSize(n) > 0) {
          int offset = int(rng() % uint32_t(VM_BankSize(n)));
          char v = char(rng());
          VM_PokeByte(n, offset, v);
          model.poke(n, offset, v);
        }
        break;
      }
    }
    // The full comparison visits every bank and the whole free list, so it runs once per 1000
    // operations. The last operation, 99999, also meets the condition, so the final state is
    // compared.
    if (op % 1000 == 999) {
      ASSERT_NO_FATAL_FAILURE(expect_matches(model)) << op;
    }
  }
  // One growth gives 16 + 10000 = 10016, so a larger table means at least two.
  EXPECT_GT(model.table_size(), 10016);  // the run went through growth
}

// Everything the manager holds, to show that a call changed nothing.
struct Snapshot {
  std::vector<int32_t> numbers;
  std::vector<std::string> banks;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
  Snapshot s;
  const LinkList* l = kx::bank_table.numbers;
  // Copies the list as raw words, 4 for each number and 4 more, which is 68 for a table of 16.
  // Links are included, so a mere change of free-list order shows.
  s.numbers.assign(l, l + 4 * (kx::bank_table.size) + 4);
  for (int n = 0; n < kx::bank_table.size; ++n) {
    const kx::Bank& b = kx::bank_table.banks[n];
    // The raw record includes the block's address, so a block that was moved counts as a change
    // even when its bytes are the same.
    std::string rec(reinterpret_cast<const char*>(&b), sizeof b);
    if (b.data) rec.append(reinterpret_cast<const char*>(b.data), size_t(b.size));
    s.banks.push_back(rec);
  }
  return s;
}

// Every export that takes a bank number, given a number that names no bank: result 0, no change.
TEST_F(Banks, BadBankNumbersDoNothing) {
  int good = bank_with("good bank");
  int str = make_string("text");
  int freed = VM_Alloc(3), later = VM_Alloc(3);
  VM_Free(freed);
  VM_Free(later);                        // freed is a free number, though not the head
  char buf[16] = "untouched";
  using Op = std::function<double(int)>;
  // Turns an address into 0 or 1, so calls that return pointers fit the same "result is 0" check
  // as the others.
  auto ptr = [](const void* p) { return p ? 1.0 : 0.0; };
  const std::vector<std::pair<const char*, Op>> ops = {
      {"VM_Resize", [](int n) { VM_Resize(n, 64); return 0.0; }},
      {"VM_Free", [](int n) { VM_Free(n); return 0.0; }},
      {"VM_IncBankRef", [](int n) { VM_IncBankRef(n); return 0.0; }},
      {"VM_DecBankRef", [](int n) { VM_DecBankRef(n); return 0.0; }},
      {"VM_BankExist", [](int n) { return double(VM_BankExist(n)); }},
      {"VM_BankPtr", [&](int n) { return ptr(VM_BankPtr(n)); }},
      {"VM_BankSize", [](int n) { return double(VM_BankSize(n)); }},
      {"VM_BankType", [](int n) { return double(VM_BankType(n)); }},
      {"VM_BankStructure", [](int n) { return double(VM_BankStructure(n)); }},
      {"VM_BankRef", [](int n) { return double(VM_BankRef(n)); }},
      {"VM_SwapBankPtrs(bad, bad)", [](int n) { VM_SwapBankPtrs(n, n == 0 ? -1 : 0); return 0.0; }},
      {"VM_SwapBankPtrs(out of range, good)", [&](int n) {
         // Left out for the freed number, because swapping a good bank with a free number is valid
         // and would move the block.
         if (n < 0 || n >= VM_MMCacheSize() || n == 0) VM_SwapBankPtrs(n, good);
         return 0.0; }},
      {"VM_ClearBank", [](int n) { VM_ClearBank(n, 9); return 0.0; }},
      {"VM_FillBank", [](int n) { VM_FillBank(n, 0, 4, 9); return 0.0; }},
      {"VM_CopyBankBytes(bad src)", [&](int n) { VM_CopyBankBytes(n, 0, 4, good, 0); return 0.0; }},
      {"VM_CopyBankBytes(bad dst)", [&](int n) { VM_CopyBankBytes(good, 0, 4, n, 0); return 0.0; }},
      {"VM_PokeByte", [](int n) { VM_PokeByte(n, 0, 1); return 0.0; }},
      {"VM_PeekByte", [](int n) { return double(VM_PeekByte(n, 0)); }},
      {"VM_PokeWord", [](int n) { VM_PokeWord(n, 0, 1); return 0.0; }},
      {"VM_PeekWord", [](int n) { return double(VM_PeekWord(n, 0)); }},
      {"VM_PokeInt", [](int n) { VM_PokeInt(n, 0, 1); return 0.0; }},
      {"VM_PeekInt", [](int n) { return double(VM_PeekInt(n, 0)); }},
      {"VM_PokeFloat", [](int n) { VM_PokeFloat(n, 0, 1.0f); return 0.0; }},
      {"VM_PeekFloat", [](int n) { return double(VM_PeekFloat(n, 0)); }},
      {"VM_PokeBankRef(bad bank)", [&](int n) { VM_PokeBankRef(n, 0, good); return 0.0; }},
      {"VM_ResizeStr", [](int n) { return double(VM_ResizeStr(n, 40)); }},
      {"VM_StrBufferSize", [](int n) { return double(VM_StrBufferSize(n)); }},
      {"VM_StrLen", [](int n) { return double(VM_StrLen(n)); }},
      {"VM_StrRefreshLen", [](int n) { return double(VM_StrRefreshLen(n, 2)); }},
      {"VM_StrPtr", [&](int n) { return ptr(VM_StrPtr(n)); }},
      {"VM_StrFirstChrPtr", [&](int n) { return ptr(VM_StrFirstChrPtr(n)); }},
      {"VM_CopyStrToStr(bad dst)", [&](int n) { return double(VM_CopyStrToStr(n, str)); }},
      {"VM_AddStrings(bad dst)", [&](int n) { VM_AddStrings(n, str, str); return 0.0; }},
      {"VM_PeekMemToStr", [](int n) { return double(VM_PeekMemToStr(n, "abc", 3)); }},
      {"VM_StrMoveChrsToPtr", [&](int n) { return double(VM_StrMoveChrsToPtr(n, 0, 4, buf)); }},
      {"VM_StrCopyChrsToPtr", [&](int n) { VM_StrCopyChrsToPtr(n, 0, 4, buf); return 0.0; }},
      {"VM_PokeStrToMem(count 3)", [&](int n) { VM_PokeStrToMem(n, buf, 3); return 0.0; }},
      {"VM_StrCmpEqual(bad, str)", [&](int n) { return double(VM_StrCmpEqual(n, str)); }},
      {"VM_StrCmpGrt(bad, str)", [&](int n) { return double(VM_StrCmpGrt(n, str)); }},
  };
  // A negative number, the reserved 0, the first number past the table, a free number, and the
  // largest int, which would overflow if it were scaled before the range check.
  const int bad[] = {-1, 0, VM_MMCacheSize(), freed, 2147483647};
  for (int n : bad) {
    for (const auto& [name, op] : ops) {
      SCOPED_TRACE(std::string(name) + " of " + std::to_string(n));
      // Taken anew for each call, so a change is reported under the call that made it and does not
      // make later ones fail.
      Snapshot before = snapshot();
      EXPECT_EQ(op(n), 0.0);
      EXPECT_TRUE(snapshot() == before);
      EXPECT_STREQ(buf, "untouched");
    }
  }
}

}  // namespace
