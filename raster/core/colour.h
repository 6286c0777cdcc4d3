// Colour-word rules beyond the native conversions of writers.h: the per-use format rules and
// the 0xRRGGBB channel blend shared by the colour exports.
#pragma once
#include <cstdint>
#include "writers.h"

namespace qrix {

// As rgb_to_native (the RGBForBuffer rule), but format 4 loses the top byte too (textured and
// sprite drawing): only a format that keeps alpha keeps it.
inline uint32_t convert_for_format(uint32_t c, int format) {
  return with_format(format, [c](auto f) {
    using F = decltype(f);
    return F::bpp == 4 && !F::keepsAlpha ? c & 0xFFFFFFu : F::from_rgb(c);
  }, c);
}

// The RGB value a pixel of colour c reads back as in this format (mask-colour comparisons).
constexpr uint32_t reduce_to_format(uint32_t c, int format) {
  return with_format(format, [c](auto f) { return decltype(f)::reduce(c); }, c);
}

// ch1 + floor((ch2 - ch1) * a / 256) per channel, top byte 0; the ink-alpha rounding.
// Computed per channel: identical in every bit to the in-place form (red as c & 0xFF0000).
constexpr uint32_t blend_channels(uint32_t c1, uint32_t c2, int32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int32_t ch1 = int32_t((c1 >> shift) & 0xFF), ch2 = int32_t((c2 >> shift) & 0xFF);
    int32_t ch = ch1 + (((ch2 - ch1) * a) >> 8);
    out |= (uint32_t(ch) & 0xFFu) << shift;
  }
  return out;
}

// The variable blend: a < 1 gives c1 and a > 254 gives c2 unchanged, top bytes included.
constexpr uint32_t blend_variable(uint32_t c1, uint32_t c2, int32_t a) {
  if (a < 1) return c1;
  if (a > 254) return c2;
  return blend_channels(c1, c2, a);
}

}  // namespace qrix
