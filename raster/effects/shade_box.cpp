// The four-corner gradient box: 16.16 edge accumulators down the left and right sides, one
// Gouraud span per row.
#include <algorithm>
#include "core/writers.h"
#include "effects.h"

using namespace qrix;

namespace {

// Three 16.16 channel accumulators (red, green, blue).
struct Edge {
  int64_t acc[3], step[3];
  Edge(uint32_t top, uint32_t bottom, int64_t h) {
    for (int i = 0; i < 3; ++i) {
      const int64_t t = (top >> (16 - 8 * i)) & 0xFF, b = (bottom >> (16 - 8 * i)) & 0xFF;
      acc[i] = t * 65536;
      step[i] = (b - t) * 65536 / h;  // truncating toward zero
    }
  }
  void advance(int64_t rows) {
    for (int i = 0; i < 3; ++i) acc[i] += step[i] * rows;
  }
};

// The colour at offset k from the left edge of a row of width w, packed 0x00RRGGBB.
int32_t colour_at(const Edge& l, const Edge& r, int64_t w, int64_t k) {
  uint32_t c = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t step = (r.acc[i] - l.acc[i]) / w;
    c |= uint32_t(((l.acc[i] + step * k) >> 16) & 0xFF) << (16 - 8 * i);
  }
  return int32_t(c);
}

}  // namespace

// A bilinear gradient box, clipped to the viewport; corners given in reverse order keep their
// colours at the points they were given for. Bottom and right corner colours are approached,
// never reached.
KXAPI void KXCALL QRIX_ShadeBox(int x1, int y1, int x2, int y2, int colourTopLeft, int colourTopRight,
                                int colourBottomRight, int colourBottomLeft, int flags) noexcept {
  uint32_t tl = uint32_t(colourTopLeft), tr = uint32_t(colourTopRight);
  uint32_t br = uint32_t(colourBottomRight), bl = uint32_t(colourBottomLeft);
  if (x1 > x2) std::swap(x1, x2), std::swap(tl, tr), std::swap(bl, br);
  if (y1 > y2) std::swap(y1, y2), std::swap(tl, bl), std::swap(tr, br);
  const Viewport& vp = g_raster.vp;
  if (x1 > vp.x2 || x2 < vp.x1 || y1 > vp.y2 || y2 < vp.y1) return;
  const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
  if (w < 1 || h < 1) return;
  Edge left(tl, bl, h), right(tr, br, h);
  const int xs = std::max(x1, vp.x1), xe = std::min(x2, vp.x2);
  int y = y1;
  if (y1 < vp.y1) left.advance(int64_t(vp.y1) - y1), right.advance(int64_t(vp.y1) - y1), y = vp.y1;
  const int yEnd = std::min(y2, vp.y2);
  if (yEnd <= y) return;
  SpanRecord* spans = get_span_scratch(yEnd - y);
  if (!spans) return;
  int n = 0;
  for (; y < yEnd; ++y, ++n) {
    SpanRecord& s = spans[n];
    s.y = y;
    s.xLeft = xs;
    s.xRight = xe;
    s.colourLeft = colour_at(left, right, w, int64_t(xs) - x1);
    s.colourRight = colour_at(left, right, w, int64_t(xe) - x1);
    left.advance(1), right.advance(1);
  }
  const int mode = flags & 0xFFF0;
  write_gouraud_spans(g_raster.dest, spans, n, mode ? mode : DM_SOLID);
}
