// The bounded reader and the checked size helpers every file reader relies on.
#include <gtest/gtest.h>
#include <cstdint>
#include "byte_reader.h"
#include "checked_math.h"

TEST(ByteReader, ReadsBothByteOrdersAndRefusesShortReadsWithoutMoving) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  kx::ByteReader r(data, sizeof data);
  uint32_t w = 0;
  uint16_t h = 0;
  ASSERT_TRUE(r.u32(w));
  EXPECT_EQ(w, 0x04030201u);
  ASSERT_TRUE(r.u16_be(h));
  EXPECT_EQ(h, 0x0506);
  EXPECT_EQ(r.left(), 1u);
  w = 77;
  EXPECT_FALSE(r.u32(w));  // one byte left: refused, nothing consumed, out untouched
  EXPECT_EQ(w, 77u);
  EXPECT_EQ(r.at(), 6u);
  EXPECT_EQ(r.take(2), nullptr);
  EXPECT_FALSE(r.skip(uint64_t(1) << 40));  // a header's huge count cannot wrap the position
  uint8_t b = 0;
  ASSERT_TRUE(r.u8(b));
  EXPECT_EQ(b, 0x07);
  EXPECT_FALSE(r.u8(b));
  EXPECT_TRUE(r.seek(sizeof data));
  EXPECT_FALSE(r.seek(sizeof data + 1));
  ASSERT_TRUE(r.seek(1));
  const uint8_t* p = r.take(3);
  ASSERT_EQ(p, data + 1);
  EXPECT_EQ(r.at(), 4u);
}

TEST(CheckedMath, RefusesResultsThatDoNotFitTheTarget) {
  uint32_t w = 5;
  EXPECT_FALSE(kx::checked_mul(1u << 16, 1u << 16, w));
  EXPECT_EQ(w, 5u);
  size_t s = 0;
  EXPECT_TRUE(kx::checked_mul(int32_t(640), int32_t(480), s));
  EXPECT_EQ(s, 307200u);
  EXPECT_FALSE(kx::checked_mul(int32_t(-1), int32_t(4), s));  // negative never fits a size
  EXPECT_EQ(s, 307200u);
  int32_t i = 0;
  EXPECT_FALSE(kx::checked_add(INT32_MAX, 1, i));
  EXPECT_TRUE(kx::checked_add(INT32_MAX, -1, i));
  EXPECT_EQ(i, INT32_MAX - 1);
  uint32_t u = 0;
  EXPECT_TRUE(kx::checked_mul_add(65535u, 65536u, 65535u, u));
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_FALSE(kx::checked_mul_add(65535u, 65536u, 65536u, u));
}
