// Differential tests of QRIX_Blit and QRIX_BlitFX: every copier pair, mask case, effect, format
// and operand source on random buffers and rectangles straddling the viewport's edges, against
// a one-pixel model of the rules, byte for byte over the whole destination with guard bytes,
// SSE2 rows on and off. Then the edge cases as a table.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include "core/state.h"
#include "kx_qrix.h"
#include "pixel_model.h"

namespace {

using qrix::g_raster;

constexpr int kGuard = 16;

// A pixel buffer with guard bytes before and after and a pitch with slack.
struct Image {
  int f, w, h, pitch;
  std::vector<uint8_t> mem;
  Image(int f_, int w_, int h_, std::mt19937& rng) : f(f_), w(w_), h(h_), pitch(w_ * model::layout(f_).bpp + 3) {
    mem.resize(size_t(pitch) * h + 2 * kGuard);
    for (auto& b : mem) b = uint8_t(rng());
  }
  uint8_t* origin() { return mem.data() + kGuard; }
  uint8_t* at(int x, int y) { return origin() + intptr_t(y) * pitch + intptr_t(x) * model::layout(f).bpp; }
  uint32_t get(int x, int y) { return model::load(f, at(x, y)); }
  void put(int x, int y, uint32_t v) { model::store(f, at(x, y), v); }
};

// Source pixels from a small palette, so that mask colours match often; the top bytes of
// 32-bit pixels vary among 0, 0xFF and others (alpha cases 0, 1..253, 254, 255).
void paint(Image& im, std::mt19937& rng) {
  uint32_t palette[6];
  for (auto& p : palette) p = rng();
  const uint32_t tops[] = {0, 0xFF, 0xFE, 0x01, 0x80, 0x37};
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      uint32_t v = palette[rng() % 6];
      if (im.f >= 4) v = (v & 0xFFFFFF) | tops[rng() % 6] << 24;
      im.put(x, y, v);
    }
}

struct Vp { int x1, y1, x2, y2; };

// The clipping steps, in 64 bits; false when nothing is drawn.
bool model_clip(int64_t sx1, int64_t sy1, int64_t sx2, int64_t sy2, int64_t& dx, int64_t& dy, const Vp& vp,
                int64_t& ox1, int64_t& oy1, int64_t& ox2, int64_t& oy2) {
  const int64_t w = sx2 - sx1, h = sy2 - sy1;
  if (dx > vp.x2 || dy > vp.y2 || dx + w < vp.x1 || dy + h < vp.y1) return false;
  if (dx + w > vp.x2) sx2 -= dx + w - vp.x2;
  if (dx < vp.x1) sx1 += vp.x1 - dx, dx = vp.x1;
  if (dy + h > vp.y2) sy2 -= dy + h - vp.y2;
  if (dy < vp.y1) sy1 += vp.y1 - dy, dy = vp.y1;
  if (sx2 - sx1 < 1 || sy1 >= sy2) return false;
  ox1 = sx1, oy1 = sy1, ox2 = sx2, oy2 = sy2;
  return true;
}

// Source pixel to destination native, by the conversion rules of the copier table.
uint32_t model_convert(int df, int sf, uint32_t s) {
  if (df == 1 && sf == 2) return ((s & 0xFFE0) << 1 | (s & 0x1F)) & 0xFFFF;
  if (df == 2 && sf == 1) return ((s >> 1) & 0x7FE0) | (s & 0x1F);
  return model::native(df, model::rgb(sf, s) & (df == 3 ? 0xFFFFFF : 0xFFFFFFFF));
}

