// Colour exports: packing, unpacking, 16-bit conversions and mixing of 0xAARRGGBB words.
#include <cmath>
#include "colour.h"
#include "fp.h"
#include "kx_qrix.h"
#include "numeric.h"
#include "pixel.h"
#include "random.h"

namespace {

uint32_t u(int c) { return uint32_t(c); }
int32_t channel(uint32_t c, int shift) { return int32_t((c >> shift) & 0xFF); }

// Applies f to the three channels of c1 and c2; f's result is clamped by the caller's f.
template <class F> int per_channel(uint32_t c1, uint32_t c2, F f) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    out |= (uint32_t(f(channel(c1, shift), channel(c2, shift))) & 0xFFu) << shift;
  return int(out);
}

}  // namespace

// Packs r, g, b masked to 8 bits each.
KXAPI int KXCALL KX_RGB(int r, int g, int b) noexcept {
  return int((u(r) & 0xFF) << 16 | (u(g) & 0xFF) << 8 | (u(b) & 0xFF));
}

// Packs a, r, g, b masked to 8 bits each.
KXAPI int KXCALL KX_ARGB(int a, int r, int g, int b) noexcept {
  return int((u(a) & 0xFF) << 24 | u(KX_RGB(r, g, b)));
}

// Channels masked; alpha from the unmasked arguments as weighted, capped at 255.
KXAPI int KXCALL KX_RGB_With_AlphaIntensity(int r, int g, int b) noexcept {
  int32_t sum = kx::wrap_add(kx::wrap_add(kx::wrap_mul(r, 225), kx::wrap_mul(g, 723)), kx::wrap_mul(b, 76));
  int32_t alpha = sum >> 10;
  if (alpha > 255) alpha = 255;
  return int((u(alpha) & 0xFF) << 24 | u(KX_RGB(r, g, b)));
}

// Top byte.
KXAPI int KXCALL KX_RGBA(int c) noexcept { return int((u(c) >> 24) & 0xFF); }
// Red channel.
KXAPI int KXCALL KX_RGBR(int c) noexcept { return int((u(c) >> 16) & 0xFF); }
// Green channel.
KXAPI int KXCALL KX_RGBG(int c) noexcept { return int((u(c) >> 8) & 0xFF); }
// Blue channel.
KXAPI int KXCALL KX_RGBB(int c) noexcept { return int(u(c) & 0xFF); }

// RGB to 5-6-5.
KXAPI int KXCALL RGBto565(int c) noexcept { return int(qrix::Fmt565::from_rgb(u(c))); }
// RGB to 5-5-5.
KXAPI int KXCALL RGBto555(int c) noexcept { return int(qrix::Fmt555::from_rgb(u(c))); }
// RGB to 5-6-5 (the language's name).
KXAPI int KXCALL KX_RGB_888to565(int c) noexcept { return int(qrix::Fmt565::from_rgb(u(c))); }
// RGB to 5-5-5 (the language's name).
KXAPI int KXCALL KX_RGB_888to555(int c) noexcept { return int(qrix::Fmt555::from_rgb(u(c))); }
// 5-6-5 to RGB: the pixel read-back rule, whose masks and shifts are the same bits.
KXAPI int KXCALL KX_RGB_565to888(int v) noexcept { return int(qrix::Fmt565::to_rgb(u(v))); }
// 5-5-5 to RGB (bit 15 dropped).
KXAPI int KXCALL KX_RGB_555to888(int v) noexcept { return int(qrix::Fmt555::to_rgb(u(v))); }

// The current destination's rule; the second argument is not read.
KXAPI int KXCALL RGBForBuffer(int c, int) noexcept { return int(qrix::rgb_to_native(u(c), qrix::g_raster.dest.format)); }

// Red, then green, then blue, each a truncated draw of 0..255.
KXAPI int KXCALL KX_RNDRGB() noexcept {
  uint32_t r = u(qrix::ld_to_int(qrix::random_upto(255.0f)));
  uint32_t g = u(qrix::ld_to_int(qrix::random_upto(255.0f)));
  uint32_t b = u(qrix::ld_to_int(qrix::random_upto(255.0f)));
  return int((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF));
}

// Weighted grey in every channel.
KXAPI int KXCALL KX_RGB_GREY(int c) noexcept {
  int32_t g = (channel(u(c), 16) * 280 + channel(u(c), 8) * 630 + channel(u(c), 0) * 90) / 1000;
  return g * 0x010101;
}

