// Memory helpers and the service-table intake.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>
#include "kx_qrix.h"
#include "kx_vm.h"
#include "core/host_services.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A buffer of distinct bytes, so any misplaced byte shows.
Bytes pattern(size_t n) {
  Bytes b(n);
  // Seven is odd, so i * 7 + 1 runs through all 256 byte values before it repeats. The 160-byte
  // buffers hold no value twice; longer ones repeat with a period of 256.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 7 + 1);
  return b;
}

// The copy as defined: length / 4 words, then the remaining bytes, moving forward.
void reference_copy(const unsigned char* s, unsigned char* d, int length) {
  int words = length / 4;
  for (int i = 0; i < words; ++i) {
    unsigned char w[4];
    // All four bytes are read before any is written, as one 32-bit load and store would do.
    // Copying byte by byte here would change the result when d is 1 to 3 above s.
    for (int k = 0; k < 4; ++k) w[k] = s[4 * i + k];
    for (int k = 0; k < 4; ++k) d[4 * i + k] = w[k];
  }
  for (int i = words * 4; i < length; ++i) d[i] = s[i];
}

TEST(CopyMemory, ListedCases) {
  Bytes src = pattern(8), dst(8, 0xEE);
  CopyMemory(src.data(), dst.data(), 7);
  EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 7), Bytes(src.begin(), src.begin() + 7));
  // Seven bytes make one word and three single bytes; rounding up to a second word would overwrite
  // this one.
  EXPECT_EQ(dst[7], 0xEE);
  Bytes before = dst;
  CopyMemory(src.data(), dst.data(), 0);
  CopyMemory(src.data(), dst.data(), -5);
  EXPECT_EQ(dst, before);
}

TEST(CopyMemory, OverlapsBehaveAsTheForwardWordLoop) {
  // Every distance up to 24 either way, every length up to 70: dst 1..3 above src re-reads
  // words half-written, 4 and more repeats the first bytes, below src is a plain move.
  for (int gap = -24; gap <= 24; ++gap)
    for (int length = 0; length <= 70; ++length) {
      // With s at 40, d runs from 16 to 64 and the furthest write ends at 134, so every case stays
      // inside the 160 bytes. Comparing the whole buffers also catches bytes written outside the
      // copied range.
      Bytes ours = pattern(160), want = ours;
      int s = 40, d = 40 + gap;
      CopyMemory(ours.data() + s, ours.data() + d, length);
      reference_copy(want.data() + s, want.data() + d, length);
      ASSERT_EQ(ours, want) << "gap " << gap << " length " << length;
    }
  // A gap of 37 is not a multiple of 4, and the length goes far past the small cases above. The
  // copy ends at 101037 of 196608 bytes.
  Bytes big = pattern(3 << 16), want = big;
  CopyMemory(big.data() + 1000, big.data() + 1037, 100000);
  reference_copy(want.data() + 1000, want.data() + 1037, 100000);
  EXPECT_EQ(big, want);
}

