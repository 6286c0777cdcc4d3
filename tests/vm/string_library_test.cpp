// String library: number text, case, slicing, searching, replacing, padding and splitting.
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include "bank_fixture.h"
#include "strings/number_text.h"
#include "strings/string_search.h"

namespace {

namespace nt = kx::numtext;

// The returned pointer looks into the string's own storage, so it holds only while that string
// lives. The readers below are given the size as well and use the pointer before the call ends, so
// a temporary argument is fine.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t read_int(const std::string& s) { return nt::read_int(bytes(s), int(s.size())); }
float read_float(const std::string& s) { return nt::read_float(bytes(s), int(s.size())); }
// The formatter returns a character count and the result is built from that count, so nothing here
// relies on a terminator in buf. Callers of the formatters must supply kMaxText bytes.
std::string format_float(float v) {
  char buf[nt::kMaxText];
  return std::string(buf, size_t(nt::format_float(v, buf)));
}

struct IntCase { const char* text; int32_t value; };
TEST(NumberText, ReadsIntegers) {
  // Reading stops at the first character that does not fit: "%102" takes "10" and gives 2, "1e3"
  // gives 1. Hex keeps the low 32 bits, so the leading 1 of "$123456789" is shifted out, and
  // "$FFFFFFFF" becomes -1. Decimal text instead sticks at the int32 limits. A sign must touch its
  // digits, so "- 5" gives 0.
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
  // The prefixes $ and % give the signed integer value converted to float, hence -1 for
  // "$FFFFFFFF". An exponent with no digits is ignored, as in "1e+". The words inf and nan are not
  // numbers here and read as 0. The long run of zeros with e51 shows that the exponent and the
  // position of the point must be combined before deciding that a value underflows.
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
  // EXPECT_EQ treats -0.0f and 0.0f as equal, so the sign that survives a zero or an underflow has
  // to be tested by its bit.
  EXPECT_TRUE(std::signbit(read_float("-0")));
  EXPECT_TRUE(std::signbit(read_float("-1e-60")));
}

struct FormatCase { float value; const char* text; };
TEST(NumberText, FormatsFloatsWithSevenDigits) {
  // Fixed form covers magnitudes from 0.1 up to, but not including, 10^7; outside that, zero
  // aside, the text is exponential with a three-digit exponent. Fixed form keeps at least one
  // digit after the point, while exponential form may end in a bare point: 250 gives "250.0" and
  // 0.05 gives "5.e-002". Rounding to seven digits happens on the exact binary value, so 1234568.5
  // goes up to 1234569 where rounding halves to even would stay at 1234568.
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
    // The mask clears the sign bit, because only the digits and the exponent of the magnitude are
    // compared.
    uint32_t bits = rng() & 0x7FFFFFFFu;
    // An exponent field of 255 means infinity or NaN, which have no decimal digits to compare.
    if ((bits >> 23) == 0xFF) continue;
    float f;
    std::memcpy(&f, &bits, 4);
    char ours[9];
    int e = 0;
    nt::leading_digits(f, 9, ours, &e);
    char ref[200];
    // No finite float needs more than 112 significant digits, so 150 decimals print the value
    // exactly. The first nine characters are therefore truncated digits, and leading_digits must
    // truncate too rather than round the ninth.
    std::snprintf(ref, sizeof ref, "%.150e", double(f));
    // ref[0] is the digit before the point and ref[1] is the point itself, so the other eight
    // digits start at ref + 2.
    std::string digits = std::string(1, ref[0]) + std::string(ref + 2, 8);
    int ref_e = std::atoi(std::strchr(ref, 'e') + 1);
    ASSERT_EQ(std::string(ours, 9), digits) << ref;
    // Zero has no leading digit to place, so its exponent is left unchecked.
    if (f != 0.0f) {
      ASSERT_EQ(e, ref_e) << ref;
    }
  }
}

TEST(NumberText, FormatsIntegersBinaryAndHex) {
  char buf[nt::kMaxText];
  // The lambda reads the shared buf, which the formatter call in its argument has already filled
  // by the time the body runs. The result is copied at once, so the next call may overwrite buf.
  auto text = [&](int n) { return std::string(buf, size_t(n)); };
  EXPECT_EQ(text(nt::format_int(0, buf)), "0");
  EXPECT_EQ(text(nt::format_int(-45, buf)), "-45");
  // The magnitude 2147483648 does not fit in an int32, so simply negating the value before
  // printing would overflow.
  EXPECT_EQ(text(nt::format_int(INT32_MIN, buf)), "-2147483648");
  EXPECT_EQ(text(nt::format_int(INT32_MAX, buf)), "2147483647");
  EXPECT_EQ(text(nt::format_hex(-1, buf)), "$FFFFFFFF");
  EXPECT_EQ(text(nt::format_hex(0x0A1B2C3D, buf)), "$0A1B2C3D");
  // Binary text has a fixed width of 32 digits, as hex has 8: 5 is 29 zeros and then 101.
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
    // "inf" and "nan" read back as 0, so non-finite values cannot make the round trip.
    if (!std::isfinite(f)) continue;
    std::string s = format_float(f);
    float back = read_float(s);
    // Rounding to seven digits moves a value by at most half a unit of the seventh digit, a
    // relative error of up to 5e-7 when the leading digits are near 1.000000. The limit of 6e-7
    // leaves a little for rounding back to the nearest float.
    float tolerance = std::fabs(f) * 6e-7f;
    // Below FLT_MIN the spacing between floats stays at about 1.4e-45 however small the value is,
    // so a purely relative limit would become stricter than one step. The constant term allows a
    // few steps.
    if (std::fabs(f) < FLT_MIN) tolerance = std::fabs(f) * 1e-6f + 1e-44f;
    ASSERT_LE(std::fabs(back - f), tolerance) << s;
  }
}

