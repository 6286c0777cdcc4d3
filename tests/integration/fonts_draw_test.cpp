// Text drawing and measuring: every glyph writer against a per-pixel model written from the
// drawing rules, in every format, clipped on each side, byte for byte over the whole buffer.
#include <algorithm>
#include "font_fixture.h"

namespace {

int bpp_of(int f) { return f <= 2 ? 2 : f == 3 ? 3 : 4; }

// Destination pixel as 0x00RRGGBB with each field at the top of its byte (32-bit: the word).
uint32_t model_read(int f, const uint8_t* p) {
  uint32_t v = 0;
  if (f == 3) return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  std::memcpy(&v, p, size_t(bpp_of(f)));
  if (f == 1) return (v & 0xF800) << 8 | (v & 0x7E0) << 5 | (v & 0x1F) << 3;
  if (f == 2) return (v & 0x7C00) << 9 | (v & 0x3E0) << 6 | (v & 0x1F) << 3;
  return v;
}
// A computed 0x00RRGGBB (or palette word) written by truncation.
void model_write(int f, uint8_t* p, uint32_t c) {
  const uint32_t rb = c & 0xFF00FF, g = c & 0xFF00;
  uint32_t v = c;
  if (f == 1) v = ((g >> 5) & 0x7E0) | ((rb >> 3) & 0x1F) | ((rb >> 8) & 0xF800);
  if (f == 2) v = ((g >> 6) & 0x3E0) | ((rb >> 3) & 0x1F) | ((rb >> 9) & 0x7C00);
  if (f == 3) { p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c); return; }
  std::memcpy(p, &v, size_t(bpp_of(f)));
}
uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t rb = ((((b & 0xFF00FF) - (a & 0xFF00FF)) * w >> 8) + (a & 0xFF00FF)) & 0xFF00FF;
  uint32_t g = ((((b & 0xFF00) - (a & 0xFF00)) * w >> 8) + (a & 0xFF00)) & 0xFF00;
  return rb | g;
}
uint32_t chan(uint32_t v, int i) { return (v >> (8 * i)) & 255; }

struct Pen { int format, depth, mode; bool mmx; uint32_t colour, backdrop; };

// One glyph pixel s (intensity or 0xAARRGGBB) over the destination pixel at p.
void model_pixel(const Pen& k, uint8_t* p, uint32_t s) {
  const uint32_t c = k.colour;
  const bool wide = k.format >= 4;
  if (k.depth == 8) {
    if (k.mode == 0) {
      uint32_t e = 0;
      for (int i = 0; i < 4; ++i) e |= (chan(c, i) * s >> 8) << (8 * i);
      return model_write(k.format, p, e);
    }
    const uint32_t w = (s * (chan(c, 3) + 1)) >> 8;
    return model_write(k.format, p, lerp(k.mode == 1 ? model_read(k.format, p) : k.backdrop, c, w));
  }
  if (wide && k.mmx) {
    uint32_t sc = 0, out = 0;
    for (int i = 0; i < 4; ++i) sc |= (chan(s, i) * chan(c, i) >> 8) << (8 * i);
    if (k.mode == 0) return model_write(k.format, p, sc);
    const uint32_t a = k.mode == 1 ? model_read(k.format, p) : k.backdrop, w = chan(sc, 3);
    for (int i = 0; i < 4; ++i) out |= ((chan(a, i) * (256 - w) + chan(sc, i) * w) >> 8) << (8 * i);
    return model_write(k.format, p, out);
  }
  uint32_t tint = 0;
  for (int i = 0; i < 3; ++i) tint |= (chan(s, i) * (chan(c, i) + 1) >> 8) << (8 * i);
  if (k.mode == 0) return model_write(k.format, p, tint);
  const uint32_t w = (chan(s, 3) * (chan(c, 3) + 1)) >> 8;
  model_write(k.format, p, lerp(k.mode == 1 ? model_read(k.format, p) : k.backdrop, tint, w));
}

struct Canvas {
  int width = 0, height = 0, pitch = 0, format = 0;
  std::vector<uint8_t> bytes;
  uint8_t* at(int x, int y) { return bytes.data() + size_t(y) * pitch + size_t(x) * bpp_of(format); }
};

// The drawing rules per pixel: the pen, the character tests, and every glyph pixel that lies
// inside the viewport (the run clipping of the writers gives exactly those).
void model_draw(Canvas& cv, const int vp[4], const CrfFont* f, const std::vector<uint32_t>* images,
                const std::string& text, int x, int y, const Pen& k) {
  if (y > vp[3] || y + f->maxChrHeight < vp[1]) return;
  if (k.depth == 32 && k.mode == 1 && k.format >= 4 && k.colour == 0) return;
  for (unsigned char ch : text) {
    if (ch >= f->chrCount) continue;
    const CrfGlyph* g = f->chrBmp[ch];
    if (g && x + f->maxChrWidth > vp[0]) {
      const std::vector<uint32_t>& im = images[ch];
      for (int r = 0; r < g->height; ++r)
        for (int gx = 0; gx < g->width; ++gx) {
          const int dx = x + gx, dy = y + r;
          const uint32_t s = im[size_t(r) * g->width + gx];
          if (s == 0 || dx < vp[0] || dx >= vp[2] || dy < vp[1] || dy >= vp[3]) continue;
          model_pixel(k, cv.at(dx, dy), s);
        }
    }
    const RFCI& i = f->chrInfo[ch];
    x += i.underHang + i.width + i.overHang;
    if (x > vp[2]) break;
  }
}

