// Texel-effect descriptors, textured polygons, sprites, textures and strips: the edge cases
// that matter, mostly as tables.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "core/state.h"
#include "kx_qrix.h"
#include "poly/poly_state.h"
#include "poly_canvas.h"
#include "texture/span_pipeline.h"

namespace {

using qrix::texel::g_lines;

struct RecordPtr {
  TexelPipeline* r;
  explicit RecordPtr(TexelPipeline* p) : r(p) {}
  ~RecordPtr() { TPD_Free(r); }
  TexelPipeline* operator->() const { return r; }
  operator TexelPipeline*() const { return r; }
};

std::vector<int> codes(const TexelPipeline* r) {
  std::vector<int> out;
  for (int i = 0; i < 32 && r->effects[i].code; ++i) out.push_back(r->effects[i].code);
  return out;
}

TEST(TexelRecords, AllocHasTheDefaults) {
  RecordPtr r(TPD_Alloc());
  ASSERT_NE(r.r, nullptr);
  TexelPipeline want{};
  want.maskCompression = 1;
  want.outputMode = 1;
  EXPECT_EQ(std::memcmp(r.r, &want, sizeof want), 0);
  EXPECT_EQ(TPD_GetMaskCompression(r), 1);
  EXPECT_EQ(TPD_SetMaskCompression(r, 2), r.r);
  EXPECT_EQ(TPD_GetMaskCompression(r), 0);
  TPD_SetMaskCompression(r, 3);
  EXPECT_EQ(TPD_GetMaskCompression(r), 1);
  // Null records: 0 or null, nothing done.
  EXPECT_EQ(TPD_Free(nullptr), 0);
  EXPECT_EQ(TPD_GetMaskCompression(nullptr), 0);
  EXPECT_EQ(TPD_GetGouruaudState(nullptr), 0);
  EXPECT_EQ(TPD_SetMaskCompression(nullptr, 1), nullptr);
  EXPECT_EQ(TPD_SetOutputEffect(nullptr, 1, 0, 0), 0);
  EXPECT_EQ(TPD_UpdateSpriteDrawMode(nullptr, 1, 0, 0, 0), 0);
  EXPECT_EQ(TPD_AddTexelEffect(nullptr, 1, nullptr, nullptr, 0, 0, 0, 0), 0);
}

TEST(TexelRecords, TheThirtyThirdEffectIsDropped) {
  RecordPtr r(TPD_Alloc());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(TPD_AddTexelEffect(r, 1 + i % 15, nullptr, nullptr, i, 2, 3, 4), 0);
  EXPECT_EQ(r->effectCount, 32);
  EXPECT_EQ(r->effects[31].p1, 31);
  TexelPipeline before = *r.r;
  EXPECT_EQ(TPD_AddTexelEffect(r, 2, nullptr, nullptr, 99, 0, 0, 0), 0);
  EXPECT_EQ(std::memcmp(r.r, &before, sizeof before), 0);
}

TEST(TexelRecords, OutputEffectLevels) {
  struct Case { int mode, colour, level, result, wantMode, wantColour, wantLevel; };
  const Case cases[] = {
      {1, 0x123, 77, 1, 1, 0x123, 0}, {3, 5, 9, 1, 3, 5, 0},       {4, 5, 9, 1, 4, 5, 0},
      {5, 5, 9, 1, 5, 5, 0},          {2, 0xAB, 0, 1, 0, 0, 0},     {2, 0xAB, 1, 1, 2, 0xAB, 1},
      {2, 0xAB, 253, 1, 2, 0xAB, 253}, {2, 0xAB, 254, 1, 1, 0xAB, 0}, {2, 0xAB, 900, 1, 1, 0xAB, 0},
      {2, 0xAB, -5, 1, 2, 0xAB, -5},  {0, 7, 7, 0, 0, 0, 0},        {6, 7, 7, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RecordPtr r(TPD_Alloc());
    EXPECT_EQ(TPD_SetOutputEffect(r, c.mode, c.colour, c.level), c.result) << c.mode << " " << c.level;
    EXPECT_EQ(r->outputMode, c.wantMode) << c.mode << " " << c.level;
    EXPECT_EQ(r->outputColour, c.wantColour) << c.mode << " " << c.level;
    EXPECT_EQ(r->outputLevel, c.wantLevel) << c.mode << " " << c.level;
  }
}

TEST(TexelRecords, SpriteDrawModeBuildsTheListInBitOrder) {
  uint32_t* line = g_lines.texels;
  uint32_t* shade = g_lines.gouraud;
  struct Case { int drawMode, tint, value; std::vector<int> codes; int mask, filter, gouraud; };
  const Case cases[] = {
      {0, 0xFFFFFF, 7, {}, 0, 0, 0},
      {0, 0x7FFFFFFF, 7, {}, 0, 0, 0},                   // low 20 bits all set: no tint
      {1, 0xFFFF0, 7, {1}, 1, 0, 0},
      {int(0x80000001), 0xFFFFFF, 7, {}, 1, 1, 0},
      {0x800, 0xFFFFFF, 0, {10}, 0, 0, 0},
      {0x800, 0xFFFFFF, 255, {}, 0, 0, 0},
      {0x800, 0xFFFFFF, 128, {4}, 0, 0, 0},
      // Every bit: tint, 0x40, 0x400, 0x800, 0x1000, 0x2000, 0x10000, 0x20000, 0x4000, 0x80, 0x100, 0x200.
      {0x37FC0, 0x102030, 9, {1, 1, 10, 4, 2, 3, 11, 12, 15, 7, 5, 6}, 0, 0, 1},
      {0x200, 0xFFFFFF, 9, {6}, 0, 0, 1},
  };
  for (const Case& c : cases) {
    RecordPtr r(TPD_Alloc());
    TPD_SetOutputEffect(r, 4, 1, 0);
    r->effects[5].code = 99;  // old entries are cleared
    EXPECT_EQ(TPD_UpdateSpriteDrawMode(r, c.drawMode, c.tint, 0x00ABCDEF, c.value), 1);
    EXPECT_EQ(codes(r), c.codes) << std::hex << c.drawMode;
    EXPECT_EQ(r->effectCount, int(c.codes.size()));
    EXPECT_EQ(r->maskFlag, c.mask);
    EXPECT_EQ(r->filterFlag, c.filter);
    EXPECT_EQ(TPD_GetGouruaudState(r), c.gouraud);
    EXPECT_EQ(r->outputMode, 4) << "the output effect is kept";
  }
  // The arguments of each entry.
  RecordPtr r(TPD_BuildSpriteDrawMode(0x37FC0, 0x102030, 0xABCDEF, 9));
  ASSERT_NE(r.r, nullptr);
  struct Entry { int code; uint32_t* src; int p1, p2, p3; };
  const Entry want[] = {{1, line, 0x102030, 0, 0}, {1, line, 9, 0, 0},        {10, line, 0xABCDEF, 0, 0},
                        {4, line, 0xABCDEF, 9, 0}, {2, line, 0xABCDEF, 0, 0}, {3, line, 0xABCDEF, 0, 0},
                        {11, line, 0xABCDEF, 0, 0}, {12, line, 0xABCDEF, 0, 0}, {15, line, 0xABCDEF, 0, 9},
                        {7, shade, 0xABCDEF, 0, 9}, {5, shade, 0xABCDEF, 0, 9}, {6, shade, 0xABCDEF, 0, 9}};
  for (int i = 0; i < 12; ++i) {
    const TexelEffect& e = r->effects[i];
    EXPECT_EQ(e.code, want[i].code) << i;
    EXPECT_EQ(e.src, want[i].src) << i;
    EXPECT_EQ(e.dst, line) << i;
    EXPECT_EQ(e.p1, want[i].p1) << i;
    EXPECT_EQ(e.p2, want[i].p2) << i;
    EXPECT_EQ(e.p3, want[i].p3) << i;
    EXPECT_EQ(e.p4, 0) << i;
  }
  EXPECT_EQ(r->outputMode, 1);
}

// A small texture in plain memory with its descriptor.
struct Texture {
  std::vector<uint8_t> mem;
  SurfaceDesc* desc;
  Texture(int format, int w, int h, uint32_t (*texel)(int x, int y)) : mem(size_t(w) * h * 4) {
    const int bpp = qrix::bytes_per_pixel(format);
    mem.resize(size_t(w) * h * bpp);
    desc = QRIX_AllocSurfaceDesc(format, mem.data(), w * bpp, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) set(x, y, texel(x, y));
  }
  ~Texture() { QRIX_FreeSurfaceDesc(desc); }
  void set(int x, int y, uint32_t native) {
    const int bpp = qrix::bytes_per_pixel(desc->type);
    uint8_t* p = mem.data() + size_t(y) * desc->pitch + size_t(x) * bpp;
    if (bpp == 3) p[0] = uint8_t(native >> 16), p[1] = uint8_t(native >> 8), p[2] = uint8_t(native);
    else std::memcpy(p, &native, size_t(bpp));
  }
};

uint32_t xy_texel(int x, int y) { return uint32_t(0x010000 * (x * 12 + 1) + 0x0100 * (y * 12 + 1) + 0x11); }

class TexelDrawing : public ::testing::Test {
 protected:
  void SetUp() override { QRIX_Init_Lib(); }
};

TEST_F(TexelDrawing, IdentityMappedQuadCopiesTheTexture) {
  Texture tex(FMT_XRGB32, 8, 8, xy_texel);
  PolyCanvas img(32, 32, FMT_XRGB32);
  RecordPtr r(TPD_Alloc());
  QRIX_QuadT(tex.desc, 10, 10, 0, 0, 17, 10, 7, 0, 17, 17, 7, 7, 10, 17, 0, 7, r);
  for (int y = -1; y <= 32; ++y)
    for (int x = -1; x <= 32; ++x) {
      const bool in = x >= 10 && x < 17 && y >= 10 && y < 17;
      ASSERT_EQ(img.at(x, y), in ? xy_texel(x - 10, y - 10) : img.guard_value()) << x << "," << y;
    }
}

TEST_F(TexelDrawing, CoordinatesPastTheTextureSampleItsLastColumnAndRow) {
  Texture tex(FMT_565, 8, 4, [](int x, int y) { return uint32_t(x * 100 + y); });
  PolyCanvas img(40, 40, FMT_565);
  RecordPtr r(TPD_Alloc());
  QRIX_TriT(tex.desc, 0, 0, 1000, 2, 30, 0, 5000, 2, 0, 30, 1000, 2, r);
  EXPECT_EQ(img.at(0, 0), 702u);
  EXPECT_EQ(img.at(20, 5), 702u);
  // The clamped values stay in the vertex slots.
  EXPECT_EQ(qrix::poly::poly_state.verts.u[1], 7);
  // A sprite polygon with u = width and v = height samples the last texel.
  img.clear();
  img.bind();
  auto& v = qrix::poly::poly_state.verts;
  const int xs[] = {0, 30, 0}, ys[] = {0, 0, 30};
  for (int i = 0; i < 3; ++i) v.x[i] = xs[i], v.y[i] = ys[i], v.u[i] = 8, v.v[i] = 4;
  EXPECT_EQ(QRIX_DrawSpritePoly(tex.desc, 3, r), 1);
  EXPECT_EQ(img.at(3, 3), 703u);
  EXPECT_EQ(v.u[0], 7);
  EXPECT_EQ(QRIX_DrawSpritePoly(tex.desc, 3, nullptr), 0);
}

TEST_F(TexelDrawing, ClippedAtTheLeftTheVisiblePixelsStayTheSame) {
  Texture tex(FMT_XRGB32, 16, 16, xy_texel);
  RecordPtr r(TPD_Alloc());
  PolyCanvas wide(48, 40, FMT_XRGB32), clipped(48, 40, FMT_XRGB32);
  wide.bind();
  QRIX_QuadT(tex.desc, 3, 2, 0, 0, 40, 7, 15, 3, 33, 37, 13, 15, 1, 30, 1, 12, r);
  clipped.bind();
  QRIX_SetBufferViewPort(9, 0, 30, 40);
  QRIX_QuadT(tex.desc, 3, 2, 0, 0, 40, 7, 15, 3, 33, 37, 13, 15, 1, 30, 1, 12, r);
  int drawn = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool in = x >= 9 && x < 30;
      ASSERT_EQ(clipped.at(x, y), in ? wide.at(x, y) : clipped.guard_value()) << x << "," << y;
      drawn += in && clipped.at(x, y) != clipped.guard_value();
    }
  EXPECT_GT(drawn, 300);
}

TEST_F(TexelDrawing, MaskOffShowsTheMaskColourInTheDestinationsForm) {
  // Texels 0x1234 are the 5-6-5 form of the mask colour; the 16-bit destination gets that
  // colour's own 16-bit form, the others the texel.
  const uint32_t mask = 0x00F0E0D0;
  const uint32_t m565 = ((mask >> 8) & 0xF800) | ((mask >> 5) & 0x7E0) | ((mask >> 3) & 0x1F);
  for (int dest : {FMT_565, FMT_555}) {
    Texture tex(FMT_XRGB32, 4, 1, [](int x, int) { return x % 2 ? 0x00F0E0D0u : 0x00102030u; });
    QRIX_SetSurfaceDescMaskColour(tex.desc, int(mask));
    PolyCanvas img(8, 2, dest);
    RecordPtr r(TPD_Alloc());
    TPD_AddTexelEffect(r, TX_FILL, nullptr, nullptr, 0x00FFFFFF, 0, 0, 0);  // only run texels go through effects
    QRIX_DrawTexture(tex.desc, 0, 0, r);
    const uint32_t white = dest == FMT_565 ? 0xFFFF : 0x7FFF;
    const uint32_t m = dest == FMT_565 ? m565 : (((mask >> 9) & 0x7C00) | ((mask >> 6) & 0x3E0) | ((mask >> 3) & 0x1F));
    EXPECT_EQ(img.at(0, 0), white);
    EXPECT_EQ(img.at(1, 0), m);
    EXPECT_EQ(img.at(2, 0), white);
    EXPECT_EQ(img.at(3, 0), m);
    EXPECT_EQ(img.at(4, 0), img.guard_value());
  }
}

TEST_F(TexelDrawing, Argb32AlphaWithTheMaskOnWhateverTheOutputMode) {
  struct Case { uint32_t alpha; bool drawn, opaque; };
  const Case cases[] = {{0, false, false}, {1, true, false}, {128, true, false}, {252, true, false},
                        {253, true, true}, {254, true, true},  {255, true, true}};
  for (int mode = 1; mode <= 5; ++mode)
    for (const Case& c : cases) {
      static uint32_t alpha;
      alpha = c.alpha;
      Texture tex(FMT_ARGB32, 2, 1, [](int, int) { return alpha << 24 | 0x00C08040u; });
      QRIX_SetSurfaceDescMaskColour(tex.desc, 0x00FF00FF);
      PolyCanvas img(4, 1, FMT_XRGB32);
      img.clear(0x20);
      RecordPtr r(TPD_BuildSpriteDrawMode(1, 0xFFFFFF, 0, 0));
      TPD_SetOutputEffect(r, mode, 0, 100);
      QRIX_DrawTexture(tex.desc, 0, 0, r);
      const uint32_t d = 0x20202020u;
      uint32_t want = d;
      if (c.opaque) want = alpha << 24 | 0x00C08040u;
      else if (c.drawn)
        want = uint32_t(0x20 + (((0xC0 - 0x20) * int(alpha)) >> 8)) << 16 |
               uint32_t(0x20 + (((0x80 - 0x20) * int(alpha)) >> 8)) << 8 | uint32_t(0x20 + (((0x40 - 0x20) * int(alpha)) >> 8));
      EXPECT_EQ(img.at(0, 0), want) << "mode " << mode << " alpha " << c.alpha;
    }
}

TEST_F(TexelDrawing, Xrgb32MaskIgnoresTheTopByteAndTheCopyPathAgrees) {
  // Mask on: texels of the mask colour's RGB are skipped whatever their top byte. With mask
  // compression off the single run covers them and they are drawn.
  Texture tex(FMT_XRGB32, 4, 1, [](int x, int) { return x == 1 ? 0xAB00FF00u : x == 2 ? 0x0000FF00u : 0x11223344u; });
  QRIX_SetSurfaceDescMaskColour(tex.desc, 0x0000FF00);
  for (int compression : {1, 0}) {
    PolyCanvas img(4, 1, FMT_XRGB32);
    RecordPtr r(TPD_BuildSpriteDrawMode(1, 0xFFFFFF, 0, 0));
    TPD_SetMaskCompression(r, compression);
    QRIX_DrawTexture(tex.desc, 0, 0, r);
    EXPECT_EQ(img.at(0, 0), 0x11223344u);
    EXPECT_EQ(img.at(1, 0), compression ? img.guard_value() : 0xAB00FF00u);
    EXPECT_EQ(img.at(2, 0), compression ? img.guard_value() : 0x0000FF00u);
  }
}

TEST_F(TexelDrawing, BilinearFiltersAlphaAndStaysInsideTheTexture) {
  // Exactly the texture's bytes: a read past the last row or column would leave the block.
  Texture tex(FMT_ARGB32, 2, 2, [](int x, int) { return x ? 0xFF0000FFu : 0x000000FFu; });
  QRIX_SetSurfaceDescMaskColour(tex.desc, 0x00FFFFFF);
  PolyCanvas img(4, 1, FMT_ARGB32);
  RecordPtr r(TPD_BuildSpriteDrawMode(int(0x80000000), 0xFFFFFF, 0, 0));
  qrix::SpanRecord s{};
  s.xLeft = 0, s.xRight = 2, s.uLeft = 0x8000, s.uStep = 0x10000, s.vLeft = 0x18000;
  // Half-way between the columns: alpha 127 (plain weights); on the last column the right
  // neighbour is the column itself.
  for (int mmx : {0, 1}) {
    qrix::g_raster.mmx = mmx;
    img.clear();
    img.bind();
    qrix::texel::draw_textured_spans(qrix::g_raster.dest, tex.desc, &s, 1, r);
    // The MMX weights (255 - f, f) lose a little at full intensity.
    EXPECT_EQ(img.at(0, 0), mmx ? 0x7E0000FDu : 0x7F0000FFu) << mmx;
    EXPECT_EQ(img.at(1, 0), mmx ? 0xFD0000FDu : 0xFF0000FFu) << mmx;
  }
  qrix::g_raster.mmx = 0;
}

TEST_F(TexelDrawing, SpriteQuadSplits) {
  Texture tex(FMT_565, 8, 8, [](int x, int y) { return uint32_t(1 + x + 8 * y); });
  RecordPtr r(TPD_Alloc());
  PolyCanvas quad(24, 24, FMT_565), tris(24, 24, FMT_565), none(24, 24, FMT_565);
  quad.bind();
  EXPECT_EQ(QRIX_DrawSpriteQuad(tex.desc, 2, 2, 0, 0, 20, 3, 7, 0, 19, 21, 7, 7, 1, 18, 0, 7, r, 0), 1);
  tris.bind();
  EXPECT_EQ(QRIX_DrawSpriteQuad(tex.desc, 2, 2, 0, 0, 20, 3, 7, 0, 19, 21, 7, 7, 1, 18, 0, 7, r, 1), 1);
  none.bind();
  EXPECT_EQ(QRIX_DrawSpriteQuad(tex.desc, 2, 2, 0, 0, 20, 3, 7, 0, 19, 21, 7, 7, 1, 18, 0, 7, r, 2), 0);
  EXPECT_EQ(QRIX_DrawSpriteRGBQuad(tex.desc, 2, 2, 0, 0, 0, 20, 3, 7, 0, 0, 19, 21, 7, 7, 0, 1, 18, 0, 7, 0, r, -1), 0);
  const PolyCanvas blank(24, 24, FMT_565);
  EXPECT_EQ(none.bytes(), blank.bytes());
  // The two triangles cover the quad's pixels exactly (their texels are interpolated apart).
  int drawn = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      drawn += quad.at(x, y) != quad.guard_value();
      EXPECT_EQ(quad.at(x, y) != quad.guard_value(), tris.at(x, y) != tris.guard_value()) << x << "," << y;
    }
  EXPECT_GT(drawn, 250);
  // After split 1 the slots hold corners 0, 2, 3.
  auto& v = qrix::poly::poly_state.verts;
  EXPECT_EQ(v.x[1], 19);
  EXPECT_EQ(v.x[2], 1);
}

