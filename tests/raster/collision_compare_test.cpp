// Collision comparisons: the stated quirks as a table, and random sprites and shapes against a
// model that walks the same lists pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "kx_qrix.h"

namespace {

constexpr uint32_t kMaskRGB = 0xFF00FF;

uint32_t native_mask(int fmt) {
  switch (fmt) {
    case FMT_565: return 0xF81F;
    case FMT_555: return 0x7C1F;
    default: return kMaskRGB;
  }
}
int bpp_of(int fmt) { return fmt <= FMT_555 ? 2 : fmt == FMT_RGB24 ? 3 : 4; }

// A texture of native texel values, kept beside its bytes for the model.
struct Texture {
  int fmt, w, h;
  std::vector<uint32_t> texels;
  std::vector<uint8_t> bytes;
  Texture(int f, int width, int height, uint32_t fill)
      : fmt(f), w(width), h(height), texels(size_t(w) * h, fill), bytes(size_t(w) * h * bpp_of(f)) { sync(); }
  int pitch() const { return w * bpp_of(fmt); }
  void set(int x, int y, uint32_t v) { texels[size_t(y) * w + x] = v, sync(); }
  void sync() {
    for (size_t i = 0; i < texels.size(); ++i) {
      uint8_t* p = bytes.data() + i * bpp_of(fmt);
      if (fmt == FMT_RGB24) p[0] = uint8_t(texels[i] >> 16), p[1] = uint8_t(texels[i] >> 8), p[2] = uint8_t(texels[i]);
      else std::memcpy(p, &texels[i], size_t(bpp_of(fmt)));
    }
  }
  uint32_t at(int32_t u, int32_t v) const { return texels[size_t(v >> 16) * w + size_t(u >> 16)]; }
};

// A sprite: the textured list of a screen rectangle showing a texture rectangle.
struct Sprite {
  std::vector<int32_t> words;
  const Texture* tex;
  Sprite(const Texture& t, int x, int y, int sw, int sh, int u0, int v0, int u1, int v1) : tex(&t) {
    VertexBuffer vb{};
    const int xs[4] = {x, x + sw, x + sw, x}, ys[4] = {y, y, y + sh, y + sh};
    const int us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) vb.x[i] = xs[i], vb.y[i] = ys[i], vb.u[i] = us[i], vb.v[i] = vs[i];
    words.assign(size_t(6 + 7 * (sh + 2)), 0);
    QRIX_SetSrcBuffer(const_cast<uint8_t*>(t.bytes.data()), t.pitch(), t.fmt);
    QRIX_SpanBufferCollisionPolygon(&vb, 4, list(), int(kMaskRGB));
    QRIX_SetSrcBuffer(nullptr, 0, 0);
  }
  TexturedSpanList* list() { return reinterpret_cast<TexturedSpanList*>(words.data()); }
  const TexturedSpan& entry(int i) const { return reinterpret_cast<const TexturedSpan*>(words.data() + 6)[i]; }
};

// The comparisons as written: overlap of the same row's entries [max left, min right), at
// least 2 pixels; entries pair up from the later top; the last one of the overlap is not
// examined. Texel coordinates in closed form from each span's left end.
int32_t u_at(const TexturedSpan& s, int x, bool v) {
  const int32_t w = s.xRight - s.xLeft;
  const int32_t l = v ? s.vLeft : s.uLeft, r = v ? s.vRight : s.uRight;
  return l + int32_t((int64_t(r) - l) / w) * (x - s.xLeft);
}
bool opaque(const Sprite& s, const TexturedSpan& e, int x) {
  return s.tex->at(u_at(e, x, false), u_at(e, x, true)) != native_mask(s.tex->fmt);
}

int model_textured(const Sprite& A, const Sprite& B) {
  const auto* a = reinterpret_cast<const TexturedSpanList*>(A.words.data());
  const auto* b = reinterpret_cast<const TexturedSpanList*>(B.words.data());
  const int top = std::max(a->top, b->top), n = std::min(a->bottom, b->bottom) - top;
  for (int i = 0; i + 1 < n; ++i) {
    const TexturedSpan& ea = A.entry(top - a->top + i);
    const TexturedSpan& eb = B.entry(top - b->top + i);
    if (ea.y != eb.y || ea.xRight - ea.xLeft < 1 || eb.xRight - eb.xLeft < 1) continue;
    const int l = std::max(ea.xLeft, eb.xLeft), r = std::min(ea.xRight, eb.xRight);
    if (r - l < 2) continue;
    for (int x = l; x < r; ++x)
      if (opaque(A, ea, x) && opaque(B, eb, x)) return 1;
  }
  return 0;
}

