// Clipping a float line to a viewport the way KX_Line does before handing it to the rasteriser.
#pragma once
#include <emmintrin.h>
#include <cstdint>
#include "kx_vm.h"
#include "numeric.h"

namespace kx::graphics {

struct ClippedLine {
  bool draw = false;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // floored where an end was moved to an edge
};

// Clips against (x1, y1, x2 - 1, y2 - 1) of the viewport, both ends inclusive. A NaN end point
// draws nothing (it would compare as inside and reach the rasteriser as a wild coordinate), and
// so does an empty viewport.
ClippedLine clip_line(const Viewport& vp, float x1, float y1, float x2, float y2) noexcept;

// True when both end points lie inside that rectangle, so the line is drawn unchanged (the
// common case, kept inline; clip_line handles the rest). The eight comparisons run as two vector
// compares: x <= r is taken as -x >= -r, exact for every float, and NaN fails either way.
inline bool line_inside(const Viewport& vp, float x1, float y1, float x2, float y2) noexcept {
  const __m128i edges = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&vp)), _mm_setr_epi32(0, 0, -1, -1));
  const __m128 flip = _mm_castsi128_ps(_mm_setr_epi32(0, 0, INT32_MIN, INT32_MIN));
  const __m128 limits = _mm_xor_ps(_mm_cvtepi32_ps(edges), flip);  // l, t, -r, -b
  const __m128 a = _mm_xor_ps(_mm_setr_ps(x1, y1, x1, y1), flip), b = _mm_xor_ps(_mm_setr_ps(x2, y2, x2, y2), flip);
  return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(a, limits), _mm_cmpge_ps(b, limits))) == 0xF;
}

}  // namespace kx::graphics
