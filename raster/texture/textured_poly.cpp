// Textured polygons and sprite polygons and quads: PolyVerts through the textured span producer
// into the span pipeline.
#include "kx_qrix.h"
#include "poly/poly_fill.h"
#include "texture/span_pipeline.h"
#include "texture/texel_format.h"
#include "texture/textured_spans.h"

namespace {

using qrix::poly::poly_state;
using qrix::g_raster;

// The polygon over the first n slots; 0 when nothing could be drawn (null record or texture).
int draw_polygon(SurfaceDesc* texture, int n, TexelPipeline* record, int32_t centre) {
  if (!record || !qrix::texel::usable_texture(texture) || n < 2 || n > 8) return 0;
  qrix::poly::PolyVerts& v = poly_state.verts;
  const qrix::poly::ScanClip clip = qrix::poly::viewport_clip();
  if (qrix::poly::classify(qrix::poly::poly_bounds(n, v.x, v.y), clip) == qrix::poly::ClipClass::Rejected) return 1;
  qrix::poly::clamp_texel_coordinates(v, n, texture->width, texture->height);
  qrix::SpanRecord* spans = qrix::poly::span_room(clip);
  if (!spans) return 1;
  const int count = qrix::poly::textured_spans(n, v, centre, record->gouraud != 0, clip, spans);
  // Coordinates clamped into the texture interpolate inside it, while vertex value x 65536 fits.
  const bool inside = texture->width <= 32767 && texture->height <= 32767;
  qrix::texel::draw_textured_spans(g_raster.dest, texture, spans, count, record, inside);
  return 1;
}

void set_corner(int i, int x, int y, int u, int v) {
  qrix::poly::PolyVerts& p = poly_state.verts;
  p.x[i] = x, p.y[i] = y, p.u[i] = u, p.v[i] = v;
}

// Split 0: one quad over slots 0 to 3; 1: triangles 0 1 2 and 0 2 3; else nothing.
int draw_sprite_quad(SurfaceDesc* texture, TexelPipeline* record, int split) {
  if (split == 0) return QRIX_DrawSpritePoly(texture, 4, record);
  if (split != 1) return 0;
  qrix::poly::PolyVerts& p = poly_state.verts;
  const qrix::poly::PolyVerts corners = p;
  QRIX_DrawSpritePoly(texture, 3, record);
  for (int i = 1; i <= 2; ++i) {
    set_corner(i, corners.x[i + 1], corners.y[i + 1], corners.u[i + 1], corners.v[i + 1]);
    p.colour[i] = corners.colour[i + 1];
  }
  return QRIX_DrawSpritePoly(texture, 3, record);
}

}  // namespace

// Textured polygon over the first n vertex slots.
KXAPI void KXCALL QRIX_DrawTexturedPoly(SurfaceDesc* texture, int n, TexelPipeline* record) noexcept {
  draw_polygon(texture, n, record, 0);
}

// Textured triangle.
KXAPI void KXCALL QRIX_TriT(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                            int x2, int y2, int u2, int v2, TexelPipeline* record) noexcept {
  set_corner(0, x0, y0, u0, v0);
  set_corner(1, x1, y1, u1, v1);
  set_corner(2, x2, y2, u2, v2);
  draw_polygon(texture, 3, record, 0);
}

// Textured quadrilateral.
KXAPI void KXCALL QRIX_QuadT(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1,
                             int x2, int y2, int u2, int v2, int x3, int y3, int u3, int v3,
                             TexelPipeline* record) noexcept {
  set_corner(0, x0, y0, u0, v0);
  set_corner(1, x1, y1, u1, v1);
  set_corner(2, x2, y2, u2, v2);
  set_corner(3, x3, y3, u3, v3);
  draw_polygon(texture, 4, record, 0);
}

// Sprite polygon: texture coordinates address texel centres.
KXAPI int KXCALL QRIX_DrawSpritePoly(SurfaceDesc* texture, int n, TexelPipeline* record) noexcept {
  return draw_polygon(texture, n, record, 0x8000);
}

// Sprite quad, as one polygon or two triangles.
KXAPI int KXCALL QRIX_DrawSpriteQuad(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int x1, int y1, int u1,
                                     int v1, int x2, int y2, int u2, int v2, int x3, int y3, int u3, int v3,
                                     TexelPipeline* record, int split) noexcept {
  if (split != 0 && split != 1) return 0;
  set_corner(0, x0, y0, u0, v0);
  set_corner(1, x1, y1, u1, v1);
  set_corner(2, x2, y2, u2, v2);
  set_corner(3, x3, y3, u3, v3);
  return draw_sprite_quad(texture, record, split);
}

// Sprite quad with a colour per corner.
KXAPI int KXCALL QRIX_DrawSpriteRGBQuad(SurfaceDesc* texture, int x0, int y0, int u0, int v0, int c0, int x1,
                                        int y1, int u1, int v1, int c1, int x2, int y2, int u2, int v2, int c2,
                                        int x3, int y3, int u3, int v3, int c3, TexelPipeline* record,
                                        int split) noexcept {
  if (split != 0 && split != 1) return 0;
  set_corner(0, x0, y0, u0, v0);
  set_corner(1, x1, y1, u1, v1);
  set_corner(2, x2, y2, u2, v2);
  set_corner(3, x3, y3, u3, v3);
  int32_t* c = poly_state.verts.colour;
  c[0] = c0, c[1] = c1, c[2] = c2, c[3] = c3;
  return draw_sprite_quad(texture, record, split);
}