int model_filled(const std::vector<int32_t>& F, const Sprite& T) {
  const auto* t = reinterpret_cast<const TexturedSpanList*>(T.words.data());
  const int count = F[0];
  if (F[2] < t->top || F[1] > t->bottom) return 0;
  for (int i = 0; i + 1 < count; ++i) {
    const int y = F[3 + 3 * i], x1 = F[4 + 3 * i], x2 = F[5 + 3 * i];
    if (y < t->top || y >= t->bottom || x2 - x1 < 1) continue;
    const TexturedSpan& e = T.entry(y - t->top);
    if (e.xRight - e.xLeft < 1) continue;
    const int l = std::max(x1, e.xLeft), r = std::min(x2, e.xRight);
    if (r - l < 2) continue;
    for (int x = l; x < r; ++x)
      if (opaque(T, e, x)) return 1;
  }
  return 0;
}

// Edge cases of both comparisons on 8 x 8 sprites shown 1:1.
TEST(CollisionCompare, StatedEdgeCases) {
  Texture solid(FMT_565, 8, 8, 0x1234), clear(FMT_565, 8, 8, native_mask(FMT_565));
  Texture one = clear;
  one.set(5, 3, 0x0001);
  Texture wide(FMT_XRGB32, 8, 8, kMaskRGB);          // all mask, read as 16-bit it would not be
  Texture rgb24(FMT_RGB24, 8, 8, kMaskRGB), rgb24One = rgb24;
  rgb24One.set(2, 2, 0xFF00FE);                     // differs from the mask in the low byte only
  struct Case {
    const char* what;
    const Texture &a, &b;
    int ax, ay, bx, by;
    int expect;
  };
  const Case cases[] = {
      {"full overlap", solid, solid, 0, 0, 2, 2, 1},
      {"only the last common scanline overlaps: never examined", solid, solid, 0, 0, 0, 7, 0},
      {"two common scanlines: the first is examined", solid, solid, 0, 0, 0, 6, 1},
      {"one pixel of overlap per row is ignored", solid, solid, 0, 0, 7, 0, 0},
      {"two pixels of overlap count", solid, solid, 0, 0, 6, 0, 1},
      {"all mask on one side", solid, clear, 0, 0, 0, 0, 0},
      {"one non-mask texel under the other's cover", solid, one, 0, 0, 0, 0, 1},
      {"the one texel outside the overlap", solid, one, 0, 0, 3, 0, 0},
      {"16-bit against 32-bit: each read in its own format", solid, wide, 0, 0, 0, 0, 0},
      {"24-bit all mask", solid, rgb24, 0, 0, 0, 0, 0},
      {"24-bit texel off the mask by its low byte", solid, rgb24One, 0, 0, 0, 0, 1},
      {"apart vertically", solid, solid, 0, 0, 0, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sprite a(c.a, c.ax, c.ay, 8, 8, 0, 0, 8, 8), b(c.b, c.bx, c.by, 8, 8, 0, 0, 8, 8);
    EXPECT_EQ(QRIX_CompareTexturedSpans(a.list(), b.list()), c.expect);
    EXPECT_EQ(QRIX_CompareTexturedSpans(b.list(), a.list()), c.expect) << "either order";
    EXPECT_EQ(model_textured(a, b), c.expect) << "the model agrees";
  }

  std::vector<int32_t> rect(3 + 3 * 16);
  Sprite s(one, 0, 0, 8, 8, 0, 0, 8, 8), c(clear, 0, 0, 8, 8, 0, 0, 8, 8), t24(rgb24One, 0, 0, 8, 8, 0, 0, 8, 8);
  auto* f = reinterpret_cast<FilledSpanList*>(rect.data());
  CreateSpanCollision_Rect(f, 0, 0, 8, 8);
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, c.list()), 0) << "rectangle over mask texels only";
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, s.list()), 1) << "one non-mask texel";
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, t24.list()), 1) << "24-bit texel";
  CreateSpanCollision_Rect(f, 5, 3, 6, 5);
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, s.list()), 0) << "one pixel wide: ignored";
  CreateSpanCollision_Rect(f, 4, 3, 6, 4);
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, s.list()), 0) << "count 1: the only entry is the last";
  CreateSpanCollision_Rect(f, 4, 3, 6, 5);
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, s.list()), 1);
  // Ends further apart than the int range: the width wraps as 32-bit values do, so no span.
  CreateSpanCollision_Rect(f, -2000000000, 3, 2000000000, 5);
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, s.list()), 0);

  // Lists without texels (no source, bad count) never collide.
  VertexBuffer vb{};
  std::vector<int32_t> empty(6 + 7, 0);
  QRIX_SetSrcBuffer(nullptr, 0, 0);
  QRIX_SpanBufferCollisionPolygon(&vb, 4, reinterpret_cast<TexturedSpanList*>(empty.data()), 0);
  EXPECT_EQ(QRIX_CompareTexturedSpans(s.list(), reinterpret_cast<TexturedSpanList*>(empty.data())), 0);
  CreateSpanCollision_Rect(f, 0, 0, 8, 8);
  EXPECT_EQ(QRIX_CompareFilledToTexturedSpans(f, reinterpret_cast<TexturedSpanList*>(empty.data())), 0);
}