void model_blit(Image& d, Image& s, const Vp& vp, int sx1, int sy1, int sx2, int sy2, int dx, int dy,
                uint32_t maskColour, int32_t flags) {
  int64_t x1, y1, x2, y2, px = dx, py = dy;
  if (!model_clip(sx1, sy1, sx2, sy2, px, py, vp, x1, y1, x2, y2)) return;
  const int df = d.f, sf = s.f;
  if (df == 5 && sf != 5) return;
  const bool same = df == sf, masked = flags & 1;
  if (same && (flags & ~1)) return;
  for (int64_t y = y1; y < y2; ++y)
    for (int64_t x = x1; x < x2; ++x) {
      const uint32_t v = s.get(int(x), int(y));
      const int tx = int(px + x - x1), ty = int(py + y - y1);
      if (same) {
        if (masked && v == model::native(df, maskColour)) continue;
        d.put(tx, ty, v);
      } else if (df == 4 && sf == 5) {
        if (flags == 0) { d.put(tx, ty, v); continue; }
        if (masked && v == maskColour) continue;
        const uint32_t a = v >> 24, o = d.get(tx, ty);
        if (a == 0) continue;
        if (a >= 254) { d.put(tx, ty, v); continue; }
        uint32_t out = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
          const int sc = (v >> sh) & 0xFF, dc = (o >> sh) & 0xFF;
          out |= uint32_t(dc + ((sc - dc) * int(a) >> 8)) << sh;
        }
        d.put(tx, ty, out);
      } else {
        const uint32_t m = sf <= 2 ? model::native(sf, maskColour) : sf == 5 ? maskColour : maskColour & 0xFFFFFF;
        if (masked && v == m) continue;
        d.put(tx, ty, model_convert(df, sf, v));
      }
    }
}

// Per-channel rule on two native values of format f; the top byte: ARGB32 keeps the source's,
// every other format writes 0 outside the channels.
template <class Op> uint32_t channels(int f, uint32_t s, uint32_t b, Op op) {
  const model::Layout L = model::layout(f);
  uint32_t out = f == 5 ? s & 0xFF000000 : 0;
  for (int i = 0; i < 3; ++i) {
    const int mx = (1 << L.bits[i]) - 1;
    out |= uint32_t(op(int(s >> L.shift[i]) & mx, int(b >> L.shift[i]) & mx, mx, L.bits[i])) << L.shift[i];
  }
  return out;
}
uint32_t model_mul(int f, uint32_t s, uint32_t b) {
  return channels(f, s, b, [](int x, int y, int, int bits) { return x * y >> bits; });
}

// QRIX_BlitFX with the effect table; b is the blend pixel or the converted colour.
void model_blit_fx(Image& d, Image& s, Image* blend, const Vp& vp, int sx1, int sy1, int sx2, int sy2, int dx,
                   int dy, int32_t flags, uint32_t maskColour, int effect, uint32_t colour, int useBlend) {
  if (effect == 0) return model_blit(d, s, vp, sx1, sy1, sx2, sy2, dx, dy, maskColour, flags);
  const int f = s.f, e = effect & ~1;
  const bool k16x = f == 1 || f == 2 || f == 4, useB = useBlend == 1;
  enum { None, Move, Mix, Add, Sub, Mul, Tint } op = None;
  if (k16x && e == 0) op = Move;
  else if (k16x && e == 32) op = Mix;
  else if (k16x && e == 64) op = Add;
  else if (k16x && e == 128) op = Sub;
  else if (k16x && e == 1024 && useB) op = Mul;
  else if (e == 8192) op = Mul;
  else if (e == 16384 && useBlend == 0 && f != 3) op = Tint;
  if (op == None) return;
  const int bpp = model::layout(f).bpp;
  if (model::layout(d.f).bpp != bpp || (useB && model::layout(blend->f).bpp != bpp)) return;
  int64_t x1, y1, x2, y2, px = dx, py = dy;
  if (!model_clip(sx1, sy1, sx2, sy2, px, py, vp, x1, y1, x2, y2)) return;
  const uint32_t c = model::native(f, colour);
  for (int64_t y = y1; y < y2; ++y)
    for (int64_t x = x1; x < x2; ++x) {
      const uint32_t v = s.get(int(x), int(y)), b = useB ? blend->get(int(x), int(y)) : c;
      const int tx = int(px + x - x1), ty = int(py + y - y1);
      const uint32_t half = f == 1 ? 0x7BEF : f == 2 ? 0x3DEF : 0x7F7F7F;
      switch (op) {
        case Move: d.put(tx, ty, v); s.put(int(x), int(y), c); break;
        case Mix: d.put(tx, ty, ((v >> 1) & half) + ((b >> 1) & half)); break;
        case Add: d.put(tx, ty, channels(f, v, b, [](int p, int q, int mx, int) { return std::min(p + q, mx); })); break;
        case Sub: d.put(tx, ty, channels(f, v, b, [](int p, int q, int, int) { return std::max(p - q, 0); })); break;
        case Mul: d.put(tx, ty, model_mul(f, v, b)); break;
        case Tint: d.put(tx, ty, v); s.put(int(x), int(y), model_mul(f, v, c)); break;
        default: break;
      }
    }
}

