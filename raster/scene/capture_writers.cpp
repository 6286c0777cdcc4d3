// Capture record writers: each stores its kind's fields and leaves every other word alone, so
// a caller may keep its own data in the fields a kind does not use.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kx_qrix.h"
#include "numeric.h"

// Fills scene records in memory the caller supplies: a 60-byte header followed directly by an
// array of 40-byte vertices. A typical writer returns on a null record, stamps the header through
// begin, stores its own header fields and box, then places vertices through at. Nothing here
// allocates or checks room, so the caller must provide 60 + 40 x count bytes. The polygon writers
// take their box from the stored vertices, so that step has to come last. The closing functions
// work on a finished record, a single vertex or a plain float array.
static_assert(sizeof(SceneRecord) == 60 && sizeof(SceneVertex) == 40, "header and vertex sizes are shared");
// The extra fields are not numbered in memory order: extra2 sits at 8, before extra1 at 12. The
// four box words fill 36 to 51, right up to count at 52.
static_assert(offsetof(SceneRecord, kind) == 2 && offsetof(SceneRecord, callerValue) == 4 &&
                  offsetof(SceneRecord, extra2) == 8 && offsetof(SceneRecord, extra1) == 12 &&
                  offsetof(SceneRecord, mode) == 16 && offsetof(SceneRecord, extra3) == 20 &&
                  offsetof(SceneRecord, extra4) == 24 && offsetof(SceneRecord, boxX1) == 36 &&
                  offsetof(SceneRecord, count) == 52 && offsetof(SceneRecord, extra7) == 56,
              "header offsets");
static_assert(offsetof(SceneVertex, xs) == 12 && offsetof(SceneVertex, colour) == 24 && offsetof(SceneVertex, u) == 32,
              "vertex offsets");

namespace {

// The first vertex starts at byte 60 and the second at byte 100, which holds only while the two
// sizes asserted above do.
SceneVertex* vertices(SceneRecord* r) { return reinterpret_cast<SceneVertex*>(r + 1); }

// Leaves callerValue, the extra fields and the box alone, so a writer that skips one of them keeps
// the caller's word. It must run before past, which reads count.
void begin(SceneRecord* r, int kind, int count, int mode) {
  r->inUse = 1;
  r->kind = uint16_t(kind);
  r->count = count;
  r->mode = mode;
}

// Stores the position in both coordinate pairs and returns the vertex so that a colour or texture
// position can be chained on. The vertex's other words keep their contents, and i is not checked
// against count.
SceneVertex& at(SceneRecord* r, int i, int x, int y) {
  SceneVertex& v = vertices(r)[i];
  v.x = v.xs = x;
  v.y = v.ys = y;
  return v;
}

// Takes 64-bit edges so that callers can form sums such as x + w without signed overflow; the
// store then keeps the low 32 bits. Corners are written as given, so ordering them is the caller's
// job.
void box(SceneRecord* r, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  r->boxX1 = int32_t(x1), r->boxY1 = int32_t(y1), r->boxX2 = int32_t(x2), r->boxY2 = int32_t(y2);
}

// The polygon kinds' box, only when asked for with flag 2.
void polygon_box(SceneRecord* r, int n, int flag) {
  // With another flag value the four box words keep what they held before.
  if (flag != 2) return;
  const SceneVertex* v = vertices(r);
  // Starting from vertex 0 means n must be at least 1. Vertices (10,5), (2,9), (7,1) give the box
  // 2,1 to 10,9, with nothing added to the far edges.
  int32_t x1 = v[0].x, y1 = v[0].y, x2 = v[0].x, y2 = v[0].y;
  for (int i = 1; i < n; ++i) {
    x1 = std::min(x1, v[i].x), x2 = std::max(x2, v[i].x);
    y1 = std::min(y1, v[i].y), y2 = std::max(y2, v[i].y);
  }
  box(r, x1, y1, x2, y2);
}

// The address just behind the last vertex: 140 bytes from r for two vertices, 100 for one.
void* past(SceneRecord* r) { return vertices(r) + r->count; }

}  // namespace

