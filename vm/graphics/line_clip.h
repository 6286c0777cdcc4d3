// Clipping a float line to a viewport the way KX_Line does before handing it to the rasteriser.
#pragma once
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
// common case, kept inline; clip_line handles the rest).
inline bool line_inside(const Viewport& vp, float x1, float y1, float x2, float y2) noexcept {
  const float l = float(vp.x1), t = float(vp.y1), r = float(kx::wrap_sub(vp.x2, 1)), b = float(kx::wrap_sub(vp.y2, 1));
  return x1 >= l && x2 >= l && x1 <= r && x2 <= r && y1 >= t && y2 >= t && y1 <= b && y2 <= b;
}

}  // namespace kx::graphics