struct Scene {
  Image dst, src, blend, dstRef, srcRef;
  Vp vp;
  Scene(int df, int sf, int bf, std::mt19937& rng)
      : dst(df, 40, 30, rng), src(sf, 48, 40, rng), blend(bf, 48, 40, rng), dstRef(dst), srcRef(src) {
    paint(src, rng);
    srcRef = src;
    const int x1 = int(rng() % 20), y1 = int(rng() % 15);
    vp = Vp{x1, y1, x1 + int(rng() % (41 - x1)), y1 + int(rng() % (31 - y1))};
  }
  void bind() {
    QRIX_SetBuffer(dst.origin(), dst.pitch, dst.f);
    QRIX_SetSrcBuffer(src.origin(), src.pitch, src.f);
    QRIX_SetSrcBlendBuffer(blend.origin(), blend.pitch, blend.f);
    QRIX_SetBufferViewPort(vp.x1, vp.y1, vp.x2, vp.y2);
  }
  bool same() { return dst.mem == dstRef.mem && src.mem == srcRef.mem; }
};

// A source rectangle inside the source image (callers guarantee that) and a position around the
// viewport, often straddling an edge or meeting it exactly.
struct Rect { int sx1, sy1, sx2, sy2, dx, dy; };
Rect random_rect(std::mt19937& rng, const Scene& sc) {
  Rect r;
  r.sx1 = int(rng() % 48), r.sy1 = int(rng() % 40);
  r.sx2 = std::min(48, r.sx1 - 2 + int(rng() % 30)), r.sy2 = std::min(40, r.sy1 - 2 + int(rng() % 25));
  const int w = r.sx2 - r.sx1, h = r.sy2 - r.sy1;
  switch (rng() % 4) {
    case 0: r.dx = sc.vp.x1 - int(rng() % (std::max(w, 1) + 2)); break;
    case 1: r.dx = sc.vp.x2 - w + int(rng() % 3) - 1; break;
    default: r.dx = sc.vp.x1 - 3 + int(rng() % 44); break;
  }
  r.dy = rng() % 3 == 0 ? sc.vp.y2 - h + int(rng() % 3) - 1 : sc.vp.y1 - 4 + int(rng() % 34);
  // Keep every clipped pixel on the destination image even for a viewport at its border.
  r.dx = std::max(r.dx, -r.sx1), r.dy = std::max(r.dy, -r.sy1);
  return r;
}

// A mask colour that matches some source pixels: the RGB value of one (varied for 32-bit).
uint32_t mask_from(std::mt19937& rng, Image& s) {
  const uint32_t v = s.get(int(rng() % s.w), int(rng() % s.h));
  uint32_t c = model::rgb(s.f, v);
  if (rng() % 4 == 0) c ^= 0xFF000000;
  if (rng() % 8 == 0) c = rng();
  return c;
}

