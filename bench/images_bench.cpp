// Image commands against the rasteriser called directly and against Allegro: the per-command
// cost of KX_ImageBlt on a 64 x 64 FX image, and KX_ImageBlur beside the rasteriser's own blur.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "graphics/raster_entries.h"
#include "kx_platform.h"
#include "kx_qrix.h"
#include "kx_vm.h"
#include "screen_record.h"

namespace {

using kx::graphics::raster;

constexpr int kW = 640, kH = 480, kSide = 64;

// A 640 x 480 XRGB32 screen with an FX image of its size as the target (held locked by the
// program, as a program blitting many images in a row does) and a 64 x 64 FX image to blit.
struct Scene {
  IDirectDraw7* ddraw = nullptr;
  IDirect3DDevice7* d3d = nullptr;
  IDirectDrawSurface7* surface = nullptr;
  int screen = 0, target = 0, sprite = 0;

  Scene() {
    VM_OpenMemoryManager(64);
    QRIX_Init_Lib();
    ddraw = KX_CreateDirectDraw(kW, kH, 4);
    d3d = KX_CreateDirect3DDevice(ddraw);
    surface = test::create_primary(ddraw);
    screen = VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
    test::fill_screen_record(static_cast<ScreenSurfaceRecord*>(VM_BankPtr(screen)), kW, kH, 4, ddraw, surface, d3d);
    target = KX_ImageCreate(screen, kW, kH, 32, KX_IMAGE_FX);
    sprite = KX_ImageCreate(screen, kSide, kSide, 32, KX_IMAGE_FX);
    fill(target, 3);
    fill(sprite, 5);
  }
  static void fill(int image, uint32_t seed) {
    const FXImage* fx = KX_GetFXImagePtr(image);
    auto* p = static_cast<uint8_t*>(fx->pixels);
    for (int i = 0; i < fx->pitch * KX_SurfaceHeight(image); ++i) p[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  bool ready() const { return target > 0 && sprite > 0 && raster.Blit && raster.SetBuffer && raster.SetSrcBuffer; }
};

Scene& scene() {
  static Scene s;
  return s;
}

// Blit positions over the target, some crossing its edges, computed before timing.
struct Places {
  int x[256], y[256];
  Places() {
    for (unsigned i = 0; i < 256; ++i) x[i] = int((i * 97u) % (kW + 32)) - 32, y[i] = int((i * 61u) % (kH + 32)) - 32;
  }
};
const Places at;

void BltOurs(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ready()) return st.SkipWithError("rasteriser blits not bound");
  KX_SetCurrentSurface(s.target);
  KX_LockSurface(s.target);
  unsigned i = 0;
  for (auto _ : st) {
    KX_ImageBlt(s.sprite, at.x[i & 255], at.y[i & 255], 1);
    ++i;
  }
  KX_UnLockSurface(s.target);
}

// The rasteriser's blit with its buffers set once: what KX_ImageBlt adds is its own work.
void BltDirect(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ready()) return st.SkipWithError("rasteriser blits not bound");
  const FXImage* dst = KX_GetFXImagePtr(s.target);
  const FXImage* src = KX_GetFXImagePtr(s.sprite);
  raster.SetBuffer(dst->pixels, dst->pitch, 4);
  raster.SetBufferViewPort(0, 0, kW, kH);
  raster.SetSrcBuffer(src->pixels, src->pitch, 4);
  unsigned i = 0;
  for (auto _ : st) {
    raster.Blit(0, 0, kSide, kSide, at.x[i & 255], at.y[i & 255], 0, 1);
    ++i;
  }
}

// Allegro's masked blit of memory bitmaps (its mask is magenta, ours colour 0).
void BltAllegro(benchmark::State& st) {
  static bool ready = false;
  if (!ready) install_allegro(SYSTEM_NONE, &errno, atexit), ready = true;
  BITMAP* dst = create_bitmap_ex(32, kW, kH);
  BITMAP* src = create_bitmap_ex(32, kSide, kSide);
  clear_to_color(dst, 0x102030);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) putpixel(src, x, y, (x * 2654435761u + y * 40503u) & 0xFFFFFF);
  unsigned i = 0;
  for (auto _ : st) {
    masked_blit(src, dst, 0, 0, at.x[i & 255], at.y[i & 255], kSide, kSide);
    ++i;
  }
  destroy_bitmap(src);
  destroy_bitmap(dst);
}

void BlurOurs(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ready() || !raster.PeekPixelStrip) return st.SkipWithError("rasteriser not bound");
  for (auto _ : st) KX_ImageBlur(s.target, 9.0f);
}

void BlurDirect(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ready()) return st.SkipWithError("rasteriser not bound");
  const FXImage* fx = KX_GetFXImagePtr(s.target);
  SurfaceDesc* d = QRIX_AllocSurfaceDesc(4, fx->pixels, fx->pitch, kW, kH);
  QRIX_SetSurfaceDescVP(d, 0, 0, kW, kH);
  for (auto _ : st) QRIX_FillRect_Blur(d, 9.0f);
  QRIX_FreeSurfaceDesc(d);
}

}  // namespace

BENCHMARK(BltOurs)->Name("Images.Blt64/ours")->Iterations(100000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BltDirect)->Name("Images.Blt64/direct")->Iterations(100000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BltAllegro)->Name("Images.Blt64/allegro")->Iterations(100000)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BlurOurs)->Name("Images.Blur640/ours")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BlurDirect)->Name("Images.Blur640/direct")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
