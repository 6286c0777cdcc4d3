// Rounding once to single precision: the double result is nudged to an odd neighbour when it
// is inexact (round to odd), so its later rounding to float cannot round twice.
#include "exact_float.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kx {
namespace {

// hi is the double nearest the exact x, err_sign the sign of x - hi. Finite operands that are
// 32-bit integers or floats keep hi far from 0, overflow and the subnormals when x is inexact.
float round_to_single(double hi, double err_sign) {
  if (err_sign != 0.0) {
    uint64_t bits;
    std::memcpy(&bits, &hi, sizeof bits);
    if ((bits & 1) == 0) bits += (err_sign > 0.0) == (hi > 0.0) ? 1 : uint64_t(-1);
    std::memcpy(&hi, &bits, sizeof bits);
  }
  return float(hi);
}

// Dekker's split and exact product: a * b == p + e.
void two_product(double a, double b, double& p, double& e) {
  constexpr double split = 134217729.0;  // 2^27 + 1
  double ca = split * a, ah = ca - (ca - a), al = a - ah;
  double cb = split * b, bh = cb - (cb - b), bl = b - bh;
  p = a * b;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

bool finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

float rounded_sum(double a, double b) {
  if (!finite(a, b)) return float(a + b);
  double s = a + b, t = s - a;
  double e = (a - (s - t)) + (b - t);
  return round_to_single(s, e);
}

float rounded_product(double a, double b) {
  if (!finite(a, b)) return float(a * b);
  double p, e;
  two_product(a, b, p, e);
  return round_to_single(p, e);
}

float rounded_quotient(double a, double b) {
  if (!finite(a, b)) return float(a / b);
  double q = a / b, p, e;
  two_product(q, b, p, e);
  double r = (a - p) - e;  // exact remainder a - q * b
  return round_to_single(q, b > 0.0 ? r : -r);
}

}  // namespace kx
