// What the texel pipeline asks of a pixel format beyond the core traits: a texture's texel
// expanded to 0xAARRGGBB, its mask comparisons, and the texture seen as one bounded view.
#pragma once
#include <climits>
#include <cstdint>
#include "core/pixel.h"
#include "kx_qrix.h"

namespace qrix::texel {

// Texel of format F at p as 0xAARRGGBB: 16-bit fields shifted up with zero low bits, 24-bit red
// byte first, 32-bit words whole (the top byte of FMT_XRGB32 is whatever it holds).
template <class F> inline uint32_t expand(const uint8_t* p) { return F::to_rgb(F::load(p)); }

// The texture's mask colour in the forms the pipeline compares and writes.
struct MaskKey {
  uint32_t native, keep;    // run decision: ((stored texel ^ native) & keep) == 0
  uint32_t reduced, rkeep;  // bilinear neighbours and the writers: the colour at the texture's precision
};

// Stored texels compare with the mask colour in the texture's native form, over the bits that
// carry colour (FMT_XRGB32 without its top byte, FMT_ARGB32 with alpha); bilinear neighbours and
// the writers use the colour as the texture reads back.
inline MaskKey mask_key(int format, uint32_t mask) {
  return with_format(format, [mask](auto f) {
    using F = decltype(f);
    const uint32_t keep = F::keepsAlpha ? 0xFFFFFFFFu : F::bpp == 2 ? 0xFFFFu : 0xFFFFFFu;
    return MaskKey{F::from_rgb(mask), keep, F::reduce(mask), F::bpp == 4 && !F::keepsAlpha ? 0xFFFFFFu : 0xFFFFFFFFu};
  });
}

// A texture as the samplers read it. Coordinates are clamped into it, so no read leaves it.
struct TexView {
  const uint8_t* pixels;
  int32_t pitch;
  int32_t shift;   // row address y << shift instead of y * pitch when not 0
  int32_t width, height;

  const uint8_t* row(int32_t y) const {
    return shift ? pixels + (intptr_t(y) << shift) : pixels + intptr_t(y) * pitch;
  }
  // Bytes from one row to the next, as row() addresses them.
  int32_t row_step() const { return shift ? int32_t(1) << shift : pitch; }
  int32_t cx(int32_t u) const {
    const int32_t x = u >> 16;
    return x < 0 ? 0 : x >= width ? width - 1 : x;
  }
  int32_t cy(int32_t v) const {
    const int32_t y = v >> 16;
    return y < 0 ? 0 : y >= height ? height - 1 : y;
  }
};

// A usable texture: pixels, a known format and at least one texel.
inline bool usable_texture(const SurfaceDesc* t) {
  return t && t->pixels && t->width >= 1 && t->height >= 1 && kx::is_format(t->type);
}

// True when every texel a walk of n steps from (u, v) by (du, dv) reads lies inside the
// texture without clamping (the walk is linear, so its two ends decide).
inline bool walk_inside(const TexView& t, int32_t u, int32_t v, int32_t du, int32_t dv, int n) {
  if (dv == 0 && du == 65536)  // along a row, one texel a pixel: unscaled textures
    return u >= 0 && v >= 0 && (v >> 16) < t.height && (u >> 16) <= t.width - n;
  const int64_t ue = int64_t(u) + int64_t(du) * (n - 1), ve = int64_t(v) + int64_t(dv) * (n - 1);
  auto in = [](int64_t a, int32_t size) { return a >= 0 && a <= INT32_MAX && (a >> 16) < size; };
  return in(u, t.width) && in(ue, t.width) && in(v, t.height) && in(ve, t.height);
}

}  // namespace qrix::texel
