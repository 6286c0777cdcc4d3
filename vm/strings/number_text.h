// Reading and writing numbers as text: pure functions behind the string library's conversions.
#pragma once
#include <cstdint>

namespace kx::numtext {

// Longest text any formatter below writes, without a terminator.
constexpr int kMaxText = 40;

// Value of the text as the language reads it: leading spaces and tabs, then %binary, $hex or a
// decimal integer (saturating at the 32-bit limits). Stops at the first character that does not fit.
int32_t read_int(const uint8_t* text, int length);
// The same, with decimal fractions and exponents; %binary and $hex values are read as integers.
float read_float(const uint8_t* text, int length);

// Each writer fills `out` (at least kMaxText bytes) and returns the number of characters.
int format_int(int32_t value, char* out);
int format_bin(int32_t value, char* out);   // % and 32 binary digits
int format_hex(int32_t value, char* out);   // $ and 8 upper-case hex digits
// Seven significant digits: fixed form for exponents -1 to 6, else d.dddddde+XXX; trailing
// fraction zeros dropped, a bare trailing point gets a 0. Infinities give inf / -inf, NaN gives nan.
int format_float(float value, char* out);

// First `digits` significant decimal digits of |value| (exact, not rounded) and the decimal
// exponent of the first one; value 0 gives zeros and exponent 0. `digits` is at most 9.
void leading_digits(float value, int digits, char* out, int* exponent);

}  // namespace kx::numtext