TEST(FillMemory, ListedCases) {
  // The rows fit an element size taken from the low three bits: 8 becomes 0 and fills bytes, 15
  // becomes 7 and stores nothing. Count is in elements, so two of size 3 cover six bytes and the
  // last two keep 0xEE.
  struct { const char* what; int count, value, size; Bytes want; } rows[] = {
      {"three bytes low first", 2, 0x112233, 3, {0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0xEE, 0xEE}},
      {"size 8 is bytes", 2, 0x112233, 8, {0x33, 0x33, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"size 1", 3, 0x1FF, 1, {0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"halfwords", 3, 0x5566AABB, 2, {0xBB, 0xAA, 0xBB, 0xAA, 0xBB, 0xAA, 0xEE, 0xEE}},
      {"words", 1, 0x01020304, 4, {0x04, 0x03, 0x02, 0x01, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"size 5 stores nothing", 2, 1, 5, Bytes(8, 0xEE)},
      {"size 15 (7) stores nothing", 2, 1, 15, Bytes(8, 0xEE)},
      {"count 0", 0, 1, 4, Bytes(8, 0xEE)},
      {"count -1", -1, 1, 1, Bytes(8, 0xEE)},
  };
  for (const auto& r : rows) {
    Bytes buf(8, 0xEE);
    FillMemory(buf.data(), r.count, r.value, r.size);
    EXPECT_EQ(buf, r.want) << r.what;
  }
}

TEST(FillMemory, WideFillsMatchTheElementLoopAtEveryAlignment) {
  // Four different bytes, so a wrong byte order or phase shows at every size.
  const int value = int(0xA1B2C3D4u);
  for (int size : {1, 2, 3, 4})
    for (int offset = 0; offset < 16; ++offset)
      for (int count : {0, 1, 3, 5, 8, 15, 16, 17, 21, 22, 31, 32, 33, 40, 47, 48, 49, 64, 65, 95, 96, 97, 200, 1001}) {
        // The largest fill starts at 15 and covers 4004 bytes, which leaves 17 untouched bytes
        // behind it to reveal an overrun.
        Bytes ours(16 + 4 * 1001 + 16, 0xEE), want = ours;
        FillMemory(ours.data() + offset, count, value, size);
        // Byte k of the fill is byte k % size of the value, low byte first. For size 3, k = 4
        // gives index 1, a shift by 8 and 0xC3.
        for (int k = 0; k < count * size; ++k) want[offset + k] = static_cast<unsigned char>(uint32_t(value) >> (8 * (k % size)));
        ASSERT_EQ(ours, want) << "size " << size << " offset " << offset << " count " << count;
      }
}

TEST(FillMemoryEx, StridedElements) {
  // The stride counts elements, not bytes: halfwords with stride 3 land 6 bytes apart. The column
  // at lists the byte offset of each stored element within the buffer.
  struct { const char* what; int start, stride, count, value, size; std::vector<int> at; Bytes element; } rows[] = {
      {"listed: halfwords 3 apart", 0, 3, 2, 0xBEEF, 2, {0, 6}, {0xEF, 0xBE}},
      {"size 0 counts as 1", 0, 2, 3, 0x7F, 0, {0, 2, 4}, {0x7F}},
      {"three bytes low first", 0, 2, 2, 0x112233, 3, {0, 6}, {0x33, 0x22, 0x11}},
      {"words", 0, 1, 2, 0x01020304, 4, {0, 4}, {0x04, 0x03, 0x02, 0x01}},
      {"negative stride walks down", 12, -2, 3, 0x55, 1, {12, 10, 8}, {0x55}},
      {"stride 0 stores nothing", 0, 0, 3, 1, 1, {}, {}},
      {"count 0 stores nothing", 0, 1, 0, 1, 1, {}, {}},
      {"size 6 stores nothing", 0, 1, 3, 1, 6, {}, {}},
  };
  for (const auto& r : rows) {
    Bytes buf(16, 0xEE), want = buf;
    for (int pos : r.at)
      for (size_t k = 0; k < r.element.size(); ++k) want[pos + k] = r.element[k];
    FillMemoryEx(buf.data() + r.start, r.stride, r.count, r.value, r.size);
    EXPECT_EQ(buf, want) << r.what;
  }
}

TEST(CompareBytes, EqualEmptyAndDiffering) {
  Bytes a = pattern(100), b = a;
  EXPECT_EQ(CompareBytes(a.data(), b.data(), 0), 1);
  EXPECT_EQ(CompareBytes(a.data(), b.data(), -3), 1);
  EXPECT_EQ(CompareBytes(a.data(), b.data(), 100), 1);
  // Only the last byte differs, so a length of 100 must see it and a length of 99 must not.
  b[99] ^= 1;
  EXPECT_EQ(CompareBytes(a.data(), b.data(), 100), 0);
  EXPECT_EQ(CompareBytes(a.data(), b.data(), 99), 1);
}

TEST(FindRunLength, SignedElementsBothDirections) {
  const unsigned char bytes[] = {0x05, 0x05, 0x05, 0x07};
  const unsigned char back[] = {0x01, 0x05, 0x05, 0x05};
  const unsigned char ff[] = {0xFF, 0xFF};
  const int16_t halves[] = {-1, -1, -1, 5};
  const int32_t words[] = {9, 9, 7, 9};
  // Elements are sign-extended and compared with the full int value, so a 0xFF byte matches -1 and
  // not 255. A backward run starts with the element ptr addresses, so ptr is the last element
  // there. Where max exceeds the array, a differing element ends the run before it leaves the
  // array.
  struct { const char* what; const void* ptr; int direction, max, size, value, want; } rows[] = {
      {"listed bytes", bytes, 1, 10, 1, 5, 3},
      {"capped by max", bytes, 0, 2, 1, 5, 2},
      {"max 0", bytes, 1, 0, 1, 5, 0},
      {"first differs", bytes + 3, 1, 10, 1, 5, 0},
      {"backward", back + 3, -1, 10, 1, 5, 3},
      {"backward from a mismatch", bytes + 3, -1, 10, 1, 7, 1},
      {"0xFF is not 255", ff, 1, 2, 1, 255, 0},
      {"0xFF is -1", ff, 1, 2, 1, -1, 2},
      {"0xFFFF is -1", halves, 1, 4, 2, -1, 3},
      {"0xFFFF is not 65535", halves, 1, 4, 2, 65535, 0},
      {"words", words, 1, 4, 4, 9, 2},
      {"words backward", words + 3, -1, 4, 4, 9, 1},
      {"size 3", bytes, 1, 10, 3, 5, 0},
      {"size 0", bytes, 1, 10, 0, 5, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(QRIX_FindRunLength(r.ptr, r.direction, r.max, r.size, r.value), r.want) << r.what;
}

// ---- Service-table intake -----------------------------------------------------------------

struct Calls {
  // The fakes write here and the tests read it back to see which arguments arrived. Nothing resets
  // it between tests, so a check is meaningful only after the call that fills it.
  int allocSize = 0;
  int opened = 0;
  const void* first = nullptr;
  const void* end = nullptr;
} calls;

int KXCALL fake_alloc(int size) {
  calls.allocSize = size;
  return 42;
}
// The two arguments weigh differently, so swapped ones show: (3, 2) gives 3.5, but (2, 3) would
// give 2.75.
float KXCALL fake_peek_float(int bank, int offset) { return float(bank) + float(offset) / 4; }
int KXCALL fake_cmp_low_e(int a, int b) { return a <= b; }
const qrix::FileHandle kHandle = int(reinterpret_cast<intptr_t>(&calls));
qrix::FileHandle KXCALL fake_file_open(int name) {
  calls.opened = name;
  return kHandle;
}
// Returns 1 only if the handle from fake_file_open and the position -1 both arrive intact; the two
// pointers are recorded either way.
int KXCALL fake_write_mem(qrix::FileHandle file, int pos, const void* first, const void* end) {
  calls.first = first;
  calls.end = end;
  return file == kHandle && pos == -1 ? 1 : 0;
}

class ServiceIntake : public ::testing::Test {
 protected:
  // Every slot holds its own marker, so a copy from the wrong slot shows.
  void SetUp() override {
    // Markers go in first, then real functions replace five of them. Only those five slots may be
    // called; the other pointers serve for comparison alone.
    for (int s = 0; s < 1000; ++s) table_[s] = marker(s);
    table_[200] = reinterpret_cast<void*>(&fake_alloc);
    table_[238] = reinterpret_cast<void*>(&fake_peek_float);
    table_[349] = reinterpret_cast<void*>(&fake_cmp_low_e);
    table_[400] = reinterpret_cast<void*>(&fake_file_open);
    table_[424] = reinterpret_cast<void*>(&fake_write_mem);
  }
  // The services are process-wide, so without this reset NullUntilRetrieved could see the copies
  // of an earlier test.
  void TearDown() override { qrix::host_services() = qrix::HostServices{}; }
  static void* marker(int slot) { return reinterpret_cast<void*>(uintptr_t(0x70000000u + 4u * slot)); }
  void* table_[1000];
};

TEST_F(ServiceIntake, NullUntilRetrieved) {
  EXPECT_EQ(qrix::host_services().VM_Alloc, nullptr);
  EXPECT_EQ(qrix::host_services().VM_FileWriteMem, nullptr);
}

TEST_F(ServiceIntake, CopiesExactlyTheFourGroups) {
  GCF_Retrieve(table_);
  const qrix::HostServices& s = qrix::host_services();
  int copied = 0;
  std::vector<int> slots;
// Expanded once per entry of KX_SERVICE_SLOTS, it checks that the member holds the pointer from
// its own slot and records that slot for the checks below.
#define KX_CHECK_SERVICE(slot, name)                                                  \
  EXPECT_EQ(reinterpret_cast<void*>(s.name), table_[slot]) << #name << " slot " << slot; \
  slots.push_back(slot);                                                             \
  ++copied;
  KX_SERVICE_SLOTS(KX_CHECK_SERVICE)
#undef KX_CHECK_SERVICE
  EXPECT_EQ(copied, 99);
  std::vector<int> want;
  // Both bounds are inclusive: 5 + 19 + 50 + 25 = 99 slots.
  for (auto [lo, hi] : {std::pair{200, 204}, {220, 238}, {300, 349}, {400, 424}})
    for (int k = lo; k <= hi; ++k) want.push_back(k);
  EXPECT_EQ(slots, want) << "services are listed at their slots, in order";
  // Ties the struct to the list: a member added without a slot entry would make it larger than 99
  // pointers.
  EXPECT_EQ(sizeof(qrix::HostServices), 99 * sizeof(void*));
}

TEST_F(ServiceIntake, CallsThroughTheCopies) {
  GCF_Retrieve(table_);
  const qrix::HostServices& s = qrix::host_services();
  EXPECT_EQ(s.VM_Alloc(128), 42);
  EXPECT_EQ(calls.allocSize, 128);
  EXPECT_EQ(s.VM_PeekFloat(3, 2), 3.5f);
  EXPECT_EQ(s.VM_StrCmpLowE(1, 2), 1);
  EXPECT_EQ(s.VM_StrCmpLowE(2, 1), 0);
  qrix::FileHandle f = s.VM_FileOpen(17);  // the name is a string number
  EXPECT_EQ(calls.opened, 17);
  // The fake only records the two addresses, so the block needs no contents.
  char block[8];
  // Four stdcall arguments through the copy; a convention mismatch would unbalance the stack.
  EXPECT_EQ(s.VM_FileWriteMem(f, -1, block, block + 8), 1);
  EXPECT_EQ(calls.first, block);
  EXPECT_EQ(calls.end, block + 8);
}

TEST_F(ServiceIntake, ALaterCallReplacesTheCopies) {
  GCF_Retrieve(table_);
  // All slots but 200 are null, so a service left over from the first table would show as a
  // non-null pointer.
  void* other[1000] = {};
  other[200] = reinterpret_cast<void*>(&fake_file_open);
  GCF_Retrieve(other);
  EXPECT_EQ(reinterpret_cast<void*>(qrix::host_services().VM_Alloc), other[200]);
  EXPECT_EQ(qrix::host_services().VM_StrCmpLowE, nullptr);
  GCF_Retrieve(nullptr);  // ignored
  EXPECT_EQ(reinterpret_cast<void*>(qrix::host_services().VM_Alloc), other[200]);
}

}  // namespace
