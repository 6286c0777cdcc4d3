// Textured span production from the shared scan converter.
#include "texture/textured_spans.h"
#include <algorithm>
#include "poly/poly_fill.h"

namespace qrix::poly {
namespace {

using qrix::SpanRecord;

// Turns a polygon into one record per visible row, holding its x range, the texture coordinates at
// the left end with their per-pixel steps and, when shaded, packed colours for both ends.
// textured_spans bounds and classifies the polygon, returns 0 for a rejected one and picks one of
// four instantiations, so clipping and colour work is compiled in just where needed. The scan
// walker then calls the lambda with a row's left and right edges, and a row that turns out empty
// writes no record.
template <bool HClip, bool Shaded>
int spans(int n, const PolyVerts& verts, const PolyBounds& b, int32_t centre, const ScanClip& clip, SpanRecord* out) {
  int count = 0;
  scan_walk(n, verts.x, verts.y, b, TexelAttributes<Shaded>{&verts, centre}, &clip,
            [&](int32_t y, const auto& L, const auto& R) {
              int32_t l, r;
              int32_t u = L.a[0], v = L.a[1];
              if (!attribute_span_ends<HClip>(L.x, R.x, clip, l, r)) return;
              // Taken over the full width before the clip cuts l and r, so clipping leaves the
              // gradient alone: u rising by 655360 over 10 pixels steps 65536, one texel each.
              const int32_t du = kx::wrap_sub(R.a[0], u) / (r - l), dv = kx::wrap_sub(R.a[1], v) / (r - l);
              int32_t cl[3] = {}, cr[3] = {};
              if constexpr (Shaded) {
                for (int c = 0; c < 3; ++c) cl[c] = L.a[2 + c], cr[c] = R.a[2 + c];
              }
              if constexpr (HClip) {
                // Must run while l and r still hold the unclipped range, which the lines below
                // overwrite.
                if (Shaded) clip_colour_ends(cl, cr, l, r, clip);
                if (l < clip.x1) {
                  u = kx::wrap_add(u, kx::wrap_mul(du, clip.x1 - l));
                  v = kx::wrap_add(v, kx::wrap_mul(dv, clip.x1 - l));
                  l = clip.x1;
                }
                r = std::min(r, clip.x2);
                if (r <= l) return;
              }
              SpanRecord& s = out[count++];
              s.y = y;
              s.xLeft = l;
              s.xRight = r;
              s.uLeft = u;
              s.vLeft = v;
              s.uStep = du;
              s.vStep = dv;
              s.colourLeft = Shaded ? pack_rgb(cl[0], cl[1], cl[2]) : 0;
              s.colourRight = Shaded ? pack_rgb(cr[0], cr[1], cr[2]) : 0;
            });
  return count;
}

}  // namespace

int textured_spans(int n, const PolyVerts& verts, int32_t centre, bool shaded, const ScanClip& clip,
                   SpanRecord* out) {
  const PolyBounds b = poly_bounds(n, verts.x, verts.y);
  const ClipClass cls = classify(b, clip);
  if (cls == ClipClass::Rejected) return 0;
  if (cls == ClipClass::HClip)
    return shaded ? spans<true, true>(n, verts, b, centre, clip, out) : spans<true, false>(n, verts, b, centre, clip, out);
  return shaded ? spans<false, true>(n, verts, b, centre, clip, out) : spans<false, false>(n, verts, b, centre, clip, out);
}

void clamp_texel_coordinates(PolyVerts& verts, int n, int32_t width, int32_t height) {
  for (int i = 0; i < n; ++i) {
    verts.u[i] = std::clamp(verts.u[i], 0, width - 1);
    verts.v[i] = std::clamp(verts.v[i], 0, height - 1);
  }
}

}  // namespace qrix::poly
