// Shaded boxes, mirroring, scaling, block copies and alpha-image preparation: the listed values,
// then random cases in all five formats against models written from the formulas.
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>
#include "core/state.h"
#include "kx_qrix.h"
#include "pixel_model.h"

namespace {

// Bytes of filler before and behind the pixels. The tests compare the whole vector, so a write
// that strays into them makes the comparison fail.
constexpr int kGuard = 16;

struct Image {
  int f, w, h, pitch;
  std::vector<uint8_t> mem;
  // Two slack bytes per row keep the pitch apart from width times pixel size, so code that
  // confuses them fails. A width or height of 0 still reserves one pixel or row, which keeps
  // origin() pointing into real memory for the empty images of the scaling test.
  Image(int f_, int w_, int h_, int slack = 2)
      : f(f_), w(w_), h(h_), pitch(std::max(w_, 1) * model::layout(f_).bpp + slack) {
    mem.assign(size_t(pitch) * std::max(h_, 1) + 2 * kGuard, 0x5A);
  }
  uint8_t* origin() { return mem.data() + kGuard; }
  uint8_t* at(int x, int y) { return origin() + intptr_t(y) * pitch + intptr_t(x) * model::layout(f).bpp; }
  // Reads and writes go through 32-bit RGB, so pixels of images in different formats can be
  // compared and copied directly. In the 16-bit formats the low bits of a channel are lost on the
  // way in.
  uint32_t peek(int x, int y) { return model::rgb(f, model::load(f, at(x, y))); }
  void poke(int x, int y, uint32_t c) { model::store(f, at(x, y), model::native(f, c)); }
  // With colours at 0 every pixel is independent. A positive count draws from a small palette
  // instead, which makes equal neighbours and mask hits frequent enough to be tested. Padding and
  // guard bytes keep their filler.
  void randomise(std::mt19937& rng, int colours = 0) {
    std::vector<uint32_t> pal(std::max(colours, 1));
    for (auto& c : pal) c = rng();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) model::store(f, at(x, y), colours ? pal[rng() % colours] : rng());
  }
};

// Owns the descriptor for the length of a scope but only borrows the pixels, so the Image has to
// outlive it. The viewport passes through the library's setter and may therefore end up sorted.
struct Desc {
  SurfaceDesc* d;
  Desc(Image& im, int x1, int y1, int x2, int y2) : d(QRIX_AllocSurfaceDesc(im.f, im.origin(), im.pitch, im.w, im.h)) {
    QRIX_SetSurfaceDescVP(d, x1, y1, x2, y2);
  }
  explicit Desc(Image& im) : Desc(im, 0, 0, im.w, im.h) {}
  ~Desc() { QRIX_FreeSurfaceDesc(d); }
};

// Sets the global destination and viewport for the calls that take no descriptor, QRIX_ShadeBox
// and QRIX_MirrorRect.
void bind(Image& im, int x1, int y1, int x2, int y2) {
  QRIX_SetBuffer(im.origin(), im.pitch, im.f);
  QRIX_SetBufferViewPort(x1, y1, x2, y2);
}

// ---- Shaded box ---------------------------------------------------------------------------

int ch(uint32_t c, int i) { return int((c >> (16 - 8 * i)) & 0xFF); }