const int32_t kFlags[] = {0, 1, 2, 3, 5, -1, 0x100};

struct BlitDiff : ::testing::TestWithParam<bool> {
  void SetUp() override { g_raster.sse2 = GetParam(); }
  void TearDown() override { g_raster.sse2 = true; }
};

TEST_P(BlitDiff, EveryCopierPairAndMaskCaseMatchesTheModel) {
  std::mt19937 rng(77);
  for (int df = 1; df <= 5; ++df)
    for (int sf = 1; sf <= 5; ++sf)
      for (int32_t flags : kFlags)
        for (int trial = 0; trial < 12; ++trial) {
          Scene sc(df, sf, sf, rng);
          const Rect r = random_rect(rng, sc);
          const uint32_t mask = mask_from(rng, sc.src);
          sc.bind();
          QRIX_Blit(r.sx1, r.sy1, r.sx2, r.sy2, r.dx, r.dy, int(mask), flags);
          model_blit(sc.dstRef, sc.srcRef, sc.vp, r.sx1, r.sy1, r.sx2, r.sy2, r.dx, r.dy, mask, flags);
          ASSERT_TRUE(sc.same()) << "dst " << df << " src " << sf << " flags " << flags << " trial " << trial;
        }
}

TEST_P(BlitDiff, EveryEffectFormatAndOperandMatchesTheModel) {
  std::mt19937 rng(91);
  const int effects[] = {0, 1, 32, 33, 64, 128, 1024, 8192, 16384, 16385, 2, 256, 4096};
  for (int sf = 1; sf <= 5; ++sf)
    for (int effect : effects)
      for (int useBlend : {0, 1, 2})
        for (int trial = 0; trial < 10; ++trial) {
          // Mostly the source's format everywhere; now and then a destination or blend source
          // of another pixel size, which draws nothing.
          const int df = trial == 7 ? 1 + int(rng() % 5) : sf, bf = trial == 8 ? 1 + int(rng() % 5) : sf;
          Scene sc(df, sf, bf, rng);
          const Rect r = random_rect(rng, sc);
          const uint32_t mask = mask_from(rng, sc.src), colour = rng() % 3 ? rng() & 0xFFFFFF : rng();
          const int32_t flags = kFlags[rng() % 7];
          sc.bind();
          QRIX_BlitFX(r.sx1, r.sy1, r.sx2, r.sy2, r.dx, r.dy, flags, int(mask), effect, int(colour), useBlend, 0);
          model_blit_fx(sc.dstRef, sc.srcRef, &sc.blend, sc.vp, r.sx1, r.sy1, r.sx2, r.sy2, r.dx, r.dy, flags, mask,
                        effect, colour, useBlend);
          ASSERT_TRUE(sc.same()) << "src " << sf << " dst " << df << " blend " << bf << " effect " << effect
                                 << " useBlend " << useBlend << " trial " << trial;
        }
}

INSTANTIATE_TEST_SUITE_P(Sse2, BlitDiff, ::testing::Bool());

// Long rows through the SSE2 copiers: every length and alignment around the vector widths.
TEST(BlitFastRows, EveryLengthAndOffsetMatchesTheOnePixelRows) {
  std::mt19937 rng(5);
  const int pairs[][2] = {{1, 1}, {2, 2}, {4, 4}, {5, 5}, {4, 1}, {4, 2}, {1, 4}, {2, 4}, {1, 5}, {2, 5}, {4, 3}, {4, 5}};
  for (auto [df, sf] : pairs)
    for (int32_t flags : {0, 1, 2})
      for (int n = 1; n <= 37; ++n)
        for (int off = 0; off < 4; ++off) {
          Image s(sf, 48, 1, rng), d1(df, 48, 1, rng);
          paint(s, rng);
          Image d2 = d1;
          const uint32_t mask = mask_from(rng, s);
          for (bool fast : {false, true}) {
            Image& d = fast ? d2 : d1;
            g_raster.sse2 = fast;
            QRIX_SetBuffer(d.origin(), d.pitch, df);
            QRIX_SetSrcBuffer(s.origin(), s.pitch, sf);
            QRIX_SetBufferViewPort(0, 0, 48, 1);
            QRIX_Blit(off, 0, off + n, 1, 3 - off, 0, int(mask), flags);
          }
          g_raster.sse2 = true;
          ASSERT_EQ(d1.mem, d2.mem) << df << " <- " << sf << " flags " << flags << " n " << n << " off " << off;
        }
}

