// The BlitFX per-pixel rules over the format traits, and their SSE2 rows.
#pragma once
#include <cstdint>
#include "core/pixel.h"

namespace qrix {

// The per-channel effects leave no meaning in the XRGB32 top byte and write it 0, as the
// blending draw modes do; ARGB32 keeps the source's alpha, the only alpha there is.
template <class F> constexpr uint32_t kept_top(uint32_t s) { return F::keepsAlpha ? s & 0xFF000000 : 0; }

struct FxMix {  // floor(s / 2) + floor(b / 2) per channel, on the whole word
  template <class F> static uint32_t apply(uint32_t s, uint32_t b) {
    return ((s >> 1) & F::halfMask) + ((b >> 1) & F::halfMask);
  }
};
struct FxAdd {
  template <class F> static uint32_t apply(uint32_t s, uint32_t b) {
    return kept_top<F>(s) | per_channel<F>(s, b, [](int32_t x, int32_t y, int bits) {
             const int32_t v = x + y, mx = (1 << bits) - 1;
             return v > mx ? mx : v;
           });
  }
};
struct FxSub {
  template <class F> static uint32_t apply(uint32_t s, uint32_t b) {
    return kept_top<F>(s) | per_channel<F>(s, b, [](int32_t x, int32_t y, int) { return x > y ? x - y : 0; });
  }
};
struct FxMul {  // (s * b) >> channel width: 5, 6 or 8 bits
  template <class F> static uint32_t apply(uint32_t s, uint32_t b) {
    return kept_top<F>(s) | per_channel<F>(s, b, [](int32_t x, int32_t y, int bits) { return (x * y) >> bits; });
  }
};

// d = op(s, b) over a row, b from the blend row (Blend) or the constant colour.
using FxRowFn = void (*)(uint8_t* d, uint8_t* s, const uint8_t* b, int n, uint32_t colour);

// The SSE2 row of effect 32, 64 or 128 for format 565, 555 or XRGB32 (null for others); each
// writes exactly the bytes of the one-pixel row.
FxRowFn sse2_fx_row(int format, int effect, bool blend);

}  // namespace qrix
