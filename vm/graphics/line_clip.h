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
// compares of (x1, y1, x2, y2) with (l, t, l, t) and (r, b, r, b); NaN fails both.
inline bool line_inside(const Viewport& vp, float x1, float y1, float x2, float y2) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&vp));
  const __m128 lt = _mm_cvtepi32_ps(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 1, 0)));
  const __m128 rb = _mm_cvtepi32_ps(_mm_add_epi32(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 2, 3, 2)), _mm_set1_epi32(-1)));
  const __m128 ends = _mm_setr_ps(x1, y1, x2, y2);
  return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(ends, lt), _mm_cmple_ps(ends, rb))) == 0xF;
}

}  // namespace kx::graphics
