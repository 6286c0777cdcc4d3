// The texel pipeline against Allegro 4.4 and pixman, on the same pixel buffers: affine-textured
// quads (quad3d POLYTYPE_ATEX, ATEX_MASK), unscaled sprites (draw_sprite, pixman OVER from
// a8r8g8b8), masked sprites turned and scaled (pivot_scaled_sprite) and rotated, scaled sprites
// with bilinear filtering (pixman's affine transform).
#define ALLEGRO_NO_MAGIC_MAIN
#define ALLEGRO_NO_FIX_CLASS
#include <allegro.h>
#undef min
#undef max
#include <pixman.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>
#include "kx_qrix.h"

namespace {

// Registers benchmarks during static initialisation that draw the same workload through QRIX and
// through Allegro or pixman, on shared pixel memory. Each run fetches a cached target and sprite,
// builds its list of placements from a fixed seed outside the timed loop, then draws the whole
// list once per iteration. Equal seeds, counts and scale ranges are what make two contestants
// comparable, so change them in pairs. Targets and sprites live for the whole process, and the
// QRIX destination is library-wide state that each QRIX run binds before drawing.
constexpr int kTex = 64;

// Both target() and sprite() call this first, because create_bitmap_ex needs Allegro installed.
// The system_driver test skips the installation when other code in the process has already done
// it.
void ready() {
  static bool done = false;
  if (done) return;
  if (!system_driver) install_allegro(SYSTEM_NONE, &errno, atexit);
  QRIX_Init_Lib();
  done = true;
}

// One Allegro memory bitmap, also bound to pixman and to our destination.
struct Target {
  BITMAP* bmp = nullptr;
  pixman_image_t* img = nullptr;
  int w = 0, h = 0, format = 0, pitch = 0;
  // Neither call takes a handle, so the last caller decides where QRIX draws. Bind again in every
  // run, after target() and before the first draw.
  void bind_ours() const {
    QRIX_SetBuffer(bmp->line[0], pitch, format);
    QRIX_SetBufferViewPort(0, 0, w, h);
  }
};

Target& target(int w, int h, int format) {
  ready();
  static std::map<std::tuple<int, int, int>, Target> all;
  // The lookup inserts an empty Target for a new key, and a null bmp marks it as not yet built.
  // Map nodes do not move, so returned references survive later insertions.
  Target& t = all[{w, h, format}];
  if (t.bmp) return t;
  t.w = w, t.h = h, t.format = format;
  t.bmp = create_bitmap_ex(format == FMT_565 ? 16 : 32, w, h);
  // Takes the row distance from the bitmap itself instead of assuming w times the pixel size; this
  // needs at least two rows.
  t.pitch = int(t.bmp->line[1] - t.bmp->line[0]);
  // pixman wraps the bitmap's own rows and does not copy them, so all three libraries write to the
  // same memory.
  t.img = pixman_image_create_bits(format == FMT_565 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, w, h,
                                   reinterpret_cast<uint32_t*>(t.bmp->line[0]), t.pitch);
  clear_to_color(t.bmp, 0);
  return t;
}

// A 64 x 64 sprite: a disc of colour bands on magenta (Allegro's mask colour, ours too), in
// the destination's depth for Allegro and us, and as a8r8g8b8 (alpha 0 outside the disc) for
// pixman and our per-texel alpha.
struct Sprite {
  BITMAP* bmp = nullptr;          // Allegro, destination depth
  SurfaceDesc* desc = nullptr;    // ours, same pixels
  std::vector<uint32_t> argb;     // a8r8g8b8
  SurfaceDesc* argbDesc = nullptr;
  pixman_image_t* argbImg = nullptr;
  pixman_image_t* xrgbImg = nullptr;  // x8r8g8b8 of the same colours, for the filtered case
  std::vector<uint32_t> xrgb;
  SurfaceDesc* xrgbDesc = nullptr;
};

Sprite& sprite(int format) {
  ready();
  static std::map<int, Sprite> all;
  Sprite& s = all[format];
  if (s.bmp) return s;
  const int depth = format == FMT_565 ? 16 : 32;
  s.bmp = create_bitmap_ex(depth, kTex, kTex);
  // Size both vectors before their data() is handed out below: the images and descriptors are
  // built on these addresses, so a later resize could leave them dangling.
  s.argb.resize(kTex * kTex);
  s.xrgb.resize(kTex * kTex);
  for (int y = 0; y < kTex; ++y)
    for (int x = 0; x < kTex; ++x) {
      const int dx = x - 32, dy = y - 32;
      // The strict test leaves a border on every side: on the centre row x = 2 gives 900 < 900,
      // false, so the disc covers x = 3 to 61.
      const bool in = dx * dx + dy * dy < 30 * 30;
      // Inside the disc y is at least 3, so green is at least 12 and stays non-zero even in 565.
      // No disc texel can therefore turn into the magenta mask colour.
      const int r = (x * 4) & 255, g = (y * 4) & 255, b = ((x + y) * 2) & 255;
      putpixel(s.bmp, x, y, in ? makecol_depth(depth, r, g, b) : makecol_depth(depth, 255, 0, 255));
      // Alpha is either 255 or 0 with zero colour, so the texels are valid premultiplied values,
      // which pixman's OVER expects.
      s.argb[y * kTex + x] = in ? 0xFF000000u | uint32_t(r << 16 | g << 8 | b) : 0u;
      // No disc here: the whole square is coloured, so the filtered case has no masked texels.
      s.xrgb[y * kTex + x] = uint32_t(r << 16 | g << 8 | b);
    }
  s.desc = QRIX_AllocSurfaceDesc(format, s.bmp->line[0], int(s.bmp->line[1] - s.bmp->line[0]), kTex, kTex);
  QRIX_SetSurfaceDescMaskColour(s.desc, 0xFF00FF);
  s.argbDesc = QRIX_AllocSurfaceDesc(FMT_ARGB32, s.argb.data(), kTex * 4, kTex, kTex);
  // No texel of this sprite has this value, so the mask rejects nothing and transparency rests on
  // the alpha byte alone.
  QRIX_SetSurfaceDescMaskColour(s.argbDesc, 0x00FF00FF);
  s.argbImg = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTex, kTex, s.argb.data(), kTex * 4);
  s.xrgbDesc = QRIX_AllocSurfaceDesc(FMT_XRGB32, s.xrgb.data(), kTex * 4, kTex, kTex);
  // The texels are stored with a zero top byte, while this value has 0x7F there.
  QRIX_SetSurfaceDescMaskColour(s.xrgbDesc, 0x7FFFFFFF);  // never matches
  s.xrgbImg = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTex, kTex, s.xrgb.data(), kTex * 4);
  return s;
}

