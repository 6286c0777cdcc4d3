// Boxes, circles and ellipses: outlines through the line and pixel writers, fills as span
// lists built from the quarter-circle table.
#include "draw_flags.h"
#include <algorithm>
#include <utility>
#include "numeric.h"
#include "pixel.h"
#include "writers.h"

using namespace qrix;
using kx::wrap_add;
using kx::wrap_mul;
using kx::wrap_sub;

namespace {

// Half-width at offset k (0 <= k < r) of an extent s along an axis of extent r.
int half_width(int k, int r, int s) {
  const int idx = wrap_mul(k, 16384) / r;
  const int t = idx >= 0 && idx < kQuarterCircleSize ? g_raster.quarterCircle[idx] : 0;
  return wrap_mul(t, s) >> 14;
}

// -1 outside the viewport, 1 wholly inside, 0 crossing its edge.
int classify(int cx, int cy, int rx, int ry) {
  const Viewport& v = g_raster.vp;
  if (wrap_add(cx, rx) < v.x1 || wrap_sub(cx, rx) > v.x2 || wrap_add(cy, ry) < v.y1 || wrap_sub(cy, ry) > v.y2) return -1;
  // A negative radius turns the box inside out, which would pass for inside: take the clipped path.
  if (rx < 0 || ry < 0) return 0;
  if (wrap_sub(cx, rx) >= v.x1 && wrap_add(cx, rx) < v.x2 && wrap_sub(cy, ry) >= v.y1 && wrap_add(cy, ry) < v.y2) return 1;
  return 0;
}

int fill_mode(int flags) { return kx::draw_mode(flags, DM_SOLID); }

// The smallest range holding the parts of [a1, b1] and [a2, b2] that lie in [lo, hi]
// (first > last when neither has any). Each part is clipped on its own, so an interval lying
// wholly below lo does not stretch the range down to lo.
struct Range { int first, last; };
Range hull_within(int64_t a1, int64_t b1, int64_t a2, int64_t b2, int64_t lo, int64_t hi) {
  if (lo > hi) return Range{0, -1};  // a negative radius: no offsets (the start values would cross)
  int64_t first = hi + 1, last = lo - 1;
  for (auto [a, b] : {std::pair{a1, b1}, std::pair{a2, b2}}) {
    a = std::max(a, lo), b = std::min(b, hi);
    if (a <= b) first = std::min(first, a), last = std::max(last, b);
  }
  return first <= last ? Range{int(first), int(last)} : Range{0, -1};
}

// Offsets k in [0, r) with c + k or c - k inside [lo, hi): the only ones a clipped outline
// can draw, so a huge shape around the viewport costs no more than the viewport.
Range offsets_meeting(int c, int r, int lo, int hi) {
  return hull_within(int64_t(lo) - c, int64_t(hi) - 1 - c, int64_t(c) - hi + 1, int64_t(c) - lo, 0, int64_t(r) - 1);
}

// Calls put(x, y) for every point of the outline, coinciding points each time they occur.
// With clip set, offsets whose points all lie outside the viewport are skipped.
template <class Put> void ellipse_points(int cx, int cy, int rx, int ry, bool clip, Put put) {
  const Viewport& v = g_raster.vp;
  const Range rows = clip ? offsets_meeting(cy, ry, v.y1, v.y2) : Range{0, ry - 1};
  for (int k = rows.first; k <= rows.last; ++k) {
    const int w = half_width(k, ry, rx);
    const int above = wrap_sub(cy, k), below = wrap_add(cy, k);  // far-off centres wrap, as widths do
    put(wrap_sub(cx, w), above), put(wrap_add(cx, w), above), put(wrap_sub(cx, w), below), put(wrap_add(cx, w), below);
  }
  const Range cols = clip ? offsets_meeting(cx, rx, v.x1, v.x2) : Range{0, rx - 1};
  for (int k = cols.first; k <= cols.last; ++k) {
    const int h = half_width(k, rx, ry);
    const int left = wrap_sub(cx, k), right = wrap_add(cx, k);
    put(left, wrap_sub(cy, h)), put(right, wrap_sub(cy, h)), put(left, wrap_add(cy, h)), put(right, wrap_add(cy, h));
  }
}

// Mode-0 outline: plain stores, each point tested against the viewport when crossing it.
void open_plain(int cx, int cy, int rx, int ry, int colour, int cls) {
  const Buffer& b = g_raster.dest;
  const PixelFn put = resolve_pixel(b.format, DM_SOLID, 255);
  if (!put) return;
  const uint32_t c = rgb_to_native(uint32_t(colour), b.format);
  const int bpp = bytes_per_pixel(b.format);
  const Viewport vp = g_raster.vp;
  ellipse_points(cx, cy, rx, ry, cls != 1, [&](int x, int y) {
    if (cls == 1 || vp.inside(x, y)) put(b.row(y) + x * bpp, c, 255);
  });
}

void open_shape(int cx, int cy, int rx, int ry, int colour, int flags) {
  const int cls = classify(cx, cy, rx, ry);
  if (cls < 0) return;
  if ((flags & DM_MASK) == 0) {
    open_plain(cx, cy, rx, ry, colour, cls);
    return;
  }
  // Direct drawing takes a native colour, the clipped path (through QRIX_Dot) an RGB one.
  const int c = cls ? int(rgb_to_native(uint32_t(colour), g_raster.dest.format)) : colour;
  QRIX_OpenEllipseFX(cx, cy, rx, ry, c, flags, cls);
}

}  // namespace