TEST_F(TexelDrawing, GouraudSpriteQuadShadesTheTexels) {
  Texture tex(FMT_XRGB32, 4, 4, [](int, int) { return 0xFFFFFFFFu; });
  PolyCanvas img(16, 16, FMT_XRGB32);
  RecordPtr r(TPD_BuildSpriteDrawMode(0x80, 0xFFFFFF, 0, 0));
  ASSERT_EQ(TPD_GetGouruaudState(r), 1);
  const int c = 0x00804020;
  QRIX_DrawSpriteRGBQuad(tex.desc, 0, 0, 0, 0, c, 16, 0, 3, 0, c, 16, 16, 3, 3, c, 0, 16, 0, 3, c, r, 0);
  // Effect 7: 255 x channel >> 8, and the Gouraud line's alpha 0 clears the texel's.
  EXPECT_EQ(img.at(5, 5), 0x007F3F1Fu);
  EXPECT_EQ(img.at(15, 15), 0x007F3F1Fu);
}

TEST_F(TexelDrawing, DrawTextureClipsAtTheViewport) {
  Texture tex(FMT_RGB24, 20, 20, xy_texel);
  RecordPtr r(TPD_Alloc());
  PolyCanvas img(16, 16, FMT_RGB24);
  QRIX_DrawTexture(tex.desc, -10, -10, r);
  EXPECT_EQ(img.at(0, 0), xy_texel(10, 10));
  EXPECT_EQ(img.at(9, 9), xy_texel(19, 19));
  EXPECT_EQ(img.at(10, 10), img.guard_value());
  EXPECT_EQ(img.at(-1, 0), img.guard_value());
  // Outside, null texture or record, and a texture without pixels or texels: nothing.
  img.clear();
  img.bind();
  QRIX_DrawTexture(tex.desc, 17, 0, r);
  QRIX_DrawTexture(tex.desc, 0, -21, r);
  QRIX_DrawTexture(nullptr, 0, 0, r);
  QRIX_DrawTexture(tex.desc, 0, 0, nullptr);
  SurfaceDesc empty = *tex.desc;
  empty.pixels = nullptr;
  QRIX_DrawTexture(&empty, 0, 0, r);
  empty = *tex.desc;
  empty.width = 0;
  QRIX_DrawTexture(&empty, 0, 0, r);
  QRIX_TriT(&empty, 0, 0, 0, 0, 9, 0, 0, 0, 0, 9, 0, 0, r);
  TPD_SetOutputEffect(r, 2, 0, 0);  // level 0: nothing
  QRIX_DrawTexture(tex.desc, 0, 0, r);
  const PolyCanvas blank(16, 16, FMT_RGB24);
  EXPECT_EQ(img.bytes(), blank.bytes());
}

