// Angle and segment maths: wrapping, turning towards a target, segment crossings.
#include <cmath>
#include "angles.h"
#include "kx_vm.h"
#include "numeric.h"

using namespace kx::geometry;

namespace {

// Segment crossing on float arithmetic: t along line 1, s along line 2; false when parallel.
bool crossing(const float* l1, const float* l2, float* t, float* s) noexcept {
  const float d1x = l1[2] - l1[0], d1y = l1[3] - l1[1];
  const float d2x = l2[2] - l2[0], d2y = l2[3] - l2[1];
  const float den = d1x * d2y - d2x * d1y;
  if (den == 0) return false;
  const float f = l1[1] - l2[1], g = l1[0] - l2[0];
  *t = (f * d2x - g * d2y) / den;
  *s = (f * d1x - g * d1y) / den;
  return *t >= 0 && *t <= 1 && *s >= 0 && *s <= 1;
}

}  // namespace

// Radians to degrees with the single-precision constant.
KXAPI float KXCALL Math_fRadToDegree(float radians) noexcept { return radians * 57.295776f; }
// Degrees to radians with the single-precision constant.
KXAPI float KXCALL Math_fDegreeToRad(float degrees) noexcept { return degrees * 0.017453292f; }
// Sign of n.
KXAPI int KXCALL Math_SgnL(int n) noexcept { return (n > 0) - (n < 0); }
// Ceiling as an integer (out of range: the processor's INT32_MIN).
KXAPI int KXCALL Math_Ceil(float f) noexcept { return kx::float_to_int(std::ceil(f)); }
// Floor as an integer.
KXAPI int KXCALL Math_Floor(float f) noexcept { return kx::float_to_int(std::floor(f)); }
// a modulo 360 in [0, 360).
KXAPI float KXCALL Math_WrapAngle(float a) noexcept { return wrap_angle(a); }
// Cosine of degrees.
KXAPI float KXCALL Math_CosH(float a) noexcept { return cos_deg(a); }
// Sine of degrees.
KXAPI float KXCALL Math_SinH(float a) noexcept { return sin_deg(a); }
// Tangent of degrees.
KXAPI float KXCALL Math_TanH(float a) noexcept { return tan_deg(a); }

// Direction from point 1 to point 2, rounded to float before it is wrapped.
KXAPI float KXCALL Math_GetAngle2D(float x1, float y1, float x2, float y2) noexcept {
  const float dy = y2 - y1, dx = x2 - x1;
  return wrap_angle(float(std::atan2(double(dy), double(dx)) * kRadToDeg));
}

// The smaller angle between a and b.
KXAPI float KXCALL Math_AngleDifference(float a, float b) noexcept {
  const float hi = a > b ? a : b, lo = a > b ? b : a;
  return hi >= lo + 180.0f ? lo + (360.0f - hi) : hi - lo;
}

// 0 when the target lies within the tolerance ahead; 1 or -1 the way to turn otherwise.
KXAPI float KXCALL Math_TurnDirection(float current, float target, float tolerance) noexcept {
  const float d = wrap_angle(target - current);
  if (tolerance >= std::fabs(d)) return 0.0f;
  return wrap_angle(current - target) >= 180.0f ? 1.0f : -1.0f;
}

// Math_TurnDirection from the wrapped heading towards point 2.
KXAPI float KXCALL Math_RotateToPoint(float x1, float y1, float angle, float x2, float y2, float tolerance) noexcept {
  return Math_TurnDirection(wrap_angle(angle), Math_GetAngle2D(x1, y1, x2, y2), tolerance);
}

// 1 when the segments cross.
KXAPI int KXCALL Math_LinesHit(const float* line1, const float* line2) noexcept {
  float t, s;
  return line1 && line2 && crossing(line1, line2, &t, &s) ? 1 : 0;
}

// 1 and the crossing point when the segments cross.
KXAPI int KXCALL Math_LinesIntersect(const float* line1, const float* line2, float* point) noexcept {
  float t, s;
  if (!line1 || !line2 || !crossing(line1, line2, &t, &s)) return 0;
  if (point) {
    point[0] = line1[0] + (line1[2] - line1[0]) * t;
    point[1] = line2[1] + (line2[3] - line2[1]) * s;
  }
  return 1;
}
