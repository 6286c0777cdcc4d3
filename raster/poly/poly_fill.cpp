// Flat and Gouraud polygons: scan conversion into the span scratch, then the span-list writers.
#include "draw_flags.h"
#include <algorithm>
#include <climits>

#include "core/state.h"
#include "core/writers.h"
#include "kx_qrix.h"
#include "poly/poly_fill.h"
#include "poly/poly_state.h"
#include "poly/scan_convert.h"

namespace qrix::poly {
namespace {

using qrix::g_raster;
using qrix::SpanRecord;

// The red, green and blue channels of PolyVerts colour, each as channel x 65536.
struct RgbAttributes {
  // Passed to scan_walk as the attribute set, this makes both chains Chain<3>, the type the line
  // callback must accept.
  static constexpr int count = 3;
  const int32_t* colour;
  // The shift is 16, 8 or 0 for a = 0, 1 or 2; colour 0x00FF8000 with a = 1 gives 0x80, returned
  // as 0x800000.
  int32_t value(int a, int i) const { return int32_t(((uint32_t(colour[i]) >> (16 - 8 * a)) & 255) << 16); }
};


// Writes one record for each scanline that keeps some width and returns how many; empty lines take
// no slot, so the records stay dense and in increasing y. HClip must match the ClipClass of b,
// since the false variant does not clamp to the clip's sides.
template <bool HClip>
int flat_spans(int n, const PolyBounds& b, const ScanClip& clip, SpanRecord* out) {
  const PolyVerts& v = poly_state.verts;
  int count = 0;
  scan_walk(n, v.x, v.y, b, NoAttributes{}, &clip, [&](int32_t y, const Chain<0>& L, const Chain<0>& R) {
    int32_t l, r;
    if (!flat_span_ends<HClip>(L.x, R.x, clip, l, r)) return;
    SpanRecord& s = out[count++];
    s.y = y;
    s.xLeft = l;
    s.xRight = r;
  });
  return count;
}

// Same walk as flat_spans, but each record also carries the colours at its two ends.
template <bool HClip>
int gouraud_spans(int n, const PolyBounds& b, const ScanClip& clip, SpanRecord* out) {
  const PolyVerts& v = poly_state.verts;
  int count = 0;
  scan_walk(n, v.x, v.y, b, RgbAttributes{v.colour}, &clip, [&](int32_t y, const Chain<3>& L, const Chain<3>& R) {
    int32_t l, r;
    // Copies, because clipping moves these colours to the span's ends while the chains must go on
    // stepping from the unclipped edge values.
    int32_t cl[3] = {L.a[0], L.a[1], L.a[2]}, cr[3] = {R.a[0], R.a[1], R.a[2]};
    if (!attribute_span_ends<HClip>(L.x, R.x, clip, l, r)) return;
    if constexpr (HClip) {
      // Must run before l and r are clamped: the step is the colour change over the unclipped
      // width, which the check above keeps at 1 or more, so the divisor is not zero. With l = -10,
      // r = 30, red 0 to 40 and a clip of 0 to 20, red becomes 10 to 30.
      clip_colour_ends(cl, cr, l, r, clip);
      l = std::max(l, clip.x1);
      r = std::min(r, clip.x2);
      // A span ending exactly on clip.x1 passes attribute_span_ends, as r >= x1 holds there, and
      // turns empty only after the clamp.
      if (r <= l) return;
    }
    SpanRecord& s = out[count++];
    s.y = y;
    s.xLeft = l;
    s.xRight = r;
    s.colourLeft = pack_rgb(cl[0], cl[1], cl[2]);
    s.colourRight = pack_rgb(cr[0], cr[1], cr[2]);
  });
  return count;
}

}  // namespace

ScanClip viewport_clip() {
  const qrix::Viewport& vp = g_raster.vp;
  return {vp.x1, vp.y1, vp.x2, vp.y2};
}

// Room for every viewport scanline: 2 x vpY2 as the span producers ask, and never fewer than
// the viewport's height (a viewport starting above row 0 has more rows than vpY2).
SpanRecord* span_room(const ScanClip& c) {
  // In 64 bits so that doubling y2 cannot overflow; y1 = -100 and y2 = 50 give max(100, 150) = 150
  // records.
  int64_t want = std::max<int64_t>(2 * int64_t(c.y2), int64_t(c.y2) - c.y1);
  if (want > INT_MAX / int64_t(sizeof(SpanRecord))) return nullptr;
  return qrix::get_span_scratch(int(std::max<int64_t>(want, 1)));
}

int polygon_mode(int mode) { return kx::draw_mode(mode, DM_SOLID); }

void fill_flat_polygon(int n, uint32_t rgb, int mode) {
  if (n < 2 || n > 8) return;
  const ScanClip clip = viewport_clip();
  const PolyBounds b = poly_bounds(n, poly_state.verts.x, poly_state.verts.y);
  const ClipClass cls = classify(b, clip);
  if (cls == ClipClass::Rejected) return;
  SpanRecord* spans = span_room(clip);
  if (!spans) return;
  // Rejected has returned already, so what is not HClip is Inside and can use the floor variant
  // without clamping.
  int count = cls == ClipClass::HClip ? flat_spans<true>(n, b, clip, spans) : flat_spans<false>(n, b, clip, spans);
  // Flat records hold no colour, so the single colour goes to the writer, converted to the
  // destination's format.
  if (count > 0)
    qrix::write_flat_spans(g_raster.dest, spans, count, qrix::rgb_to_native(rgb, g_raster.dest.format),
                           polygon_mode(mode));
}

void fill_gouraud_polygon(int n, int mode) {
  if (n < 2 || n > 8) return;
  const ScanClip clip = viewport_clip();
  const PolyBounds b = poly_bounds(n, poly_state.verts.x, poly_state.verts.y);
  const ClipClass cls = classify(b, clip);
  if (cls == ClipClass::Rejected) return;
  SpanRecord* spans = span_room(clip);
  if (!spans) return;
  int count =
      cls == ClipClass::HClip ? gouraud_spans<true>(n, b, clip, spans) : gouraud_spans<false>(n, b, clip, spans);
  if (count > 0) qrix::write_gouraud_spans(g_raster.dest, spans, count, polygon_mode(mode));
}

}  // namespace qrix::poly