KXAPI void KXCALL Scene_Write_Capture_SpriteNC(SceneRecord* r, int a, int x, int y, int callerValue) noexcept {
  if (!r) return;
  // Set by hand instead of through begin, because this kind has no mode argument and must leave
  // the mode word alone. Box and vertex colour also stay as they were.
  r->inUse = 1, r->kind = SCENE_SPRITE_NC, r->count = 1;
  r->extra1 = a, r->callerValue = callerValue;
  at(r, 0, x, y);
}

KXAPI void KXCALL Scene_Write_Capture_Dot(SceneRecord* r, int mode, float x, float y, float, int colour) noexcept {
  if (!r) return;
  begin(r, SCENE_DOT, 1, mode);
  // Rounding down first keeps negative positions in the right pixel: -0.5 becomes -1, where plain
  // truncation would give 0.
  const int32_t ix = int32_t(kx::float_to_int(std::floor(x))), iy = int32_t(kx::float_to_int(std::floor(y)));
  // The far edges are exclusive, so a dot at (3.7, -0.5) has the box 3,-1 to 4,0. Widening before
  // the + 1 avoids overflow at the largest coordinate.
  box(r, ix, iy, int64_t(ix) + 1, int64_t(iy) + 1);
  at(r, 0, ix, iy).colour = colour;
}

KXAPI void KXCALL Scene_Write_Capture_Box(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int,
                                          int colour) noexcept {
  if (!r) return;
  begin(r, SCENE_BOX, 2, mode);
  // Each axis is ordered by itself, so (10,2)-(4,8) becomes (4,2)-(10,8), and both the box and
  // vertex 0 start at the smaller coordinates.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  box(r, x1, y1, x2, y2);
  at(r, 0, x1, y1).colour = colour;
  // Only vertex 0 carries the colour; this vertex's colour word is not written.
  at(r, 1, x2, y2);
}

KXAPI void KXCALL Scene_Write_Capture_ShadeBox(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int, int c1,
                                               int c2, int c3, int c4) noexcept {
  if (!r) return;
  begin(r, SCENE_SHADE_BOX, 4, mode);
  // The swaps move coordinates but not colours: c1 belongs to the smallest x and y whichever
  // corner the caller named first. The vertices then run round the outline, c2 at (x2, y1), c3 at
  // (x2, y2), c4 at (x1, y2).
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  box(r, x1, y1, x2, y2);
  at(r, 0, x1, y1).colour = c1;
  at(r, 1, x2, y1).colour = c2;
  at(r, 2, x2, y2).colour = c3;
  at(r, 3, x1, y2).colour = c4;
}

namespace {
// Circles and ellipses: the centre with the colour, then the corner (x + rx, y + ry).
void write_round(SceneRecord* r, int kind, int mode, int x, int y, int callerValue, int rx, int ry, int colour) {
  begin(r, kind, 2, mode);
  r->callerValue = callerValue;
  // Centre (50,40) with radii 10 and 5 gives the box 40,35 to 60,45 and, below, vertex 1 at
  // (60,45). The radii are not stored separately; they are the difference between the two
  // vertices.
  box(r, int64_t(x) - rx, int64_t(y) - ry, int64_t(x) + rx, int64_t(y) + ry);
  at(r, 0, x, y).colour = colour;
  // These sums are made in 32 bits, so they go through wrap_add and not a plain signed +, whose
  // overflow is undefined.
  at(r, 1, kx::wrap_add(x, rx), kx::wrap_add(y, ry));
}
}  // namespace

KXAPI void KXCALL Scene_Write_Capture_Circle(SceneRecord* r, int mode, int x, int y, int callerValue, int radius,
                                             int colour) noexcept {
  if (r) write_round(r, SCENE_CIRCLE, mode, x, y, callerValue, radius, radius, colour);
}

KXAPI void KXCALL Scene_Write_Capture_Ellipse(SceneRecord* r, int mode, int x, int y, int callerValue, int rx, int ry,
                                              int colour) noexcept {
  if (r) write_round(r, SCENE_ELLIPSE, mode, x, y, callerValue, rx, ry, colour);
}

