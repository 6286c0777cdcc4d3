// Rectangle effects: the per-format loops over a descriptor's viewport that stand in for the
// per-pixel peek and poke (same reads, same writes, same order of visits).
#pragma once
#include <cstdint>
#include "core/pixel.h"
#include "core/state.h"
#include "kx_qrix.h"

namespace qrix {

inline Buffer desc_buffer(const SurfaceDesc& d) { return Buffer{static_cast<uint8_t*>(d.pixels), d.pitch, d.type}; }

// Rewrites every pixel of the descriptor's viewport, rows top to bottom, columns left to right:
// the pixel read as an RGB value (as QRIX_PeekSurface), fn(x, y, rgb) stored as QRIX_PokeSurface.
template <class Fn> void map_viewport(const SurfaceDesc* desc, Fn&& fn) {
  if (!desc || desc->vpX2 <= desc->vpX1 || desc->vpY2 <= desc->vpY1) return;
  const Buffer b = desc_buffer(*desc);
  with_format(desc->type, [&](auto f) {
    using F = decltype(f);
    for (int y = desc->vpY1; y < desc->vpY2; ++y) {
      uint8_t* p = b.row(y) + intptr_t(desc->vpX1) * F::bpp;
      for (int x = desc->vpX1; x < desc->vpX2; ++x, p += F::bpp) F::store(p, F::from_rgb(fn(x, y, F::to_rgb(F::load(p)))));
    }
  });
}

// The same byte rule applied to each of the four bytes of an RGB value.
template <class Fn> inline uint32_t per_byte(uint32_t c, Fn&& fn) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) out |= uint32_t(fn(int32_t((c >> s) & 0xFF)) & 0xFF) << s;
  return out;
}

}  // namespace qrix
