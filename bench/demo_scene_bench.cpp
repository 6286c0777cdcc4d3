// The demo game's drawing alone at 640 x 480, by direct calls (no interpreter, no host: the game
// itself is demo_game_bench.cpp), drawn by the rasteriser and by Allegro 4.4's equivalents on
// the same memory bitmap: 40 x 30 tiles blitted from a tile sheet, the ship as a rotated, scaled
// masked sprite (rotate_scaled_sprite), five orbs drawn with an additive blend (draw_trans_sprite
// under the add blender) and two lines of text (textout_ex). One benchmark iteration is 600
// frames; the median and 99th-percentile frame times are the counters median_us and p99_us.
#define ALLEGRO_NO_MAGIC_MAIN
#define ALLEGRO_NO_FIX_CLASS
#include <allegro.h>
#undef min
#undef max
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>
#include "convert.h"
#include "kx_qrix.h"
#include "kx_vm.h"

namespace {

constexpr int kW = 640, kH = 480, kTile = 16, kFrames = 600, kOrbs = 5;
constexpr uint32_t kMask = 0xFF00FF;

CrfFont* font16() {
  static CrfFont* f = [] {
    VM_OpenMemoryManager(64);
    GCF_Retrieve(GCF_INIT());
    QRIX_Init_Lib();
    install_allegro(SYSTEM_NONE, &errno, atexit);
    std::string error;
    kx::font::ConvertOptions opt;
    opt.size = 16;
    CrfFont* out = kx::font::convert_face("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", opt, error);
    if (out) CRF_DrawMode(out, 1);
    return out;
  }();
  return f;
}

// The scene's bitmaps in one depth, shared by both sides: ours read the same pixels.
struct Scene {
  BITMAP *screen = nullptr, *tiles = nullptr, *ship = nullptr, *orb = nullptr;
  SurfaceDesc *shipDesc = nullptr, *orbDesc = nullptr;
  TexelPipeline *masked = nullptr, *added = nullptr;
  int format = 0;
};

int pitch(BITMAP* b) { return int(b->line[1] - b->line[0]); }

// Pictures like the game's: four patterned tiles, a red wedge, a yellow disc, magenta masked.
void paint(BITMAP* b, int kind) {
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) {
      int r = 255, g = 0, bl = 255;
      if (kind == 0) {
        const int t = x / kTile;
        r = 40 + t * 50, g = 110 + ((x * 7 + y * 3) % 5) * 8, bl = 40 + t * 30;
      } else if (kind == 1) {
        const float dx = x - 15.5f, dy = y - 15.5f;
        if (dx > -12 && dx < 13 && std::fabs(dy) < (12 - dx) * 0.5f + 1) r = 200, g = 60, bl = 60;
      } else {
        const float dx = x - 7.5f, dy = y - 7.5f;
        if (dx * dx + dy * dy <= 56) r = 255, g = 200, bl = 40;
      }
      putpixel(b, x, y, makecol_depth(bitmap_color_depth(b), r, g, bl));
    }
}

Scene& scene(int format) {
  font16();
  static std::map<int, Scene> all;
  Scene& s = all[format];
  if (s.screen) return s;
  const int depth = format == FMT_565 ? 16 : 32;
  s.format = format;
  s.screen = create_bitmap_ex(depth, kW, kH);
  s.tiles = create_bitmap_ex(depth, 4 * kTile, kTile);
  s.ship = create_bitmap_ex(depth, 32, 32);
  s.orb = create_bitmap_ex(depth, 16, 16);
  paint(s.tiles, 0);
  paint(s.ship, 1);
  paint(s.orb, 2);
  const int mask = format == FMT_565 ? 0xF81F : int(kMask);
  s.shipDesc = QRIX_AllocSurfaceDesc(format, s.ship->line[0], pitch(s.ship), 32, 32);
  s.orbDesc = QRIX_AllocSurfaceDesc(format, s.orb->line[0], pitch(s.orb), 16, 16);
  QRIX_SetSurfaceDescMaskColour(s.shipDesc, mask);
  QRIX_SetSurfaceDescMaskColour(s.orbDesc, mask);
  s.masked = TPD_BuildSpriteDrawMode(1, int(0xFFFFFFFF), 0, 0);
  s.added = TPD_BuildSpriteDrawMode(0x1001, int(0xFFFFFFFF), 0x404040, 0);
  return s;
}

int tile_at(int tx, int ty) { return (tx * 7 + ty * 3) % 11 < 2 ? 2 : ty == 8 || tx == 11 ? 3 : 0; }

