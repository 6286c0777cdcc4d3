// Flat and Gouraud polygon fills over the first n PolyVerts slots (used by scene replay too).
#pragma once
#include <cstdint>

namespace qrix::poly {

// The draw mode a polygon entry point uses: mode & DM_MASK, DM_SOLID when that is 0.
int polygon_mode(int mode);

// Flat polygon of n (2..8) vertices in an RGB colour; other counts draw nothing.
void fill_flat_polygon(int n, uint32_t rgb, int mode);
// Gouraud polygon of n (2..8) vertices with the slots' colours.
void fill_gouraud_polygon(int n, int mode);

}  // namespace qrix::poly