// A quad: four corners of a 64 x 64 square, rotated and scaled about its centre.
struct Quad {
  int x[4], y[4];
  // The unrounded placement, kept beside the rounded corners for the calls that take a centre,
  // angle and scale or a matrix.
  double cx, cy, angle, scale;
};

// The same arguments give the same list, which is how two contestants get identical work. Both w
// and h must exceed 96 * maxScale, or the modulo below has no valid range.
std::vector<Quad> quads(int w, int h, int count, double minScale, double maxScale, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ang(0, 2 * M_PI), sc(minScale, maxScale);
  std::vector<Quad> out(static_cast<size_t>(count));
  for (Quad& q : out) {
    q.angle = ang(rng);
    q.scale = sc(rng);
    // A turned corner lies 32 * sqrt(2), about 45.3, times the scale from the centre; 48 times the
    // scale keeps it inside the target. At scale 2 on 480 rows half is 96, so cy runs from 96 to
    // 383.
    const double half = 32 * q.scale * 1.5;
    q.cx = half + double(rng() % unsigned(w - 2 * half));
    q.cy = half + double(rng() % unsigned(h - 2 * half));
    const double c = std::cos(q.angle) * q.scale, s = std::sin(q.angle) * q.scale;
    // Corners run top left, top right, bottom right, bottom left before turning, the order kU and
    // kV follow. With y downwards a positive angle turns clockwise: at 90 degrees and scale 1,
    // corner 0 moves from (-32, -32) to (32, -32).
    const int ox[4] = {-32, 32, 32, -32}, oy[4] = {-32, -32, 32, 32};
    for (int i = 0; i < 4; ++i) {
      q.x[i] = int(std::lround(q.cx + ox[i] * c - oy[i] * s));
      q.y[i] = int(std::lround(q.cy + ox[i] * s + oy[i] * c));
    }
  }
  return out;
}