class TextDraw : public FontFixture {
 protected:
  // A font of 40 characters with random glyphs (mask 0), some solid; images[c] keeps each image.
  CrfFont* random_font(std::mt19937& rng, int depth, std::vector<uint32_t>* images) {
    CrfFont* f = CRF_Alloc(40);
    f->chrDepth = depth;
    f->maxChrWidth = 8;
    f->maxChrHeight = 9;
    for (int c = 1; c < 40; ++c) {
      const int w = 1 + int(rng() % 10), h = 1 + int(rng() % 10);
      std::vector<uint32_t> px = random_pixels(rng, w, h, depth, 0);
      if (depth == 8 && c % 5 == 0) for (uint32_t& p : px) p = p ? 255 : 0;  // solid glyphs
      if (c % 9 == 0) std::fill(px.begin(), px.begin() + w, 0u);             // an empty top row
      images[c] = px;
      CRF_SetChrBmp(f, c, compress(plain_image(w, h, depth, 0, px)));
      RFCI* info = CRF_GetChrInfoPtr(f, c);
      info->underHang = int(rng() % 3) - 1;
      info->width = w;
      info->overHang = int(rng() % 3);
    }
    return f;
  }
  static Canvas random_canvas(std::mt19937& rng, int format) {
    Canvas cv;
    cv.width = 48, cv.height = 30, cv.format = format;
    cv.pitch = cv.width * bpp_of(format) + 3;  // pitch not a multiple of the pixel size
    cv.bytes.resize(size_t(cv.pitch) * cv.height);
    for (uint8_t& b : cv.bytes) b = uint8_t(rng());
    return cv;
  }
};

TEST_F(TextDraw, EveryWriterMatchesThePerPixelRulesClippedOnEachSide) {
  std::mt19937 rng(2320);
  const bool haveMmx = CPU_CheckMMX() == 1;
  const int vp[4] = {6, 5, 40, 24};  // guard pixels all round
  for (int depth : {8, 32})
    for (int mode = 0; mode < 3; ++mode)
      for (int format = 1; format <= 5; ++format)
        for (int mmx = 0; mmx < (haveMmx ? 2 : 1); ++mmx) {
          std::vector<uint32_t> images[40];
          CrfFont* f = random_font(rng, depth, images);
          f->drawMode = mode;
          f->backdropColour = rng();
          QRIX_SetMMXState(mmx);
          for (int trial = 0; trial < 12; ++trial) {
            Canvas got = random_canvas(rng, format), want = got;
            std::string text;
            for (int n = 2 + int(rng() % 8); n-- > 0;) text.push_back(char(rng() % 44));  // some past chrCount
            text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
            // Pens left of, across and right of the viewport's left and right edges, rows
            // across its top and bottom.
            const int x = int(rng() % 56) - 12, y = int(rng() % 36) - 8;
            uint32_t colour = rng();
            if (trial == 0) colour = 0;
            if (trial == 1) colour |= 0xFF000000;
            Pen k{format, depth, mode, mmx == 1, colour, f->backdropColour};
            QRIX_SetBuffer(got.bytes.data(), got.pitch, format);
            QRIX_SetBufferViewPort(vp[0], vp[1], vp[2], vp[3]);
            CRF_Draw(f, text.c_str(), 0, x, y, int(colour));
            model_draw(want, vp, f, images, text, x, y, k);
            ASSERT_EQ(got.bytes, want.bytes) << "format " << format << " depth " << depth << " mode " << mode
                                             << " mmx " << mmx << " trial " << trial << " at " << x << "," << y;
          }
          CRF_Free(f);
        }
  QRIX_SetMMXState(CPU_CheckMMX());
}

