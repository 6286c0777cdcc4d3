// Blits: the clipped rectangle, the (destination, source) copier table and the BlitFX effects.
#pragma once
#include <cstdint>
#include "core/state.h"

namespace qrix {

// A clipped blit: w x h pixels from (sx, sy) of the source to (dx, dy) of the destination,
// every destination pixel inside the viewport.
struct BlitRect {
  int32_t sx, sy, dx, dy, w, h;
};

// Clips source corners (sx1, sy1) .. (sx2, sy2) placed at (dx, dy) to the viewport; false when
// nothing is left. Sums are taken in 64 bits, so no argument can push a pixel outside.
bool clip_blit(int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t dx, int32_t dy, const Viewport& vp,
               BlitRect& out);

// One row of n pixels from s to d; mask is the value compared with (see copier_for).
using CopyRowFn = void (*)(uint8_t* d, const uint8_t* s, int n, uint32_t mask);

// A copier resolved for one call: the row function and the mask value it compares with.
struct Copier {
  CopyRowFn row = nullptr;  // null: nothing is drawn
  uint32_t mask = 0;
  bool move = false;        // a plain same-format copy: whole rectangles by sse2_move_rect
};

// The copier for a destination and source format with maskColour and maskFlags, as QRIX_Blit
// chooses it; fast selects the SSE2 rows where they exist (the one-pixel rows otherwise).
Copier copier_for(int dstFormat, int srcFormat, uint32_t maskColour, int32_t maskFlags, bool fast);

// The alpha path of ARGB32 onto XRGB32: 0 keeps the destination, 254 and 255 copy the word,
// others d + ((s - d) * A >> 8) on the red/blue and green lanes (top byte 0).
inline uint32_t argb_over(uint32_t d, uint32_t s) {
  const uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a >= 254) return s;
  const uint32_t rb = ((d & 0xFF00FF) + ((((s & 0xFF00FF) - (d & 0xFF00FF)) * a) >> 8)) & 0xFF00FF;
  const uint32_t g = ((d & 0xFF00) + ((((s & 0xFF00) - (d & 0xFF00)) * a) >> 8)) & 0xFF00;
  return rb | g;
}

// Runs a copier over a clipped rectangle.
void copy_rect(const Buffer& dst, const Buffer& src, const BlitRect& r, const Copier& c);

// SSE2 rows; each writes exactly the bytes of its one-pixel row.
void sse2_copy_masked16(uint8_t* d, const uint8_t* s, int n, uint32_t mask);
void sse2_copy_masked32(uint8_t* d, const uint8_t* s, int n, uint32_t mask);
template <int Green> void sse2_16_to_32(uint8_t* d, const uint8_t* s, int n, uint32_t);
template <int Green> void sse2_32_to_16(uint8_t* d, const uint8_t* s, int n, uint32_t);
void fast_24_to_32(uint8_t* d, const uint8_t* s, int n, uint32_t);
void sse2_argb_over_xrgb(uint8_t* d, const uint8_t* s, int n, uint32_t);
// `rows` rows of `bytes` bytes, 16 at a time; source and destination must not share memory.
// A call for a small tile costs less than a row copy through memcpy.
void sse2_move_rect(uint8_t* d, intptr_t dpitch, const uint8_t* s, intptr_t spitch, int bytes, int rows);

}  // namespace qrix