// Outlined (bit 0) or filled (bit 1) box, clipped to the viewport.
KXAPI void KXCALL QRIX_Box(int x1, int y1, int x2, int y2, int colour, int flags) noexcept {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Viewport vp = g_raster.vp;
  if (x1 >= vp.x2 || x2 < vp.x1 || y1 >= vp.y2 || y2 < vp.y1) return;
  const int mode = flags & DM_MASK;
  if (flags & SHAPE_OUTLINE) {
    const int lineMode = kx::draw_mode(flags, DM_SOLID_1);
    // Blending horizontal lines leave out their right end point, so reach one further.
    int right = lineMode == DM_SOLID_1 ? x2 : wrap_add(x2, 1);
    if (right >= vp.x2) right = vp.x2 - 1;
    const int left = std::max(x1, vp.x1);
    if (left < right) {
      if (y1 >= vp.y1) QRIX_WriteLine(left, y1, right, y1, colour, lineMode);
      if (vp.y1 <= y2 && y2 < vp.y2) QRIX_WriteLine(left, y2, right, y2, colour, lineMode);
    }
    const int top = std::max(wrap_add(y1, 1), vp.y1), bottom = std::min(wrap_sub(y2, 1), vp.y2 - 1);
    if (top < bottom) {
      if (vp.x1 <= x1 && x1 < vp.x2) QRIX_WriteLine(x1, top, x1, bottom, colour, lineMode);
      if (vp.x1 <= x2 && x2 < vp.x2) QRIX_WriteLine(x2, top, x2, bottom, colour, lineMode);
    }
  } else if (flags & SHAPE_FILLED) {
    x1 = std::max(x1, vp.x1), x2 = std::min(x2, vp.x2);
    y1 = std::max(y1, vp.y1), y2 = std::min(y2, vp.y2);
    const Buffer& b = g_raster.dest;
    const uint32_t c = rgb_to_native(uint32_t(colour), b.format);
    if (mode == 0) {
      fill_rect(b, x1, y1, x2, y2, c);
      return;
    }
    if (y2 <= y1 || x2 <= x1) return;
    SpanRecord* s = get_span_scratch(y2 - y1);
    if (!s) return;
    for (int y = y1; y < y2; ++y) s[y - y1].y = y, s[y - y1].xLeft = x1, s[y - y1].xRight = x2;
    write_flat_spans(b, s, y2 - y1, c, mode);
  }
}

// Circle: outline with flags bit 0, else filled.
KXAPI void KXCALL QRIX_Circle(int cx, int cy, int r, int colour, int flags) noexcept {
  if (flags & SHAPE_OUTLINE) {
    QRIX_OpenCircle(cx, cy, r, colour, flags);
    return;
  }
  QRIX_Ellipse(cx, cy, r, r, colour, flags);
}

// Ellipse: outline with flags bit 0, else filled (unclipped form when wholly inside).
KXAPI void KXCALL QRIX_Ellipse(int cx, int cy, int rx, int ry, int colour, int flags) noexcept {
  if (flags & SHAPE_OUTLINE) {
    QRIX_OpenEllipse(cx, cy, rx, ry, colour, flags);
    return;
  }
  const int cls = classify(cx, cy, rx, ry);
  if (cls < 0) return;
  const int c = int(rgb_to_native(uint32_t(colour), g_raster.dest.format));
  const int f = flags ? flags : SHAPE_FILLED;
  if (cls == 0) QRIX_FilledEllipse(cx, cy, rx, ry, c, f);
  else QRIX_FilledEllipseNC(cx, cy, rx, ry, c, f);
}

