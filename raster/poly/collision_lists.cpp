// Collision span lists of shapes and textured polygons; nothing is drawn. Filled lists are
// computed in 64-bit, so coordinates far beyond the 16.16 range give exact entries.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "core/colour.h"
#include "core/state.h"
#include "kx_qrix.h"
#include "poly/scan_convert.h"

namespace {

using qrix::poly::PolyBounds;

FilledSpan* entries(FilledSpanList* out) { return reinterpret_cast<FilledSpan*>(out + 1); }
TexturedSpan* entries(TexturedSpanList* out) { return reinterpret_cast<TexturedSpan*>(out + 1); }

int32_t to_int(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// A polygon walk without attributes, in 64-bit accumulators.
struct WideOutline {
  static constexpr int count = 0;
  using Acc = int64_t;
  int32_t value(int, int) const { return 0; }
};

// u and v of a VertexBuffer at texel centres (value x 65536 + 0x8000), as sprites sample.
struct CentredUV {
  static constexpr int count = 2;
  const VertexBuffer* vb;
  int32_t value(int a, int i) const {
    return kx::wrap_add(kx::wrap_mul(a == 0 ? vb->u[i] : vb->v[i], 65536), 0x8000);
  }
};

}  // namespace

// Every walked scanline of the polygon, unclipped, also spans of no width.
KXAPI void KXCALL CreateSpanCollision_Polygon(const VertexBuffer* vb, int n, FilledSpanList* out) noexcept {
  if (!out) return;
  *out = FilledSpanList{0, 0, 0};
  if (!vb || n < 2 || n > 8) return;
  const PolyBounds b = qrix::poly::poly_bounds(n, vb->x, vb->y);
  *out = FilledSpanList{to_int(int64_t(b.maxY) - b.minY), b.minY, b.maxY};
  // All on one row: count 0, so the caller sized the list for its header only.
  if (b.maxY == b.minY) return;
  FilledSpan* e = entries(out);
  qrix::poly::scan_walk(n, vb->x, vb->y, b, WideOutline{}, nullptr, [&](int32_t y, const auto& L, const auto& R) {
    *e++ = FilledSpan{y, to_int(L.x / 65536), to_int(R.x / 65536)};
  });
}

KXAPI void KXCALL CreateSpanCollision_Line(FilledSpanList* out, int x1, int y1, int x2, int y2) noexcept {
  if (!out) return;
  // The end with the smaller x starts; for a vertical line, the second end.
  const bool firstStarts = x1 < x2;
  const int64_t xa = firstStarts ? x1 : x2, ya = firstStarts ? y1 : y2;
  const int64_t xb = firstStarts ? x2 : x1, yb = firstStarts ? y2 : y1;
  const int64_t dx = xb - xa, dy = yb - ya, ady = std::llabs(dy);
  out->top = to_int(std::min(ya, yb));
  out->bottom = to_int(std::max(ya, yb));
  FilledSpan* e = entries(out);
  if (dy == 0) {
    *e = FilledSpan{to_int(ya), to_int(xa), to_int(xb)};
    out->count = 2;
    return;
  }
  if (ady >= dx) {
    // Steep: a band two pixels wide, one entry per scanline from ya to yb inclusive.
    const int64_t step = dx * 16384 / ady, dir = dy < 0 ? -1 : 1;
    int64_t x = xa * 16384 + 8192;
    for (int64_t y = ya;; y += dir) {
      const int64_t col = x / 16384;
      *e++ = FilledSpan{to_int(y), to_int(col), to_int(col + 2)};
      x += step;
      if (y == yb) break;
    }
    out->count = to_int(ady);
    return;
  }
  // Shallow: runs of pixels per row, closed when the row changes.
  const int64_t step = dy * 16384 / dx;
  int64_t acc = ya * 16384 + 8192, row = acc / 16384, runStart = xa;
  int32_t count = 0;
  for (int64_t x = xa; x <= xb; ++x) {
    if (acc / 16384 != row) {
      *e++ = FilledSpan{to_int(row), to_int(runStart), to_int(x + 1)};
      ++count;
      row = acc / 16384;
      runStart = x;
    }
    acc += step;
  }
  if (runStart < xb) {
    *e++ = FilledSpan{to_int(acc / 16384), to_int(runStart), to_int(xb + 3)};
    ++count;
  }
  out->count = count;
}

// Two entries per step from the centre outwards (below, then above): not in scanline order.
KXAPI void KXCALL CreateSpanCollision_Ellipse(FilledSpanList* out, int cx, int cy, int rx, int ry) noexcept {
  if (!out) return;
  out->top = to_int(int64_t(cy) + 1 - ry);
  out->bottom = to_int(int64_t(cy) + ry);
  FilledSpan* e = entries(out);
  int32_t count = 0;
  const int32_t* q = qrix::g_raster.quarterCircle;
  for (int64_t i = 1; i < ry; ++i) {
    const int64_t k = i * 16384 / ry;
    const int64_t w = (int64_t(q[k]) * rx) >> 14;
    const int32_t l = to_int(cx - w), r = to_int(cx + w);
    *e++ = FilledSpan{to_int(cy + i), l, r};
    *e++ = FilledSpan{to_int(cy - i + 1), l, r};
    count += 2;
  }
  out->count = count;
}

KXAPI FilledSpan* KXCALL CreateSpanCollision_Rect(FilledSpanList* out, int x1, int y1, int x2, int y2) noexcept {
  if (!out) return nullptr;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  *out = FilledSpanList{to_int(int64_t(y2) - y1), y1, y2};
  FilledSpan* e = entries(out);
  for (int64_t y = y1; y < y2; ++y) *e++ = FilledSpan{to_int(y), x1, x2};
  return e;
}

// The sprite's spans with their texel-centred texture coordinates, against the source buffer.
KXAPI void KXCALL QRIX_SpanBufferCollisionPolygon(const VertexBuffer* vb, int n, TexturedSpanList* out,
                                                  int maskColour) noexcept {
  if (!out) return;
  const qrix::Buffer& src = qrix::g_raster.src;
  *out = TexturedSpanList{0, 0, src.pixels, src.format, src.pitch,
                          int32_t(qrix::convert_for_format(uint32_t(maskColour), src.format))};
  TexturedSpan* e = entries(out);
  const auto finish = [&] { *e = TexturedSpan{}; };
  // A bad count or no source: the header and the zero entry, an empty list for the comparisons.
  if (!vb || n < 2 || n > 8 || !src.pixels) return finish();
  const PolyBounds b = qrix::poly::poly_bounds(n, vb->x, vb->y);
  out->top = b.minY;
  out->bottom = b.maxY;
  // All on one row: no scanlines, room for the zero entry only.
  if (b.maxY != b.minY) {
    qrix::poly::scan_walk(n, vb->x, vb->y, b, CentredUV{vb}, nullptr, [&](int32_t y, const auto& L, const auto& R) {
      *e++ = TexturedSpan{y, L.x / 65536, L.a[0], L.a[1], R.x / 65536, R.a[0], R.a[1]};
    });
  }
  finish();
}
