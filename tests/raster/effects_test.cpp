// Rectangle effects: the listed values as a table, then each effect on random images in all five
// formats against a model written from the per-pixel formulas (peek, compute, poke), byte for
// byte with guard bytes around the image.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>
#include "core/state.h"
#include "kx_qrix.h"
#include "pixel_model.h"

namespace {

// Filler on each side of the pixels, included in the byte-for-byte comparison so that a stray
// write shows up.
constexpr int kGuard = 16;

struct Image {
  int f, w, h, pitch;
  std::vector<uint8_t> mem;
  // The two extra bytes per row separate the pitch from the pixel width, so the padding at each
  // row's end is checked as well.
  Image(int f_, int w_, int h_) : f(f_), w(w_), h(h_), pitch(w_ * model::layout(f_).bpp + 2) {
    mem.assign(size_t(pitch) * h + 2 * kGuard, 0x5A);
  }
  uint8_t* origin() { return mem.data() + kGuard; }
  uint8_t* at(int x, int y) { return origin() + intptr_t(y) * pitch + intptr_t(x) * model::layout(f).bpp; }
  uint32_t peek(int x, int y) { return model::rgb(f, model::load(f, at(x, y))); }
  void poke(int x, int y, uint32_t c) { model::store(f, at(x, y), model::native(f, c)); }
  void randomise(std::mt19937& rng) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) model::store(f, at(x, y), rng());
  }
};

// A descriptor over an image with a viewport.
struct Desc {
  SurfaceDesc* d;
  Desc(Image& im, int x1, int y1, int x2, int y2) : d(QRIX_AllocSurfaceDesc(im.f, im.origin(), im.pitch, im.w, im.h)) {
    QRIX_SetSurfaceDescVP(d, x1, y1, x2, y2);
  }
  ~Desc() { QRIX_FreeSurfaceDesc(d); }
};

// Half-open: x2 and y2 are the first column and row outside.
struct Vp { int x1, y1, x2, y2; };
Vp random_vp(std::mt19937& rng, int w, int h) {
  const int x1 = int(rng() % w), y1 = int(rng() % h);
  // The viewport holds at least one pixel and ends at w and h at the latest. Braces evaluate their
  // elements from left to right, so the random sequence is the same with every compiler.
  return {x1, y1, x1 + 1 + int(rng() % (w - x1)), y1 + 1 + int(rng() % (h - y1))};
}

// Applies fn(x, y, rgb) -> rgb to every pixel of the viewport of the model image.
template <class Fn> void model_map(Image& im, const Vp& vp, Fn fn) {
  // Works in place and in row order, so a function that looks at neighbouring pixels must read
  // them from a copy made beforehand, as the blur model does.
  for (int y = vp.y1; y < vp.y2; ++y)
    for (int x = vp.x1; x < vp.x2; ++x) im.poke(x, y, fn(x, y, im.peek(x, y)));
}
template <class Fn> uint32_t bytes(uint32_t c, Fn fn) {
  uint32_t out = 0;
  // Treats the top byte like the three colour bytes. The result is masked to 8 bits, so saturation
  // is up to the function passed in.
  for (int s = 0; s < 32; s += 8) out |= (uint32_t(fn(int((c >> s) & 0xFF))) & 0xFF) << s;
  return out;
}

double level(int x, int y, int lx, int ly, float intensity, float falloff) {
  const int64_t dx = x - lx, dy = y - ly;
  // Brightness falls linearly with distance. At offset (3, 4) the distance is 5, so intensity 100
  // with falloff 2 gives 90 / 255. The factor must stay a float: it is rounded slightly up, so
  // intensity 255 yields just over 1 and keeps a colour whole after truncation.
  return (double(intensity) - std::sqrt(double(dx * dx + dy * dy)) * double(falloff)) * double(1.0f / 255.0f);
}

// The effects with a viewport, as a model and as a call.
struct Effect {
  const char* name;
  // Draws random parameters, runs the library effect and records the parameters in args. The model
  // reads them from there, so both lambdas of an entry must agree on the meaning of each slot.
  void (*call)(SurfaceDesc*, std::mt19937&, int* args);
  void (*model)(Image&, const Vp&, const int* args);
};

