// The library's random-number generator: one process-wide state, stepped by every draw.
#pragma once
#include <cstdint>

namespace qrix {

struct RandomState {
  uint32_t word[4] = {30903, 30903, 30903, 30903};  // congruential, xorshift, lag-2 pair
  uint32_t carry = 0;
};

RandomState& random_state();

// One generator step: advances the state and returns the 32-bit output.
uint32_t random_next(RandomState& s);

// KX_Rnd in extended precision (callers that truncate see the unrounded candidate).
long double random_upto(float max);

}  // namespace qrix
