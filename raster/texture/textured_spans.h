// Textured span production: the scan converter over PolyVerts with u, v and colour attributes.
#pragma once
#include <cstdint>
#include "core/state.h"
#include "poly/poly_state.h"
#include "poly/scan_convert.h"

namespace qrix::poly {

// u and v (16.16, vertex value x 65536 plus centre) and, when Shaded, the red, green and blue
// channels of the vertex colour (channel x 65536). centre is 0 for textured polygons and 0x8000
// for sprites, whose coordinates address texel centres.
template <bool Shaded = true> struct TexelAttributes {
  static constexpr int count = Shaded ? 5 : 2;
  const PolyVerts* v;
  int32_t centre;
  int32_t value(int a, int i) const {
    switch (a) {
      case 0: return kx::wrap_add(kx::wrap_mul(v->u[i], 65536), centre);
      case 1: return kx::wrap_add(kx::wrap_mul(v->v[i], 65536), centre);
      default: return int32_t(((uint32_t(v->colour[i]) >> (16 - 8 * (a - 2))) & 255) << 16);
    }
  }
};

// Spans of the polygon over the first n (2..8) slots clipped to clip, with the texture fields
// and, when shaded, the colour ends; returns how many were written to out (room for every
// viewport scanline). Nothing for a polygon wholly outside.
int textured_spans(int n, const PolyVerts& verts, int32_t centre, bool shaded, const ScanClip& clip,
                   qrix::SpanRecord* out);

// Clamps u of the first n slots into 0 .. width - 1 and v into 0 .. height - 1.
void clamp_texel_coordinates(PolyVerts& verts, int n, int32_t width, int32_t height);

}  // namespace qrix::poly