// The search against std::string::find on small alphabets, where false starts are frequent
// enough to hand over to the linear search part-way.
TEST(StringSearch, MatchesReferenceSearch) {
  std::mt19937 rng(13);
  for (int round = 0; round < 3000; ++round) {
    const char* alphabet = round % 2 ? "ab" : "abcdefgh";
    int letters = int(std::strlen(alphabet));
    // Haystacks may be empty, but needles have at least one character. Every fifth round allows
    // needles of up to 40 characters; the others stop at 6, so that matches are common.
    std::string hay(rng() % 3000, ' '), needle(1 + rng() % (round % 5 == 0 ? 40 : 6), ' ');
    for (char& c : hay) c = alphabet[rng() % letters];
    for (char& c : needle) c = alphabet[rng() % letters];
    // An empty haystack would make the remainder divide by zero, so its start is fixed at 0.
    int from = hay.empty() ? 0 : int(rng() % hay.size());
    size_t ref = hay.find(needle, size_t(from));
    // The result is an offset from the start of the haystack, not from the starting offset passed
    // in, with -1 for no match.
    ASSERT_EQ(kx::strlib::find(reinterpret_cast<const uint8_t*>(hay.data()), int(hay.size()),
                               reinterpret_cast<const uint8_t*>(needle.data()), int(needle.size()), from),
              ref == std::string::npos ? -1 : int(ref)) << hay << " / " << needle;
  }
  // Long repetitive text: the hand-over keeps this fast (and correct).
  std::string hay(1 << 20, 'a'), needle(2000, 'a');
  // The needle is now 2000 a's and a b. Once it is appended, the haystack's only b is its last
  // byte, so the single match starts at 1 << 20. Comparing afresh at each earlier start would
  // match 2000 characters before failing, about two thousand million comparisons in all.
  needle += 'b';
  hay += needle;
  EXPECT_EQ(kx::strlib::find(reinterpret_cast<const uint8_t*>(hay.data()), int(hay.size()),
                             reinterpret_cast<const uint8_t*>(needle.data()), int(needle.size()), 0),
            1 << 20);
}

// ---- The exports, on bank strings ------------------------------------------------------------

class StringLibrary : public BankFixture {
 protected:
  static int make_str(const std::string& text) { return make_string(text); }
  static std::string str(int s) { return text_of(s); }
};

TEST_F(StringLibrary, NumbersThroughStrings) {
  EXPECT_EQ(VM_StrValL(make_str("  $ff")), 255);
  EXPECT_EQ(VM_StrValL(make_str("12abc")), 12);
  EXPECT_EQ(VM_StrValL(0), 0);
  EXPECT_EQ(VM_StrValF(make_str("-2.5e1")), -25.0f);
  EXPECT_EQ(VM_StrValF(0), 0.0f);
  int not_a_string = VM_Alloc(16);
  // These bytes look exactly like a counted string: length 5, then the characters. The readers
  // must still return 0, because the bank's type decides and not its contents. The literal is
  // split because \0 followed directly by 12 would be read as one octal escape.
  std::memcpy(VM_BankPtr(not_a_string), "\x05\0\0\0" "12345", 9);
  EXPECT_EQ(VM_StrValL(not_a_string), 0);

  // One destination of capacity 0 serves all the writers in turn, so each must make its own room
  // and replace the longer or shorter text left before it. The return value is the number of
  // characters written.
  int d = VM_NewKXStr(0);
  EXPECT_EQ(VM_StrStringL(d, -123), 4);
  EXPECT_EQ(str(d), "-123");
  EXPECT_GE(VM_StrBufferSize(d), 32);
  EXPECT_EQ(VM_StrStringF(d, 250.0f), 5);
  EXPECT_EQ(str(d), "250.0");
  EXPECT_GE(VM_StrBufferSize(d), 64);
  EXPECT_EQ(VM_StrStringF(d, 1e8f), 7);
  EXPECT_EQ(str(d), "1.e+008");
  EXPECT_EQ(VM_StrHexL(d, -1), 9);
  EXPECT_EQ(str(d), "$FFFFFFFF");
  EXPECT_EQ(VM_StrBinL(d, 5), 33);
  EXPECT_EQ(str(d), "%" + std::string(29, '0') + "101");
  EXPECT_GE(VM_StrBufferSize(d), 40);
  // Only the low byte of the code counts: 0x141 gives 0x41, which is A. A low byte of 0 gives an
  // empty string and not a string holding one zero character.
  EXPECT_EQ(VM_StrCHR(0x141, d), 1);
  EXPECT_EQ(str(d), "A");
  EXPECT_EQ(VM_StrCHR(0x100, d), 0);
  EXPECT_EQ(str(d), "");
  // A destination that is not a string is left alone.
  EXPECT_EQ(VM_StrStringL(not_a_string, 7), 0);
  EXPECT_EQ(VM_BankSize(not_a_string), 16);
  EXPECT_EQ(VM_StrStringL(0, 7), 0);
}

