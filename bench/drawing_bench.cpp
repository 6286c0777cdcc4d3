// Per-call cost of the drawing commands against calling the rasteriser's entries directly.
#include <benchmark/benchmark.h>
#include <cstring>
#include "graphics/raster_entries.h"
#include "kx_platform.h"
#include "kx_vm.h"
#include "screen_record.h"

namespace {

using kx::graphics::raster;

constexpr int kW = 640, kH = 480;

// A 640 x 480 XRGB32 DirectDraw screen, held locked by the program while it draws, as a program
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
    surface = test::create_primary(ddraw);
    bank = VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
    auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(bank));
    test::fill_screen_record(r, kW, kH, 4, ddraw, surface);
    lock = &r->lock;
    // An in-memory FX image of the same size, where a solid box is the rasteriser's fill.
    image = VM_TypedAlloc(sizeof(ImageRecord), KX_BANK_IMAGE, 0);
    const int pitch = kW * 4 + 8;
    const int pixels = VM_Alloc(pitch * kH);
    auto* im = static_cast<ImageRecord*>(VM_BankPtr(image));
    im->created = 1;
    im->size = SurfaceSize{kW, kH, 32};
    im->lock.format = 4;
    im->imageType = ImageType{KX_IMAGE_FX, KX_SURFACE_FX};
    im->fx = FXImage{1, pixels, 0, VM_BankPtr(pixels), pitch, 4};
    im->viewport = Viewport{0, 0, kW, kH};
  }
  int image = 0;
  bool ready() const { return raster.SetBuffer && raster.FastDot && raster.Box && raster.WriteLine; }
};

Screen& screen() {
  static Screen s;
  return s;
}

// Positions spread over the screen so neither side draws into one cached spot, as integers and
// as floats (KX_Line's arguments), computed before timing.
struct Positions {
  int x[1024], y[1024];
  float fx[1024], fy[1024];
  Positions() {
    for (unsigned i = 0; i < 1024; ++i) {
      x[i] = int((i * 97u) % (kW - 32));
      y[i] = int((i * 61u) % (kH - 32));
      fx[i] = float(x[i]);
      fy[i] = float(y[i]);
    }
  }
};
const Positions pos;
inline int px(unsigned i) { return pos.x[i & 1023]; }
inline int py(unsigned i) { return pos.y[i & 1023]; }

// Runs `body` with `surface` current and locked; the direct side points the rasteriser at it once.
template <class Body> void run(benchmark::State& state, bool direct, Body body, bool onImage = false) {
  Screen& s = screen();
  if (!s.ready()) {
    state.SkipWithError("rasteriser not bound");
    return;
  }
  const int surface = onImage ? s.image : s.bank;
  KX_SetCurrentSurface(surface);
  KX_LockSurface(surface);
  const LockBuffer* lb = KX_GetLockBufferPtr(surface);
  if (direct) raster.SetBuffer(lb->pixels, lb->pitch, lb->format);
  unsigned i = 0;
  for (auto _ : state) body(i++);
  KX_UnLockSurface(surface);
  state.SetItemsProcessed(state.iterations());
}

void DotOurs(benchmark::State& st) { run(st, false, [](unsigned i) { KX_Dot(px(i), py(i), 0x808080, 1); }); }
void DotDirect(benchmark::State& st) { run(st, true, [](unsigned i) { raster.FastDot(px(i), py(i), 0x808080, 1); }); }
// The rasteriser's own viewport-tested dot, the same work KX_Dot asks for.
void DotDirectChecked(benchmark::State& st) {
  auto dot = reinterpret_cast<kx::graphics::entry::Of<decltype(QRIX_Dot)>*>(raster.keptDot);
  if (!dot) return st.SkipWithError("no QRIX_Dot");
  run(st, true, [dot](unsigned i) { dot(px(i), py(i), 0x808080, 1); });
}

// Solid 16 x 16 box on the in-memory image (on a DirectDraw screen mode 2 is DirectDraw's fill).
void BoxOurs(benchmark::State& st) {
  run(st, false, [](unsigned i) { KX_Box(px(i), py(i), px(i) + 16, py(i) + 16, 0x406080, 2); }, true);
}
void BoxDirect(benchmark::State& st) {
  run(st, true, [](unsigned i) { raster.Box(px(i), py(i), px(i) + 16, py(i) + 16, 0x406080, 2); }, true);
}
// 50 % blended 16 x 16 box on the screen.
void BoxHalfOurs(benchmark::State& st) {
  run(st, false, [](unsigned i) { KX_Box(px(i), py(i), px(i) + 16, py(i) + 16, 0x406080, 0x22); });
}
void BoxHalfDirect(benchmark::State& st) {
  run(st, true, [](unsigned i) { raster.Box(px(i), py(i), px(i) + 16, py(i) + 16, 0x406080, 0x22); });
}

void LineOurs(benchmark::State& st) {
  run(st, false, [](unsigned i) {
    const float x = pos.fx[i & 1023], y = pos.fy[i & 1023];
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
  KX_SetCurrentSurface(s.bank);
  unsigned i = 0;
  for (auto _ : st) {
    KX_Dot(px(i), py(i), 0x808080, 1);
    ++i;
  }
}

}  // namespace

BENCHMARK(DotOurs)->Name("Drawing.Dot/ours");
BENCHMARK(DotDirect)->Name("Drawing.Dot/direct");
BENCHMARK(DotDirectChecked)->Name("Drawing.Dot/direct_QRIX_Dot");
BENCHMARK(BoxOurs)->Name("Drawing.Box16/ours");
BENCHMARK(BoxDirect)->Name("Drawing.Box16/direct");
BENCHMARK(BoxHalfOurs)->Name("Drawing.Box16Half/ours");
BENCHMARK(BoxHalfDirect)->Name("Drawing.Box16Half/direct");
BENCHMARK(LineOurs)->Name("Drawing.LineShort/ours");
BENCHMARK(LineDirect)->Name("Drawing.LineShort/direct");
BENCHMARK(DotUnlockedOurs)->Name("Drawing.DotUnlockedScreen/ours");