// Works in two stages: colours are first run down the left and right edges, then across each row.
// Corner colours go clockwise from the top left, and right column and bottom row are not drawn.
void model_shade(Image& im, int vx1, int vy1, int vx2, int vy2, int x1, int y1, int x2, int y2, uint32_t tl,
                 uint32_t tr, uint32_t br, uint32_t bl) {
  // Swapping coordinates must carry the colours along, otherwise a box given from right to left
  // would come out mirrored.
  if (x1 > x2) std::swap(x1, x2), std::swap(tl, tr), std::swap(bl, br);
  if (y1 > y2) std::swap(y1, y2), std::swap(tl, bl), std::swap(tr, br);
  if (x1 > vx2 || x2 < vx1 || y1 > vy2 || y2 < vy1) return;
  const int w = x2 - x1, h = y2 - y1;
  if (w < 1 || h < 1) return;
  const int xs = std::max(x1, vx1), xe = std::min(x2, vx2), n = xe - xs;
  const model::Layout L = model::layout(im.f);
  for (int y = std::max(y1, vy1); y < std::min(y2, vy2); ++y) {
    if (n <= 0) continue;
    int cl[3], cr[3];
    for (int i = 0; i < 3; ++i) {
      // Edge colours are 16.16 fixed point, and the per-row step is truncated before it is
      // multiplied by the row. Computing the product first would give slightly different values.
      const int l = ch(tl, i) * 65536 + (y - y1) * ((ch(bl, i) - ch(tl, i)) * 65536 / h);
      const int r = ch(tr, i) * 65536 + (y - y1) * ((ch(br, i) - ch(tr, i)) * 65536 / h);
      // The step uses the full width w, not the visible part, so clipping does not stretch the
      // gradient.
      const int step = (r - l) / w;
      // Both ends of the visible run are cut to whole 8-bit values here. The next loop
      // interpolates between these over n pixels, so a clipped box can differ by rounding from the
      // same area of an unclipped one.
      cl[i] = (l + step * (xs - x1)) >> 16, cr[i] = (l + step * (xe - x1)) >> 16;
    }
    for (int k = 0; k < n; ++k) {
      uint32_t v = 0;
      for (int i = 0; i < 3; ++i) {
        const int c = (cl[i] * 65536 + k * ((cr[i] - cl[i]) * 65536 / n)) >> 16;
        // Narrow channels just lose their low bits: with five bits, 255 >> 3 is 31. No rounding or
        // dithering takes place.
        v |= uint32_t(c >> (8 - L.bits[i])) << L.shift[i];
      }
      model::store(im.f, im.at(xs + k, y), v);
    }
  }
}

TEST(ShadeBox, RandomBoxesInEveryFormatMatchTheEdgeAndSpanModel) {
  std::mt19937 rng(8);
  for (int f = 1; f <= 5; ++f)
    for (int trial = 0; trial < 60; ++trial) {
      Image im(f, 40, 30), ref(f, 40, 30);
      im.randomise(rng);
      ref.mem = im.mem;
      // The viewport may be empty, as either extent can be 0, but it stays inside the 40 by 30
      // image: at most 19 + 20 = 39 across and 14 + 15 = 29 down.
      const int vx1 = int(rng() % 20), vy1 = int(rng() % 15), vx2 = vx1 + int(rng() % 21), vy2 = vy1 + int(rng() % 16);
      const int x1 = int(rng() % 60) - 10, y1 = int(rng() % 50) - 10, x2 = int(rng() % 60) - 10, y2 = int(rng() % 50) - 10;
      const uint32_t c[4] = {rng(), rng(), rng(), rng()};
      // The values 0, 1, 2 and 15 lie wholly in the low four bits, which are not part of the draw
      // mode, so all must give the same plain box.
      const int flags = int(rng() % 4) == 0 ? 15 : int(rng() % 3);
      bind(im, vx1, vy1, vx2, vy2);
      QRIX_ShadeBox(x1, y1, x2, y2, int(c[0]), int(c[1]), int(c[2]), int(c[3]), flags);
      model_shade(ref, vx1, vy1, vx2, vy2, x1, y1, x2, y2, c[0], c[1], c[2], c[3]);
      ASSERT_EQ(im.mem, ref.mem) << "format " << f << ", trial " << trial;
    }
}

