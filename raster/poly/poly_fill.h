// Flat and Gouraud polygon fills over the first n PolyVerts slots (used by scene replay too).
#pragma once
#include <cstdint>
#include "core/state.h"
#include "poly/scan_convert.h"

namespace qrix::poly {

// The library viewport as the scan converter's clip rectangle.
ScanClip viewport_clip();
// Span scratch with room for every scanline of the viewport; null when it cannot be had.
qrix::SpanRecord* span_room(const ScanClip& c);

// 16.16 colour channels packed as 0x00RRGGBB.
inline int32_t pack_rgb(int32_t r, int32_t g, int32_t b) {
  return int32_t((uint32_t(r) & 0xFF0000) | (((uint32_t(g) & 0xFF0000) | ((uint32_t(b) >> 8) & 0xFF00)) >> 8));
}

// Colours of an hclip span (ends l, r unclipped) moved to its clipped ends along the unclipped
// span's per-pixel steps: the left end advanced past vpX1, the right pulled back to vpX2. The
// edge accumulators themselves stay as they are.
inline void clip_colour_ends(int32_t cl[3], int32_t cr[3], int32_t l, int32_t r, const ScanClip& c) {
  int32_t step[3];
  for (int i = 0; i < 3; ++i) step[i] = kx::wrap_sub(cr[i], cl[i]) / (r - l);
  if (l < c.x1)
    for (int i = 0; i < 3; ++i) cl[i] = kx::wrap_add(cl[i], kx::wrap_mul(step[i], c.x1 - l));
  if (r >= c.x2)
    for (int i = 0; i < 3; ++i) cr[i] = kx::wrap_sub(cr[i], kx::wrap_mul(step[i], r - c.x2));
}

// The draw mode a polygon entry point uses: mode & DM_MASK, DM_SOLID when that is 0.
int polygon_mode(int mode);

// Flat polygon of n (2..8) vertices in an RGB colour; other counts draw nothing.
void fill_flat_polygon(int n, uint32_t rgb, int mode);
// Gouraud polygon of n (2..8) vertices with the slots' colours.
void fill_gouraud_polygon(int n, int mode);

}  // namespace qrix::poly