Texture random_texture(std::mt19937& rng) {
  const int fmts[] = {FMT_565, FMT_555, FMT_RGB24, FMT_XRGB32, FMT_ARGB32};
  const int fmt = fmts[rng() % 5];
  Texture t(fmt, 4 + int(rng() % 30), 4 + int(rng() % 30), native_mask(fmt));
  const uint32_t valueMask = fmt <= FMT_555 ? 0xFFFF : 0xFFFFFF;
  const unsigned density = rng() % 100;
  for (auto& v : t.texels)
    if (rng() % 100 < density) v = (rng() & valueMask) ^ 1;  // rarely the mask by chance; fine either way
  t.sync();
  return t;
}

// A screen rectangle showing a random texture rectangle (mirrored at times), scaled; or, half
// the time, unscaled across (one texel per pixel: the comparisons' row-by-row path).
Sprite random_sprite(std::mt19937& rng, const Texture& t) {
  int u0 = int(rng() % t.w), u1 = int(rng() % t.w), v0 = int(rng() % t.h), v1 = int(rng() % t.h);
  int sw = 1 + int(rng() % 30);
  if (rng() % 2) {
    u0 = int(rng() % t.w);
    sw = 1 + int(rng() % uint32_t(t.w - u0));
    u1 = u0 + sw;
  }
  return Sprite(t, int(rng() % 40) - 10, int(rng() % 40) - 10, sw, 1 + int(rng() % 30), u0, v0, u1, v1);
}

std::vector<int32_t> random_shape(std::mt19937& rng) {
  std::vector<int32_t> w(3 + 3 * 200, 0);
  auto* f = reinterpret_cast<FilledSpanList*>(w.data());
  auto c = [&] { return int(rng() % 50) - 15; };
  switch (rng() % 4) {
    case 0: CreateSpanCollision_Rect(f, c(), c(), c(), c()); break;
    case 1: CreateSpanCollision_Ellipse(f, c(), c(), 1 + int(rng() % 15), 1 + int(rng() % 15)); break;
    case 2: CreateSpanCollision_Line(f, c(), c(), c(), c()); break;
    default: {
      VertexBuffer vb{};
      for (int i = 0; i < 3; ++i) vb.x[i] = c(), vb.y[i] = c();
      CreateSpanCollision_Polygon(&vb, 3, f);
    }
  }
  return w;
}

TEST(CollisionCompare, RandomSpritesAndShapesAgreeWithTheListModel) {
  std::mt19937 rng(19);
  int hits = 0, filledHits = 0;
  for (int round = 0; round < 3000; ++round) {
    Texture ta = random_texture(rng), tb = random_texture(rng);
    Sprite a = random_sprite(rng, ta), b = random_sprite(rng, tb);
    const int got = QRIX_CompareTexturedSpans(a.list(), b.list());
    ASSERT_EQ(got, model_textured(a, b)) << "round " << round;
    hits += got;
    std::vector<int32_t> shape = random_shape(rng);
    const int fgot = QRIX_CompareFilledToTexturedSpans(reinterpret_cast<FilledSpanList*>(shape.data()), a.list());
    ASSERT_EQ(fgot, model_filled(shape, a)) << "round " << round;
    filledHits += fgot;
  }
  // Both answers occur often enough for the agreement to mean something.
  EXPECT_GT(hits, 300);
  EXPECT_LT(hits, 2700);
  EXPECT_GT(filledHits, 300);
  EXPECT_LT(filledHits, 2700);
}

}  // namespace