// Texel coordinates of the corners, with 63 as the last texel, although the square spans 64 units.
const int kU[4] = {0, 63, 63, 0}, kV[4] = {0, 0, 63, 63};

void QuadOurs(benchmark::State& st, int w, int h, int format, bool masked) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  const auto qs = quads(w, h, 10000, 0.9, 1.1, 3);
  // Built before the loop and freed after it, so the timing covers drawing only.
  TexelPipeline* r = TPD_BuildSpriteDrawMode(masked ? 1 : 0, 0xFFFFFF, 0, 0);
  t.bind_ours();
  for (auto _ : st) {
    for (const Quad& q : qs)
      QRIX_QuadT(s.desc, q.x[0], q.y[0], kU[0], kV[0], q.x[1], q.y[1], kU[1], kV[1], q.x[2], q.y[2], kU[2], kV[2],
                 q.x[3], q.y[3], kU[3], kV[3], r);
    // Makes the compiler treat the pixels as observed, so it cannot drop or defer the writes.
    benchmark::ClobberMemory();
  }
  TPD_Free(r);
}

void QuadAllegro(benchmark::State& st, int w, int h, int format, bool masked) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  const auto qs = quads(w, h, 10000, 0.9, 1.1, 3);
  // Converted to fixed point ahead of the timed loop. Quad i owns the four vertices from 4 * i.
  std::vector<V3D> vs(qs.size() * 4);
  for (size_t i = 0; i < qs.size(); ++i)
    for (int k = 0; k < 4; ++k) {
      V3D& v = vs[4 * i + k];
      // Clears z and c too, which the affine texture modes do not use.
      v = V3D{};
      v.x = itofix(qs[i].x[k]);
      v.y = itofix(qs[i].y[k]);
      v.u = itofix(kU[k]);
      v.v = itofix(kV[k]);
    }
  const int type = masked ? POLYTYPE_ATEX_MASK : POLYTYPE_ATEX;
  for (auto _ : st) {
    for (size_t i = 0; i < qs.size(); ++i) quad3d(t.bmp, type, s.bmp, &vs[4 * i], &vs[4 * i + 1], &vs[4 * i + 2], &vs[4 * i + 3]);
    benchmark::ClobberMemory();
  }
}

std::vector<std::pair<int, int>> positions(int w, int h, int count) {
  std::mt19937 rng(5);
  std::vector<std::pair<int, int>> out(static_cast<size_t>(count));
  // Keeps each sprite wholly inside the target: at width 640 x is at most 575 and the last column
  // 638. The braces fix the order of the two rng calls, x first.
  for (auto& p : out) p = {int(rng() % unsigned(w - kTex)), int(rng() % unsigned(h - kTex))};
  return out;
}

// alpha: the a8r8g8b8 sprite with per-texel alpha (the pixman case), else the masked sprite.
void SpriteOurs(benchmark::State& st, int w, int h, int format, bool alpha) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  const auto ps = positions(w, h, 100000);
  TexelPipeline* r = TPD_BuildSpriteDrawMode(1, 0xFFFFFF, 0, 0);
  t.bind_ours();
  // Only the texture differs between the two cases; the pipeline is the same masked mode.
  SurfaceDesc* tex = alpha ? s.argbDesc : s.desc;
  for (auto _ : st) {
    for (const auto& p : ps) QRIX_DrawTexture(tex, p.first, p.second, r);
    benchmark::ClobberMemory();
  }
  TPD_Free(r);
}