// Scales by floor(percent) % (at most 500) with the single-precision 0.01 and 256 constants,
// multiplied in extended precision: 100 % gives a factor of 255, not 256.
KXAPI int KXCALL KX_RGB_FADE(int c, float percent) noexcept {
  double f = std::floor(double(percent));
  if (f <= 0) return 0;
  if (f > 500) f = 500;
  int32_t s = qrix::ld_to_int((long double)f * (long double)0.01f * (long double)256.0f);
  return per_channel(u(c), 0, [s](int32_t ch, int32_t) {
    int32_t v = kx::wrap_mul(ch, s) >> 8;
    return v > 255 ? 255 : v;
  });
}

// Percentage to 0..255 in double precision, then the variable blend (50 % gives 127).
KXAPI int KXCALL KX_RGB_ALPHA_BLEND(int c1, int c2, float percent) noexcept {
  int32_t a = kx::double_to_int(double(percent) * 0.01 * 255.0);
  if (a <= 0) return c1;
  if (a >= 255) return c2;
  return int(qrix::blend_channels(u(c1), u(c2), a));
}

// c1 + ((c2 - c1) * a >> 8) per channel; a < 1 gives c1, a > 254 gives c2.
KXAPI int KXCALL KX_RGB_ALPHA_BLEND_Variable(int c1, int c2, int a) noexcept {
  return int(qrix::blend_variable(u(c1), u(c2), a));
}

// Blend factor 256 / (far - near) * (depth - near) in extended precision.
KXAPI int KXCALL KX_RGB_DEPTH_CUE(int c1, int c2, float depth, float nearDepth, float farDepth) noexcept {
  if (nearDepth > farDepth) {
    float t = nearDepth;
    nearDepth = farDepth;
    farDepth = t;
  }
  if (depth < nearDepth) return c1;
  if (depth > farDepth) return c2;
  long double span = (long double)farDepth - (long double)nearDepth;
  // 0 / 0 (near = far = depth) gives not-a-number, INT32_MIN, and so c1.
  int32_t a = qrix::ld_to_int((long double)256.0f / span * ((long double)depth - (long double)nearDepth));
  return int(qrix::blend_variable(u(c1), u(c2), a));
}

// (ch * s) >> 8 clamped to 0..255, top byte 0.
KXAPI int KXCALL KX_RGB_SCALE(int c, int s) noexcept {
  return per_channel(u(c), 0, [s](int32_t ch, int32_t) {
    int32_t v = kx::wrap_mul(ch, s) >> 8;
    return v < 0 ? 0 : v > 255 ? 255 : v;
  });
}

// Saturating add per channel.
KXAPI int KXCALL KX_RGB_ALPHA_ADD(int c1, int c2) noexcept {
  return per_channel(u(c1), u(c2), [](int32_t a, int32_t b) { return a + b > 255 ? 255 : a + b; });
}

// Subtract per channel, floored at 0.
KXAPI int KXCALL KX_RGB_ALPHA_SUB(int c1, int c2) noexcept {
  return per_channel(u(c1), u(c2), [](int32_t a, int32_t b) { return a - b < 0 ? 0 : a - b; });
}

// ((ch2 + 1) * ch1) >> 8 per channel.
KXAPI int KXCALL KX_RGB_ALPHA_MULT(int c1, int c2) noexcept {
  return per_channel(u(c1), u(c2), [](int32_t a, int32_t b) { return ((b + 1) * a) >> 8; });
}

// Halves summed, each rounded down.
KXAPI int KXCALL KX_RGB_ALPHA_50(int c1, int c2) noexcept {
  return int(((u(c1) & 0xFEFEFEu) + (u(c2) & 0xFEFEFEu)) >> 1);
}

// Whole-word AND.
KXAPI int KXCALL KX_RGB_ALPHA_AND(int c1, int c2) noexcept { return c1 & c2; }
// Whole-word OR.
KXAPI int KXCALL KX_RGB_ALPHA_OR(int c1, int c2) noexcept { return c1 | c2; }
// Whole-word XOR.
KXAPI int KXCALL KX_RGB_ALPHA_XOR(int c1, int c2) noexcept { return c1 ^ c2; }
