// The random-number generator: a congruential, an xorshift and a lag-2 carry generator summed.
#include <cstring>
#include "kx_qrix.h"
#include "random.h"

namespace qrix {

namespace {
RandomState g_random;

// 2^-32 - 2^-64, the double with bits 0x3DEFFFFFFFE00000: maps a 32-bit output below 1.
constexpr double kUnitScale = 2.3283064359965952e-10;

// A positive max far below 1 could need billions of draws; past this many the call gives 0
// (the only candidate such a max would ever accept in practice).
constexpr int kMaxDraws = 1 << 24;
}  // namespace

RandomState& random_state() { return g_random; }

uint32_t random_next(RandomState& s) {
  uint32_t x = 69069u * s.word[0] + 1u;
  s.word[0] = x;
  uint32_t y = s.word[1];
  y ^= y << 13;
  y ^= y >> 17;
  y ^= y << 5;
  s.word[1] = y;
  uint32_t z = s.word[2], w = s.word[3], c = s.carry;
  uint32_t t = c + 2u * w + z;
  s.carry = ((c >> 2) + (z >> 2) + (w >> 3)) >> 30;
  s.word[2] = w;
  s.word[3] = t;
  return x + y + t;
}

long double random_upto(float max) {
  if (max == 0 || max != max) return 0;
  float m = max + 0.99f;
  if (m <= 0) return (long double)m + 1.0L;
  for (int draws = 0; draws < kMaxDraws; ++draws) {
    long double candidate = (long double)random_next(g_random) * (long double)kUnitScale * (long double)m;
    if (candidate <= max) return candidate;
  }
  return 0;
}

}  // namespace qrix

// Random value from 0 to max (max itself only when a candidate equals it exactly).
KXAPI float KXCALL KX_Rnd(float max) noexcept { return float(qrix::random_upto(max)); }

// Stores a non-zero seed into all four words; the carry stays.
KXAPI void KXCALL KX_Randomize(int seed) noexcept {
  if (seed == 0) return;
  for (uint32_t& w : qrix::random_state().word) w = uint32_t(seed);
}
