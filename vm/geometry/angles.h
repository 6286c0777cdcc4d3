// Angle helpers shared by the angle exports and the mesh projection: degrees, float results.
#pragma once
#include <cmath>

namespace kx::geometry {

constexpr double kRadToDeg = 57.29577951471995;
constexpr double kDegToRad = 0.017453292519444445;

// fmod by 360 (sign of a), negative remainders moved up by 360.
inline float wrap_angle(float a) noexcept {
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  return r;
}

// The functions of the angle taken to radians with the double constant, rounded to float.
inline float cos_deg(float a) noexcept { return float(std::cos(double(a) * kDegToRad)); }
inline float sin_deg(float a) noexcept { return float(std::sin(double(a) * kDegToRad)); }
inline float tan_deg(float a) noexcept { return float(std::tan(double(a) * kDegToRad)); }

}  // namespace kx::geometry
