// Degree trigonometry on the x87 unit, logarithms, powers, angle and value wrapping.
#include <cmath>
#include <limits>
#include "fp.h"
#include "kx_qrix.h"

namespace qrix {

// The processor's own functions, as the language always used them (not a library reduction).
long double sin_deg(long double angle) {
  long double x = angle * (long double)kDegToRad;
  asm("fsin" : "+t"(x));
  return x;
}

long double cos_deg(long double angle) {
  long double x = angle * (long double)kDegToRad;
  asm("fcos" : "+t"(x));
  return x;
}

long double tan_deg(long double angle) {
  long double x = angle * (long double)kDegToRad;
  // Beyond 2^63 fptan leaves its operand and pushes nothing (as fsin and fcos do); keep that
  // answer without running it, so the pop below never unbalances the register stack.
  if (!(std::fabs(x) < 0x1p63L)) return std::isinf(x) ? std::numeric_limits<long double>::quiet_NaN() : x;
  asm("fptan\n\tfstp %%st(0)" : "+t"(x));  // fptan pushes 1.0 above the tangent
  return x;
}

long double wrap_angle(long double angle) {
  long double r = std::fmod(angle, 360.0L);
  if (r < 0) r += 360.0L;
  return r;
}

}  // namespace qrix

// Cosine of degrees.
KXAPI float KXCALL KX_Cos(float angle) noexcept { return float(qrix::cos_deg(angle)); }
// Sine of degrees.
KXAPI float KXCALL KX_Sin(float angle) noexcept { return float(qrix::sin_deg(angle)); }
// Tangent of degrees.
KXAPI float KXCALL KX_Tan(float angle) noexcept { return float(qrix::tan_deg(angle)); }
// Natural logarithm.
KXAPI float KXCALL KX_Log(float x) noexcept { return float(std::log((long double)x)); }
// Base-10 logarithm.
KXAPI float KXCALL KX_Log10(float x) noexcept { return float(std::log10((long double)x)); }
// a to the power b.
KXAPI float KXCALL KX_Power(float a, float b) noexcept { return float(std::pow((long double)a, (long double)b)); }

// fmod by 360, negative remainders moved up by 360.
KXAPI float KXCALL WrapAngle(float angle) noexcept { return float(qrix::wrap_angle(angle)); }

// Wraps v into [lo, hi); the range is a single-precision difference.
KXAPI float KXCALL KX_WrapValue(float v, float lo, float hi) noexcept {
  if (lo > hi) {
    float t = lo;
    lo = hi;
    hi = t;
  }
  long double range = float(hi - lo);
  long double x = v;
  if (x < lo) x = hi - std::fmod(lo - x, range);
  if (x < hi) return float(x);
  return float(std::fmod(x - hi, range) + lo);
}

// A fixed text, for hosts that check string passing.
KXAPI const char* KXCALL KX_TestString() noexcept { return "0123456789abcdef0123456789abcdef"; }