void SpriteAllegro(benchmark::State& st, int w, int h, int format) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  const auto ps = positions(w, h, 100000);
  for (auto _ : st) {
    for (const auto& p : ps) draw_sprite(t.bmp, s.bmp, p.first, p.second);
    benchmark::ClobberMemory();
  }
}

void SpritePixman(benchmark::State& st, int w, int h, int format) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  const auto ps = positions(w, h, 100000);
  for (auto _ : st) {
    for (const auto& p : ps)
      pixman_image_composite32(PIXMAN_OP_OVER, s.argbImg, nullptr, t.img, 0, 0, 0, 0, p.first, p.second, kTex, kTex);
    benchmark::ClobberMemory();
  }
}

// Masked sprites turned and scaled about their centres (the demo game's ship): ours as sprite
// quads, Allegro's pivot_scaled_sprite.
constexpr int kRotated = 10000;

void RotatedAllegro(benchmark::State& st, int w, int h, int format) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  const auto qs = quads(w, h, kRotated, 0.75, 1.5, 11);
  for (auto _ : st) {
    // Texel (32, 32) is pinned to the centre, whose fraction is cut off here. Allegro counts 256
    // angle units to a circle, so pi / 2 becomes 64.
    for (const Quad& q : qs)
      pivot_scaled_sprite(t.bmp, s.bmp, int(q.cx), int(q.cy), 32, 32, ftofix(q.angle * 128 / M_PI), ftofix(q.scale));
    benchmark::ClobberMemory();
  }
}

// Rotated sprites at twice their size, bilinear.
constexpr int kFiltered = 1000;

// Sprite quads turned and scaled: the masked sprite (draw mode 1) as the turned sprites above,
// or the x8r8g8b8 one bilinear (bit 31) as the filtered ones.
void SpriteQuadsOurs(benchmark::State& st, int w, int h, int format, bool filtered) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  // These arguments repeat those of FilteredPixman and RotatedAllegro; change both sides together
  // or they draw different quads.
  const auto qs = filtered ? quads(w, h, kFiltered, 2.0, 2.0, 9) : quads(w, h, kRotated, 0.75, 1.5, 11);
  TexelPipeline* r = TPD_BuildSpriteDrawMode(filtered ? int(0x80000000) : 1, 0xFFFFFF, 0, 0);
  SurfaceDesc* tex = filtered ? s.xrgbDesc : s.desc;
  t.bind_ours();
  for (auto _ : st) {
    for (const Quad& q : qs)
      QRIX_DrawSpriteQuad(tex, q.x[0], q.y[0], kU[0], kV[0], q.x[1], q.y[1], kU[1], kV[1], q.x[2], q.y[2], kU[2],
                          kV[2], q.x[3], q.y[3], kU[3], kV[3], r, 0);
    benchmark::ClobberMemory();
  }
  TPD_Free(r);
}