using qrix::poly::poly_state;

namespace {
// The flat entry points use this overload, so colours set earlier stay in their slots.
void set_vertex(int i, int x, int y) {
  poly_state.verts.x[i] = x;
  poly_state.verts.y[i] = y;
}
void set_vertex(int i, int x, int y, int c) {
  set_vertex(i, x, y);
  poly_state.verts.colour[i] = c;
}
}  // namespace

// Flat triangle.
KXAPI void KXCALL QRIX_Tri(int x0, int y0, int x1, int y1, int x2, int y2, int colour, int mode) noexcept {
  set_vertex(0, x0, y0);
  set_vertex(1, x1, y1);
  set_vertex(2, x2, y2);
  qrix::poly::fill_flat_polygon(3, uint32_t(colour), mode);
}

// Flat quadrilateral.
KXAPI void KXCALL QRIX_Quad(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3, int colour,
                            int mode) noexcept {
  set_vertex(0, x0, y0);
  set_vertex(1, x1, y1);
  set_vertex(2, x2, y2);
  set_vertex(3, x3, y3);
  qrix::poly::fill_flat_polygon(4, uint32_t(colour), mode);
}

// Gouraud triangle.
KXAPI void KXCALL QRIX_TriG(int x0, int y0, int c0, int x1, int y1, int c1, int x2, int y2, int c2,
                            int mode) noexcept {
  set_vertex(0, x0, y0, c0);
  set_vertex(1, x1, y1, c1);
  set_vertex(2, x2, y2, c2);
  qrix::poly::fill_gouraud_polygon(3, mode);
}

// Gouraud quadrilateral.
KXAPI void KXCALL QRIX_QuadG(int x0, int y0, int c0, int x1, int y1, int c1, int x2, int y2, int c2, int x3,
                             int y3, int c3, int mode) noexcept {
  set_vertex(0, x0, y0, c0);
  set_vertex(1, x1, y1, c1);
  set_vertex(2, x2, y2, c2);
  set_vertex(3, x3, y3, c3);
  qrix::poly::fill_gouraud_polygon(4, mode);
}

// Colours of slots 0 to 3; positions stay as the last polygon left them.
KXAPI int KXCALL QRIX_QuadSetGouraud(int c0, int c1, int c2, int c3) noexcept {
  // QRIX_DrawGouraudPoly picks these up; a Gouraud triangle or quadrilateral drawn in between
  // overwrites the slots it uses.
  int32_t* c = poly_state.verts.colour;
  c[0] = c0;
  c[1] = c1;
  c[2] = c2;
  c[3] = c3;
  return c3;
}

// Gouraud polygon over the first n vertex slots.
KXAPI void KXCALL QRIX_DrawGouraudPoly(int n, int mode) noexcept { qrix::poly::fill_gouraud_polygon(n, mode); }