KXAPI void* KXCALL Scene_Write_Capture_Line(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int callerValue,
                                            int colour) noexcept {
  if (!r) return nullptr;
  begin(r, SCENE_LINE, 2, mode);
  r->callerValue = callerValue;
  at(r, 0, x1, y1).colour = colour;
  at(r, 1, x2, y2);
  // No box is stored for a line. The result points just behind its second vertex.
  return past(r);
}

// b, c, d at offsets 24, 28, 32 (extra4 to extra6) as the shape's readers take them; offset 20 is not written.
KXAPI void KXCALL Scene_Write_Capture_Shape(SceneRecord* r, int mode, int a, int x, int y, int callerValue, int b, int c,
                                            int d, int colour) noexcept {
  if (!r) return;
  begin(r, SCENE_SHAPE, 1, mode);
  r->callerValue = callerValue, r->extra1 = a;
  r->extra4 = b, r->extra5 = c, r->extra6 = d;
  at(r, 0, x, y).colour = colour;
}

KXAPI void KXCALL Scene_Write_Capture_Image(SceneRecord* r, int mode, int a, int x, int y, int callerValue, int w,
                                            int h) noexcept {
  if (!r) return;
  begin(r, SCENE_IMAGE, 1, mode);
  r->callerValue = callerValue, r->extra1 = a;
  // Width and height survive only as the distance between the box edges; no field holds them
  // directly.
  box(r, x, y, int64_t(x) + w, int64_t(y) + h);
  at(r, 0, x, y);
}

KXAPI void KXCALL Scene_Write_Capture_ImageBB(SceneRecord* r, int mode, int a, int b, int x, int y, int callerValue,
                                              int w, int h) noexcept {
  if (!r) return;
  begin(r, SCENE_IMAGE_BB, 1, mode);
  // Here a goes to extra2 and b to extra1, whereas the plain image writer puts its a in extra1.
  r->callerValue = callerValue, r->extra2 = a, r->extra1 = b;
  box(r, x, y, int64_t(x) + w, int64_t(y) + h);
  at(r, 0, x, y);
}

KXAPI void KXCALL Scene_Write_Capture_Image_AlphaBlend(SceneRecord* r, int mode, int a, int x, int y, int callerValue,
                                                       int b, int w, int h) noexcept {
  if (!r) return;
  begin(r, SCENE_IMAGE_ALPHA_BLEND, 1, mode);
  r->callerValue = callerValue, r->extra1 = a, r->extra7 = b;
  box(r, x, y, int64_t(x) + w, int64_t(y) + h);
  at(r, 0, x, y);
}

KXAPI void* KXCALL Scene_Write_Capture_Text(SceneRecord* r, int mode, int a, int, int, int x, int y, int callerValue,
                                            int w, int h, int colour) noexcept {
  if (!r) return nullptr;
  begin(r, SCENE_TEXT, 1, mode);
  r->callerValue = callerValue, r->extra2 = a;
  // The three unnamed arguments are dropped; only a, the position, the size and the colour reach
  // the record.
  box(r, x, y, int64_t(x) + w, int64_t(y) + h);
  at(r, 0, x, y).colour = colour;
  return past(r);
}

KXAPI void KXCALL Scene_Write_Capture_Tri(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int x3, int y3, int,
                                          int colour, int boxFlag) noexcept {
  if (!r) return;
  begin(r, SCENE_TRI, 3, mode);
  at(r, 0, x1, y1).colour = colour;
  at(r, 1, x2, y2).colour = colour;
  at(r, 2, x3, y3).colour = colour;
  // Reads the positions back from the record, so all three vertices must be stored by now.
  polygon_box(r, 3, boxFlag);
}

KXAPI void KXCALL Scene_Write_Capture_TriG(SceneRecord* r, int mode, int x1, int y1, int c1, int x2, int y2, int c2,
                                           int x3, int y3, int c3, int, int boxFlag) noexcept {
  if (!r) return;
  begin(r, SCENE_TRI_G, 3, mode);
  at(r, 0, x1, y1).colour = c1;
  at(r, 1, x2, y2).colour = c2;
  at(r, 2, x3, y3).colour = c3;
  polygon_box(r, 3, boxFlag);
}