// Host-made layouts: counted type 2 and zero-terminated type 3, as sources and destinations.
TEST_F(StringLibrary, HostLayouts) {
  int text = VM_TypedAlloc(8, 3, 0);
  std::memcpy(VM_BankPtr(text), "hello", 6);
  int d = VM_NewKXStr(0);
  VM_StrUpper(text, d);
  EXPECT_EQ(str(d), "HELLO");
  VM_StrLeft(make_str("1234567"), text, 7);  // fills the block with its terminator exactly
  EXPECT_EQ(VM_BankSize(text), 8);
  EXPECT_STREQ(static_cast<char*>(VM_BankPtr(text)), "1234567");
  // Ten characters and a terminator need 11 bytes, more than the block of 8. Growing may move the
  // block, so the pointer is fetched again from the bank number afterwards.
  VM_StrLeft(make_str("abcdefghij"), text, 10);  // must grow
  EXPECT_STREQ(static_cast<char*>(VM_BankPtr(text)), "abcdefghij");
  EXPECT_EQ(VM_StrLen(text), 10);

  // The block is 4 bytes of length, 6 characters of room and 1 terminator. The replacement below
  // uses it as both source and destination, and it must stay type 2 rather than turn into the
  // library's own type 1.
  int host = VM_TypedAlloc(5 + 6, 2, 0);
  std::memcpy(VM_BankPtr(host), "\x03\0\0\0xyz", 7);
  EXPECT_EQ(VM_StrInstring(host, make_str("Z"), 1, 1), 3);
  VM_StrReplace(host, make_str("y"), make_str("--"), 1, 0, 0, host);
  EXPECT_EQ(str(host), "x--z");
  EXPECT_EQ(VM_BankType(host), 2);
}

TEST_F(StringLibrary, DigitsInAField) {
  struct Case { int value, width; const char* text; };
  // The field keeps the last width characters of the decimal text and fills on the left with
  // zeros. The sign counts as a character and is not moved, so -5 in 4 gives "00-5", while
  // INT32_MIN in 5 loses its sign and gives "83648". A width of 0 or less empties the string.
  const Case cases[] = {{987, 2, "87"}, {7, 3, "007"}, {-5, 4, "00-5"}, {5, 0, ""}, {5, -3, ""},
                        {123, 3, "123"}, {INT32_MIN, 5, "83648"}, {0, 1, "0"}};
  int d = make_str("old");
  for (const auto& c : cases) {
    EXPECT_EQ(VM_StrDigitsL(d, c.value, c.width), int(std::strlen(c.text)));
    EXPECT_EQ(str(d), c.text) << c.value << " in " << c.width;
  }
  // The width is capped at 128, so 42 comes out as 126 zeros and the two digits.
  EXPECT_EQ(VM_StrDigitsL(d, 42, 1000), 128);
  EXPECT_EQ(str(d), std::string(126, '0') + "42");
}

TEST_F(StringLibrary, Asc) {
  int s = make_str("a\xE9z");
  // Positions count from 1, and anything lower reads the first character. Bytes come back
  // unsigned, so 0xE9 is 233 and cannot be confused with the -1 that means no character.
  const int expect[] = {97, 97, 97, 0xE9, 122, -1};  // positions -1, 0, 1, 2, 3, 4
  for (int p = -1; p <= 4; ++p) EXPECT_EQ(VM_StrAsc(s, p), expect[p + 1]) << p;
  EXPECT_EQ(VM_StrAsc(0, 1), -1);
  EXPECT_EQ(VM_StrAsc(make_str(""), 1), -1);
}

