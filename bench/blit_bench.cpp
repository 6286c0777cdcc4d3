// Blits, BlitFX and the heavier rectangle effects against memcpy, Allegro 4.4 and pixman on the
// same pixel buffers: same-format and converting copies, masked copies, 50 % and add effects,
// the 3 x 3 blur and the bilinear scale.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>
#include <pixman.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include "kx_qrix.h"

namespace {

// An Allegro memory bitmap of one of our formats (1: 565, 4: XRGB32), also wrapped for pixman.
struct Surface {
  // Null until surface() has built the entry, which is how it recognises a new one. The bitmap
  // holds the pixels; img and pixels refer to the same memory.
  BITMAP* bmp = nullptr;
  pixman_image_t* img = nullptr;
  int w = 0, h = 0, format = 0, pitch = 0;
  uint8_t* pixels = nullptr;
};

// Surfaces are cached by size, format and seed, so callers use different seeds to keep source and
// destination apart. Map references stay valid as entries are added, which lets the registered
// lambdas hold them until they run.
Surface& surface(int w, int h, int format, int seed) {
  static std::map<std::tuple<int, int, int, int>, Surface> all;
  // system_driver is null until Allegro is installed, so this happens once; SYSTEM_NONE needs no
  // display.
  if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
  Surface& s = all[{w, h, format, seed}];
  if (s.bmp) return s;
  s.w = w, s.h = h, s.format = format;
  s.bmp = create_bitmap_ex(format == 1 ? 16 : 32, w, h);
  s.pixels = s.bmp->line[0];
  // The pitch is in bytes, measured between the first two rows, so a surface needs a height of at
  // least 2.
  s.pitch = int(s.bmp->line[1] - s.bmp->line[0]);
  s.img = pixman_image_create_bits(format == 1 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, w, h,
                                   reinterpret_cast<uint32_t*>(s.pixels), s.pitch);
  // Random pixels, one in eight the mask colour (magenta: Allegro's and ours alike).
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = rng() % 8 == 0 ? 0xFF00FF : rng() & 0xFFFFFF;
      if (format == 1) reinterpret_cast<uint16_t*>(s.pixels + y * s.pitch)[x] = uint16_t(RGBto565(int(v)));
      else reinterpret_cast<uint32_t*>(s.pixels + y * s.pitch)[x] = v;
    }
  return s;
}

// The buffers and viewport are library-wide state that other benchmarks also change, so each blit
// binds its own surfaces first, inside the timed call.
void bind(const Surface& dst, const Surface& src) {
  QRIX_SetBuffer(dst.pixels, dst.pitch, dst.format);
  QRIX_SetSrcBuffer(src.pixels, src.pitch, src.format);
  QRIX_SetBufferViewPort(0, 0, dst.w, dst.h);
}

const char* fmt_name(int f) { return f == 1 ? "565" : "XRGB32"; }
std::string size_name(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// fn is copied into the registered lambda and runs after the registering function has returned, so
// whatever it refers to must live on.
template <class Fn> void reg(const std::string& name, Fn fn) {
  benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& st) {
    for (auto _ : st) {
      fn();
      benchmark::ClobberMemory();
    }
  })->Repetitions(5)->ReportAggregatesOnly(true);
}

void register_copies(int w, int h) {
  const std::string sz = size_name(w, h);
  for (int f : {1, 4}) {
    Surface &d = surface(w, h, f, 1), &s = surface(w, h, f, 2);
    const std::string base = std::string("Blit.Copy.") + fmt_name(f) + "." + sz;
    reg(base + "/ours", [&d, &s, w, h] { bind(d, s); QRIX_Blit(0, 0, w, h, 0, 0, 0, 0); });
    reg(base + "/memcpy", [&d, &s, w, h, f] {
      // Only the visible bytes are copied, not any padding: 1280 per row for 640 pixels in 565,
      // 2560 in XRGB32.
      const size_t row = size_t(w) * (f == 1 ? 2 : 4);
      for (int y = 0; y < h; ++y) std::memcpy(d.pixels + y * d.pitch, s.pixels + y * s.pitch, row);
    });
    reg(base + "/allegro", [&d, &s, w, h] { blit(s.bmp, d.bmp, 0, 0, 0, 0, w, h); });
    const std::string masked = std::string("Blit.Masked.") + fmt_name(f) + "." + sz;
    // The colour matches the one surface() scatters, so about one pixel in eight is skipped.
    reg(masked + "/ours", [&d, &s, w, h] { bind(d, s); QRIX_Blit(0, 0, w, h, 0, 0, 0xFF00FF, 1); });
    reg(masked + "/allegro", [&d, &s, w, h] { masked_blit(s.bmp, d.bmp, 0, 0, 0, 0, w, h); });
  }
  // Pairs are destination first, while the benchmark name puts the source first: {4, 1} is
  // 565toXRGB32.
  for (auto [df, sf] : {std::pair{4, 1}, std::pair{1, 4}}) {
    Surface &d = surface(w, h, df, 3), &s = surface(w, h, sf, 4);
    const std::string base = std::string("Blit.Convert.") + fmt_name(sf) + "to" + fmt_name(df) + "." + sz;
    reg(base + "/ours", [&d, &s, w, h] { bind(d, s); QRIX_Blit(0, 0, w, h, 0, 0, 0, 0); });
    reg(base + "/pixman", [&d, &s, w, h] { pixman_image_composite32(PIXMAN_OP_SRC, s.img, nullptr, d.img, 0, 0, 0, 0, 0, 0, w, h); });
    reg(base + "/allegro", [&d, &s, w, h] { blit(s.bmp, d.bmp, 0, 0, 0, 0, w, h); });
  }
}

