// Extended-precision helpers: degree trigonometry on the x87 unit and defined conversions.
#pragma once
#include <cstdint>

namespace qrix {

// 3.1415926535 / 180 as a double, slightly below the exact value; programs rely on it.
constexpr double kDegToRad = 0.017453292519444445;

long double sin_deg(long double angle);
long double cos_deg(long double angle);
long double tan_deg(long double angle);

// fmod(angle, 360) moved into 0 <= a < 360.
long double wrap_angle(long double angle);

// Truncation toward zero; NaN and out-of-range values give INT32_MIN as the x87 unit does.
inline int32_t ld_to_int(long double x) {
  if (!(x > -2147483649.0L && x < 2147483648.0L)) return INT32_MIN;
  return int32_t(x);
}

}  // namespace qrix
