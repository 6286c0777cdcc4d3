// Reading a primitive's flags word: the draw mode in the DM_MASK bits, a solid mode when none
// is set. Shared by KX_VM's drawing commands and the rasteriser's primitives.
#pragma once
#include "kx_qrix.h"

namespace kx {

// The draw mode of a flags word, or `solid` (DM_SOLID_1 or DM_SOLID) when it names none.
constexpr int draw_mode(int flags, int solid) { return (flags & DM_MASK) ? (flags & DM_MASK) : solid; }

constexpr bool is_solid_mode(int mode) { return mode == DM_SOLID_1 || mode == DM_SOLID; }

}  // namespace kx
