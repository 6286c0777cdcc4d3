// Per-call cost of the drawing commands against calling the rasteriser's entries directly.
#include <benchmark/benchmark.h>
#include <cstring>
#include "graphics/raster_entries.h"
#include "kx_platform.h"
#include "kx_vm.h"

namespace {

using kx::graphics::raster;

constexpr int kW = 640, kH = 480;

// A 640 x 480 XRGB32 DirectDraw screen, current and held locked by the program, as a program
// drawing many primitives in a row does.
struct Screen {
  IDirectDraw7* ddraw = nullptr;
  IDirectDrawSurface7* surface = nullptr;
  int bank = 0;
  LockBuffer* lock = nullptr;

  Screen() {
    VM_OpenMemoryManager(64);
    if (auto init = reinterpret_cast<int KXCALL (*)()>(GetProcAddress(LoadLibraryA("KX_QRIX.dll"), "_QRIX_Init_Lib@0")))
      init();
    ddraw = KX_CreateDirectDraw(kW, kH, 4);
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    ddraw->CreateSurface(&desc, &surface, nullptr);
    bank = VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
    auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(bank));
    r->size = SurfaceSize{kW, kH, 32};
    r->viewport = Viewport{0, 0, kW, kH};
    r->lock.format = 4;
    r->imageType = ImageType{KX_IMAGE_DDRAW, KX_SURFACE_DDRAW};
    r->ddraw = ddraw;
    r->surface = surface;
    KX_SetCurrentSurface(bank);
    lock = &r->lock;
  }
  bool ready() const { return raster.SetBuffer && raster.FastDot && raster.Box && raster.WriteLine; }
};

Screen& screen() {
  static Screen s;
  return s;
}

// Positions spread over the screen so neither side draws into one cached spot.
inline int px(unsigned i) { return int((i * 97u) % (kW - 32)); }
inline int py(unsigned i) { return int((i * 61u) % (kH - 32)); }

template <class Body> void run(benchmark::State& state, bool direct, Body body) {
  Screen& s = screen();
  if (!s.ready()) {
    state.SkipWithError("rasteriser not bound");
    return;
  }
  KX_LockSurface(s.bank);
  if (direct) raster.SetBuffer(s.lock->pixels, s.lock->pitch, s.lock->format);
  unsigned i = 0;
  for (auto _ : state) body(i++);
  KX_UnLockSurface(s.bank);
  state.SetItemsProcessed(state.iterations());
}

void DotOurs(benchmark::State& st) { run(st, false, [](unsigned i) { KX_Dot(px(i), py(i), 0x808080, 1); }); }
void DotDirect(benchmark::State& st) { run(st, true, [](unsigned i) { raster.FastDot(px(i), py(i), 0x808080, 1); }); }

void BoxOurs(benchmark::State& st) {
  run(st, false, [](unsigned i) { KX_Box(px(i), py(i), px(i) + 16, py(i) + 16, 0x406080, 0x22); });
}
void BoxDirect(benchmark::State& st) {
  run(st, true, [](unsigned i) { raster.Box(px(i), py(i), px(i) + 16, py(i) + 16, 0x406080, 0x22); });
}

void LineOurs(benchmark::State& st) {
  run(st, false, [](unsigned i) {
    const float x = float(px(i)), y = float(py(i));
    KX_Line(x, y, x + 9, y + 5, 0xFFFFFF, 1);
  });
}
void LineDirect(benchmark::State& st) {
  run(st, true, [](unsigned i) { raster.WriteLine(px(i), py(i), px(i) + 9, py(i) + 5, 0xFFFFFF, 1); });
}

// The same dot on a surface the program has not locked: each command locks and unlocks it.
void DotUnlockedOurs(benchmark::State& st) {
  Screen& s = screen();
  if (!s.ready()) return st.SkipWithError("rasteriser not bound");
  unsigned i = 0;
  for (auto _ : st) {
    KX_Dot(px(i), py(i), 0x808080, 1);
    ++i;
  }
}

}  // namespace

BENCHMARK(DotOurs)->Name("Drawing.Dot/ours");
BENCHMARK(DotDirect)->Name("Drawing.Dot/direct");
BENCHMARK(BoxOurs)->Name("Drawing.Box16/ours");
BENCHMARK(BoxDirect)->Name("Drawing.Box16/direct");
BENCHMARK(LineOurs)->Name("Drawing.LineShort/ours");
BENCHMARK(LineDirect)->Name("Drawing.LineShort/direct");
BENCHMARK(DotUnlockedOurs)->Name("Drawing.DotUnlockedScreen/ours");