namespace {
// Leaves the vertex colour alone, so textured kinds keep whatever the caller had there.
void textured_vertex(SceneRecord* r, int i, int x, int y, int u, int v) {
  SceneVertex& s = at(r, i, x, y);
  s.u = u, s.v = v;
}
}  // namespace

KXAPI void KXCALL Scene_Write_Capture_TriT(SceneRecord* r, int mode, int x1, int y1, int u1, int v1, int x2, int y2,
                                           int u2, int v2, int x3, int y3, int u3, int v3, int, int texture,
                                           int boxFlag) noexcept {
  if (!r) return;
  // Textured triangles and quads share one kind, and count, 3 or 4, is what tells them apart.
  begin(r, SCENE_POLY_T, 3, mode);
  r->extra1 = texture;
  textured_vertex(r, 0, x1, y1, u1, v1);
  textured_vertex(r, 1, x2, y2, u2, v2);
  textured_vertex(r, 2, x3, y3, u3, v3);
  polygon_box(r, 3, boxFlag);
}

KXAPI void KXCALL Scene_Write_Capture_QuadT(SceneRecord* r, int mode, int x1, int y1, int u1, int v1, int x2, int y2,
                                            int u2, int v2, int x3, int y3, int u3, int v3, int x4, int y4, int u4,
                                            int v4, int, int texture, int boxFlag) noexcept {
  if (!r) return;
  begin(r, SCENE_POLY_T, 4, mode);
  r->extra1 = texture;
  textured_vertex(r, 0, x1, y1, u1, v1);
  textured_vertex(r, 1, x2, y2, u2, v2);
  textured_vertex(r, 2, x3, y3, u3, v3);
  textured_vertex(r, 3, x4, y4, u4, v4);
  polygon_box(r, 4, boxFlag);
}

KXAPI void KXCALL Scene_Write_Capture_Quad(SceneRecord* r, int mode, int x1, int y1, int x2, int y2, int x3, int y3,
                                           int x4, int y4, int, int colour, int boxFlag) noexcept {
  if (!r) return;
  begin(r, SCENE_QUAD, 4, mode);
  // The corners keep the caller's order, unlike the box kinds, and each one carries the colour.
  at(r, 0, x1, y1).colour = colour;
  at(r, 1, x2, y2).colour = colour;
  at(r, 2, x3, y3).colour = colour;
  at(r, 3, x4, y4).colour = colour;
  polygon_box(r, 4, boxFlag);
}

KXAPI void KXCALL Scene_Write_Capture_QuadG(SceneRecord* r, int mode, int x1, int y1, int c1, int x2, int y2, int c2,
                                            int x3, int y3, int c3, int x4, int y4, int c4, int,
                                            int boxFlag) noexcept {
  if (!r) return;
  begin(r, SCENE_QUAD_G, 4, mode);
  at(r, 0, x1, y1).colour = c1;
  at(r, 1, x2, y2).colour = c2;
  at(r, 2, x3, y3).colour = c3;
  at(r, 3, x4, y4).colour = c4;
  polygon_box(r, 4, boxFlag);
}

KXAPI void KXCALL Scene_Write_Capture_GouraudStripH(SceneRecord* r, int mode, int x1, int c1, int x2, int c2, int y,
                                                    int) noexcept {
  if (!r) return;
  begin(r, SCENE_GOURAUD_STRIP_H, 2, mode);
  // Only the box is ordered; the vertices keep the caller's order so that each colour stays with
  // its end. With x1 = 20, x2 = 5, y = 7 the box is 5,7 to 20,8 while vertex 0 stays at x 20 with
  // c1.
  box(r, std::min(x1, x2), y, std::max(x1, x2), int64_t(y) + 1);
  at(r, 0, x1, y).colour = c1;
  at(r, 1, x2, y).colour = c2;
}

