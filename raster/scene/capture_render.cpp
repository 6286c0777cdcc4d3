// Rendering of capture records through a camera: world (xs, ys) minus the camera plus the
// viewport's top-left corner, then the rasteriser entry of the record's kind.
#include <cstdint>
#include <cstdlib>

#include "core/state.h"
#include "kx_qrix.h"
#include "numeric.h"
#include "poly/poly_fill.h"
#include "poly/poly_state.h"

namespace {

using qrix::g_raster;

// The vertices lie directly behind the record header, so r + 1 is the first of them. r must not be
// null, and how many follow is not checked here.
const SceneVertex* vertices(const SceneRecord* r) { return reinterpret_cast<const SceneVertex*>(r + 1); }

struct Screen {
  int32_t x, y;
};

// The arithmetic wraps, so extreme world coordinates do not run into signed overflow; x = 500,
// camX = 300 and a viewport starting at 10 give 210.
Screen to_screen(int32_t x, int32_t y, int camX, int camY) {
  return {kx::wrap_add(kx::wrap_sub(x, camX), g_raster.vp.x1), kx::wrap_add(kx::wrap_sub(y, camY), g_raster.vp.y1)};
}
Screen to_screen(const SceneVertex& v, int camX, int camY) { return to_screen(v.xs, v.ys, camX, camY); }

// Strictly overlapping the viewport.
bool on_screen(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  // Touching an edge is not enough: a box with x2 equal to vp.x1 is off screen. The corners must
  // come in order, as they are not sorted here. The 64-bit parameters let callers pass centre plus
  // or minus radius without overflow.
  const qrix::Viewport& vp = g_raster.vp;
  return y2 > vp.y1 && y1 < vp.y2 && x2 > vp.x1 && x1 < vp.x2;
}

// The record's vertices translated into the polygon slots; false when the count is no polygon.
bool load_polygon(const SceneRecord* r, int camX, int camY, bool colours, bool uv) {
  // Checked before any write, so a refused record leaves the eight slots as they were.
  if (r->count < 2 || r->count > 8) return false;
  qrix::poly::PolyVerts& pv = qrix::poly::poly_state.verts;
  const SceneVertex* v = vertices(r);
  for (int i = 0; i < r->count; ++i) {
    const Screen s = to_screen(v[i], camX, camY);
    pv.x[i] = s.x, pv.y[i] = s.y;
    if (colours) pv.colour[i] = v[i].colour;
    if (uv) pv.u[i] = v[i].u, pv.v[i] = v[i].v;
  }
  return true;
}

}  // namespace

// Tests the record's stored box rather than its vertices; a null record counts as not visible.
KXAPI int KXCALL Scene_Render_Check_Object_Visible(const SceneRecord* r, int camX, int camY) noexcept {
  if (!r) return 0;
  const Screen a = to_screen(r->boxX1, r->boxY1, camX, camY), b = to_screen(r->boxX2, r->boxY2, camX, camY);
  return on_screen(a.x, a.y, b.x, b.y) ? 1 : 0;
}

KXAPI void KXCALL Scene_Render_Captured_Box(const SceneRecord* r, int camX, int camY) noexcept {
  if (!r) return;
  const Screen a = to_screen(vertices(r)[0], camX, camY), b = to_screen(vertices(r)[1], camX, camY);
  if (on_screen(a.x, a.y, b.x, b.y)) QRIX_Box(a.x, a.y, b.x, b.y, vertices(r)[0].colour, r->mode);
}

KXAPI void KXCALL Scene_Render_Captured_ShadeBox(const SceneRecord* r, int camX, int camY) noexcept {
  if (!r) return;
  const SceneVertex* v = vertices(r);
  // Vertices 0 and 2 give the box; 1 and 3 supply only their colours.
  const Screen a = to_screen(v[0], camX, camY), b = to_screen(v[2], camX, camY);
  if (on_screen(a.x, a.y, b.x, b.y))
    QRIX_ShadeBox(a.x, a.y, b.x, b.y, v[0].colour, v[1].colour, v[2].colour, v[3].colour, r->mode);
}

KXAPI void KXCALL Scene_Render_Captured_Circle(const SceneRecord* r, int camX, int camY) noexcept {
  if (!r) return;
  const Screen c = to_screen(vertices(r)[0], camX, camY), e = to_screen(vertices(r)[1], camX, camY);
  // The radius is the horizontal distance from the centre to vertex 1, whose y plays no part.
  // Camera and viewport offsets cancel out: world x 100 and 130 give 30. llabs lets vertex 1 lie
  // left of the centre.
  const int64_t rad = std::llabs(int64_t(e.x) - c.x);
  if (on_screen(c.x - rad, c.y - rad, c.x + rad, c.y + rad))
    QRIX_Circle(c.x, c.y, int32_t(rad), vertices(r)[0].colour, r->mode);
}

