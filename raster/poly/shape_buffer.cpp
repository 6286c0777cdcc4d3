// The shape buffer: float edge crossings kept in per-row sorted lists, filled even-odd.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/state.h"
#include "core/writers.h"
#include "kx_qrix.h"
#include "numeric.h"
#include "poly/poly_state.h"

// The caller-visible layouts, fixed by position.
static_assert(sizeof(FilledSpanList) == 12 && sizeof(FilledSpan) == 12, "three words each");
static_assert(sizeof(TexturedSpanList) == 24 && sizeof(TexturedSpan) == 28, "six and seven words");
static_assert(offsetof(TexturedSpanList, texPixels) == 8 && offsetof(TexturedSpanList, maskColour) == 20, "header");
static_assert(offsetof(VertexBuffer, y) == 32 && offsetof(VertexBuffer, u) == 64 && offsetof(VertexBuffer, v) == 96,
              "components 32 bytes apart");
static_assert(sizeof(ShapeNode) == 12 && offsetof(ShapeNode, x) == 8, "next, back, x");

namespace qrix::poly {
namespace {

// Nodes are addressed by byte offsets into a caller block of unknown alignment.
struct NodeRef {
  uint8_t* p;
  int32_t next() const { int32_t v; std::memcpy(&v, p, 4); return v; }
  float x() const { float v; std::memcpy(&v, p + 8, 4); return v; }
  void set_next(int32_t v) { std::memcpy(p, &v, 4); }
  void set_back(int32_t v) { std::memcpy(p + 4, &v, 4); }
  void set_x(float v) { std::memcpy(p + 8, &v, 4); }
};

inline NodeRef node(uint8_t* pool, int32_t offset) { return {pool + offset}; }

void add_crossing(int32_t* rows, uint8_t* pool, float x, int64_t y) {
  int32_t off = rows[0];
  NodeRef fresh = node(pool, off);
  fresh.set_back(0);
  fresh.set_x(x);
  int32_t& head = rows[1 + y];
  if (head == 0 || node(pool, head).x() > x) {
    if (head != 0) node(pool, head).set_back(off);
    fresh.set_next(head);
    head = off;
  } else {
    // Equal x goes after the existing ones: stop before the first strictly greater node.
    int32_t prev = head;
    for (;;) {
      int32_t nxt = node(pool, prev).next();
      if (nxt == 0 || node(pool, nxt).x() > x) break;
      prev = nxt;
    }
    fresh.set_next(node(pool, prev).next());
    node(pool, prev).set_next(off);
  }
  rows[0] = kx::wrap_add(off, 12);
}

}  // namespace
}  // namespace qrix::poly

using qrix::poly::poly_state;

// Distance in bytes between VertexBuffer components.
KXAPI int KXCALL QRIX_GetVertexBufferModulo() noexcept { return 32; }

// Binds the caller's row table and node pool.
KXAPI void KXCALL Shape_Set_Buffers(int32_t* rowTable, void* nodePool) noexcept {
  poly_state.shapeRows = rowTable;
  poly_state.shapeNodes = static_cast<uint8_t*>(nodePool);
}

// Inserts one crossing into scanline y's sorted list.
KXAPI void KXCALL Shape_AddVert(float x, int y) noexcept {
  if (!poly_state.shapeRows || !poly_state.shapeNodes) return;
  qrix::poly::add_crossing(poly_state.shapeRows, poly_state.shapeNodes, x, y);
}

// Adds the crossings of one edge with the scanlines clipTop .. clipBottom - 1.
KXAPI void KXCALL Shape_BufferEdge(float x1, float y1, float x2, float y2, int clipTop, int clipBottom) noexcept {
  int32_t* rows = poly_state.shapeRows;
  uint8_t* pool = poly_state.shapeNodes;
  if (!rows || !pool) return;
  float xt = x2, yt = y2, xb = x1, yb = y1;
  if (y1 < y2) { xt = x1; yt = y1; xb = x2; yb = y2; }
  float dy = yb - yt;
  if (dy == 0.0f) return;
  // Under one pixel high: no slope, the crossing keeps the top end's x.
  float slope = std::floor(dy) == 0.0f ? 0.0f : (xb - xt) / dy;
  int64_t first = kx::float_to_int(std::ceil(yt));
  int64_t lastEnd = kx::float_to_int(std::ceil(yb));
  float x = xt;  // the edge's x at yTop, not at the first scanline
  if (first < clipTop) {
    x += float(int32_t(clipTop - first)) * slope;
    first = clipTop;
  }
  int64_t last = std::min<int64_t>(lastEnd, clipBottom) - 1;
  for (int64_t s = first; s <= last; ++s) {
    qrix::poly::add_crossing(rows, pool, x, s);
    x += slope;
  }
}

// Fills every viewport row of the shape buffer even-odd (pairs of crossings) and empties it.
KXAPI void KXCALL QRIX_Draw_Shape_Span_Buffer(int32_t* rowHeads, int ignored, int colour, int mode) noexcept {
  using qrix::g_raster;
  uint8_t* pool = poly_state.shapeNodes;
  if (!rowHeads || !pool) return;
  const qrix::Buffer& dest = g_raster.dest;
  const qrix::Viewport vp = g_raster.vp;
  // The strip writer's run, resolved once for the whole shape.
  const qrix::RunFn run = qrix::resolve_run(dest.format, mode, qrix::Writer::Strip, g_raster.inkAlpha);
  const uint32_t native = qrix::rgb_to_native(uint32_t(colour), dest.format);
  const int bpp = qrix::bytes_per_pixel(dest.format);
  for (int32_t y = vp.y1; y < vp.y2; ++y) {
    int32_t off = rowHeads[y];
    while (off != 0) {
      qrix::poly::NodeRef a = qrix::poly::node(pool, off);
      int32_t second = a.next();
      if (second == 0) break;  // a crossing without a partner
      qrix::poly::NodeRef b = qrix::poly::node(pool, second);
      int32_t x1 = kx::float_to_int(a.x()), x2 = kx::float_to_int(b.x());
      if (x1 < vp.x2 && x2 >= vp.x1) {
        x1 = std::max(x1, vp.x1);
        x2 = std::min(x2, vp.x2);
        if (x1 < x2 && run) run(dest.row(y) + intptr_t(x1) * bpp, x2 - x1, native, g_raster.inkAlpha);
      }
      off = b.next();
    }
    rowHeads[y] = 0;
  }
}

// Red dots at both ends of the first bottom - top - 1 spans of a textured list.
KXAPI void KXCALL QRIX_DrawSpansEdges(const TexturedSpanList* list) noexcept {
  if (!list) return;
  const int64_t entries = int64_t(list->bottom) - list->top;
  const auto* spans = reinterpret_cast<const TexturedSpan*>(list + 1);
  for (int64_t i = 0; i + 1 < entries; ++i) {
    QRIX_Dot(spans[i].xLeft, spans[i].y, 0xFF0000, 1);
    QRIX_Dot(spans[i].xRight, spans[i].y, 0xFF0000, 1);
  }
}