// A buffer blitted onto itself, the rectangles overlapping in every direction: the whole-
// rectangle moves must step aside for the row by row copy the plain rows make.
TEST(BlitFastRows, ABufferOntoItselfMatchesTheOnePixelRows) {
  std::mt19937 rng(9);
  const int shifts[][2] = {{1, 1}, {-1, -1}, {3, 0}, {-3, 0}, {0, 2}, {0, -2}, {2, -1}, {-2, 1}};
  for (int f : {1, 3, 4})
    for (auto [sx, sy] : shifts) {
      Image a(f, 40, 24, rng);
      paint(a, rng);
      Image b = a;
      for (bool fast : {false, true}) {
        Image& im = fast ? b : a;
        g_raster.sse2 = fast;
        QRIX_SetBuffer(im.origin(), im.pitch, f);
        QRIX_SetSrcBuffer(im.origin(), im.pitch, f);
        QRIX_SetBufferViewPort(0, 0, 40, 24);
        QRIX_Blit(4, 4, 36, 20, 4 + sx, 4 + sy, 0, 0);
      }
      g_raster.sse2 = true;
      ASSERT_EQ(a.mem, b.mem) << "format " << f << " shift " << sx << ", " << sy;
    }
}

// The edge cases, each on a 32-bit (or stated) pair of 8 x 4 buffers, viewport {2, 1, 6, 3}.
TEST(BlitEdges, Table) {
  struct Case {
    const char* what;
    int df, sf;
    std::vector<uint32_t> src;  // row 0 of the source, 8 pixels (other rows 0)
    std::function<void()> call;
    int row;                    // destination row checked
    std::vector<uint32_t> want; // destination row after the call, 8 pixels (fill 0xEE...)
  };
  const uint32_t F = 0xEEEEEEEE;
  const std::vector<uint32_t> ramp = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  const Case cases[] = {
      {"left of vpX1 reads further right", 4, 4, ramp, [] { QRIX_Blit(0, 0, 4, 1, 0, 1, 0, 0); }, 1,
       {F, F, 0x12, 0x13, F, F, F, F}},
      {"dx + w exactly vpX2 copies all w", 4, 4, ramp, [] { QRIX_Blit(0, 0, 3, 1, 3, 1, 0, 0); }, 1,
       {F, F, F, 0x10, 0x11, 0x12, F, F}},
      {"dx + w one past vpX2 loses a column", 4, 4, ramp, [] { QRIX_Blit(0, 0, 3, 1, 4, 1, 0, 0); }, 1,
       {F, F, F, F, 0x10, 0x11, F, F}},
      {"dx at vpX2 draws nothing", 4, 4, ramp, [] { QRIX_Blit(0, 0, 3, 1, 6, 1, 0, 0); }, 1, {F, F, F, F, F, F, F, F}},
      {"mask flags 2 draws nothing in a same-format copy", 4, 4, ramp, [] { QRIX_Blit(0, 0, 4, 1, 2, 1, 0, 2); }, 1,
       {F, F, F, F, F, F, F, F}},
      {"mask flags 2 converts unmasked", 1, 4, {0xFF0000, 0xFF, 0, 0, 0, 0, 0, 0},
       [] { QRIX_Blit(0, 0, 2, 1, 2, 1, 0xFF, 2); }, 1, {F & 0xFFFF, F & 0xFFFF, 0xF800, 0x1F, F & 0xFFFF, F & 0xFFFF, F & 0xFFFF, F & 0xFFFF}},
      {"0xFF00FF skips 0x00FF00FF, copies 0x01FF00FF", 4, 4, {0x00FF00FF, 0x01FF00FF, 0x00FF00FE, 0, 0, 0, 0, 0},
       [] { QRIX_Blit(0, 0, 3, 1, 2, 1, 0xFF00FF, 1); }, 1, {F, F, F, 0x01FF00FF, 0x00FF00FE, F, F, F}},
      {"converting mask ignores the mask's top byte, not the pixel's", 1, 4, {0x00FF00FF, 0x01FF00FF, 0, 0, 0, 0, 0, 0},
       [] { QRIX_Blit(0, 0, 2, 1, 2, 1, 0x7FFF00FF, 1); }, 1, {F & 0xFFFF, F & 0xFFFF, F & 0xFFFF, 0xF81F, F & 0xFFFF, F & 0xFFFF, F & 0xFFFF, F & 0xFFFF}},
      {"ARGB to XRGB: alpha 0, 128, 254, mask", 4, 5, {0x00123456, 0x80FFFFFF, 0xFE102030, 0xFF0000FF, 0, 0, 0, 0},
       [] { QRIX_Blit(0, 0, 4, 1, 2, 1, int(0xFF0000FF), 1); }, 1, {F, F, F, 0x00F6F6F6, 0xFE102030, F, F, F}},
      {"ARGB32 destination from XRGB32 draws nothing", 5, 4, ramp, [] { QRIX_Blit(0, 0, 4, 1, 2, 1, 0, 0); }, 1,
       {F, F, F, F, F, F, F, F}},
      {"BlitFX effect 0 is QRIX_Blit, dx left of vpX1", 4, 4, {0x10, 0x5, 0x12, 0x13, 0, 0, 0, 0},
       [] { QRIX_BlitFX(0, 0, 4, 1, 0, 1, 1, 0x12, 0, 0, 0, 0); }, 1, {F, F, F, 0x13, F, F, F, F}},
      {"BlitFX dx + w exactly vpX2 copies all w", 4, 4, ramp, [] { QRIX_BlitFX(0, 0, 3, 1, 3, 1, 0, 0, 8192, 0xFFFFFF, 0, 0); }, 1,
       {F, F, F, 0x0F, 0x10, 0x11, F, F}},
      {"BlitFX effect 32 with a colour", 4, 4, {0x00FF0080, 0x00204060, 0, 0, 0, 0, 0, 0},
       [] { QRIX_BlitFX(0, 0, 2, 1, 2, 1, 0, 0, 32, 0x000000FF, 0, 0); }, 1, {F, F, 0x007F00BF, 0x001020AF, F, F, F, F}},
  };
  for (const Case& c : cases) {
    const int db = model::layout(c.df).bpp, sb = model::layout(c.sf).bpp;
    std::vector<uint8_t> dst(size_t(8 * db * 4), 0xEE), src(size_t(8 * sb * 4), 0);
    for (int x = 0; x < 8; ++x) model::store(c.sf, &src[size_t(x * sb)], c.src[x]);
    QRIX_SetBuffer(dst.data(), 8 * db, c.df);
    QRIX_SetSrcBuffer(src.data(), 8 * sb, c.sf);
    QRIX_SetBufferViewPort(2, 1, 6, 3);
    c.call();
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(model::load(c.df, &dst[size_t((c.row * 8 + x) * db)]), c.want[x]) << c.what << ", x " << x;
    for (int y = 0; y < 4; ++y) {
      if (y == c.row) continue;
      for (int x = 0; x < 8 * db; ++x) ASSERT_EQ(dst[size_t(y * 8 * db + x)], 0xEE) << c.what << ", row " << y;
    }
  }
}

}  // namespace