TEST_F(TexelDrawing, NothingIsDrawnBeforeInitLib) {
  Texture tex(FMT_XRGB32, 4, 4, xy_texel);
  RecordPtr r(TPD_Alloc());
  PolyCanvas img(8, 8, FMT_XRGB32);
  g_lines.tables = nullptr;
  QRIX_DrawTexture(tex.desc, 0, 0, r);
  const PolyCanvas blank(8, 8, FMT_XRGB32);
  EXPECT_EQ(img.bytes(), blank.bytes());
  QRIX_Init_Lib();
  img.bind();
  QRIX_DrawTexture(tex.desc, 0, 0, r);
  EXPECT_EQ(img.at(3, 3), xy_texel(3, 3));
}

TEST_F(TexelDrawing, TextureStrips) {
  // Raw texels of the destination's size; u and v are 16.16.
  Texture tex(FMT_RGB24, 8, 4, xy_texel);
  struct Case { bool vertical; int a, ua, va, b, ub, vb, at; std::vector<uint32_t> want; };
  const uint32_t g = 0xA5A5A5;
  const Case cases[] = {
      // 4 pixels from x 2 to 6 along texel row 1.
      {false, 2, 0, 0x10000, 6, 0x40000, 0x10000, 1, {g, g, xy_texel(0, 1), xy_texel(1, 1), xy_texel(2, 1), xy_texel(3, 1), g, g}},
      // Reversed ends: the strip starts at xb with (ub, vb).
      {false, 6, 0x40000, 0x10000, 2, 0, 0x10000, 1, {g, g, xy_texel(0, 1), xy_texel(1, 1), xy_texel(2, 1), xy_texel(3, 1), g, g}},
      // u past the right edge is clamped to the last column.
      {false, 0, 0x90000, 0, 4, 0x400000, 0, 0, {xy_texel(7, 0), xy_texel(7, 0), xy_texel(7, 0), xy_texel(7, 0), g, g, g, g}},
      // Clipped at the left: the walk is advanced.
      {false, -2, 0, 0, 4, 0x60000, 0, 0, {xy_texel(2, 0), xy_texel(3, 0), xy_texel(4, 0), xy_texel(5, 0), g, g, g, g}},
      {false, 3, 0, 0, 3, 0, 0, 0, {g, g, g, g, g, g, g, g}},
      {false, 0, 0, 0, 4, 0, 0, 8, {g, g, g, g, g, g, g, g}},  // row outside
      // Down column 5 from y 1 to 4 along texel column 2.
      {true, 1, 0x20000, 0, 4, 0x20000, 0x30000, 5, {g, xy_texel(2, 0), xy_texel(2, 1), xy_texel(2, 2), g, g, g, g}},
      {true, 4, 0x20000, 0x30000, 1, 0x20000, 0, 5, {g, xy_texel(2, 0), xy_texel(2, 1), xy_texel(2, 2), g, g, g, g}},
      {true, 0, 0, 0, 4, 0, 0, 8, {g, g, g, g, g, g, g, g}},  // column at vpX2
  };
  for (const Case& c : cases) {
    PolyCanvas img(8, 8, FMT_RGB24);
    if (c.vertical) QRIX_VertTextureStrip(tex.desc, c.a, c.ua, c.va, c.b, c.ub, c.vb, c.at);
    else QRIX_HoriTextureStrip(tex.desc, c.a, c.ua, c.va, c.b, c.ub, c.vb, c.at);
    for (int i = 0; i < 8; ++i) {
      const uint32_t got = c.vertical ? img.at(c.at, i) : img.at(i, c.at);
      EXPECT_EQ(got, c.want[size_t(i)]) << "case from " << c.a << " to " << c.b << ", pixel " << i;
    }
    // Nothing beyond the strip's own pixels: the row or column next to it is untouched.
    for (int i = -1; i <= 8; ++i) EXPECT_EQ(c.vertical ? img.at(c.at + 1, i) : img.at(i, c.at + 1), g);
  }
  PolyCanvas img(8, 8, FMT_XRGB32);
  QRIX_HoriTextureStrip(tex.desc, 0, 0, 0, 4, 0, 0, 0);  // 3-byte texels under a 4-byte destination
  QRIX_HoriTextureStrip(nullptr, 0, 0, 0, 4, 0, 0, 0);
  const PolyCanvas blank(8, 8, FMT_XRGB32);
  EXPECT_EQ(img.bytes(), blank.bytes());
}

}  // namespace