// 50 % and add with the destination as the blend source: d = op(s, d), as pixman's operators.
void register_effects(int w, int h) {
  const std::string sz = size_name(w, h);
  for (int f : {1, 4}) {
    Surface &d = surface(w, h, f, 5), &s = surface(w, h, f, 6);
    // Only alpha matters in a mask. 0x8000 of 0xFFFF is about one half, so OVER with an opaque
    // source gives roughly s / 2 + d / 2.
    pixman_color_t half = {0, 0, 0, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    for (auto [effect, name, op] : {std::tuple{32, "Half", PIXMAN_OP_OVER}, std::tuple{64, "Add", PIXMAN_OP_ADD}}) {
      const std::string base = std::string("BlitFX.") + name + "." + fmt_name(f) + "." + sz;
      // The init-capture is needed because C++17 does not let a lambda capture a structured
      // binding directly.
      reg(base + "/ours", [&d, &s, w, h, effect = effect] {
        bind(d, s);
        QRIX_SetSrcBlendBuffer(d.pixels, d.pitch, d.format);
        QRIX_BlitFX(0, 0, w, h, 0, 0, 0, 0, effect, 0, 1, 0);
      });
      reg(base + "/pixman", [&d, &s, w, h, mask, op = op, effect = effect] {
        // Add takes no mask, so the source is added at full strength.
        pixman_image_composite32(op, s.img, effect == 32 ? mask : nullptr, d.img, 0, 0, 0, 0, 0, 0, w, h);
      });
    }
  }
}

void register_filters() {
  Surface &d = surface(640, 480, 4, 7), &s = surface(640, 480, 4, 8);
  SurfaceDesc* dd = QRIX_AllocSurfaceDesc(4, d.pixels, d.pitch, 640, 480);
  // Pixman expects the kernel's width and height ahead of the weights, hence 2 + 9 values and the
  // count of 11 passed below.
  pixman_fixed_t kernel[2 + 9];
  kernel[0] = pixman_int_to_fixed(3), kernel[1] = pixman_int_to_fixed(3);
  // In 16.16 fixed point 1/9 truncates to 7281, so the nine weights total 65529, just under 65536.
  for (int i = 0; i < 9; ++i) kernel[2 + i] = pixman_double_to_fixed(1.0 / 9);
  reg("Effect.Blur.XRGB32.640x480/ours", [dd] { QRIX_FillRect_Blur(dd, 9); });
  reg("Effect.Blur.XRGB32.640x480/pixman", [&d, &s, kernel] {
    pixman_image_set_filter(s.img, PIXMAN_FILTER_CONVOLUTION, kernel, 11);
    pixman_image_composite32(PIXMAN_OP_SRC, s.img, nullptr, d.img, 0, 0, 0, 0, 0, 0, 640, 480);
    // Puts the plain filter back, so the convolution does not stay attached to the source image.
    pixman_image_set_filter(s.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
  });
  Surface& small = surface(320, 240, 4, 9);
  SurfaceDesc* sd = QRIX_AllocSurfaceDesc(4, small.pixels, small.pitch, 320, 240);
  reg("Effect.ScaleBilinear.XRGB32.320x240to640x480/ours", [sd, dd] { QRIX_ScaleSurface(sd, dd, 1); });
  reg("Effect.ScaleBilinear.XRGB32.320x240to640x480/pixman", [&d, &small] {
    pixman_transform_t t;
    // The transform maps destination to source, so doubling the size takes a factor of 0.5:
    // destination column 400 reads near source column 200.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(small.img, &t);
    pixman_image_set_filter(small.img, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, small.img, nullptr, d.img, 0, 0, 0, 0, 0, 0, 640, 480);
    pixman_image_set_transform(small.img, nullptr);
    pixman_image_set_filter(small.img, PIXMAN_FILTER_NEAREST, nullptr, 0);
  });
}

// Runs during static initialisation, so the benchmarks are registered before main. The library is
// initialised first because building the surfaces and descriptors already calls into it.
bool registered = [] {
  QRIX_Init_Lib();
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) register_copies(w, h), register_effects(w, h);
  register_filters();
  return true;
}();

}  // namespace