const Effect kEffects[] = {
    {"fade",
     [](SurfaceDesc* d, std::mt19937& rng, int* a) { a[0] = int(rng() % 460) - 20; QRIX_FillRect_Fade(d, a[0]); },
     [](Image& im, const Vp& vp, const int* a) {
       // The float 0.01 lies slightly below its decimal value, and the truncation below makes that
       // visible: 100 percent gives 255 and not 256, and 200 gives 511. Widening it from float
       // keeps this error, which a long double literal would lose. The scale is limited to 0 to
       // 1024, four times the original.
       long double p = (long double)a[0] * (long double)0.01f * 256.0L;
       const int s = p < 0 ? 0 : p > 1024 ? 1024 : int(p);
       model_map(im, vp, [s](int, int, uint32_t c) { return bytes(c, [s](int b) { return std::min(255, b * s >> 8); }); });
     }},
    {"grey", [](SurfaceDesc* d, std::mt19937&, int*) { QRIX_FillRect_GreyScale(d); },
     [](Image& im, const Vp& vp, const int*) {
       model_map(im, vp, [](int, int, uint32_t c) {
         // The weights sum to 1024, so the shift by 10 returns an even grey unchanged. The top
         // byte is carried over.
         const uint32_t g = (((c >> 16) & 255) * 225 + ((c >> 8) & 255) * 723 + (c & 255) * 76) >> 10;
         return (c & 0xFF000000) | g * 0x010101;
       });
     }},
    {"blur",
     [](SurfaceDesc* d, std::mt19937& rng, int* a) {
       // Only the index of the divisor fits the int args, so this list and the one in the model
       // must stay identical. 300 and -300 are there to reach the limit of 255 in either
       // direction.
       const float divs[] = {9, 4.5f, 12, -3, 0, 300, -300, 1};
       a[0] = int(rng() % 8);
       QRIX_FillRect_Blur(d, divs[a[0]]);
     },
     [](Image& im, const Vp& vp, const int* a) {
       const float divs[] = {9, 4.5f, 12, -3, 0, 300, -300, 1};
       float dv = divs[a[0]];
       if (dv == 0) return;
       dv = std::clamp(dv, -255.0f, 255.0f);
       // The viewport is copied first because the results overwrite the pixels that later
       // neighbours still need.
       std::vector<uint32_t> copy;
       for (int y = vp.y1; y < vp.y2; ++y)
         for (int x = vp.x1; x < vp.x2; ++x) copy.push_back(im.peek(x, y));
       const int w = vp.x2 - vp.x1;
       auto cell = [&](int x, int y) {
         // Coordinates are held inside the viewport, so border pixels count repeatedly and nothing
         // outside it flows in. A viewport of one pixel sums that pixel nine times.
         x = std::clamp(x, vp.x1, vp.x2 - 1), y = std::clamp(y, vp.y1, vp.y2 - 1);
         return copy[size_t((y - vp.y1) * w + (x - vp.x1))];
       };
       model_map(im, vp, [&](int x, int y, uint32_t) {
         uint32_t out = 0;
         for (int s = 0; s < 32; s += 8) {
           int sum = 0;
           for (int j = -1; j <= 1; ++j)
             for (int i = -1; i <= 1; ++i) sum += (cell(x + i, y + j) >> s) & 255;
           // The quotient is cut towards zero and then limited, so a negative divisor gives 0.
           // Nine bytes of 0x20 sum to 288, and 288 / 4.5 is 64.
           const double q = std::trunc(sum / double(dv));
           out |= uint32_t(std::clamp(q, 0.0, 255.0)) << s;
         }
         return out;
       });
     }},
    {"light",
     [](SurfaceDesc* d, std::mt19937& rng, int* a) {
       // The light may lie outside the image, from -5 on either axis. Falloff is kept as a whole
       // number of quarters, so it passes through the int args without loss.
       a[0] = int(rng() % 40) - 5, a[1] = int(rng() % 30) - 5, a[2] = int(rng() % 600), a[3] = int(rng() % 40);
       QRIX_FillRect_Light(d, a[0], a[1], float(a[2]), a[3] / 4.0f, 0);
     },
     [](Image& im, const Vp& vp, const int* a) {
       model_map(im, vp, [a](int x, int y, uint32_t c) -> uint32_t {
         const double v = level(x, y, a[0], a[1], float(a[2]), a[3] / 4.0f);
         if (v <= 0) return 0;
         const int64_t k = int64_t(v * 65536);
         uint32_t out = 0;
         // Stops at bit 16, so the top byte of the result is 0 whatever the pixel had there.
         for (int s = 0; s <= 16; s += 8) out |= uint32_t(std::min<int64_t>(255, ((c >> s) & 255) * k >> 16)) << s;
         return out;
       });
     }},
    {"phong",
     [](SurfaceDesc* d, std::mt19937& rng, int* a) {
       a[0] = int(rng() % 40) - 5, a[1] = int(rng() % 30) - 5, a[2] = int(rng() % 600), a[3] = int(rng() % 40);
       a[4] = int(rng());
       QRIX_FillRect_PhongMap(d, a[0], a[1], a[4], float(a[2]), a[3] / 4.0f, 0);
     },
     [](Image& im, const Vp& vp, const int* a) {
       model_map(im, vp, [a](int x, int y, uint32_t) -> uint32_t {
         const double v = level(x, y, a[0], a[1], float(a[2]), a[3] / 4.0f);
         if (v <= 0) return 0;
         const uint32_t col = uint32_t(a[4]);
         // Limited in floating point before the conversion, since a large brightness would not fit
         // the integer type.
         const uint32_t r = uint32_t(std::min(255.0, std::trunc(v * ((col >> 16) & 255))));
         const uint32_t g = uint32_t(std::min(255.0, std::trunc(v * ((col >> 8) & 255))));
         const uint32_t b = uint32_t(std::min(255.0, std::trunc(v * (col & 255))));
         // Alpha is the grey value of the lit colour with the same weights as the grey effect.
         // Pure green gives 255 * 723 >> 10 = 180, or 0xB4.
         const uint32_t alpha = std::min(255u, (r * 225 + g * 723 + b * 76) >> 10);
         return alpha << 24 | r << 16 | g << 8 | b;
       });
     }},
};

