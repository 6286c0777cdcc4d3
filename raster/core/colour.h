// Colour-word conversions and the channel blend shared by the colour exports and the writers.
#pragma once
#include <cstdint>

namespace kx {

// RGB value 0xAARRGGBB to the 5-6-5 and 5-5-5 native values (shifts on the unsigned word).
constexpr uint32_t rgb_to_565(uint32_t c) {
  return ((((c >> 3) & 0x1F0000u) | (c & 0xFC00u)) >> 2 | (c & 0xF8u)) >> 3;
}
constexpr uint32_t rgb_to_555(uint32_t c) {
  return ((((c >> 3) & 0x1F0000u) | (c & 0xF800u)) >> 3 | (c & 0xF8u)) >> 3;
}

// Native 16-bit values back to RGB; the low bits stay zero.
constexpr uint32_t rgb_from_565(uint32_t v) {
  return ((v & 0xF800u) << 8) | ((v & 0x7E0u) << 5) | ((v & 0x1Fu) << 3);
}
constexpr uint32_t rgb_from_555(uint32_t v) {
  return ((v & 0x7C00u) << 9) | ((v & 0x3E0u) << 6) | ((v & 0x1Fu) << 3);
}

// The RGBForBuffer rule: format 4 (and any unknown code) keeps the top byte.
constexpr uint32_t rgb_for_buffer(uint32_t c, int format) {
  switch (format) {
    case 1: return rgb_to_565(c);
    case 2: return rgb_to_555(c);
    case 3: return c & 0xFFFFFFu;
    default: return c;
  }
}

// As rgb_for_buffer, but format 4 loses the top byte (textured and sprite drawing).
constexpr uint32_t convert_for_format(uint32_t c, int format) {
  return format == 4 ? c & 0xFFFFFFu : rgb_for_buffer(c, format);
}

// The RGB value a pixel of colour c reads back as in this format (mask-colour comparisons).
constexpr uint32_t reduce_to_format(uint32_t c, int format) {
  switch (format) {
    case 1: return c & 0xF8FCF8u;
    case 2: return c & 0xF8F8F8u;
    case 3: return c & 0xFFFFFFu;
    default: return c;
  }
}

// ch1 + floor((ch2 - ch1) * a / 256) per channel, top byte 0; the ink-alpha rounding.
// Computed per channel: identical to the in-place form (red as c & 0xFF0000) in every bit.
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

}  // namespace kx