void FilteredPixman(benchmark::State& st, int w, int h, int format) {
  Target& t = target(w, h, format);
  Sprite& s = sprite(format);
  const auto qs = quads(w, h, kFiltered, 2.0, 2.0, 9);
  // Matrix and bounding box are worked out before timing; setting the matrix on the image remains
  // part of the timed work.
  struct Job { pixman_transform_t m; int x, y, w, h; };
  std::vector<Job> jobs;
  for (const Quad& q : qs) {
    // Destination to source: undo the placement, the rotation and the scale.
    pixman_f_transform_t f;
    // Each later step applies after the earlier ones, so the order matters. At scale 2 and angle
    // 0, a pixel 64 right of the centre becomes 64, then 32, then texel coordinate 64, the right
    // edge.
    pixman_f_transform_init_translate(&f, -q.cx, -q.cy);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-q.angle), std::sin(-q.angle));
    pixman_f_transform_scale(&f, nullptr, 1 / q.scale, 1 / q.scale);
    pixman_f_transform_translate(&f, nullptr, 32, 32);
    Job j;
    pixman_transform_from_pixman_f_transform(&j.m, &f);
    // The box is larger than a turned square: at 45 degrees a side of 128 needs about 181. Pixels
    // outside the square map outside the image, which without repeat is transparent, so OVER
    // leaves them alone.
    int x0 = q.x[0], x1 = q.x[0], y0 = q.y[0], y1 = q.y[0];
    for (int i = 1; i < 4; ++i) x0 = std::min(x0, q.x[i]), x1 = std::max(x1, q.x[i]), y0 = std::min(y0, q.y[i]), y1 = std::max(y1, q.y[i]);
    j.x = x0, j.y = y0, j.w = x1 - x0, j.h = y1 - y0;
    jobs.push_back(j);
  }
  pixman_image_set_filter(s.xrgbImg, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : st) {
    for (const Job& j : jobs) {
      pixman_image_set_transform(s.xrgbImg, &j.m);
      // The source origin equals the destination origin because the matrix expects target
      // coordinates.
      pixman_image_composite32(PIXMAN_OP_OVER, s.xrgbImg, nullptr, t.img, j.x, j.y, 0, 0, j.x, j.y, j.w, j.h);
    }
    benchmark::ClobberMemory();
  }
  // The image is cached and outlives this run, so the last job's matrix must not stay on it.
  pixman_image_set_transform(s.xrgbImg, nullptr);
}

// The value is unused; its initialiser performs the registration. Nothing is drawn here, so the
// libraries are set up only when a benchmark runs.
bool registered = [] {
  const struct { int w, h; } sizes[] = {{640, 480}, {1920, 1080}};
  for (auto sz : sizes)
    for (int format : {FMT_565, FMT_XRGB32}) {
      const int w = sz.w, h = sz.h;
      // Gives names such as Texel.Quad64Maskedx1e4.565.640x480/ours. The counts in the names are
      // literals and must follow the counts in the functions.
      const std::string tail = std::string(".") + (format == FMT_565 ? "565" : "XRGB32") + "." + std::to_string(w) + "x" +
                               std::to_string(h);
      auto reg = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
      };
      for (bool masked : {false, true}) {
        const std::string base = std::string("Texel.Quad64") + (masked ? "Masked" : "") + "x1e4" + tail;
        // Captures by copy, since the benchmark runs after these loop variables are gone.
        reg(base + "/ours", [=](benchmark::State& st) { QuadOurs(st, w, h, format, masked); });
        reg(base + "/allegro", [=](benchmark::State& st) { QuadAllegro(st, w, h, format, masked); });
      }
      reg("Texel.SpriteMasked64x1e5" + tail + "/ours", [=](benchmark::State& st) { SpriteOurs(st, w, h, format, false); });
      reg("Texel.SpriteMasked64x1e5" + tail + "/allegro", [=](benchmark::State& st) { SpriteAllegro(st, w, h, format); });
      reg("Texel.SpriteAlpha64x1e5" + tail + "/ours", [=](benchmark::State& st) { SpriteOurs(st, w, h, format, true); });
      reg("Texel.SpriteAlpha64x1e5" + tail + "/pixman", [=](benchmark::State& st) { SpritePixman(st, w, h, format); });
      reg("Texel.SpriteRotated64x1e4" + tail + "/ours", [=](benchmark::State& st) { SpriteQuadsOurs(st, w, h, format, false); });
      reg("Texel.SpriteRotated64x1e4" + tail + "/allegro", [=](benchmark::State& st) { RotatedAllegro(st, w, h, format); });
      // The 128 is the 64-texel side at the fixed scale of 2.
      reg("Texel.BilinearRotated128x1e3" + tail + "/ours", [=](benchmark::State& st) { SpriteQuadsOurs(st, w, h, format, true); });
      reg("Texel.BilinearRotated128x1e3" + tail + "/pixman", [=](benchmark::State& st) { FilteredPixman(st, w, h, format); });
    }
  return true;
}();

}  // namespace