TEST(EffectsRandom, EachEffectInEveryFormatMatchesThePerPixelModel) {
  // The fixed seed repeats the same cases in each run, so a reported trial number can be
  // reproduced.
  std::mt19937 rng(2024);
  for (const Effect& e : kEffects)
    for (int f = 1; f <= 5; ++f)
      for (int trial = 0; trial < 12; ++trial) {
        Image im(f, 33, 21);
        im.randomise(rng);
        if (trial % 4 == 0)  // uniform patches, where rounding and equal-neighbour paths show
          for (int y = 0; y < im.h; ++y)
            for (int x = 0; x < im.w; ++x) model::store(f, im.at(x, y), (x / 7 + y / 5) * 0x01234567u);
        Image ref = im;
        // Trial 1 always uses a single pixel, where each neighbour falls outside the viewport.
        const Vp vp = trial == 1 ? Vp{4, 4, 5, 5} : random_vp(rng, im.w, im.h);
        int args[8] = {};
        {
          Desc d(im, vp.x1, vp.y1, vp.x2, vp.y2);
          e.call(d.d, rng, args);
        }
        // Must come after the library call, which fills args; the model works on the copy taken
        // before that call.
        e.model(ref, vp, args);
        ASSERT_EQ(im.mem, ref.mem) << e.name << ", format " << f << ", trial " << trial;
      }
}

