// kxfont's conversion of DejaVu Sans at 16 px: a known word measures the sum of FreeType's own
// advances, every letter has ink, and drawing it puts the ink inside the measured box.
#include <ft2build.h>
#include FT_FREETYPE_H
#include "convert.h"
#include "font_fixture.h"

namespace {

const char kFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The word's advance in whole pixels, asked of FreeType directly.
int freetype_advance(const char* word, int size) {
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFace, 0, &face)) return -1;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
  int sum = 0;
  for (const char* p = word; *p; ++p) {
    FT_Load_Char(face, FT_ULong(uint8_t(*p)), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL);
    sum += int((face->glyph->advance.x + 32) >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return sum;
}

class KxFont : public FontFixture {};

TEST_F(KxFont, DejaVuSans16DrawsAKnownWord) {
  std::string error;
  CrfFont* f = kx::font::convert_face(kFace, {}, error);
  ASSERT_NE(f, nullptr) << error;
  const char word[] = "Korvex";
  const int width = CRF_TextWidth(f, word, 0);
  EXPECT_EQ(width, freetype_advance(word, 16));
  EXPECT_GT(width, 40);
  EXPECT_LT(width, 70);
  EXPECT_EQ(f->chrCount, 127);
  EXPECT_EQ(f->chrDepth, 8);
  EXPECT_EQ(f->chrBmp[' '], nullptr);  // the space is an advance only
  EXPECT_GT(f->chrInfo[' '].width + f->chrInfo[' '].overHang + f->chrInfo[' '].underHang, 0);
  for (const char* p = word; *p; ++p) {
    const CrfGlyph* g = f->chrBmp[uint8_t(*p)];
    ASSERT_NE(g, nullptr) << *p;
    EXPECT_NE(g->runTable, 0) << *p;
    EXPECT_LE(g->bottom, CRF_GetMaxChrSize(f, 1));
  }
  // Drawn at (4, 3): ink only inside [4, 4 + width) x [3, 3 + maxChrHeight), some in each letter's
  // own stretch of the line.
  const int W = 80, H = 24;
  std::vector<uint32_t> px(size_t(W) * H, 0);
  QRIX_SetBuffer(px.data(), W * 4, FMT_XRGB32);
  QRIX_SetBufferViewPort(0, 0, W, H);
  CRF_Draw(f, word, 0, 4, 3, int(0xFFFFFFFF));
  int inkOutside = 0, pen = 4;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (px[size_t(y) * W + x] && (x < 4 || x >= 4 + width || y < 3 || y >= 3 + CRF_GetMaxChrSize(f, 1))) ++inkOutside;
  EXPECT_EQ(inkOutside, 0);
  for (const char* p = word; *p; ++p) {
    const RFCI& i = f->chrInfo[uint8_t(*p)];
    int ink = 0;
    for (int y = 0; y < H; ++y)
      for (int x = pen; x < pen + i.underHang + i.width + i.overHang; ++x) ink += px[size_t(y) * W + x] != 0;
    EXPECT_GT(ink, 10) << *p;
    pen += i.underHang + i.width + i.overHang;
  }
  CRF_Free(f);
}

TEST_F(KxFont, Latin1And32BitGlyphs) {
  std::string error;
  kx::font::ConvertOptions opt;
  opt.last = 255, opt.depth = 32, opt.mode = 2, opt.size = 9;
  CrfFont* f = kx::font::convert_face(kFace, opt, error);
  ASSERT_NE(f, nullptr) << error;
  EXPECT_EQ(f->chrCount, 256);
  EXPECT_EQ(f->drawMode, 2);
  ASSERT_NE(f->chrBmp[0xE9], nullptr);  // é
  EXPECT_EQ(f->chrBmp[0xE9]->depth, 32);
  EXPECT_EQ(f->chrBmp[0x85], nullptr);  // a control code: not in the face
  EXPECT_EQ(kx::font::convert_face("/nonexistent.ttf", opt, error), nullptr);
  EXPECT_FALSE(error.empty());
  CRF_Free(f);
}

}  // namespace