TEST(ShadeBox, ListedValues) {
  Image im(4, 8, 4);
  bind(im, 0, 0, 8, 4);
  // One row from 0 to 255 over four pixels. The step is 255 / 4 per pixel and the end value
  // belongs to the undrawn column 4, so the last pixel is 191.
  QRIX_ShadeBox(0, 0, 4, 1, 0, 0xFF, 0xFF, 0, 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(model::load(4, im.at(x, 0)), uint32_t(x * 255 / 4)) << x;  // 0, 63, 127, 191
  EXPECT_EQ(model::load(4, im.at(4, 0)), 0x5A5A5A5Au) << "right column x2 not drawn";
  QRIX_ShadeBox(0, 1, 8, 3, 0x123456, 0x123456, 0x123456, 0x123456, 0);
  for (int y = 1; y < 3; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(model::load(4, im.at(x, y)), 0x123456u);
  EXPECT_EQ(model::load(4, im.at(0, 3)), 0x5A5A5A5Au) << "bottom row y2 not drawn";
  const std::vector<uint8_t> before = im.mem;
  QRIX_ShadeBox(2, 0, 2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0);  // w = 0
  QRIX_ShadeBox(0, 2, 8, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0);  // h = 0
  EXPECT_EQ(im.mem, before);
  // The mode comes from flags AND 0xFFF0: 50 % over the flat box.
  QRIX_ShadeBox(0, 1, 1, 2, 0x000000, 0x000000, 0, 0, DM_HALF | 3);
  EXPECT_EQ(model::load(4, im.at(0, 1)), 0x091A2Bu);
}

// ---- Mirror -------------------------------------------------------------------------------

void model_mirror(Image& im, int vx1, int vy1, int vx2, int vy2, const int* r, int hz, int vt) {
  auto in = [&](int x, int y) { return vx1 <= x && vy1 <= y && x < vx2 && y < vy2; };
  auto swap = [&](int ax, int ay, int bx, int by) {
    if (!in(ax, ay) || !in(bx, by)) return;  // such a pair is left as it is
    const uint32_t a = im.peek(ax, ay), b = im.peek(bx, by);
    im.poke(ax, ay, b), im.poke(bx, by, a);
  };
  // Reversed rectangles are not sorted. A negative w or h makes the loops below end at once, so
  // nothing is exchanged.
  const int x1 = r[0], y1 = r[1], x2 = r[2], y2 = r[3], w = x2 - x1, h = y2 - y1;
  // Only half the width is walked, since each exchange settles two pixels. For x from 1 to 5 the
  // pairs are 1 with 4 and 2 with 3; with an odd width the middle column stays.
  if (hz & 1)
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x - x1 < (w >> 1); ++x) swap(x, y, x1 + x2 - 1 - x, y);
  // Runs on the result of the horizontal pass. With both flags set, a rectangle wholly in view
  // ends up turned by 180 degrees.
  if (vt & 1)
    for (int y = y1; y - y1 < (h >> 1); ++y)
      for (int x = x1; x < x2; ++x) swap(x, y, x, y1 + y2 - 1 - y);
}

TEST(MirrorRect, RandomRectanglesAndFlagsMatchTheExchangeModel) {
  std::mt19937 rng(31);
  for (int f = 1; f <= 5; ++f)
    for (int trial = 0; trial < 60; ++trial) {
      Image im(f, 30, 20), ref(f, 30, 20);
      im.randomise(rng);
      ref.mem = im.mem;
      const int vx1 = int(rng() % 15), vy1 = int(rng() % 10), vx2 = vx1 + int(rng() % 16), vy2 = vy1 + int(rng() % 11);
      // Corners range from -5 to 34, so rectangles may be reversed or hang over the image and
      // viewport. The flags run from 0 to 3, where bit 1 has to be ignored.
      int rect[4] = {int(rng() % 40) - 5, int(rng() % 30) - 5, int(rng() % 40) - 5, int(rng() % 30) - 5};
      const int hz = int(rng() % 4), vt = int(rng() % 4);
      bind(im, vx1, vy1, vx2, vy2);
      QRIX_MirrorRect(rect, hz, vt);
      model_mirror(ref, vx1, vy1, vx2, vy2, rect, hz, vt);
      ASSERT_EQ(im.mem, ref.mem) << "format " << f << ", trial " << trial;
    }
}

TEST(MirrorRect, ListedValues) {
  Image im(4, 6, 3);
  for (int x = 0; x < 6; ++x) model::store(4, im.at(x, 0), 0x10 + x);
  const std::vector<uint8_t> start = im.mem;
  bind(im, 0, 0, 6, 3);
  int row[4] = {1, 0, 5, 1};
  QRIX_MirrorRect(row, 0, 2);  // neither bit 0 set
  EXPECT_EQ(im.mem, start);
  QRIX_MirrorRect(row, 1, 0);
  EXPECT_EQ(model::load(4, im.at(1, 0)), 0x14u);
  EXPECT_EQ(model::load(4, im.at(4, 0)), 0x11u);
  QRIX_MirrorRect(row, 1, 0);
  EXPECT_EQ(im.mem, start) << "twice restores";
  // A pair straddling the viewport's edge stays as it was (no black pixel).
  bind(im, 0, 0, 4, 3);
  QRIX_MirrorRect(row, 1, 0);
  EXPECT_EQ(model::load(4, im.at(1, 0)), 0x11u);
  EXPECT_EQ(model::load(4, im.at(2, 0)), 0x13u);
  EXPECT_EQ(model::load(4, im.at(3, 0)), 0x12u);
  // A null rectangle only has to be survived; no pixel is checked after it.
  QRIX_MirrorRect(nullptr, 1, 1);
}

// ---- Scale --------------------------------------------------------------------------------

uint32_t lerp4(uint32_t a, uint32_t b, int f) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    // The floor matters for falling values: from 10 to 5 with f = 128 the change is -2.5, which
    // becomes -3 and gives 7. Each byte is handled alone, so nothing carries into its neighbour.
    const int x = (a >> s) & 255, y = (b >> s) & 255;
    out |= uint32_t(x + int(std::floor((y - x) * f / 256.0))) << s;
  }
  return out;
}

