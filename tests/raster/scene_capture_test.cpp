// Scene capture: the words each writer stores (and leaves), visibility, edge vectors, and
// rendering equal to calling the rasteriser with the translated coordinates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "kx_qrix.h"
#include "poly_canvas.h"

namespace {

// Fill pattern for a fresh record. A word that still holds it after a writer has run counts as
// untouched, so no expected value in the tables may equal it.
constexpr int32_t kOld = 0x0BADF00D;
// 15 header words, then room for four vertices of 10 words each, the most that any case here
// writes. The last index is V(3, 9) = 15 + 30 + 9 = 54.
constexpr int kWords = 15 + 10 * 4;

// Raw words that start out as kOld, viewed as a scene record through r(). The vector owns the
// storage, so the pointer from r() is good only while this object lives and w keeps its size.
struct Record {
  std::vector<int32_t> w = std::vector<int32_t>(kWords, kOld);
  SceneRecord* r() { return reinterpret_cast<SceneRecord*>(w.data()); }
};

// Word index of vertex i's field f (0 x, 1 y, 3 x', 4 y', 6 colour, 8 u, 9 v).
constexpr int V(int i, int f) { return 15 + 10 * i + f; }
// Word indices into the header, not byte offsets. kBox is the first of four consecutive words, 9
// to 12, in the order x1, y1, x2, y2. The shape case addresses words 6, 7 and 8 directly, and no
// case expects a store to word 5.
constexpr int kHead = 0, kCaller = 1, kExtra2 = 2, kExtra1 = 3, kMode = 4, kBox = 9, kCount = 13, kExtra7 = 14;

// One row of the writer table. The call takes the record as a parameter because the loop runs it
// twice, first on a real record and then on null.
struct WriterCase {
  const char* what;
  std::function<void(SceneRecord*)> write;
  std::map<int, int32_t> stored;  // every other word stays as it was
};

// Expected first word: the kind in the upper 16 bits and 1 in the lower 16. Kind 27 gives
// 0x001B0001.
int32_t head(int kind) { return int32_t(uint32_t(kind) << 16 | 1); }

// A position is expected twice, in x, y and again in x', y'. vert(1, 9, 8) therefore yields words
// 25 and 28 holding 9, and words 26 and 29 holding 8. Fields 2, 5 and 7 of a vertex are in no
// table row, so they must stay untouched.
std::map<int, int32_t> vert(int i, int x, int y) { return {{V(i, 0), x}, {V(i, 1), y}, {V(i, 3), x}, {V(i, 4), y}}; }
// Joins the partial expectations of a row. map::insert keeps the entry already there, so if two
// parts named the same word the earlier part would win; the rows rely on their parts having no
// word in common.
std::map<int, int32_t> merge(std::initializer_list<std::map<int, int32_t>> parts) {
  std::map<int, int32_t> out;
  for (const auto& p : parts) out.insert(p.begin(), p.end());
  return out;
}
// Takes the corners exactly as they should be stored and does no sorting, so a row whose writer
// gets reversed corners must pass the ordered ones here.
std::map<int, int32_t> box(int x1, int y1, int x2, int y2) {
  return {{kBox, x1}, {kBox + 1, y1}, {kBox + 2, x2}, {kBox + 3, y2}};
}

// Compares whole records instead of just the expected fields, so a writer that stores a word
// belonging to another kind fails as surely as one that forgets its own.
TEST(SceneCapture, WritersStoreTheirKindsFieldsOnly) {
  // Expected values are worked out by hand. The dot rounds down, so -0.5 becomes -1 and its box
  // runs from (3, -1) to (4, 0). The circle at (20, 30) with radius 4 has box 16, 26, 24, 34 and
  // keeps centre plus radius, (24, 34), as its second vertex. The horizontal strip from 9 to 2
  // sorts its box but leaves its vertices in call order. For triangles and quads, a last argument
  // of 2 stores the box, while 0, 1 and 3 leave it alone.
  const WriterCase cases[] = {
      {"sprite", [](SceneRecord* r) { Scene_Write_Capture_SpriteNC(r, 77, 5, 6, 9); },
       merge({{{kHead, head(1)}, {kExtra1, 77}, {kCaller, 9}, {kCount, 1}}, vert(0, 5, 6)})},
      {"dot rounded down", [](SceneRecord* r) { Scene_Write_Capture_Dot(r, 16, 3.7f, -0.5f, 8.0f, 0x123456); },
       merge({{{kHead, head(2)}, {kMode, 16}, {kCount, 1}, {V(0, 6), 0x123456}}, box(3, -1, 4, 0), vert(0, 3, -1)})},
      {"box ordered", [](SceneRecord* r) { Scene_Write_Capture_Box(r, 1, 50, 40, 10, 20, 99, 0xABCDEF); },
       merge({{{kHead, head(3)}, {kMode, 1}, {kCount, 2}, {V(0, 6), 0xABCDEF}}, box(10, 20, 50, 40), vert(0, 10, 20),
              vert(1, 50, 40)})},
      {"shade box", [](SceneRecord* r) { Scene_Write_Capture_ShadeBox(r, 2, 9, 8, 1, 2, 0, 11, 22, 33, 44); },
       merge({{{kHead, head(4)}, {kMode, 2}, {kCount, 4}, {V(0, 6), 11}, {V(1, 6), 22}, {V(2, 6), 33}, {V(3, 6), 44}},
              box(1, 2, 9, 8), vert(0, 1, 2), vert(1, 9, 2), vert(2, 9, 8), vert(3, 1, 8)})},
      {"circle", [](SceneRecord* r) { Scene_Write_Capture_Circle(r, 0, 20, 30, 5, 4, 0xFF); },
       merge({{{kHead, head(5)}, {kMode, 0}, {kCaller, 5}, {kCount, 2}, {V(0, 6), 0xFF}}, box(16, 26, 24, 34),
              vert(0, 20, 30), vert(1, 24, 34)})},
      {"ellipse", [](SceneRecord* r) { Scene_Write_Capture_Ellipse(r, 1, 20, 30, 5, 4, 3, 0xFF); },
       merge({{{kHead, head(6)}, {kMode, 1}, {kCaller, 5}, {kCount, 2}, {V(0, 6), 0xFF}}, box(16, 27, 24, 33),
              vert(0, 20, 30), vert(1, 24, 33)})},
      {"line, no box", [](SceneRecord* r) { Scene_Write_Capture_Line(r, 1, 1, 2, 3, 4, 6, 7); },
       merge({{{kHead, head(7)}, {kMode, 1}, {kCaller, 6}, {kCount, 2}, {V(0, 6), 7}}, vert(0, 1, 2), vert(1, 3, 4)})},
      {"shape: b, c, d at offsets 24, 28, 32",
       [](SceneRecord* r) { Scene_Write_Capture_Shape(r, 1, 70, 3, 4, 5, 81, 82, 83, 9); },
       merge({{{kHead, head(8)}, {kMode, 1}, {kExtra1, 70}, {kCaller, 5}, {6, 81}, {7, 82}, {8, 83}, {kCount, 1},
               {V(0, 6), 9}},
              vert(0, 3, 4)})},
      {"image", [](SceneRecord* r) { Scene_Write_Capture_Image(r, 1, 70, 3, 4, 5, 10, 20); },
       merge({{{kHead, head(11)}, {kMode, 1}, {kExtra1, 70}, {kCaller, 5}, {kCount, 1}}, box(3, 4, 13, 24), vert(0, 3, 4)})},
      {"image BB", [](SceneRecord* r) { Scene_Write_Capture_ImageBB(r, 1, 70, 71, 3, 4, 5, 10, 20); },
       merge({{{kHead, head(12)}, {kMode, 1}, {kExtra2, 70}, {kExtra1, 71}, {kCaller, 5}, {kCount, 1}}, box(3, 4, 13, 24),
              vert(0, 3, 4)})},
      {"image alpha blend", [](SceneRecord* r) { Scene_Write_Capture_Image_AlphaBlend(r, 1, 70, 3, 4, 5, 72, 10, 20); },
       merge({{{kHead, head(15)}, {kMode, 1}, {kExtra1, 70}, {kExtra7, 72}, {kCaller, 5}, {kCount, 1}},
              box(3, 4, 13, 24), vert(0, 3, 4)})},
      {"text", [](SceneRecord* r) { Scene_Write_Capture_Text(r, 1, 70, 0, 0, 3, 4, 5, 10, 20, 9); },
       merge({{{kHead, head(20)}, {kMode, 1}, {kExtra2, 70}, {kCaller, 5}, {kCount, 1}, {V(0, 6), 9}}, box(3, 4, 13, 24),
              vert(0, 3, 4)})},
      {"tri, box flag 1: box left", [](SceneRecord* r) { Scene_Write_Capture_Tri(r, 1, 5, 0, 9, 8, 0, 4, 0, 7, 1); },
       merge({{{kHead, head(25)}, {kMode, 1}, {kCount, 3}, {V(0, 6), 7}, {V(1, 6), 7}, {V(2, 6), 7}}, vert(0, 5, 0),
              vert(1, 9, 8), vert(2, 0, 4)})},
      {"tri, box flag 2", [](SceneRecord* r) { Scene_Write_Capture_Tri(r, 1, 5, 0, 9, 8, 0, 4, 0, 7, 2); },
       merge({{{kHead, head(25)}, {kMode, 1}, {kCount, 3}, {V(0, 6), 7}, {V(1, 6), 7}, {V(2, 6), 7}}, box(0, 0, 9, 8),
              vert(0, 5, 0), vert(1, 9, 8), vert(2, 0, 4)})},
      {"gouraud tri", [](SceneRecord* r) { Scene_Write_Capture_TriG(r, 1, 5, 0, 11, 9, 8, 12, 0, 4, 13, 0, 2); },
       merge({{{kHead, head(26)}, {kMode, 1}, {kCount, 3}, {V(0, 6), 11}, {V(1, 6), 12}, {V(2, 6), 13}}, box(0, 0, 9, 8),
              vert(0, 5, 0), vert(1, 9, 8), vert(2, 0, 4)})},
      {"textured tri", [](SceneRecord* r) { Scene_Write_Capture_TriT(r, 1, 5, 0, 1, 2, 9, 8, 3, 4, 0, 4, 5, 6, 0, 70, 0); },
       merge({{{kHead, head(27)}, {kMode, 1}, {kExtra1, 70}, {kCount, 3}, {V(0, 8), 1}, {V(0, 9), 2}, {V(1, 8), 3},
               {V(1, 9), 4}, {V(2, 8), 5}, {V(2, 9), 6}},
              vert(0, 5, 0), vert(1, 9, 8), vert(2, 0, 4)})},
      {"textured quad: kind 27, four vertices",
       [](SceneRecord* r) { Scene_Write_Capture_QuadT(r, 1, 0, 0, 1, 2, 8, 0, 3, 4, 8, 8, 5, 6, 0, 8, 7, 8, 0, 70, 2); },
       merge({{{kHead, head(27)}, {kMode, 1}, {kExtra1, 70}, {kCount, 4}, {V(0, 8), 1}, {V(0, 9), 2}, {V(1, 8), 3},
               {V(1, 9), 4}, {V(2, 8), 5}, {V(2, 9), 6}, {V(3, 8), 7}, {V(3, 9), 8}},
              box(0, 0, 8, 8), vert(0, 0, 0), vert(1, 8, 0), vert(2, 8, 8), vert(3, 0, 8)})},
      {"quad", [](SceneRecord* r) { Scene_Write_Capture_Quad(r, 1, 0, 0, 8, 0, 8, 8, 0, 8, 0, 7, 3); },
       merge({{{kHead, head(30)}, {kMode, 1}, {kCount, 4}, {V(0, 6), 7}, {V(1, 6), 7}, {V(2, 6), 7}, {V(3, 6), 7}},
              vert(0, 0, 0), vert(1, 8, 0), vert(2, 8, 8), vert(3, 0, 8)})},
      {"gouraud quad", [](SceneRecord* r) { Scene_Write_Capture_QuadG(r, 1, 0, 0, 1, 8, 0, 2, 8, 8, 3, 0, 8, 4, 0, 2); },
       merge({{{kHead, head(31)}, {kMode, 1}, {kCount, 4}, {V(0, 6), 1}, {V(1, 6), 2}, {V(2, 6), 3}, {V(3, 6), 4}},
              box(0, 0, 8, 8), vert(0, 0, 0), vert(1, 8, 0), vert(2, 8, 8), vert(3, 0, 8)})},
      {"gouraud strip H", [](SceneRecord* r) { Scene_Write_Capture_GouraudStripH(r, 1, 9, 11, 2, 12, 5, 0); },
       merge({{{kHead, head(40)}, {kMode, 1}, {kCount, 2}, {V(0, 6), 11}, {V(1, 6), 12}}, box(2, 5, 9, 6), vert(0, 9, 5),
              vert(1, 2, 5)})},
      {"gouraud strip V: second vertex at x + 1",
       [](SceneRecord* r) { Scene_Write_Capture_GouraudStripV(r, 1, 9, 11, 2, 12, 5, 0); },
       merge({{{kHead, head(41)}, {kMode, 1}, {kCount, 2}, {V(0, 6), 11}, {V(1, 6), 12}}, box(5, 2, 6, 9), vert(0, 5, 9),
              vert(1, 6, 2)})},
      {"texture strip H", [](SceneRecord* r) { Scene_Write_Capture_TextureStripH(r, 1, 2, 3, 4, 9, 5, 6, 7, 0, 70); },
       merge({{{kHead, head(42)}, {kMode, 1}, {kExtra1, 70}, {kCount, 2}, {V(0, 8), 3}, {V(0, 9), 4}, {V(1, 8), 5},
               {V(1, 9), 6}},
              box(2, 7, 9, 8), vert(0, 2, 7), vert(1, 9, 7)})},
      {"texture strip V", [](SceneRecord* r) { Scene_Write_Capture_TextureStripV(r, 1, 2, 3, 4, 9, 5, 6, 7, 0, 70); },
       merge({{{kHead, head(43)}, {kMode, 1}, {kExtra1, 70}, {kCount, 2}, {V(0, 8), 3}, {V(0, 9), 4}, {V(1, 8), 5},
               {V(1, 9), 6}},
              box(7, 2, 8, 9), vert(0, 7, 2), vert(1, 7, 9)})},
  };
  for (const WriterCase& c : cases) {
    // The rows share the same expectations, so the row's name has to be attached to a failure to
    // tell which writer caused it.
    SCOPED_TRACE(c.what);
    // A new record for each row, so words stored by the previous writer cannot pass for this
    // one's.
    Record rec;
    c.write(rec.r());
    for (int i = 0; i < kWords; ++i) {
      auto it = c.stored.find(i);
      // Words missing from the row must still hold kOld, which checks stray stores and missing
      // stores in one pass.
      EXPECT_EQ(rec.w[size_t(i)], it == c.stored.end() ? kOld : it->second) << "word " << i;
    }
    c.write(nullptr);  // null records are refused by every writer
  }
  Record rec;
  // The writer returns the address just past its last vertex: two vertices for a line give word 15
  // + 20 = 35. The record is reused without a reset because only the returned pointers matter from
  // here on.
  EXPECT_EQ(Scene_Write_Capture_Line(rec.r(), 1, 0, 0, 1, 1, 0, 0), rec.w.data() + 15 + 20);
  // Text has a single vertex, so the end is at word 15 + 10 = 25.
  EXPECT_EQ(Scene_Write_Capture_Text(rec.r(), 1, 0, 0, 0, 0, 0, 0, 1, 1, 0), rec.w.data() + 15 + 10);
  // A null record gives a null result, not an offset from null.
  EXPECT_EQ(Scene_Write_Capture_Text(nullptr, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0), nullptr);
}

TEST(SceneCapture, VisibilityEdgeVectorsAndVertexSetters) {
  PolyCanvas canvas(320, 200, FMT_XRGB32);
  Record rec;
  // The corners are passed in reverse and must be stored sorted, giving the box (0, 0) to (10, 10)
  // that the visibility checks below depend on.
  Scene_Poke_Bounding_Box(rec.r(), 10, 10, 0, 0);
  EXPECT_EQ(rec.w[kBox], 0);
  EXPECT_EQ(rec.w[kBox + 3], 10);
  // Camera (100, 100) moves the box to -100..-90 on both axes, wholly outside the viewport.
  EXPECT_EQ(Scene_Render_Check_Object_Visible(rec.r(), 100, 100), 0);
  // Here the box covers -5..5, and a partial overlap is enough to count as visible.
  EXPECT_EQ(Scene_Render_Check_Object_Visible(rec.r(), 5, 5), 1);
  EXPECT_EQ(Scene_Render_Check_Object_Visible(rec.r(), 10, 0), 0) << "box x2 on the viewport's left edge";
  // Camera x 9 puts x2 at 1, one past the left edge at 0. Together with the previous check this
  // pins the test as strictly greater.
  EXPECT_EQ(Scene_Render_Check_Object_Visible(rec.r(), 9, 0), 1);
  QRIX_SetBufferViewPort(20, 20, 100, 100);
  // The box lands on (20, 20) to (30, 30). Without the added corner its x2 of 10 would lie left of
  // the viewport and the answer would be 0.
  EXPECT_EQ(Scene_Render_Check_Object_Visible(rec.r(), 0, 0), 1) << "moved by the viewport's corner";
  // x1 becomes 0 + 80 + 20 = 100, exactly the viewport's right edge, which already counts as
  // outside.
  EXPECT_EQ(Scene_Render_Check_Object_Visible(rec.r(), -80, 0), 0);

  float out[6];
  Scene_Poke_Edge_Vectors(out, 0, 0, 3, 4);
  // The output is the edge itself, then its unit normal, then the opposite normal. Edge (3, 4) has
  // length 5, so the normal is (-4/5, 3/5).
  const float want[6] = {3, 4, -0.8f, 0.6f, 0.8f, -0.6f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
  // Coinciding points have length 0, so dividing by it would produce NaN, which the exact
  // comparison below would reject.
  Scene_Poke_Edge_Vectors(out, 2, 2, 2, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0.0f) << "zero length gives a zero normal";

  SceneVertex v{};
  EXPECT_EQ(SceneVert_iXYcombined(&v, 7, -3), &v);
  EXPECT_EQ(v.x, 7);
  EXPECT_EQ(v.xs, 7);
  EXPECT_EQ(v.y, -3);
  EXPECT_EQ(v.ys, -3);
  // Snapshot taken after the combined setter, so the vertex holds non-zero positions that an
  // unwanted clear would also disturb.
  SceneVertex before = v;
  // These three setters are expected to leave the vertex alone, whatever they are given. The
  // distinct non-zero arguments make a store show up in the byte comparison.
  SceneVert_iXYZ(&v, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  SceneVert_iTransXYZ(&v, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  SceneVert_iXYZUV(&v, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
  EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0);
}

// Each render function against the rasteriser entry called with the translated points.
TEST(SceneCapture, RenderingEqualsTheDirectCall) {
  QRIX_Init_Lib();
  std::vector<uint32_t> texels(16 * 16);
  // The multiplier is odd, so all 256 texels differ even in their low 24 bits, and a wrong u or v
  // shows up as a wrong colour.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint32_t(i * 0x010305);
  // The pitch of 64 is in bytes: 16 texels of 4 bytes each.
  SurfaceDesc* tex = QRIX_AllocSurfaceDesc(FMT_XRGB32, texels.data(), 64, 16, 16);
  TexelPipeline* tpd = TPD_Alloc();
  const int camX = 30, camY = -10, vx = 8, vy = 6;  // screen = world - camera + viewport corner
  // With these numbers, world (40, 0) becomes screen (40 - 30 + 8, 0 + 10 + 6) = (18, 16).
  auto sx = [&](int x) { return x - camX + vx; };
  auto sy = [&](int y) { return y - camY + vy; };
  // write stores world coordinates, render replays them with the camera, and direct draws the same
  // figure from screen coordinates already translated by sx and sy.
  struct Case {
    const char* what;
    std::function<void(SceneRecord*)> write;
    std::function<void(const SceneRecord*)> render;
    std::function<void()> direct;
  };
  // Several figures cross the viewport on purpose of comparison too: the textured quad's lower
  // edge is at sy(30) = 46, below the limit of 44, and the horizontal Gouraud strip starts at
  // sx(25) = 3, left of 8. The shade box is written with reversed corners but drawn directly with
  // sorted ones. Strips take texture coordinates shifted left by 16 bits, whereas the textured
  // quad takes plain texel numbers.
  const Case cases[] = {
      {"box", [](SceneRecord* r) { Scene_Write_Capture_Box(r, 1, 40, 0, 70, 20, 0, 0x336699); },
       [&](const SceneRecord* r) { Scene_Render_Captured_Box(r, camX, camY); },
       [&] { QRIX_Box(sx(40), sy(0), sx(70), sy(20), 0x336699, 1); }},
      {"shade box", [](SceneRecord* r) { Scene_Write_Capture_ShadeBox(r, 64, 70, 25, 35, -5, 0, 0xFF0000, 0xFF00, 0xFF, 0x808080); },
       [&](const SceneRecord* r) { Scene_Render_Captured_ShadeBox(r, camX, camY); },
       [&] { QRIX_ShadeBox(sx(35), sy(-5), sx(70), sy(25), 0xFF0000, 0xFF00, 0xFF, 0x808080, 64); }},
      {"circle", [](SceneRecord* r) { Scene_Write_Capture_Circle(r, 1, 50, 10, 0, 9, 0xFF8000); },
       [&](const SceneRecord* r) { Scene_Render_Captured_Circle(r, camX, camY); },
       [&] { QRIX_Circle(sx(50), sy(10), 9, 0xFF8000, 1); }},
      {"ellipse", [](SceneRecord* r) { Scene_Write_Capture_Ellipse(r, 0, 50, 10, 0, 12, 5, 0x00FF80); },
       [&](const SceneRecord* r) { Scene_Render_Captured_Ellipse(r, camX, camY); },
       [&] { QRIX_Ellipse(sx(50), sy(10), 12, 5, 0x00FF80, 0); }},
      {"flat quad", [](SceneRecord* r) { Scene_Write_Capture_Quad(r, 32, 30, 0, 70, 5, 60, 30, 35, 25, 0, 0x808080, 0); },
       [&](const SceneRecord* r) { Scene_Render_Captured_Polygon(r, camX, camY); },
       [&] { QRIX_Quad(sx(30), sy(0), sx(70), sy(5), sx(60), sy(30), sx(35), sy(25), 0x808080, 32); }},
      {"gouraud tri", [](SceneRecord* r) { Scene_Write_Capture_TriG(r, 1, 30, 0, 0xFF0000, 70, 10, 0xFF00, 40, 30, 0xFF, 0, 0); },
       [&](const SceneRecord* r) { Scene_Render_Captured_PolygonG(r, camX, camY); },
       [&] { QRIX_TriG(sx(30), sy(0), 0xFF0000, sx(70), sy(10), 0xFF00, sx(40), sy(30), 0xFF, 1); }},
      {"textured quad", [](SceneRecord* r) { Scene_Write_Capture_QuadT(r, 0, 30, 0, 0, 0, 60, 0, 15, 0, 60, 30, 15, 15, 30, 30, 0, 15, 0, 0, 0); },
       [&](const SceneRecord* r) { Scene_Render_Captured_PolygonT(r, camX, camY, tex, tpd); },
       [&] { QRIX_QuadT(tex, sx(30), sy(0), 0, 0, sx(60), sy(0), 15, 0, sx(60), sy(30), 15, 15, sx(30), sy(30), 0, 15, tpd); }},
      {"gouraud strip H", [](SceneRecord* r) { Scene_Write_Capture_GouraudStripH(r, 0, 25, 0xFF, 75, 0xFF00, 4, 0); },
       [&](const SceneRecord* r) { Scene_Render_Captured_GouraudStripH(r, camX, camY); },
       [&] { QRIX_HoriGouraudStrip(sx(25), 0xFF, sx(75), 0xFF00, sy(4)); }},
      {"gouraud strip V", [](SceneRecord* r) { Scene_Write_Capture_GouraudStripV(r, 0, -5, 0xFF, 40, 0xFF00, 44, 0); },
       [&](const SceneRecord* r) { Scene_Render_Captured_GouraudStripV(r, camX, camY); },
       [&] { QRIX_VertGouraudStrip(sy(-5), 0xFF, sy(40), 0xFF00, sx(44)); }},
      {"texture strip H", [](SceneRecord* r) { Scene_Write_Capture_TextureStripH(r, 0, 28, 0, 0, 60, 15 << 16, 3 << 16, 2, 0, 0); },
       [&](const SceneRecord* r) { Scene_Render_Captured_TextureStripH(r, camX, camY, tex); },
       [&] { QRIX_HoriTextureStrip(tex, sx(28), 0, 0, sx(60), 15 << 16, 3 << 16, sy(2)); }},
      {"texture strip V", [](SceneRecord* r) { Scene_Write_Capture_TextureStripV(r, 0, -8, 0, 0, 30, 3 << 16, 15 << 16, 45, 0, 0); },
       [&](const SceneRecord* r) { Scene_Render_Captured_TextureStripV(r, camX, camY, tex); },
       [&] { QRIX_VertTextureStrip(tex, sy(-8), 0, 0, sy(30), 3 << 16, 15 << 16, sx(45)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolyCanvas viaRecord(64, 48, FMT_XRGB32), direct(64, 48, FMT_XRGB32);
    Record rec;
    c.write(rec.r());
    // The draw calls take no canvas, so the target has to be bound before each of the two
    // drawings.
    viaRecord.bind();
    QRIX_SetBufferViewPort(vx, vy, 60, 44);
    c.render(rec.r());
    direct.bind();
    // Same viewport as for the first drawing, so both are clipped alike. The render function adds
    // the corner itself, while the direct call has it included through sx and sy.
    QRIX_SetBufferViewPort(vx, vy, 60, 44);
    c.direct();
    EXPECT_EQ(viaRecord.bytes(), direct.bytes());
    PolyCanvas blank(64, 48, FMT_XRGB32);
    // Two empty canvases would also be equal, so this makes sure the comparison above had pixels
    // to compare.
    EXPECT_NE(direct.bytes(), blank.bytes()) << "the case draws something";
  }

  // A circle of radius 5 near the left edge: drawn while cx + 5 > viewport x1.
  for (int cx : {4, 3}) {
    PolyCanvas canvas(40, 40, FMT_XRGB32), blank(40, 40, FMT_XRGB32);
    canvas.bind();
    QRIX_SetBufferViewPort(8, 0, 40, 40);
    Record rec;
    Scene_Write_Capture_Circle(rec.r(), 1, cx, 20, 0, 5, 0xFFFFFF);  // screen x = cx - 8 + 8
    Scene_Render_Captured_Circle(rec.r(), 8, 0);
    // With cx 4 the right edge is 9 > 8 and something must be drawn; with cx 3 it is 8, which is
    // not greater, and the canvas must stay blank.
    EXPECT_EQ(canvas.bytes() != blank.bytes(), cx + 5 > 8) << cx;
  }
  // Released only after the loops, because the case lambdas hold tex and tpd by reference.
  TPD_Free(tpd);
  QRIX_FreeSurfaceDesc(tex);
}

}  // namespace
