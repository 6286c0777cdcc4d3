// The texel row read: n pixels of one row of a descriptor's image as RGB values, without a
// viewport test, each texel expanded as the samplers expand it (used by the alpha-image
// preparation; there for any other whole-row read of a texture).
#pragma once
#include <cstdint>
#include "core/pixel.h"
#include "kx_qrix.h"
#include "texture/texel_format.h"

namespace qrix {

template <class F> inline void read_texel_row(const uint8_t* row, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i, row += F::bpp) out[i] = texel::expand<F>(row);
}

// Pixels x .. x + n - 1 of row y of desc into out; false (nothing read) for an unknown type.
inline bool read_texel_row(const SurfaceDesc& desc, int x, int y, int n, uint32_t* out) {
  const uint8_t* row = static_cast<const uint8_t*>(desc.pixels) + intptr_t(y) * desc.pitch;
  return with_format(desc.type, [&](auto f) {
    using F = decltype(f);
    read_texel_row<F>(row + intptr_t(x) * F::bpp, n, out);
    return true;
  });
}

}  // namespace qrix