void model_scale(Image& s, const int* svp, Image& d, const int* dvp, int filter) {
  if (filter != 0 && filter != 1 && filter != 1111) return;
  if (d.w < 1 || d.h < 1 || s.w < 1 || s.h < 1) return;
  // Pixels outside the source viewport read as 0. Filters 0 and 1111 sample through this, while
  // filter 1 reads the image directly and ignores the viewport.
  auto peek = [&](int x, int y) { return svp[0] <= x && svp[1] <= y && x < svp[2] && y < svp[3] ? s.peek(x, y) : 0u; };
  // Source step per target pixel in 16.16. From 2 to 4 pixels it is 32768, so x = 0 to 3 picks
  // columns 0, 0, 1, 1. Truncation keeps the last sample inside the source.
  const int xs = s.w * 65536 / d.w, ys = s.h * 65536 / d.h;
  for (int y = 0; y < d.h; ++y)
    for (int x = 0; x < d.w; ++x) {
      const int u = x * xs, v = y * ys, x0 = u >> 16, y0 = v >> 16;
      // At the last column or row the neighbour is the pixel itself, which repeats the border
      // instead of reading past it.
      const int x1 = x0 + 1 >= s.w ? x0 : x0 + 1, y1 = y0 + 1 >= s.h ? y0 : y0 + 1;
      const int fx = (u >> 8) & 255, fy = (v >> 8) & 255;
      uint32_t c;
      if (filter == 0) c = peek(x0, y0);
      else if (filter == 1) {
        const uint32_t p00 = s.peek(x0, y0), p10 = s.peek(x1, y0), p01 = s.peek(x0, y1), p11 = s.peek(x1, y1);
        c = p00 == p10 && p00 == p01 && p00 == p11 ? p00 : lerp4(lerp4(p00, p10, fx), lerp4(p01, p11, fx), fy);
      } else {
        const uint32_t p00 = peek(x0, y0), p10 = peek(x1, y0), p01 = peek(x0, y1), p11 = peek(x1, y1);
        // The areas add up to 65536, but each weight is cut to 8 bits on its own, so the weights
        // may sum to less than 256. With fx = fy = 1 they are 254, 0, 0 and 0, and an even 255
        // comes out as 253. With both at 128 each is 64 and nothing is lost.
        const int a00 = (256 - fx) * (256 - fy), a10 = fx * (256 - fy), a11 = fx * fy;
        const int w00 = a00 >> 8, w10 = a10 >> 8, w11 = a11 >> 8, w01 = (65536 - a00 - a10 - a11) >> 8;
        c = 0;
        for (int sh = 0; sh < 32; sh += 8)
          c |= uint32_t(((p00 >> sh & 255) * w00 + (p10 >> sh & 255) * w10 + (p11 >> sh & 255) * w11 +
                         (p01 >> sh & 255) * w01) >> 8) << sh;
      }
      // Clipping happens only at the write, so the target viewport hides pixels without shifting
      // the sampling.
      if (dvp[0] <= x && dvp[1] <= y && x < dvp[2] && y < dvp[3]) d.poke(x, y, c);
    }
}

