// Process-wide state of the polygon subsystem: the shared vertex arrays and the shape buffer.
#pragma once
#include <cstdint>

namespace qrix::poly {

// The library's polygon vertex slots; entry points store their vertices here and then run the
// polygon over the first n slots. Contents persist between calls.
struct PolyVerts {
  int32_t x[8];
  int32_t y[8];
  int32_t u[8];        // texels
  int32_t v[8];
  int32_t colour[8];   // 0x00RRGGBB
};

struct PolyState {
  PolyVerts verts;
  int32_t* shapeRows;   // word 0: next free node offset; word 1 + y: head of row y
  uint8_t* shapeNodes;  // ShapeNode pool, addressed by byte offset
};

extern PolyState poly_state;

}  // namespace qrix::poly