KXAPI void KXCALL Scene_Render_Captured_Ellipse(const SceneRecord* r, int camX, int camY) noexcept {
  if (!r) return;
  const Screen c = to_screen(vertices(r)[0], camX, camY), e = to_screen(vertices(r)[1], camX, camY);
  // Unlike the circle, vertex 1 sets both radii: a centre at (100, 100) and a vertex at (130, 80)
  // give 30 and 20.
  const int64_t rx = std::llabs(int64_t(e.x) - c.x), ry = std::llabs(int64_t(e.y) - c.y);
  if (on_screen(c.x - rx, c.y - ry, c.x + rx, c.y + ry))
    QRIX_Ellipse(c.x, c.y, int32_t(rx), int32_t(ry), vertices(r)[0].colour, r->mode);
}

KXAPI void KXCALL Scene_Render_Captured_Polygon(const SceneRecord* r, int camX, int camY) noexcept {
  // No on_screen test is needed, since the fill itself rejects polygons outside the viewport. The
  // colour is taken from vertex 0, and the slots' colours stay untouched.
  if (r && load_polygon(r, camX, camY, false, false))
    qrix::poly::fill_flat_polygon(r->count, uint32_t(vertices(r)[0].colour), r->mode);
}

KXAPI void KXCALL Scene_Render_Captured_PolygonG(const SceneRecord* r, int camX, int camY) noexcept {
  if (r && load_polygon(r, camX, camY, true, false)) QRIX_DrawGouraudPoly(r->count, r->mode);
}

KXAPI void KXCALL Scene_Render_Captured_PolygonT(const SceneRecord* r, int camX, int camY, SurfaceDesc* texture,
                                                 TexelPipeline* record) noexcept {
  // Loads u and v but leaves the slots' colours alone; a null record or a count outside 2 to 8
  // draws nothing.
  if (r && load_polygon(r, camX, camY, false, true)) QRIX_DrawTexturedPoly(texture, r->count, record);
}

namespace {

// A strip record's two ends on screen; the row strips test a.y, the column strips a.x.
struct StripEnds {
  const SceneVertex* v;
  Screen a, b;
  // The row range is half-open, so a.y equal to vp.y2 is out. endMayTouch matters only for b.x
  // equal to vp.x1: kept when true, dropped when false. b.y is not looked at, and a is expected to
  // be the left end.
  bool row_in(bool endMayTouch) const {
    const qrix::Viewport& vp = g_raster.vp;
    return vp.y1 <= a.y && a.y < vp.y2 && (endMayTouch ? b.x >= vp.x1 : b.x > vp.x1) && a.x < vp.x2;
  }
  // Here a is expected to be the upper end and b.x is not looked at; a strip whose lower end only
  // touches the viewport's top edge is out.
  bool column_in() const {
    const qrix::Viewport& vp = g_raster.vp;
    return a.y < vp.y2 && b.y > vp.y1 && vp.x1 <= a.x && a.x < vp.x2;
  }
};

// Reads two vertices without looking at the count, so r must be non-null and hold both.
StripEnds strip_ends(const SceneRecord* r, int camX, int camY) {
  const SceneVertex* v = vertices(r);
  return {v, to_screen(v[0], camX, camY), to_screen(v[1], camX, camY)};
}

}  // namespace

KXAPI void KXCALL Scene_Render_Captured_GouraudStripH(const SceneRecord* r, int camX, int camY) noexcept {
  if (!r) return;
  const StripEnds s = strip_ends(r, camX, camY);
  if (s.row_in(false)) QRIX_HoriGouraudStrip(s.a.x, s.v[0].colour, s.b.x, s.v[1].colour, s.a.y);
}

KXAPI void KXCALL Scene_Render_Captured_GouraudStripV(const SceneRecord* r, int camX, int camY) noexcept {
  if (!r) return;
  const StripEnds s = strip_ends(r, camX, camY);
  if (s.column_in()) QRIX_VertGouraudStrip(s.a.y, s.v[0].colour, s.b.y, s.v[1].colour, s.a.x);
}

// The texture strip passes on an end x on the viewport's left edge, as its Gouraud twin does not.
KXAPI void KXCALL Scene_Render_Captured_TextureStripH(const SceneRecord* r, int camX, int camY,
                                                      SurfaceDesc* texture) noexcept {
  if (!r) return;
  const StripEnds s = strip_ends(r, camX, camY);
  // Texel coordinates come straight from the vertices; the camera moves only screen positions.
  if (s.row_in(true)) QRIX_HoriTextureStrip(texture, s.a.x, s.v[0].u, s.v[0].v, s.b.x, s.v[1].u, s.v[1].v, s.a.y);
}

KXAPI void KXCALL Scene_Render_Captured_TextureStripV(const SceneRecord* r, int camX, int camY,
                                                      SurfaceDesc* texture) noexcept {
  if (!r) return;
  const StripEnds s = strip_ends(r, camX, camY);
  // Columns have no touching variant, so this uses the same test as the Gouraud column.
  if (s.column_in()) QRIX_VertTextureStrip(texture, s.a.y, s.v[0].u, s.v[0].v, s.b.y, s.v[1].u, s.v[1].v, s.a.x);
}