TEST_F(TextDraw, PaletteBlendAndModeRules) {
  CrfFont* f = CRF_Alloc(2);
  f->chrDepth = 8;
  f->maxChrWidth = 1, f->maxChrHeight = 1;
  CRF_SetChrBmp(f, 1, compress(plain_image(1, 1, 8, 0, {128})));
  uint32_t px = 0x12345678;
  QRIX_SetBuffer(&px, 4, FMT_ARGB32);
  QRIX_SetBufferViewPort(0, 0, 1, 1);
  CRF_Draw(f, "\1", 1, 0, 0, -1);
  EXPECT_EQ(px, 0x7F7F7F7Fu);  // palette entry 128 of white, alpha scaled too
  // Mode 1, value 255, alpha 0xFF: w = 255, the destination moves 255/256 of the way.
  CRF_SetChrBmp(f, 1, compress(plain_image(1, 1, 8, 0, {255})));
  f->drawMode = 1;
  px = 0;
  CRF_Draw(f, "\1", 1, 0, 0, int(0xFFFFFFFF));
  EXPECT_EQ(px, 0x00FEFEFEu);
  f->drawMode = 3;
  px = 5;
  CRF_Draw(f, "\1", 1, 0, 0, -1);
  EXPECT_EQ(px, 5u);
  CRF_Free(f);
}

TEST_F(TextDraw, PenSkipsAndStops) {
  // Characters 1 and 2: 2 x 1 solid glyphs, advance 3; the viewport is columns 4 .. 9.
  CrfFont* f = CRF_Alloc(3);
  f->chrDepth = 8;
  f->maxChrWidth = 2, f->maxChrHeight = 1;
  for (int c = 1; c < 3; ++c) {
    CRF_SetChrBmp(f, c, compress(plain_image(2, 1, 8, 0, {255, 255})));
    f->chrInfo[c].width = 3;
  }
  uint32_t row[16] = {};
  QRIX_SetBuffer(row, 64, FMT_XRGB32);
  QRIX_SetBufferViewPort(4, 0, 9, 1);
  // At x = 2 the first character ends at 4 (x + maxChrWidth <= x1): skipped, still advancing.
  // Pens 5 and 8 draw; the pen then stands at 11 > 9 and the draw stops.
  // (Palette entry 255 of white is 0xFEFEFE.)
  CRF_Draw(f, "\1\1\2\1\1", 0, 2, 0, 0xFFFFFF);
  const uint32_t W = 0xFEFEFE, want[16] = {0, 0, 0, 0, 0, W, W, 0, W, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint32_t>(row, row + 16), std::vector<uint32_t>(want, want + 16));
  // Bytes at or above chrCount neither draw nor advance.
  std::fill(row, row + 16, 0u);
  QRIX_SetBufferViewPort(0, 0, 16, 1);
  CRF_Draw(f, "\1\7\1", 3, 0, 0, 0xFFFFFF);
  EXPECT_EQ(row[3], 0xFEFEFEu);
  EXPECT_EQ(row[2], 0u);
  // Rows: nothing when y > y2 or y + maxChrHeight < y1.
  std::fill(row, row + 16, 0u);
  QRIX_SetBufferViewPort(0, 1, 16, 1);
  CRF_Draw(f, "\1", 1, 0, 0, 0xFFFFFF);
  EXPECT_EQ(row[0], 0u);
  CRF_Draw(nullptr, "\1", 1, 0, 0, 0xFFFFFF);
  CRF_Draw(f, nullptr, 1, 0, 0, 0xFFFFFF);
  CRF_Free(f);
}

TEST_F(TextDraw, WidthAndHeight) {
  CrfFont* f = CRF_Alloc(128);
  f->maxChrHeight = 10;
  f->chrInfo['A'] = RFCI{1, 5, 2, {}};
  f->chrInfo['B'] = RFCI{0, 7, -1, {}};
  EXPECT_EQ(CRF_TextWidth(f, "AB", 0), 8 + 6);
  EXPECT_EQ(CRF_TextWidth(f, "AB", 1), 8);
  EXPECT_EQ(CRF_TextWidth(f, "", 0), 0);
  EXPECT_EQ(CRF_TextWidth(f, "A\xC8", 2), 8);  // 200 is past chrCount: no advance
  EXPECT_EQ(CRF_TextWidth(nullptr, "AB", 0), 0);
  EXPECT_EQ(CRF_TextWidth(f, nullptr, 0), 0);
  std::string unterminated(32000, 'A');
  EXPECT_EQ(CRF_TextWidth(f, unterminated.data(), 0), 0);  // no zero byte in the first 32000
  // A glyph of 12 rows whose first row is empty: top 1, bottom 12.
  std::vector<uint32_t> px(2 * 12, 255);
  px[0] = px[1] = 0;
  CRF_SetChrBmp(f, 'A', compress(plain_image(2, 12, 8, 0, px)));
  EXPECT_EQ(f->chrBmp['A']->top, 1);
  EXPECT_EQ(CRF_TextHeight(f, "AB", 0, 1), 12);
  EXPECT_EQ(CRF_TextHeight(f, "B", 0, 1), 10);  // never below maxChrHeight
  EXPECT_EQ(CRF_TextHeight(f, nullptr, 0, 1), 10);
  EXPECT_EQ(CRF_TextHeight(f, "AB", 0, 0), 0);  // 0 is never above a top of 0 or more
  EXPECT_EQ(CRF_TextHeight(f, "AB", 0, 2), 0);
  CRF_Free(f);
}

}  // namespace
