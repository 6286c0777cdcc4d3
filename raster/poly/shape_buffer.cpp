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

namespace qrix::poly {
namespace {

// Row y's crossings in pairs, truncated and clipped to x1 .. x2; span(l, r) for each pair that
// keeps some width. A crossing without a partner ends the row. The row is emptied after.
template <class Span>
void take_row_pairs(int32_t* rowHeads, uint8_t* pool, int32_t y, int32_t x1, int32_t x2, Span span) {
  int32_t off = rowHeads[y];
  while (off != 0) {
    NodeRef a = node(pool, off);
    int32_t second = a.next();
    if (second == 0) break;
    NodeRef b = node(pool, second);
    int32_t l = kx::float_to_int(a.x()), r = kx::float_to_int(b.x());
    if (l < x2 && r >= x1) {
      l = std::max(l, x1);
      r = std::min(r, x2);
      if (l < r) span(l, r);
    }
    off = b.next();
  }
  rowHeads[y] = 0;
}

}  // namespace
}  // namespace qrix::poly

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
  for (int32_t y = vp.y1; y < vp.y2; ++y)
    qrix::poly::take_row_pairs(rowHeads, pool, y, vp.x1, vp.x2, [&](int32_t l, int32_t r) {
      if (run) run(dest.row(y) + intptr_t(l) * bpp, r - l, native, g_raster.inkAlpha);
    });
}

// The shape buffer's rows yTop .. yBottom - 1 as a collision list clipped to xMin .. xMax,
// emptying them as the fill does; returns the entry count.
KXAPI int KXCALL CreateSpanCollision_ShapeSpanBuffer(FilledSpanList* out, int xMin, int yTop, int xMax, int yBottom,
                                                     int32_t* rowTable, int ignored) noexcept {
  if (!out) return 0;
  *out = FilledSpanList{0, yTop, yBottom};
  uint8_t* pool = poly_state.shapeNodes;
  if (!rowTable || !pool) return 0;
  auto* e = reinterpret_cast<FilledSpan*>(out + 1);
  int32_t count = 0;
  for (int32_t y = yTop; y < yBottom; ++y)
    qrix::poly::take_row_pairs(rowTable + 1, pool, y, xMin, xMax, [&](int32_t l, int32_t r) {
      *e++ = FilledSpan{y, l, r};
      ++count;
    });
  out->count = count;
  return count;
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
