// Number reading and formatting for the string library, exact and independent of the C locale.
#include "number_text.h"
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kx::numtext {
namespace {

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }
// Wider than is_blank: 9 to 13 also covers line breaks. The readers test for % and $ between the
// two skips.
bool is_space(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The -1 for a character that is no hex digit is what ends the loop in read_radix.
int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// %binary or $hex after the prefix at p; wraps to 32 bits.
uint32_t read_radix(const uint8_t* p, const uint8_t* end) {
  uint32_t v = 0;
  if (*p == '%') {
    for (++p; p < end && (*p == '0' || *p == '1'); ++p) v = (v << 1) | uint32_t(*p - '0');
  } else {
    // Earlier digits shift out at the top, so $1FFFFFFFF leaves 0xFFFFFFFF, which read_int returns
    // as -1. A prefix without digits gives 0.
    for (++p; p < end && hex_value(*p) >= 0; ++p) v = (v << 4) | uint32_t(hex_value(*p));
  }
  return v;
}

const uint8_t* skip_blanks(const uint8_t* p, const uint8_t* end) {
  const uint8_t* q = p;
  while (q < end && is_blank(*q)) ++q;
  return q;
}

// Unsigned big integer in base 10^9, little-endian limbs; large enough for any float's digits
// (2^24 * 5^149 has 112 decimal digits).
struct BigDecimal {
  static constexpr uint32_t kBase = 1000000000u;
  uint32_t limb[16] = {};
  int count = 1;

  // A limb below 10^9 times f plus the carry fits 64 bits. The final carry can exceed one limb,
  // hence the loop at the end. There is no bound check on count: the 16 limbs suffice because the
  // inputs come from a float.
  void mul(uint32_t f) {  // f below 2^31
    uint64_t carry = 0;
    for (int i = 0; i < count; ++i) {
      uint64_t t = uint64_t(limb[i]) * f + carry;
      limb[i] = uint32_t(t % kBase);
      carry = t / kBase;
    }
    while (carry) {
      limb[count++] = uint32_t(carry % kBase);
      carry /= kBase;
    }
  }
  // Multiplies by base^n; chunk must equal base^chunk_n. For 5^24 that is one step by 5^13 and one
  // by 5^11.
  void mul_pow(uint32_t base, int n, uint32_t chunk, int chunk_n) {
    for (; n >= chunk_n; n -= chunk_n) mul(chunk);
    uint32_t rest = 1;
    while (n-- > 0) rest *= base;
    if (rest > 1) mul(rest);
  }
  // All decimal digits, most significant first; returns how many.
  int digits(char* out) const {
    char* o = out;
    uint32_t top = limb[count - 1];
    char tmp[10];
    int n = 0;
    do { tmp[n++] = char('0' + top % 10); top /= 10; } while (top);
    while (n) *o++ = tmp[--n];
    // Lower limbs need all nine digits, zeros included: limbs {5, 1} print as 1000000005.
    for (int i = count - 2; i >= 0; --i) {
      uint32_t v = limb[i];
      for (int k = 8; k >= 0; --k) { o[k] = char('0' + v % 10); v /= 10; }
      o += 9;
    }
    return int(o - out);
  }
};

}  // namespace

int32_t read_int(const uint8_t* text, int length) {
  if (!text || length <= 0) return 0;
  const uint8_t* end = text + length;
  const uint8_t* p = skip_blanks(text, end);
  if (p == end) p = text;
  // Tested before the sign and the wider space skip, so "-$10" finds no decimal digit and reads as
  // 0.
  if (p < end && (*p == '%' || *p == '$')) return int32_t(read_radix(p, end));
  while (p < end && is_space(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // Decimal text beyond 32 bits saturates at the nearest limit, as strtol does.
  int64_t v = 0;
  // The negative side reaches one further, so "-2147483648" is read exactly while "2147483648"
  // becomes 2147483647.
  const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
  for (; p < end && is_digit(*p); ++p) {
    v = v * 10 + (*p - '0');
    // Clamping at each digit also keeps v * 10 within 64 bits however long the text is.
    if (v > limit) v = limit;
  }
  return int32_t(negative ? -v : v);
}

float read_float(const uint8_t* text, int length) {
  if (!text || length <= 0) return 0.0f;
  const uint8_t* end = text + length;
  const uint8_t* p = skip_blanks(text, end);
  if (p == end) p = text;
  // Goes through int32_t, so $FFFFFFFF reads as -1.0.
  if (p < end && (*p == '%' || *p == '$')) return float(int32_t(read_radix(p, end)));
  while (p < end && is_space(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // from_chars rejects a leading plus, so parsing starts after the sign, which is applied at the
  // end.
  const uint8_t* start = p;
  // Decimal exponent of the leading nonzero digit, for results too large or small for a float.
  long magnitude = 0;
  bool nonzero = false;
  int mantissa_digits = 0;
  // "123" ends with magnitude 2; "0.001" reaches -3 in the fraction loop below.
  for (; p < end && is_digit(*p); ++p, ++mantissa_digits) {
    if (nonzero) ++magnitude;
    else if (*p != '0') nonzero = true;
  }
  if (p < end && *p == '.') {
    ++p;
    for (; p < end && is_digit(*p); ++p, ++mantissa_digits) {
      if (!nonzero) { --magnitude; nonzero = *p != '0'; }
    }
  }
  if (mantissa_digits == 0) return 0.0f;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const uint8_t* q = p + 1;
    bool exp_negative = false;
    if (q < end && (*q == '+' || *q == '-')) exp_negative = *q++ == '-';
    // The exponent is taken only when a digit follows; otherwise p stays put and "1e+" reads as 1.
    if (q < end && is_digit(*q)) {
      long e = 0;
      // Further digits are ignored once e reaches 10^8, so it stays below 10^9 and fits a 32-bit
      // long.
      for (; q < end && is_digit(*q); ++q) e = e < 100000000 ? e * 10 + (*q - '0') : e;
      magnitude += exp_negative ? -e : e;
      p = q;
    }
  }
  float v = 0.0f;
  // An out-of-range result leaves v unset for both overflow and underflow, so magnitude decides:
  // "1e99" gives infinity, "1e-99" gives 0.
  auto r = std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(p), v,
                           std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range)
    v = nonzero && magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  else if (r.ec != std::errc())
    v = 0.0f;
  return negative ? -v : v;
}

int format_int(int32_t value, char* out) {
  char tmp[12];
  int n = 0;
  // Negating as unsigned is defined for the smallest integer too, giving 2147483648.
  uint32_t u = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  do { tmp[n++] = char('0' + u % 10); u /= 10; } while (u);
  int len = 0;
  if (value < 0) out[len++] = '-';
  while (n) out[len++] = tmp[--n];
  return len;
}

int format_bin(int32_t value, char* out) {
  out[0] = '%';
  for (int i = 0; i < 32; ++i) out[1 + i] = char('0' + ((uint32_t(value) >> (31 - i)) & 1));
  return 33;
}

int format_hex(int32_t value, char* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out[0] = '$';
  for (int i = 0; i < 8; ++i) out[1 + i] = kDigits[(uint32_t(value) >> (28 - 4 * i)) & 15];
  return 9;
}

void leading_digits(float value, int digits, char* out, int* exponent) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  uint32_t mantissa = bits & 0x7FFFFF;
  int biased = int((bits >> 23) & 0xFF);
  std::memset(out, '0', size_t(digits));
  *exponent = 0;
  if (biased == 0 && mantissa == 0) return;
  // Treats the 23 fraction bits as whole units, hence 127 + 23 = 150. Subnormals have no hidden
  // bit and share the exponent -149.
  int e2 = biased == 0 ? -149 : biased - 150;
  if (biased != 0) mantissa |= 0x800000;
  // |value| = mantissa * 2^e2: the digits of mantissa * 2^e2, or of mantissa * 5^-e2 with the
  // decimal point moved left by -e2.
  BigDecimal n;
  n.limb[0] = mantissa % BigDecimal::kBase;
  // 2^30 and 5^13 are the largest powers of their bases that mul accepts.
  if (e2 >= 0) n.mul_pow(2, e2, 1u << 30, 30);
  else n.mul_pow(5, -e2, 1220703125u, 13);
  char all[140];
  // For 0.5 the product has 24 digits and e2 is -24, so the exponent is 24 - 1 - 24 = -1.
  int count = n.digits(all);
  *exponent = count - 1 + (e2 < 0 ? e2 : 0);
  // A shorter expansion keeps the zeros filled in above: 8388608 gives 83886080 for eight digits.
  std::memcpy(out, all, size_t(count < digits ? count : digits));
}

int format_float(float value, char* out) {
  int len = 0;
  if (std::isnan(value)) { std::memcpy(out, "nan", 3); return 3; }
  if (std::signbit(value)) out[len++] = '-';
  if (std::isinf(value)) { std::memcpy(out + len, "inf", 3); return len + 3; }

  // Seven digits, rounded on the eighth of the exact expansion: a half rounds the magnitude up.
  char d[8];
  int e;
  leading_digits(value, 8, d, &e);
  uint32_t r = 0;
  for (int i = 0; i < 7; ++i) r = r * 10 + uint32_t(d[i] - '0');
  // Digits 99999995 round up to 10000000, one digit too many, so r becomes 1000000 and e grows.
  // This must precede the choice of form, which depends on e.
  if (d[7] >= '5' && ++r == 10000000u) { r = 1000000u; ++e; }
  for (int i = 6; i >= 0; --i) { d[i] = char('0' + r % 10); r /= 10; }

  int point;  // index in out of the decimal point
  if (e < -1 || e > 6) {
    out[len++] = d[0];
    point = len;
    out[len++] = '.';
    std::memcpy(out + len, d + 1, 6);
    len += 6;
  } else if (e == -1) {
    out[len++] = '0';
    point = len;
    out[len++] = '.';
    std::memcpy(out + len, d, 7);
    len += 7;
  } else {
    // With e = 2, three digits go before the point and four after; with e = 6 none follow it.
    std::memcpy(out + len, d, size_t(e + 1));
    len += e + 1;
    point = len;
    out[len++] = '.';
    std::memcpy(out + len, d + e + 1, size_t(6 - e));
    len += 6 - e;
  }
  while (len > point + 1 && out[len - 1] == '0') --len;
  // A bare point is completed in fixed form only: 1234567 gives 1234567.0, while 1e20 gives
  // 1.e+020.
  if (e < -1 || e > 6) {
    out[len++] = 'e';
    out[len++] = e < 0 ? '-' : '+';
    int a = e < 0 ? -e : e;
    out[len++] = char('0' + a / 100);
    out[len++] = char('0' + a / 10 % 10);
    out[len++] = char('0' + a % 10);
  } else if (len == point + 1) {
    out[len++] = '0';
  }
  return len;
}

}  // namespace kx::numtext