void frame_ours(Scene& s, int f) {
  QRIX_SetBuffer(s.screen->line[0], pitch(s.screen), s.format);
  QRIX_SetBufferViewPort(0, 0, kW, kH);
  QRIX_SetSrcBuffer(s.tiles->line[0], pitch(s.tiles), s.format);
  for (int ty = 0; ty < kH / kTile; ++ty)
    for (int tx = 0; tx < kW / kTile; ++tx) {
      const int t = tile_at(tx, ty);
      QRIX_Blit(t * kTile, 0, t * kTile + kTile, kTile, tx * kTile, ty * kTile, 0, 0);
    }
  for (int i = 0; i < kOrbs; ++i) {
    const int x = 60 + i * 120, y = (f * (1 + i % 3) + i * 37) % kH;
    QRIX_DrawSpriteQuad(s.orbDesc, x, y, 0, 0, x + 16, y, 16, 0, x + 16, y + 16, 16, 16, x, y + 16, 0, 16, s.added, 0);
  }
  const float a = f * 0.05f, size = 16.0f + 3.0f * std::sin(a * 2), c = std::cos(a) * size, sn = std::sin(a) * size;
  const int mx = 320, my = 240;
  QRIX_DrawSpriteQuad(s.shipDesc, int(mx - c + sn), int(my - sn - c), 0, 0, int(mx + c + sn), int(my + sn - c), 32, 0,
                      int(mx + c - sn), int(my + sn + c), 32, 32, int(mx - c - sn), int(my - sn + c), 0, 32, s.masked, 0);
  CRF_Draw(font16(), "Orb catcher", 11, 4, 0, int(0xFFFFFFFF));
  CRF_Draw(font16(), "score 120", 9, 540, 0, int(0xFFFFE040));
}

void frame_allegro(Scene& s, int f) {
  for (int ty = 0; ty < kH / kTile; ++ty)
    for (int tx = 0; tx < kW / kTile; ++tx) blit(s.tiles, s.screen, tile_at(tx, ty) * kTile, 0, tx * kTile, ty * kTile, kTile, kTile);
  set_add_blender(0x40, 0x40, 0x40, 255);
  for (int i = 0; i < kOrbs; ++i) draw_trans_sprite(s.screen, s.orb, 60 + i * 120, (f * (1 + i % 3) + i * 37) % kH);
  const float a = f * 0.05f, size = 16.0f + 3.0f * std::sin(a * 2);
  // Allegro's angle: 256 to the turn, 16.16 fixed point; the scale is relative to 32 x 32.
  rotate_scaled_sprite(s.screen, s.ship, 320 - int(size), 240 - int(size), ftofix(a * 256.0f / 6.2831853f),
                       ftofix(size / 16.0f));
  const int white = makecol_depth(bitmap_color_depth(s.screen), 255, 255, 255);
  const int gold = makecol_depth(bitmap_color_depth(s.screen), 255, 224, 64);
  textout_ex(s.screen, font, "Orb catcher", 4, 0, white, -1);
  textout_ex(s.screen, font, "score 120", 540, 0, gold, -1);
}

template <class Draw> void run(benchmark::State& st, int format, Draw draw) {
  if (!font16()) return st.SkipWithError("no font");
  Scene& s = scene(format);
  std::vector<double> us(kFrames);
  clear_to_color(s.screen, 0);
  for (auto _ : st) {
    for (int f = 0; f < kFrames; ++f) {
      const auto t0 = std::chrono::steady_clock::now();
      draw(s, f);
      us[size_t(f)] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    benchmark::ClobberMemory();
  }
  // Every frame covers the screen with tiles: a black pixel left means nothing was drawn.
  if (getpixel(s.screen, 1, kH - 2) == 0) return st.SkipWithError("the scene was not drawn");
  clear_to_color(s.screen, 0);
  std::sort(us.begin(), us.end());
  st.counters["median_us"] = us[kFrames / 2];
  st.counters["p99_us"] = us[kFrames * 99 / 100];
  st.SetItemsProcessed(int64_t(st.iterations()) * kFrames);
}

bool registered = [] {
  for (int format : {FMT_XRGB32, FMT_565}) {
    const std::string base = std::string("DemoDrawing.640x480x600.") + (format == FMT_565 ? "565" : "XRGB32");
    benchmark::RegisterBenchmark((base + "/ours").c_str(), [=](benchmark::State& st) { run(st, format, frame_ours); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((base + "/allegro").c_str(), [=](benchmark::State& st) { run(st, format, frame_allegro); })
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