namespace {

// A viewport wider than the 4096-texel line buffers: the span is drawn in pieces, every pixel
// as one piece would draw it, and nothing past the span.
TEST_F(TexelDrawing, ViewportWiderThanTheLineBuffers) {
  constexpr int W = 5000;
  Texture tex(FMT_XRGB32, 4600, 1, [](int x, int) { return x % 7 == 3 ? 0x00FF00FFu : uint32_t(x) * 0x010203u & 0xFFFFFF; });
  QRIX_SetSurfaceDescMaskColour(tex.desc, 0x00FF00FF);
  for (int bilinear : {0, 1}) {
    PolyCanvas img(W, 1, FMT_XRGB32);
    RecordPtr r(TPD_BuildSpriteDrawMode(1 | (bilinear ? int(0x80000000) : 0), 0xFFFFFF, 0, 0));
    TPD_AddTexelEffect(r, TX_OR, nullptr, nullptr, int(0xFF000000), 0, 0, 0);  // through the line buffers
    QRIX_SetMMXState(0);  // plain weights: a fraction of 0 keeps the texel
    QRIX_DrawTexture(tex.desc, 200, 0, r);
    for (int x = -1; x <= W; ++x) {
      uint32_t want = img.guard_value();
      if (x >= 200 && x < 4800 && (x - 200) % 7 != 3) {
        const uint32_t t = uint32_t(x - 200) * 0x010203u & 0xFFFFFF;
        // Bilinear on an unscaled row has fractions 0: the texel itself.
        want = 0xFF000000u | t;
      }
      ASSERT_EQ(img.at(x, 0), want) << "x " << x << " bilinear " << bilinear;
    }
  }
}

}  // namespace
