// String library: number text, case, slicing, searching, replacing, padding and splitting.
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include "strings/number_text.h"

namespace {

namespace nt = kx::numtext;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t read_int(const std::string& s) { return nt::read_int(bytes(s), int(s.size())); }
float read_float(const std::string& s) { return nt::read_float(bytes(s), int(s.size())); }
std::string format_float(float v) {
  char buf[nt::kMaxText];
  return std::string(buf, size_t(nt::format_float(v, buf)));
}

struct IntCase { const char* text; int32_t value; };
TEST(NumberText, ReadsIntegers) {
  const IntCase cases[] = {
      {"", 0}, {"  $ff", 255}, {"%101", 5}, {"12abc", 12}, {"$", 0}, {"%", 0},
      {"\t -42", -42}, {"+7", 7}, {"-", 0}, {"abc", 0}, {"   ", 0},
      {" \n\r\v\f 9", 9},             // decimal text may start after any white space
      {"\n$10", 0},                   // but % and $ only after spaces and tabs
      {"$FFFFFFFF", -1}, {"$123456789", 0x23456789}, {"$aBcD", 0xABCD},
      {"%11111111111111111111111111111111", -1}, {"%102", 2}, {"$1g", 1},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MAX}, {"-99999999999", INT32_MIN},  // decimal text saturates
      {"3.9", 3}, {"1e3", 1}, {"007", 7}, {"- 5", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_int(c.text), c.value) << '"' << c.text << '"';
}

struct FloatCase { const char* text; float value; };
TEST(NumberText, ReadsFloats) {
  const FloatCase cases[] = {
      {"", 0.0f}, {"1.5", 1.5f}, {"  -2.25e2", -225.0f}, {".5", 0.5f}, {"5.", 5.0f},
      {"1e", 1.0f}, {"1e+", 1.0f}, {"2E-3x", 0.002f}, {"+3", 3.0f}, {"$10", 16.0f},
      {"%11", 3.0f}, {"$FFFFFFFF", -1.0f}, {"0x10", 0.0f}, {"inf", 0.0f}, {"nan", 0.0f},
      {"0.1", 0.1f}, {"3.4028234e38", FLT_MAX}, {"1.17549435e-38", FLT_MIN},
      {"1.4e-45", std::numeric_limits<float>::denorm_min()}, {"1e-50", 0.0f},
      {"1e39", INFINITY}, {"-1e39", -INFINITY}, {"1e999999999999", INFINITY},
      {"0.000000000000000000000000000000000000000000000000001e51", 1.0f},
      {"\t\n 12.5abc", 12.5f}, {".", 0.0f}, {"-.e5", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(read_float(c.text), c.value) << '"' << c.text << '"';
  EXPECT_TRUE(std::signbit(read_float("-0")));
  EXPECT_TRUE(std::signbit(read_float("-1e-60")));
}

struct FormatCase { float value; const char* text; };
TEST(NumberText, FormatsFloatsWithSevenDigits) {
  const FormatCase cases[] = {
      {0.1f, "0.1"}, {1e8f, "1.e+008"}, {250.0f, "250.0"}, {-2.5f, "-2.5"}, {3.0f, "3.0"},
      {0.0f, "0.0"}, {-0.0f, "-0.0"}, {0.5f, "0.5"}, {0.25f, "0.25"}, {1.5f, "1.5"},
      {0.05f, "5.e-002"}, {100.0f, "100.0"}, {-123.456f, "-123.456"},
      {9999999.5f, "1.e+007"},         // the float is 10^7: first exponential value
      {9999999.0f, "9999999.0"},       // largest fixed-form integer
      {999999.94f, "999999.9"}, {123456.75f, "123456.8"}, {999999.5f, "999999.5"},
      {1234567.5f, "1234568.0"}, {1234568.5f, "1234569.0"},  // exact halves round up
      {12345678.0f, "1.234568e+007"}, {4294967296.0f, "4.294967e+009"},
      {0.09999999f, "9.999999e-002"}, {0.099999994f, "9.999999e-002"},
      {0.01f, "1.e-002"},              // 0.0099999998 rounds up into the next decade
      {1e-5f, "1.e-005"}, {1e38f, "1.e+038"}, {0.0001234567f, "1.234567e-004"},
      {1.0f / 3.0f, "0.3333333"}, {2.0f / 3.0f, "0.6666667"}, {0.9999999f, "0.9999999"},
      {FLT_MAX, "3.402823e+038"}, {-FLT_MAX, "-3.402823e+038"}, {FLT_MIN, "1.175494e-038"},
      {std::numeric_limits<float>::denorm_min(), "1.401298e-045"},
      {4 * std::numeric_limits<float>::denorm_min(), "5.605194e-045"}, {1e-40f, "9.999946e-041"},
      {INFINITY, "inf"}, {-INFINITY, "-inf"}, {NAN, "nan"}, {-NAN, "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.value;
}

// Exact digits against glibc's printf, which prints a double's full expansion when asked for
// enough digits; covers every binade including denormals.
TEST(NumberText, LeadingDigitsMatchExactExpansion) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    uint32_t bits = rng() & 0x7FFFFFFFu;
    if ((bits >> 23) == 0xFF) continue;
    float f;
    std::memcpy(&f, &bits, 4);
    char ours[9];
    int e = 0;
    nt::leading_digits(f, 9, ours, &e);
    char ref[200];
    std::snprintf(ref, sizeof ref, "%.150e", double(f));
    std::string digits = std::string(1, ref[0]) + std::string(ref + 2, 8);
    int ref_e = std::atoi(std::strchr(ref, 'e') + 1);
    ASSERT_EQ(std::string(ours, 9), digits) << ref;
    if (f != 0.0f) {
      ASSERT_EQ(e, ref_e) << ref;
    }
  }
}

TEST(NumberText, FormatsIntegersBinaryAndHex) {
  char buf[nt::kMaxText];
  auto text = [&](int n) { return std::string(buf, size_t(n)); };
  EXPECT_EQ(text(nt::format_int(0, buf)), "0");
  EXPECT_EQ(text(nt::format_int(-45, buf)), "-45");
  EXPECT_EQ(text(nt::format_int(INT32_MIN, buf)), "-2147483648");
  EXPECT_EQ(text(nt::format_int(INT32_MAX, buf)), "2147483647");
  EXPECT_EQ(text(nt::format_hex(-1, buf)), "$FFFFFFFF");
  EXPECT_EQ(text(nt::format_hex(0x0A1B2C3D, buf)), "$0A1B2C3D");
  EXPECT_EQ(text(nt::format_bin(5, buf)), "%" + std::string(29, '0') + "101");
  EXPECT_EQ(text(nt::format_bin(INT32_MIN, buf)), "%1" + std::string(31, '0'));
}

// Whatever is formatted reads back as the same value at seven digits.
TEST(NumberText, FormattedFloatsReadBack) {
  std::mt19937 rng(11);
  for (int i = 0; i < 5000; ++i) {
    uint32_t bits = rng();
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) continue;
    std::string s = format_float(f);
    float back = read_float(s);
    float tolerance = std::fabs(f) * 6e-7f;
    if (std::fabs(f) < FLT_MIN) tolerance = std::fabs(f) * 1e-6f + 1e-44f;
    ASSERT_LE(std::fabs(back - f), tolerance) << s;
  }
}

}  // namespace