// Circle outline.
KXAPI void KXCALL QRIX_OpenCircle(int cx, int cy, int r, int colour, int flags) noexcept {
  open_shape(cx, cy, r, r, colour, flags);
}

// Ellipse outline (drawn on every format, format 5 included).
KXAPI void KXCALL QRIX_OpenEllipse(int cx, int cy, int rx, int ry, int colour, int flags) noexcept {
  open_shape(cx, cy, rx, ry, colour, flags);
}

// Ellipse outline with a draw mode: direct pixels (native colour, no test) or clipped dots.
KXAPI void KXCALL QRIX_OpenEllipseFX(int cx, int cy, int rx, int ry, int colour, int flags, int direct) noexcept {
  const int mode = flags & DM_MASK;
  if (!mode) return;
  if (direct) {
    const Buffer& b = g_raster.dest;
    const int alpha = g_raster.inkAlpha;
    const PixelFn put = resolve_pixel(b.format, mode, alpha);
    if (!put) return;
    const int bpp = bytes_per_pixel(b.format);
    ellipse_points(cx, cy, rx, ry, false, [&](int x, int y) { put(b.row(y) + x * bpp, uint32_t(colour), alpha); });
  } else {
    ellipse_points(cx, cy, rx, ry, true, [&](int x, int y) { QRIX_Dot(x, y, colour, mode); });
  }
}

// Filled ellipse clipped to the viewport: rows cy - ry + 2 .. cy + ry - 1.
KXAPI void KXCALL QRIX_FilledEllipse(int cx, int cy, int rx, int ry, int nativeColour, int flags) noexcept {
  if (rx < 1 || ry < 2) return;
  const Viewport vp = g_raster.vp;
  if (vp.y2 <= vp.y1) return;
  // Only offsets whose rows (cy + k or cy - k + 1) meet the viewport; each row occurs once.
  const Range ks = hull_within(int64_t(vp.y1) - cy, int64_t(vp.y2) - 1 - cy, int64_t(cy) + 2 - vp.y2,
                               int64_t(cy) + 1 - vp.y1, 1, int64_t(ry) - 1);
  const int64_t lo = ks.first, hi = ks.last;
  if (lo > hi) return;
  const int64_t maxRecords = std::min<int64_t>(2 * (hi - lo + 1), 2 * (int64_t(vp.y2) - vp.y1));
  if (maxRecords > INT32_MAX) return;
  SpanRecord* s = get_span_scratch(int(maxRecords));
  if (!s) return;
  int n = 0;
  for (int k = int(lo); k <= int(hi); ++k) {
    const int w = half_width(k, ry, rx);
    int left = wrap_sub(cx, w), right = wrap_add(cx, w);
    if (left >= vp.x2 || right <= vp.x1) continue;
    left = std::max(left, vp.x1), right = std::min(right, vp.x2);
    const int rows[2] = {wrap_add(cy, k), wrap_add(wrap_sub(cy, k), 1)};
    for (int y : rows)
      if (y >= vp.y1 && y < vp.y2 && n < maxRecords) s[n].y = y, s[n].xLeft = left, s[n].xRight = right, ++n;
  }
  if (n) write_flat_spans(g_raster.dest, s, n, uint32_t(nativeColour), fill_mode(flags));
}

// Filled ellipse without clipping: rows cy - ry + 1 .. cy + ry - 2.
KXAPI void KXCALL QRIX_FilledEllipseNC(int cx, int cy, int rx, int ry, int nativeColour, int flags) noexcept {
  if (rx < 1 || ry < 1 || ry > INT32_MAX / 2) return;
  SpanRecord* s = get_span_scratch(2 * ry - 1);
  if (!s) return;
  int n = 0;
  for (int k = ry; k >= 1; --k, ++n) {
    const int w = half_width(k, ry, rx);
    s[n].y = cy - k, s[n].xLeft = cx - w, s[n].xRight = cx + w;
  }
  for (int k = 1; k < ry; ++k, ++n) {
    const int w = half_width(k, ry, rx);
    s[n].y = cy + k - 1, s[n].xLeft = cx - w, s[n].xRight = cx + w;
  }
  write_flat_spans(g_raster.dest, s, n, uint32_t(nativeColour), fill_mode(flags));
}