TEST(ScaleSurface, RandomSizesFiltersAndViewportsMatchTheSampleModel) {
  std::mt19937 rng(12);
  // Filter 5 stands for an unknown number, for which the target must remain unchanged.
  const int filters[] = {0, 1, 1111, 5};
  for (int sf = 1; sf <= 5; ++sf)
    for (int trial = 0; trial < 40; ++trial) {
      const int df = 1 + int(rng() % 5), filter = filters[trial % 4];
      Image s(sf, int(rng() % 12), 1 + int(rng() % 10)), d(df, int(rng() % 25), int(rng() % 20)), ref = d;
      s.randomise(rng, trial % 3 == 0 ? 2 : 0);
      int svp[4] = {int(rng() % 3), int(rng() % 3), s.w - int(rng() % 2), s.h};
      int dvp[4] = {0, int(rng() % 3), d.w - int(rng() % 3), d.h};
      {
        Desc sd(s, svp[0], svp[1], svp[2], svp[3]), dd(d, dvp[0], dvp[1], dvp[2], dvp[3]);
        // For tiny images the corners above can be in reverse order. The descriptor sorts them, so
        // the model takes its viewports from there and not from the random values.
        svp[0] = sd.d->vpX1, svp[1] = sd.d->vpY1, svp[2] = sd.d->vpX2, svp[3] = sd.d->vpY2;
        dvp[0] = dd.d->vpX1, dvp[1] = dd.d->vpY1, dvp[2] = dd.d->vpX2, dvp[3] = dd.d->vpY2;
        QRIX_ScaleSurface(sd.d, dd.d, filter);
      }
      model_scale(s, svp, ref, dvp, filter);
      ASSERT_EQ(d.mem, ref.mem) << "src " << sf << " dst " << df << " filter " << filter << " trial " << trial;
    }
}

