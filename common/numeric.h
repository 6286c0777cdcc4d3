// Numeric conversions with the target's defined behaviour, shared by both libraries.
#pragma once
#include <cstdint>
#include <xmmintrin.h>
#include <emmintrin.h>

namespace kx {

// Float to 32-bit integer, truncating toward zero; out of range and NaN give INT32_MIN (the
// processor's answer), never undefined behaviour.
inline int32_t float_to_int(float f) { return _mm_cvttss_si32(_mm_set_ss(f)); }
inline int32_t double_to_int(double d) { return _mm_cvttsd_si32(_mm_set_sd(d)); }

// Wrapping 32-bit arithmetic without signed-overflow undefined behaviour.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

}  // namespace kx