// The listed values, on one-pixel and small images.
TEST(EffectsListed, Table) {
  // Fills a 3 by 3 image with one colour and applies the effect to the centre only. The pair holds
  // the centre and a corner, so the second value shows whether the effect left its viewport.
  auto one = [](int f, uint32_t c, auto call) {
    Image im(f, 3, 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) im.poke(x, y, c);
    Desc d(im, 1, 1, 2, 2);
    call(d.d);
    return std::pair<uint32_t, uint32_t>{im.peek(1, 1), im.peek(0, 0)};
  };
  // Fade 0 turns every byte to 0; 200 scales by 511 / 256 with saturation.
  EXPECT_EQ(one(4, 0x80641E64, [](SurfaceDesc* d) { QRIX_FillRect_Fade(d, 0); }).first, 0u);
  // With the factor 511 / 256, byte 0x64 becomes 199 or 0xC7 and 0x1E becomes 59 or 0x3B, while
  // the top byte 0x80 reaches the limit.
  EXPECT_EQ(one(4, 0x80641E64, [](SurfaceDesc* d) { QRIX_FillRect_Fade(d, 200); }).first, 0xFFC73BC7u);
  EXPECT_EQ(one(4, 0x80641E64, [](SurfaceDesc* d) { QRIX_FillRect_Fade(d, 200); }).second, 0x80641E64u) << "outside";
  // At 100 percent the factor is 255 / 256, so 255 drops to 254.
  EXPECT_EQ(one(4, 0x00FFFFFF, [](SurfaceDesc* d) { QRIX_FillRect_Fade(d, 100); }).first, 0x00FEFEFEu);
  // Grey: white stays white, pure green is 180.
  EXPECT_EQ(one(4, 0x00FFFFFF, [](SurfaceDesc* d) { QRIX_FillRect_GreyScale(d); }).first, 0x00FFFFFFu);
  EXPECT_EQ(one(4, 0x7700FF00, [](SurfaceDesc* d) { QRIX_FillRect_GreyScale(d); }).first, 0x77B4B4B4u);
  // Blur: a one-pixel viewport gives t[9 x byte]; divisor 0 changes nothing.
  EXPECT_EQ(one(4, 0x01102030, [](SurfaceDesc* d) { QRIX_FillRect_Blur(d, 9); }).first, 0x01102030u);
  EXPECT_EQ(one(4, 0x01102030, [](SurfaceDesc* d) { QRIX_FillRect_Blur(d, 4.5f); }).first, 0x02204060u);
  EXPECT_EQ(one(4, 0x01102030, [](SurfaceDesc* d) { QRIX_FillRect_Blur(d, 0); }).first, 0x01102030u);
  EXPECT_EQ(one(4, 0x01102030, [](SurfaceDesc* d) { QRIX_FillRect_Blur(d, -2); }).first, 0u);
  // Light: intensity 0 blackens; at the light with intensity 255 the colour is kept (k = 65536).
  EXPECT_EQ(one(4, 0x80FF7F01, [](SurfaceDesc* d) { QRIX_FillRect_Light(d, 1, 1, 0, 0.5f, 0); }).first, 0u);
  EXPECT_EQ(one(4, 0x80FF7F01, [](SurfaceDesc* d) { QRIX_FillRect_Light(d, 1, 1, 255, 2, 0); }).first, 0x00FF7F01u);
  // Light map at the light, intensity 255, white: white with alpha 255; the old pixel is not read.
  EXPECT_EQ(one(4, 0x12345678, [](SurfaceDesc* d) { QRIX_FillRect_PhongMap(d, 1, 1, 0xFFFFFF, 255, 1, 0); }).first, 0xFFFFFFFFu);
  // An infinite intensity saturates the colour's channels and leaves its zero channels 0.
  EXPECT_EQ(one(4, 0, [](SurfaceDesc* d) { QRIX_FillRect_PhongMap(d, 1, 1, 0x00FF00, INFINITY, 1, 0); }).first, 0xB400FF00u);
  EXPECT_EQ(one(4, 0x00102030, [](SurfaceDesc* d) { QRIX_FillRect_Light(d, 1, 1, INFINITY, 1, 0); }).first, 0x00FFFFFFu);
}

TEST(EffectsListed, BlurOfAUniformAreaKeepsIt) {
  for (int f = 1; f <= 5; ++f) {
    Image im(f, 9, 7);
    // The colour bytes are multiples of 32, so the 16-bit formats hold them exactly and nine equal
    // bytes divided by 9 return the same pixel.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) im.poke(x, y, 0x40A0C020);
    const Image before = im;
    Desc d(im, 0, 0, 9, 7);
    QRIX_FillRect_Blur(d.d, 9);
    EXPECT_EQ(im.mem, before.mem) << f;
  }
}

}  // namespace