TEST_F(StringLibrary, CaseChangesOnlyAsciiLetters) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  std::string lower = all, upper = all;
  for (char& c : lower) if (c >= 'A' && c <= 'Z') c = char(c + 32);
  for (char& c : upper) if (c >= 'a' && c <= 'z') c = char(c - 32);
  int s = make_str(all), d = VM_NewKXStr(0);
  VM_StrLower(s, d);
  EXPECT_EQ(str(d), lower);
  VM_StrUpper(s, d);
  EXPECT_EQ(str(d), upper);
  std::string raw = all;
  VM_StrLowerPtr(raw.data(), int(raw.size()));
  EXPECT_EQ(raw, lower);
  // The first ten bytes hold the values 1 to 10, none of them a letter, so the check that follows
  // is that nothing beyond the count was changed.
  VM_StrUpperPtr(raw.data(), 10);  // only the first 10 bytes
  EXPECT_EQ(raw.substr(10), lower.substr(10));
  VM_StrUpperPtr(nullptr, 10);

  struct Case { const char* in; const char* caps; const char* flip; };
  // AutoCaps lowers the other letters as it raises the chosen ones, as "mIXED" shows. A letter
  // after a space is raised, and so is the r of "3rd", but one after a tab is not. Flip reverses
  // the bytes, spaces and tabs included.
  const Case cases[] = {{"hello big world", "Hello Big World", "dlrow gib olleh"},
                        {"3rd place", "3Rd Place", "ecalp dr3"},
                        {"mIXED\tcase  x", "Mixed\tcase  X", "x  esac\tDEXIm"},
                        {"", "", ""}, {"a", "A", "a"}};
  for (const auto& c : cases) {
    VM_StrAutoCaps(make_str(c.in), d);
    EXPECT_EQ(str(d), c.caps);
    VM_StrFlip(make_str(c.in), d);
    EXPECT_EQ(str(d), c.flip);
  }
  // The same string as source and destination.
  int t = make_str("Abc Def");
  // Reversing in place cannot be a plain forward copy: writing the last character over the first
  // would lose the A before it had been read.
  VM_StrFlip(t, t);
  EXPECT_EQ(str(t), "feD cbA");
  VM_StrUpper(t, t);
  EXPECT_EQ(str(t), "FED CBA");
}

// Positions 0, 1, L and L + 1 (and beyond) of every slicing function on abcdef (L = 6).
TEST_F(StringLibrary, SlicingAtTheEdges) {
  enum Fn { CutLeft, CutRight, Left, Right, Mid2, Mid9 };
  struct Case { Fn fn; int p; const char* text; };
  // CutLeft drops the first p characters. CutRight drops everything from position p on, so p = 2
  // leaves "a". For both, a p outside 1 to 6 gives the whole text. Left and Right take p as a
  // count and clamp it to 0 to 6. Mid reads a start below 1 as 1 and clips at the end, so two
  // characters from 6 give "f".
  const Case cases[] = {
      {CutLeft, -1, "abcdef"}, {CutLeft, 0, "abcdef"}, {CutLeft, 1, "bcdef"}, {CutLeft, 2, "cdef"},
      {CutLeft, 6, ""}, {CutLeft, 7, "abcdef"},
      {CutRight, 0, "abcdef"}, {CutRight, 1, ""}, {CutRight, 2, "a"}, {CutRight, 6, "abcde"},
      {CutRight, 7, "abcdef"},
      {Left, -1, ""}, {Left, 0, ""}, {Left, 1, "a"}, {Left, 6, "abcdef"}, {Left, 7, "abcdef"},
      {Right, 0, ""}, {Right, 1, "f"}, {Right, 5, "bcdef"}, {Right, 6, "abcdef"}, {Right, 7, "abcdef"},
      {Mid2, -5, "ab"}, {Mid2, 0, "ab"}, {Mid2, 1, "ab"}, {Mid2, 5, "ef"}, {Mid2, 6, "f"},
      {Mid2, 7, ""}, {Mid9, 1, "abcdef"}, {Mid9, 6, "f"},
  };
  // The destination starts with text in it, so a function that returned early on an empty result
  // without clearing it would be caught.
  int s = make_str("abcdef"), d = make_str("previous");
  for (const auto& c : cases) {
    switch (c.fn) {
      case CutLeft: VM_StrCutLeft(s, d, c.p); break;
      case CutRight: VM_StrCutRight(s, d, c.p); break;
      case Left: VM_StrLeft(s, d, c.p); break;
      case Right: VM_StrRight(s, d, c.p); break;
      case Mid2: EXPECT_EQ(VM_StrMid(s, d, c.p, 2), int(std::strlen(c.text))); break;
      case Mid9: EXPECT_EQ(VM_StrMid(s, d, c.p, 9), int(std::strlen(c.text))); break;
    }
    EXPECT_EQ(str(d), c.text) << "function " << c.fn << " at " << c.p;
  }
  EXPECT_EQ(VM_StrMid(s, d, 2, 0), 0);
  EXPECT_EQ(VM_StrMid(s, d, 2, -1), 0);
  EXPECT_EQ(VM_StrMid(0, d, 1, 3), 0);
  // In place, and into a destination that must grow.
  int t = make_str("abcdef");
  // The kept characters move down over the ones removed within the same block, so source and
  // destination ranges overlap.
  VM_StrCutLeft(t, t, 2);
  EXPECT_EQ(str(t), "cdef");
  int small = VM_NewKXStr(0);
  VM_StrLeft(make_str(std::string(300, 'x')), small, 200);
  EXPECT_EQ(str(small), std::string(200, 'x'));
  EXPECT_GE(VM_StrBufferSize(small), 200);
}

