// Float arithmetic over exact operands rounds once: seeded random checks against references in
// x87 extended precision, where the exact result fits, and a residual test for quotients.
#include <gtest/gtest.h>
#include <cmath>
#include <random>
#include "core/exact_float.h"

namespace {

// Integers across the whole range, often just past 2^24 where floats stop holding them all.
int32_t random_int(std::mt19937& rng) {
  switch (rng() % 3) {
    case 0: return int32_t(rng());
    case 1: return int32_t((1 << 24) + (rng() % 4096)) * (rng() % 2 ? 1 : -1);
    default: return int32_t(rng() % 2001) - 1000;
  }
}

// Floats of every mantissa with exponents from -8 to 20, so an int plus a float still fits the
// 64 mantissa bits of the reference exactly.
float random_float(std::mt19937& rng) {
  const float mantissa = float((1u << 23) + rng() % (1u << 23));  // 2^23 .. 2^24 - 1
  return std::ldexp(rng() % 2 ? mantissa : -mantissa, int(rng() % 29) - 8 - 23);
}

TEST(ExactFloat, SumsAndProductsMatchTheExtendedReference) {
  std::mt19937 rng(7);
  for (int n = 0; n < 200000; ++n) {
    const int32_t i = random_int(rng), j = random_int(rng);
    const float f = random_float(rng);
    // Each reference is exact in 64 bits, then rounded once by the conversion to float.
    ASSERT_EQ(kx::rounded_sum(i, f), float((long double)i + f)) << i << " + " << f;
    ASSERT_EQ(kx::rounded_sum(i, j), float((long double)i + j)) << i << " + " << j;
    ASSERT_EQ(kx::rounded_sum(i, -double(j)), float((long double)i - j)) << i << " - " << j;
    ASSERT_EQ(kx::rounded_product(i, f), float((long double)i * f)) << i << " * " << f;
    ASSERT_EQ(kx::rounded_product(i, j), float((long double)i * j)) << i << " * " << j;
    ASSERT_EQ(kx::rounded_product(f, f), f * f);
  }
}

// r is the float nearest a / b when no neighbour of r is nearer (ties to an even mantissa).
bool nearest_quotient(float r, int32_t a, double b) {
  auto off = [&](float q) { return std::fabs((long double)a - (long double)q * b); };  // exact
  const float up = std::nextafter(r, INFINITY), down = std::nextafter(r, -INFINITY);
  return off(r) <= off(up) && off(r) <= off(down);
}

TEST(ExactFloat, QuotientsAreTheNearestFloat) {
  std::mt19937 rng(11);
  for (int n = 0; n < 200000; ++n) {
    const int32_t a = random_int(rng), j = random_int(rng);
    if (j == 0) continue;
    const float q = kx::rounded_quotient(a, j);
    ASSERT_TRUE(nearest_quotient(q, a, j)) << a << " / " << j << " gave " << q;
    const float f = random_float(rng);
    if (f != 0.0f) {
      ASSERT_TRUE(nearest_quotient(kx::rounded_quotient(a, f), a, f)) << a << " / " << f;
    }
  }
}

TEST(ExactFloat, RoundingTwiceWouldDiffer) {
  // 2^24 + 1 + 2^-30 lies just above a midpoint: a double sum rounds onto it, and then to even.
  const double tiny = std::ldexp(1.0, -30);
  EXPECT_EQ(float(16777217.0 + tiny), 16777216.0f);
  EXPECT_EQ(kx::rounded_sum(16777217.0, tiny), 16777218.0f);
  EXPECT_EQ(kx::rounded_sum(-16777217.0, -tiny), -16777218.0f);
  EXPECT_EQ(kx::rounded_sum(16777217.0, -tiny), 16777216.0f);
  // Non-finite operands pass through.
  EXPECT_EQ(kx::rounded_sum(1.0, INFINITY), INFINITY);
  EXPECT_TRUE(std::isnan(kx::rounded_product(0.0, INFINITY)));
  EXPECT_EQ(kx::rounded_quotient(5.0, INFINITY), 0.0f);
}

}  // namespace
