// The texel row read: n pixels of one row of a descriptor's image as RGB values, without a
// viewport test (shared by the texel samplers and the alpha-image preparation).
#pragma once
#include <cstdint>
#include "core/pixel.h"
#include "kx_qrix.h"

namespace qrix {

template <class F> inline void read_texel_row(const uint8_t* row, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i, row += F::bpp) out[i] = F::to_rgb(F::load(row));
}

// Pixels x .. x + n - 1 of row y of desc into out; false (nothing read) for an unknown type.
inline bool read_texel_row(const SurfaceDesc& desc, int x, int y, int n, uint32_t* out) {
  const uint8_t* row = static_cast<const uint8_t*>(desc.pixels) + intptr_t(y) * desc.pitch;
  switch (desc.type) {
    case FMT_565: read_texel_row<Fmt565>(row + intptr_t(x) * 2, n, out); return true;
    case FMT_555: read_texel_row<Fmt555>(row + intptr_t(x) * 2, n, out); return true;
    case FMT_RGB24: read_texel_row<FmtRGB24>(row + intptr_t(x) * 3, n, out); return true;
    case FMT_XRGB32: case FMT_ARGB32: read_texel_row<FmtXRGB32>(row + intptr_t(x) * 4, n, out); return true;
    default: return false;
  }
}

}  // namespace qrix