TEST(ScaleSurface, TwoByTwoToFourByFourRepeatsEachPixel) {
  Image s(4, 2, 2), d(4, 4, 4);
  const uint32_t px[4] = {0x11, 0x22, 0x33, 0x44};
  for (int i = 0; i < 4; ++i) model::store(4, s.at(i % 2, i / 2), px[i]);
  Desc sd(s), dd(d);
  QRIX_ScaleSurface(sd.d, dd.d, 5);
  EXPECT_EQ(model::load(4, d.at(0, 0)), 0x5A5A5A5Au) << "filter 5 draws nothing";
  QRIX_ScaleSurface(sd.d, dd.d, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(model::load(4, d.at(x, y)), px[(y / 2) * 2 + x / 2]) << x << "," << y;
}

// ---- Block copy and alpha-image preparation -----------------------------------------------

TEST(CopyRectMoveMapBlk, RandomBlocksMatchTheModelAndReportTransparency) {
  std::mt19937 rng(3);
  for (int sf = 1; sf <= 5; ++sf)
    for (int trial = 0; trial < 50; ++trial) {
      const int df = 1 + int(rng() % 5);
      Image s(sf, 16, 12), d(df, 14, 10), ref = d;
      s.randomise(rng, 3);
      // Blocks start at -1 and may reach past either image, so a good share of them must be
      // refused. The library does not clip: a block that fails any bound is dropped whole, with
      // result 0.
      const int x1 = int(rng() % 18) - 1, y1 = int(rng() % 14) - 1, x2 = x1 + int(rng() % 10), y2 = y1 + int(rng() % 8);
      const int dx = int(rng() % 16) - 1, dy = int(rng() % 12) - 1;
      // Odd trials take the mask from a pixel of the image so that hits occur; even ones use a
      // random value.
      const uint32_t mask = trial % 2 ? s.peek(int(rng() % 16), int(rng() % 12)) : rng();
      std::vector<int> buffer(16 + 4, 0);
      int got;
      {
        Desc sd(s), dd(d);
        got = QRIX_CopyRect_MoveMapBlk(sd.d, x1, y1, x2, y2, dd.d, dx, dy, buffer.data(), int(mask));
      }
      int want = 0;
      const int w = x2 - x1, h = y2 - y1;
      if (w > 0 && h > 0 && x1 >= 0 && y1 >= 0 && x2 <= s.w && y2 <= s.h && dx >= 0 && dy >= 0 && dx + w <= d.w &&
          dy + h <= d.h)
        for (int y = y1; y < y2; ++y)
          for (int x = x1; x < x2; ++x) {
            const uint32_t c = s.peek(x, y);
            // Source pixels read back with their low bits 0, so the mask is cut to the same
            // precision first. In format 1, mask 0x0000FF becomes 0x0000F8, which is what a full
            // blue pixel reads as.
            const uint32_t reduced = sf == 1 ? mask & 0xF8FCF8 : sf == 2 ? mask & 0xF8F8F8 : sf == 3 ? mask & 0xFFFFFF : mask;
            // Format 5 ignores the mask and reports any pixel whose top byte is below 0xFF. A hit
            // only sets the result; the pixel is still copied like the others.
            if (sf == 5 ? (c >> 24) < 0xFF : c == reduced) want = 1;
            ref.poke(dx + x - x1, dy + y - y1, c);
          }
      ASSERT_EQ(got, want) << sf << " trial " << trial;
      ASSERT_EQ(d.mem, ref.mem) << sf << " trial " << trial;
    }
}

TEST(CopyRectMoveMapBlk, ListedResultsAndRefusals) {
  Image s(1, 4, 2), d(1, 4, 2);
  for (int x = 0; x < 4; ++x) s.poke(x, 0, 0x00FF00), s.poke(x, 1, 0x0000FF);
  Desc sd(s), dd(d);
  int buf[4];
  EXPECT_EQ(QRIX_CopyRect_MoveMapBlk(sd.d, 0, 0, 4, 2, dd.d, 0, 0, buf, 0xFF0000), 0);
  EXPECT_EQ(QRIX_CopyRect_MoveMapBlk(sd.d, 0, 0, 4, 2, dd.d, 0, 0, buf, 0x0000FF), 1) << "second row holds it";
  // Shifted by one, the four columns would end at 5 in a target of width 4. The result 0 here
  // means refused, although the block does contain the mask colour.
  EXPECT_EQ(QRIX_CopyRect_MoveMapBlk(sd.d, 0, 0, 4, 2, dd.d, 1, 0, buf, 0x0000FF), 0) << "past the destination";
  EXPECT_EQ(QRIX_CopyRect_MoveMapBlk(sd.d, 0, 0, 4, 2, dd.d, 0, 0, nullptr, 0x0000FF), 0) << "no row buffer";
}

TEST(PrepareFXSurface, RandomPairsMatchTheModel) {
  std::mt19937 rng(44);
  for (int sf = 1; sf <= 5; ++sf)
    for (int trial = 0; trial < 40; ++trial) {
      const int df = trial % 2 ? 5 : 1 + int(rng() % 5);
      Image s(sf, 1 + int(rng() % 12), 1 + int(rng() % 9)), d(df, 1 + int(rng() % 12), 1 + int(rng() % 9)), ref = d;
      s.randomise(rng, 3);
      const uint32_t mask = trial % 3 ? s.peek(0, 0) : rng();
      // Every seventh trial passes a nonzero third argument, after which the target must be
      // unchanged.
      const int skip = trial % 7 == 0;
      {
        // The source viewport leaves out the last column on purpose. A target of format 5 still
        // receives that column, while other formats get 0 there.
        Desc sd(s, 0, 0, s.w - 1, s.h), dd(d);
        QRIX_SetSurfaceDescMaskColour(sd.d, int(mask));
        QRIX_PrepareFXSurface(sd.d, dd.d, skip);
      }
      if (!skip)
        for (int y = 0; y < std::min(s.h, d.h); ++y)
          for (int x = 0; x < std::min(s.w, d.w); ++x) {
            if (df != 5) {
              ref.poke(x, y, (x < s.w - 1 ? s.peek(x, y) : 0) & 0xFFFFFF);  // through the source's viewport
              continue;
            }
            uint32_t c = s.peek(x, y);
            const uint32_t reduced = sf == 1 ? mask & 0xF8FCF8 : sf == 2 ? mask & 0xF8F8F8 : sf == 3 ? mask & 0xFFFFFF : mask;
            // Sources without a top byte get full alpha for each pixel that differs from the mask;
            // a masked one keeps the value as read. Formats 4 and 5 already carry a top byte and
            // are copied unchanged.
            if (sf <= 3 && c != reduced) c |= 0xFF000000;
            model::store(5, ref.at(x, y), c);
          }
      ASSERT_EQ(d.mem, ref.mem) << "src " << sf << " dst " << df << " trial " << trial;
    }
}

}  // namespace