TEST_F(StringLibrary, TrimAndDelimiters) {
  int set = make_str(" \t,");
  struct Case { const char* in; const char* left; const char* right; const char* both; };
  const Case cases[] = {{" ,a b, ", "a b, ", " ,a b", "a b"}, {"x", "x", "x", "x"},
                        {" , ", "", "", ""}, {"", "", "", ""}};
  int d = VM_NewKXStr(4);
  for (const auto& c : cases) {
    int s = make_str(c.in);
    VM_StrTrimLeft(s, set, d);
    EXPECT_EQ(str(d), c.left);
    VM_StrTrimRight(s, set, d);
    EXPECT_EQ(str(d), c.right);
    VM_StrTrim(s, set, d);
    EXPECT_EQ(str(d), c.both);
  }
  VM_StrTrim(make_str("  a  "), 0, d);  // no set: a plain copy
  EXPECT_EQ(str(d), "  a  ");
  int s = make_str(" xy ");
  VM_StrTrim(s, set, s);
  EXPECT_EQ(str(s), "xy");

  int src = make_str("ab,c;d");
  int delims = make_str(";,");
  // Offsets here count from 0, and the character at the start offset is itself tested: starting at
  // 2 finds the comma at 2. A negative start reads as 0, and a start at or past the length of 6
  // gives -1.
  const int starts[] = {-1, 0, 2, 3, 4, 5, 6, 7}, found[] = {2, 2, 2, 4, 4, -1, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(VM_StrFindNextDelimiter(src, delims, starts[i]), found[i]) << starts[i];
  EXPECT_EQ(VM_StrFindNextDelimiter(src, 0, 0), -1);
  EXPECT_EQ(VM_StrFindNextDelimiter(0, delims, 0), -1);
  // A result of 0 is a match on the first character, so callers must test for -1. The delimiter is
  // a byte above 127, which would be a negative index if taken as a signed char.
  EXPECT_EQ(VM_StrFindNextDelimiter(make_str("\xC8"), make_str("\xC8"), 0), 0);
}

TEST_F(StringLibrary, Instring) {
  int s = make_str("abcabc");
  struct Case { const char* f; int p, flag, at; };
  // Positions count from 1 and 0 means not found, unlike the delimiter search. A start below 1
  // reads as 1, and any nonzero flag, -7 included, ignores case. "bc" from 6 fails because only
  // one character is left there.
  const Case cases[] = {{"bc", 3, 0, 5}, {"BC", 1, 0, 0}, {"BC", 1, 1, 2}, {"BC", 1, -7, 2},
                        {"bc", 0, 0, 2}, {"bc", -4, 0, 2}, {"c", 6, 0, 6}, {"c", 7, 0, 0},
                        {"abcabc", 1, 0, 1}, {"abcabcd", 1, 0, 0}, {"", 1, 0, 0}, {"cab", 2, 0, 3},
                        {"bc", 6, 0, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(VM_StrInstring(s, make_str(c.f), c.p, c.flag), c.at) << c.f << " from " << c.p;
  EXPECT_EQ(VM_StrInstring(0, make_str("a"), 1, 0), 0);
  EXPECT_EQ(VM_StrInstring(s, 0, 1, 0), 0);
}

// Ignoring case folds a to z only: every byte from 128 to 255 matches itself and nothing else.
TEST_F(StringLibrary, CaseInsensitiveSearchKeepsHighBytes) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  int hay = make_str(all);
  for (int b = 1; b < 256; ++b) {
    int expected = b;  // position from 1 of byte b in `all`
    if (b >= 'a' && b <= 'z') expected = b - 32;  // the upper-case letter comes first
    EXPECT_EQ(VM_StrInstring(hay, make_str(std::string(1, char(b))), 1, 1), expected) << b;
    EXPECT_EQ(VM_StrInstring(hay, make_str(std::string(1, char(b))), 1, 0), b) << b;
  }
  EXPECT_EQ(VM_StrInstring(make_str("x\xE9y\xC9"), make_str("\xC9"), 1, 1), 4);
  // Against a search over upper-cased copies made here.
  std::mt19937 rng(17);
  // 0xC8 and 0xE8 are 32 apart, just like A and a, so a fold that reached past z would match them
  // with each other.
  const char alphabet[] = "aAbB\xC8\xE8";
  for (int round = 0; round < 500; ++round) {
    std::string h(rng() % 200, ' '), f(1 + rng() % 4, ' ');
    for (char& c : h) c = alphabet[rng() % 6];
    for (char& c : f) c = alphabet[rng() % 6];
    auto up = [](std::string t) {
      for (char& c : t) c = c >= 'a' && c <= 'z' ? char(c - 32) : c;
      return t;
    };
    int p = 1 + int(rng() % 50);
    // The reference turns the position p into offset p - 1, and its answer is turned back below:
    // no match becomes 0, and an offset gains 1.
    size_t ref = f.size() > h.size() || int(h.size()) < p ? std::string::npos : up(h).find(up(f), size_t(p - 1));
    ASSERT_EQ(VM_StrInstring(make_str(h), make_str(f), p, 1), ref == std::string::npos ? 0 : int(ref) + 1);
  }
  EXPECT_EQ(VM_StrInstring(make_str("\xE0\xC0"), make_str("\xC0"), 1, 1), 2);
}

TEST_F(StringLibrary, Replace) {
  // First in the test: an empty result built for a destination that is also a source, before
  // the library has ever needed room to build apart.
  int same = make_str("abab");
  EXPECT_EQ(VM_StrReplace(same, make_str("ab"), 0, 1, 0, 0, same), 0);
  EXPECT_EQ(str(same), "");
  struct Case { const char* src; const char* f; const char* r; int p, flag, once; const char* out; };
  // The scan goes on after each match, so "aaaa" holds two of "aa" and not three. Text before p is
  // kept: from 3, "abcabc" changes only its second b. A start past the end empties the result,
  // while an empty or absent search text gives a plain copy.
  const Case cases[] = {
      {"aaaa", "aa", "b", 1, 0, 0, "bb"}, {"aaaa", "aa", "b", 1, 0, 1, "baa"},
      {"aaaa", "aa", "b", 1, 0, 2, "bb"},  // only 1 means the first match alone
      {"abcabc", "b", "XYZ", 1, 0, 0, "aXYZcaXYZc"}, {"abcabc", "b", "", 1, 0, 0, "acac"},
      {"abcabc", "B", "-", 1, 0, 0, "abcabc"}, {"abcabc", "B", "-", 1, 1, 0, "a-ca-c"},
      {"abcabc", "b", "-", 3, 0, 0, "abca-c"}, {"abcabc", "b", "-", 0, 0, 0, "a-ca-c"},
      {"abc", "b", "-", 4, 0, 0, ""}, {"abc", "", "-", 1, 0, 0, "abc"}, {"abc", "abcd", "-", 1, 0, 0, "abc"},
      {"abc", "x", "-", 1, 0, 0, "abc"}, {"", "a", "-", 1, 0, 0, ""}, {"abc", "abc", "", 1, 0, 0, ""},
  };
  int d = VM_NewKXStr(0);
  for (const auto& c : cases) {
    int n = VM_StrReplace(make_str(c.src), make_str(c.f), make_str(c.r), c.p, c.flag, c.once, d);
    EXPECT_EQ(str(d), c.out) << c.src << " / " << c.f << " / " << c.r;
    EXPECT_EQ(n, int(std::strlen(c.out)));
  }
  // A replacement that is not a string counts as empty; so does the destination being a source.
  VM_StrReplace(make_str("a.b"), make_str("."), 0, 1, 0, 0, d);
  EXPECT_EQ(str(d), "ab");
  int s = make_str("x-y-z");
  VM_StrReplace(s, make_str("-"), make_str("<->"), 1, 0, 0, s);
  EXPECT_EQ(str(s), "x<->y<->z");
  int r = make_str("RR");
  // The replacement is also the destination and is needed twice, so the result must be complete
  // before the destination is overwritten.
  VM_StrReplace(make_str("a1a"), make_str("a"), r, 1, 0, 0, r);
  EXPECT_EQ(str(r), "RR1RR");
}

TEST_F(StringLibrary, ReplaceStopsAt65536Matches) {
  int d = VM_NewKXStr(0);
  int n = VM_StrReplace(make_str(std::string(70000, 'a')), make_str("a"), make_str("bb"), 1, 0, 0, d);
  // Each of the 65536 replacements adds one character, and the remaining 4464 a's are copied
  // unchanged: 135536 in total.
  EXPECT_EQ(n, 70000 + 65536);
  std::string out = str(d);
  EXPECT_EQ(out, std::string(2 * 65536, 'b') + std::string(70000 - 65536, 'a'));
}

TEST_F(StringLibrary, ReplaceOnRepetitiveTextWithALongNeedle) {
  std::string unit = std::string(1999, 'a') + "b";
  std::string text;
  for (int i = 0; i < 300; ++i) text += unit;
  int d = VM_NewKXStr(0);
  EXPECT_EQ(VM_StrReplace(make_str(text), make_str(unit), make_str("#"), 1, 0, 0, d), 300);
  EXPECT_EQ(str(d), std::string(300, '#'));
  // Starting at 2 spoils the first copy of the unit, so its 2000 characters stay and the other 299
  // each shrink to one character. The flag also sends this run through the search that ignores
  // case.
  EXPECT_EQ(VM_StrReplace(make_str(text), make_str(unit), make_str("#"), 2, 1, 0, d), 2000 + 299);
}

TEST_F(StringLibrary, InsertMakePad) {
  int d = VM_NewKXStr(0);
  struct Ins { const char* src; const char* ins; int p; const char* out; };
  // The position is the number of source characters that come before the insertion, clamped to the
  // source: 9 acts as 3 and -2 as 0.
  const Ins ins[] = {{"abc", "XY", 0, "XYabc"}, {"abc", "XY", 1, "aXYbc"}, {"abc", "XY", 3, "abcXY"},
                     {"abc", "XY", 9, "abcXY"}, {"abc", "XY", -2, "XYabc"}, {"abc", "", 1, "abc"},
                     {"", "XY", 5, "XY"}};
  for (const auto& c : ins) {
    EXPECT_EQ(VM_StrInsert(make_str(c.src), make_str(c.ins), c.p, d), int(std::strlen(c.out)));
    EXPECT_EQ(str(d), c.out);
  }
  VM_StrInsert(make_str("abc"), 0, 1, d);
  EXPECT_EQ(str(d), "abc");
  EXPECT_EQ(VM_StrInsert(0, make_str("XY"), 3, d), 2);  // into string 0, which has no characters
  EXPECT_EQ(str(d), "XY");
  int t = make_str("ab");
  // All three arguments are the same string: a, then the whole "ab", then b. Both the source and
  // the insertion must be read before the destination changes.
  VM_StrInsert(t, t, 1, t);
  EXPECT_EQ(str(t), "aabb");

  EXPECT_EQ(VM_StrMake(make_str("ab"), 3, d), 6);
  EXPECT_EQ(str(d), "ababab");
  EXPECT_EQ(VM_StrMake(make_str("ab"), 0, d), 0);
  EXPECT_EQ(VM_StrMake(make_str("ab"), -1, d), 0);
  EXPECT_EQ(VM_StrMake(make_str("xyz"), 1000, d), 3000);
  std::string expect;
  for (int i = 0; i < 1000; ++i) expect += "xyz";
  EXPECT_EQ(str(d), expect);
  VM_StrMake(t, 2, t);
  EXPECT_EQ(str(t), "aabbaabb");

  struct Pad { const char* src; const char* pad; int k, g; const char* out; };
  // The third number is where a counter starts, and a pad goes in each time it completes a group
  // of g. With k = 1 and g = 3 the first pad comes after 2 characters, with k = 5 after 1, and
  // with k = -2 after 5. A g of 0 pads after every character, and a g equal to the text length
  // gives a plain copy.
  const Pad pads[] = {{"abcdef", ",", 0, 3, "abc,def,"}, {"abcdef", ",", 1, 3, "ab,cde,f"},
                      {"abcdef", "--", 0, 2, "ab--cd--ef--"}, {"abcdef", ",", 0, 6, "abcdef"},
                      {"abcdef", ",", 0, 0, "a,b,c,d,e,f,"}, {"abcdef", ",", 5, 3, "a,bcd,ef"},
                      {"abcdef", "", 0, 2, "abcdef"}, {"1234567", ".", -2, 3, "12345.67"}};
  for (const auto& c : pads) {
    EXPECT_EQ(VM_StrPad(make_str(c.src), make_str(c.pad), c.k, c.g, d), int(std::strlen(c.out)));
    EXPECT_EQ(str(d), c.out) << c.src << " k " << c.k << " g " << c.g;
  }
}

// Every writer gives the same result whether dst is a separate string or the source itself
// (which growing could move under the writer's feet).
TEST_F(StringLibrary, DestinationMayBeTheSource) {
  using Op = void (*)(int src, int other, int dst, int a, int b);
  const Op ops[] = {
      [](int s, int, int d, int, int) { VM_StrLower(s, d); },
      [](int s, int, int d, int, int) { VM_StrAutoCaps(s, d); },
      [](int s, int, int d, int, int) { VM_StrFlip(s, d); },
      [](int s, int, int d, int a, int) { VM_StrCutLeft(s, d, a); },
      [](int s, int, int d, int a, int) { VM_StrCutRight(s, d, a); },
      [](int s, int, int d, int a, int) { VM_StrLeft(s, d, a); },
      [](int s, int, int d, int a, int) { VM_StrRight(s, d, a); },
      [](int s, int, int d, int a, int b) { VM_StrMid(s, d, a, b); },
      [](int s, int o, int d, int, int) { VM_StrTrim(s, o, d); },
      [](int s, int o, int d, int a, int) { VM_StrInsert(s, o, a, d); },
      [](int s, int, int d, int a, int) { VM_StrMake(s, a % 5, d); },
      [](int s, int o, int d, int a, int b) { VM_StrPad(s, o, a, b, d); },
      [](int s, int o, int d, int a, int b) { VM_StrReplace(s, o, o, a, b & 1, 0, d); },
      [](int s, int o, int d, int a, int) { VM_StrReplace(s, o, s, a, 0, 0, d); },
  };
  std::mt19937 rng(21);
  for (int round = 0; round < 400; ++round) {
    std::string text(rng() % 40, ' '), other(rng() % 4, ' ');
    for (char& c : text) c = "aB c,d"[rng() % 6];
    for (char& c : other) c = "a ,"[rng() % 3];
    // The ranges are -2 to 42 and -1 to 6 while the text has at most 39 characters, so positions
    // and counts fall below, inside and beyond it.
    int a = int(rng() % 45) - 2, b = int(rng() % 8) - 1;
    for (size_t i = 0; i < std::size(ops); ++i) {
      int separate = VM_NewKXStr(0);
      ops[i](make_str(text), make_str(other), separate, a, b);
      int same = make_str(text);
      // The run into a separate string serves as the reference, so this test shows only that the
      // two agree; the right results are pinned by the tests above. Fresh strings are made for
      // each run because the operations change them.
      ops[i](same, make_str(other), same, a, b);
      ASSERT_EQ(str(same), str(separate)) << "op " << i << " on \"" << text << "\" a " << a << " b " << b;
    }
    // Each round makes five strings for each of the 14 operations, so the banks are released here
    // rather than piling up over 400 rounds.
    VM_FreeALLBanks();
  }
}

TEST_F(StringLibrary, Split) {
  int comma = make_str(",");
  EXPECT_EQ(VM_StrSplit(make_str("a,,b , c"), comma), 3);
  int d = VM_NewKXStr(0);
  const char* frags[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    // The 1 is the fragment's length, not a success flag: each fragment here has one character,
    // and "alpha" in a later test returns 5. Indices count from 0, and spaces around a fragment
    // are already trimmed.
    EXPECT_EQ(VM_StrSplit_FragStr(i, d), 1);
    EXPECT_EQ(str(d), frags[i]);
  }
  EXPECT_EQ(VM_StrSplit_FragStr(3, d), 0);
  EXPECT_EQ(str(d), "");
  EXPECT_EQ(VM_StrSplit_FragStr(-1, d), 0);

  int src = make_str(" 12, $ff ;\t-2.5e1 ;;x y ; ");
  // The empty piece between the two semicolons and the blank one at the end are dropped and take
  // no index, so "x y" is fragment 3.
  EXPECT_EQ(VM_StrSplit(src, make_str(",;")), 4);
  EXPECT_EQ(VM_StrSplit_FragValL(0), 12);
  EXPECT_EQ(VM_StrSplit_FragValL(1), 255);
  EXPECT_EQ(VM_StrSplit_FragValF(2), -25.0f);
  // The same fragment "-2.5e1" gives -25 as a float, but the integer reader stops at the point.
  EXPECT_EQ(VM_StrSplit_FragValL(2), -2);
  VM_StrSplit_FragStr(3, d);
  EXPECT_EQ(str(d), "x y");
  EXPECT_EQ(VM_StrSplit_FragValL(4), 0);
  EXPECT_EQ(VM_StrSplit_FragValF(-1), 0.0f);
  // A fragment may be read into its own source.
  VM_StrSplit_FragStr(3, src);
  EXPECT_EQ(str(src), "x y");

  EXPECT_EQ(VM_StrSplit(make_str(" , ,"), comma), 0);
  EXPECT_EQ(VM_StrSplit(make_str("abc"), comma), 1);
  EXPECT_EQ(VM_StrSplit(make_str("abc"), 0), 0);
  EXPECT_EQ(VM_StrSplit(0, comma), 0);
  EXPECT_EQ(VM_StrSplit_FragStr(0, d), 0) << "a refused split leaves no fragments";
}

TEST_F(StringLibrary, SplitFragmentsNeverReadFreedMemory) {
  int src = make_str("alpha,beta,gamma");
  ASSERT_EQ(VM_StrSplit(src, make_str(",")), 3);
  int d = VM_NewKXStr(0);
  VM_StrLeft(src, src, 7);  // gamma and most of beta are gone
  EXPECT_EQ(VM_StrSplit_FragStr(0, d), 5);
  // beta covers offsets 6 to 10 of the source and only 7 characters remain. A fragment that no
  // longer fits reads as empty, not as the "b" that is still there.
  EXPECT_EQ(VM_StrSplit_FragStr(1, d), 0);
  EXPECT_EQ(VM_StrSplit_FragStr(2, d), 0);
  VM_Free(src);
  EXPECT_EQ(VM_StrSplit_FragStr(0, d), 0);
  EXPECT_EQ(VM_StrSplit_FragValL(0), 0);
}

// Delimiters are collected up to 65536; the end still closes the last fragment, which then keeps
// the delimiters beyond the limit.
TEST_F(StringLibrary, SplitStopsCollectingAt65536Delimiters) {
  std::string list;
  for (int i = 0; i < 70000; ++i) list += i % 10 == 0 ? "x," : "y,";
  list += "end";
  // The 65536 collected delimiters close fragments 0 to 65535, and the end of the text closes one
  // more.
  ASSERT_EQ(VM_StrSplit(make_str(list), make_str(",")), 65537);
  int d = VM_NewKXStr(0);
  VM_StrSplit_FragStr(65535, d);
  EXPECT_EQ(str(d), "y");
  VM_StrSplit_FragStr(65536, d);
  // Each item takes two bytes, so the text after the last collected delimiter starts at 2 * 65536
  // and still contains its commas.
  EXPECT_EQ(str(d), list.substr(2 * 65536));
}

TEST_F(StringLibrary, SplitManyFragments) {
  std::string list;
  for (int i = 0; i < 5000; ++i) list += std::to_string(i) + ",";
  // The list ends in a comma, and the empty piece after it is not counted. The sum of 0 to 4999
  // then checks the values in every fragment without 5000 separate expectations.
  ASSERT_EQ(VM_StrSplit(make_str(list), make_str(",")), 5000);
  long sum = 0;
  for (int i = 0; i < 5000; ++i) sum += VM_StrSplit_FragValL(i);
  EXPECT_EQ(sum, 4999L * 5000 / 2);
}

}  // namespace
