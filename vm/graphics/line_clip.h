// Clipping a float line to a viewport the way KX_Line does before handing it to the rasteriser.
#pragma once
#include "kx_vm.h"

namespace kx::graphics {

struct ClippedLine {
  bool draw = false;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // floored where an end was moved to an edge
};

// Clips against (x1, y1, x2 - 1, y2 - 1) of the viewport, both ends inclusive.
ClippedLine clip_line(const Viewport& vp, float x1, float y1, float x2, float y2) noexcept;

}  // namespace kx::graphics