KXAPI void KXCALL Scene_Write_Capture_GouraudStripV(SceneRecord* r, int mode, int y1, int c1, int y2, int c2, int x,
                                                    int) noexcept {
  if (!r) return;
  begin(r, SCENE_GOURAUD_STRIP_V, 2, mode);
  box(r, x, std::min(y1, y2), int64_t(x) + 1, std::max(y1, y2));
  at(r, 0, x, y1).colour = c1;
  // The second vertex lies one column to the right, on the box's far edge; the textured vertical
  // strip keeps both vertices at x.
  at(r, 1, kx::wrap_add(x, 1), y2).colour = c2;
}

KXAPI void KXCALL Scene_Write_Capture_TextureStripH(SceneRecord* r, int mode, int x1, int u1, int v1, int x2, int u2,
                                                    int v2, int y, int, int texture) noexcept {
  if (!r) return;
  begin(r, SCENE_TEXTURE_STRIP_H, 2, mode);
  r->extra1 = texture;
  box(r, std::min(x1, x2), y, std::max(x1, x2), int64_t(y) + 1);
  textured_vertex(r, 0, x1, y, u1, v1);
  textured_vertex(r, 1, x2, y, u2, v2);
}

KXAPI void KXCALL Scene_Write_Capture_TextureStripV(SceneRecord* r, int mode, int y1, int u1, int v1, int y2, int u2,
                                                    int v2, int x, int, int texture) noexcept {
  if (!r) return;
  begin(r, SCENE_TEXTURE_STRIP_V, 2, mode);
  r->extra1 = texture;
  box(r, x, std::min(y1, y2), int64_t(x) + 1, std::max(y1, y2));
  textured_vertex(r, 0, x, y1, u1, v1);
  textured_vertex(r, 1, x, y2, u2, v2);
}

KXAPI SceneRecord* KXCALL Scene_Poke_Bounding_Box(SceneRecord* r, int x1, int y1, int x2, int y2) noexcept {
  if (!r) return nullptr;
  // Orders the corners and replaces only the box, so it can follow a writer that stored none.
  box(r, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
  return r;
}

KXAPI void KXCALL Scene_Poke_Edge_Vectors(float* out, float x1, float y1, float x2, float y2) noexcept {
  if (!out) return;
  // (a, b) is the edge turned by a quarter: from (0,0) to (3,4) it is (-4, 3), with length 5.
  // Doubles keep the squares from overflowing for large float inputs.
  const double a = double(y1) - y2, b = double(x2) - x1;
  const double len = std::sqrt(a * a + b * b);
  float nx = 0, ny = 0;
  // Two equal points leave both normals zero instead of dividing by zero.
  if (len != 0) {
    // The length is rounded to float before dividing, which can change the last bits of the
    // normals.
    const double l = float(len);
    nx = float(a / l), ny = float(b / l);
  }
  // Edge, unit normal, opposite normal: the example gives 3, 4, -0.8, 0.6, 0.8, -0.6. The edge
  // keeps its full length, and out needs room for six floats.
  const float v[6] = {x2 - x1, y2 - y1, nx, ny, -nx, -ny};
  std::copy(v, v + 6, out);
}

// Sets both coordinate pairs of one vertex, as at does, for callers that hold a vertex pointer and
// not a record.
KXAPI SceneVertex* KXCALL SceneVert_iXYcombined(SceneVertex* v, int x, int y) noexcept {
  if (!v) return nullptr;
  v->x = v->xs = x;
  v->y = v->ys = y;
  return v;
}

// Accepted for callers that set 3D vertices; this library keeps none.
KXAPI void KXCALL SceneVert_iXYZ(SceneVertex*, int, int, int, int, int, int, int, int, int, int, int, int) noexcept {}
KXAPI void KXCALL SceneVert_iTransXYZ(SceneVertex*, int, int, int, int, int, int, int, int, int, int, int,
                                      int) noexcept {}
KXAPI void KXCALL SceneVert_iXYZUV(SceneVertex*, int, int, int, int, int, int, int, int, int, int, int, int, int,
                                   int) noexcept {}
