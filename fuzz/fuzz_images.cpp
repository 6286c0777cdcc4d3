// Images on fuzzed call sequences, as a host drives them on a screen of the platform stand-ins:
// creation with hostile sizes and flags, clones, sync, prepare, render-to, locks, viewports,
// every blit and image effect and the drawing commands, on images, the screen, deleted and
// reused numbers, plain banks and wild numbers, with DirectDraw failures injected now and then.
// Every input must leave no surface behind; rectangles the target owns are ringed by guard words.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "fuzz_support.h"
#include "kx_platform.h"
#include "screen_record.h"

using namespace kxfuzz;

namespace {

constexpr int kGuardWords = 16;
constexpr int kGuardWord = 0x5A5AA5A5;

// The rasteriser as the host holds it: a load of its own keeps its state across inputs, while
// the memory manager reopened for each input loads and releases it again.
void init_raster() {
  static bool done = false;
  if (done) return;
  done = true;
  HMODULE qrix = LoadLibraryA("KX_QRIX.dll");
  using Init = int(KXCALL*)();
  using Retrieve = void(KXCALL*)(const void*);
  if (auto init = reinterpret_cast<Init>(GetProcAddress(qrix, "_QRIX_Init_Lib@0"))) init();
  if (auto take = reinterpret_cast<Retrieve>(GetProcAddress(qrix, "_GCF_Retrieve@4"))) take(GCF_INIT());
}

struct Session {
  Input& in;
  int screen = 0, plain = 0;
  std::vector<int> images, deleted;

  // A surface argument: mostly a live image or the screen, else a stale, plain or wild number.
  int surface() {
    const uint8_t b = in.byte();
    if (b < 150 && !images.empty()) return images[b % images.size()];
    if (b < 190) return screen;
    if (b < 210 && !deleted.empty()) return deleted[b % deleted.size()];
    switch (b & 7) {
      case 0: return 0;
      case 1: return plain;
      case 2: return -1;
      case 3: return in.range(-2, 60);
      default: return in.i32();
      case 7: return screen;
    }
  }
  int extent() {
    const uint8_t b = in.byte();
    if (b > 252) return in.i32();
    if (b > 248) return in.range(4001, 70000);
    return in.range(-2, 40);
  }
  int c() { return in.coordinate(-2, 70); }
  float f() {
    const uint8_t b = in.byte();
    if (b < 200) return float(in.range(-300, 300)) / 16.0f;
    return in.f32();
  }
  void remember(int image) {
    if (image > 0) images.push_back(image);
  }
  void forget(int image) {
    auto it = std::find(images.begin(), images.end(), image);
    if (it != images.end()) images.erase(it), deleted.push_back(image);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  reopen_manager();
  init_raster();
  Input in(data, size);
  for (int op = 0; op < KX_DD_OPS; ++op) KX_DDFailNext(op, 0);
  const int live = KX_DDLiveSurfaces();
  const int format = in.range(1, 5), w = in.range(1, 64), h = in.range(1, 64);
  IDirectDraw7* dd = KX_CreateDirectDraw(w, h, format);
  IDirect3DDevice7* d3d = in.byte() & 1 ? KX_CreateDirect3DDevice(dd) : nullptr;
  IDirectDrawSurface7* front = test::create_primary(dd);
  Session s{in, 0, 0, {}, {}};
  // Screens with the mouse fields (the device, or none), now and then a record too short for them.
  IDirectInputDevice7* mouse = in.byte() & 1 ? KX_CreateMouseDevice() : nullptr;
  auto new_screen = [&] {
    const int size = in.byte() < 240 ? int(sizeof(ScreenMouseRecord)) : int(sizeof(ScreenSurfaceRecord)) + in.range(0, 90);
    const int b = VM_TypedAlloc(size, KX_BANK_SCREEN, 0);
    if (auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(b))) test::fill_screen_record(r, w, h, format, dd, front, d3d);
    if (size >= int(sizeof(ScreenMouseRecord)))
      if (auto* m = static_cast<ScreenMouseRecord*>(VM_BankPtr(b))) m->hasMouse = mouse != nullptr, m->mouse = mouse;
    return b;
  };
  // A window record naming a window of the platform, a closed one or a made-up handle.
  HWND window = KX_CreateWindow("fuzz", 0, 0, w, h);
  const int windowBank = VM_Alloc(in.byte() < 240 ? int(sizeof(WindowRecord)) : in.range(0, 200));
  if (auto* wr = static_cast<WindowRecord*>(VM_BankPtr(windowBank)); wr && VM_BankSize(windowBank) >= int(sizeof(WindowRecord))) {
    const uint8_t b = in.byte();
    wr->handle = b < 200 ? window : b < 230 ? nullptr : reinterpret_cast<void*>(uintptr_t(in.u32()));
  }
  const int title = VM_NewKXStr(in.range(0, 40));
  s.screen = new_screen();
  s.plain = VM_Alloc(in.range(0, 200));
  KX_SetCurrentSurface(s.screen);
  std::vector<int> rect(4 + 2 * kGuardWords, kGuardWord);
  for (int step = 0; step < 40 && !in.empty(); ++step) {
    const int col = in.i32();
    const int op = in.byte() % 32;
    // KXFUZZ_TRACE=1 names each call, to find the one at fault.
    static const bool trace = std::getenv("KXFUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "step %d: call %d, %zu images\n", step, op, s.images.size());
    switch (op) {
      case 0: case 1: {
        // Sizes whose stores would really be allocated stay at a few million pixels (a larger one
        // only measures calloc); those past the int range are kept, to be refused.
        int iw = s.extent(), ih = s.extent();
        const int64_t pixels = int64_t(iw) * ih;
        if (iw > 0 && ih > 0 && pixels > (4 << 20) && pixels <= (int64_t(1) << 30))
          iw = std::min(iw, 4 << 20), ih = std::max(1, (4 << 20) / iw);
        const uint8_t b = in.byte();
        const int flags = b < 240 ? (b & 0x107) : in.i32();
        s.remember(KX_ImageCreate(in.byte() < 240 ? s.screen : s.surface(), iw, ih, in.range(0, 40), flags));
      } break;
      case 2: { const int i = s.surface(); if (KX_ImageDelete(i)) s.forget(i); } break;
      case 3: { const int i = s.surface(); s.remember(in.byte() & 1 ? KX_ImageClone(i) : KX_ImageClone_ORIGINAL(i)); } break;
      case 4: { const int i = s.surface(); KX_ImageSync(i, in.range(-1, 3), in.range(-1, 3)); } break;
      case 5: KX_ImagePrepareFX(s.surface()); break;
      case 6: { const int i = s.surface(); KX_ImageMaskColour(i, col); KX_ImageGetMaskColour(s.surface()); } break;
      case 7: {
        const int i = s.surface();
        KX_ImageRenderTo(i, in.range(-1, 5));
        KX_ImageGetRenderTo(i);
        KX_ImageGetType(i);
      } break;
      case 8: KX_SetCurrentSurface(s.surface()); break;
      case 9: KX_LockSurface(s.surface()); break;
      case 10: KX_UnLockSurface(s.surface()); break;
      case 11: { const int i = s.surface(), a = s.c(), b = s.c(), d = s.c(); KX_SurfaceSetViewport(i, a, b, d, s.c()); } break;
      case 12: {
        const int i = s.surface();
        KX_SurfacePTR(i), KX_SurfacePitch(i), KX_SurfaceFormat(i), KX_SurfaceWidth(i), KX_GetGfxSurface(i);
        KX_GetFXImagePtr(i), KX_ValidSurface(i), KX_SurfaceGetViewportPtr(i);
      } break;
      case 13: { const int i = s.surface(), x = s.c(), y = s.c(); KX_ImageBlt(i, x, y, in.range(-1, 2)); } break;
      case 14: {
        const int i = s.surface();
        for (int k = 0; k < 4; ++k) rect[kGuardWords + k] = s.c();
        const int x = s.c(), y = s.c();
        KX_ImageBltRect(i, in.byte() < 250 ? &rect[kGuardWords] : nullptr, x, y, in.range(-1, 2));
      } break;
      case 15: {
        static const int effects[] = {0, 1, 32, 33, 64, 128, 1024, 8192, 16384, 16385, 2, 4096};
        const int i = s.surface(), x = s.c(), y = s.c(), mask = in.range(-1, 4);
        const uint8_t b = in.byte();
        const int fx = b < 240 ? effects[b % 12] : in.i32();
        KX_ImageBltFX(i, x, y, mask, 0, fx, col, in.range(-1, 2), 0);
      } break;
      case 16: {
        const int i = s.surface(), x = s.c(), y = s.c();
        const uint8_t b = in.byte();
        const int cols = b < 250 ? in.range(-1, 6) : in.i32(), rows = b < 250 ? in.range(-1, 6) : in.i32();
        KX_ImageBltGrid(i, x, y, cols, rows, in.range(-1, 2));
      } break;
      case 17: { const int i = s.surface(), x = s.c(), y = s.c(); KX_ImageBltTile(i, x, y, in.range(-1, 2)); } break;
      case 18: {
        const int src = in.byte() & 1 ? -1 : s.surface(), x1 = s.c(), y1 = s.c(), x2 = s.c(), y2 = s.c();
        const int dst = in.byte() & 1 ? -1 : s.surface(), dx = s.c(), dy = s.c();
        KX_SurfaceCopyRect(src, x1, y1, x2, y2, dst, dx, dy, in.range(-1, 2));
      } break;
      case 19: {
        const int i = s.surface();
        switch (in.byte() & 3) {
          case 0: KX_ImageFade(i, in.coordinate(0, 100)); break;
          case 1: KX_ImageGreyScale(i); break;
          case 2: KX_ImageMirror(i, in.byte(), in.byte()); break;
          default: KX_ImageRGBMask(i, col, in.i32()); break;
        }
      } break;
      case 20: {
        const int i = s.surface(), lx = s.c(), ly = s.c();
        const float a = s.f(), b = s.f();
        switch (in.byte() % 3) {
          case 0: KX_ImagePhongMap(i, lx, ly, col, a, b); break;
          case 1: KX_ImageLight(i, lx, ly, a, b); break;
          default: KX_ImageBlur(i, a); break;
        }
      } break;
      case 21: { const int i = s.surface(); const float a = s.f(), b = s.f(); KX_ImageScale(i, a, b, in.byte() & 1); } break;
      case 22: { const int i = s.surface(), dx = s.c(), dy = s.c(); KX_ImageScroll(i, dx, dy, in.range(-1, 2)); } break;
      case 23: {
        const int a = s.c(), b = s.c(), d = s.c(), e = s.c(), m = in.byte() & 1 ? in.i32() : in.range(0, 4) * 16;
        switch (in.byte() % 8) {
          case 0: KX_Cls(col); break;
          case 1: KX_Dot(a, b, col, m); KX_Point(d, e); break;
          case 2: KX_PixelRunLength(a, b, in.range(-2, 2), in.range(-2, 2), col); break;
          case 3: KX_Box(a, b, d, e, col, m); break;
          case 4: KX_ShadeBox(a, b, d, e, col, in.i32(), in.i32(), in.i32(), m, 0); break;
          case 5: KX_Circle(a, b, d, col, in.range(-1, 2)); break;
          case 6: KX_Ellipse(a, b, d, e, col, in.range(-1, 2)); break;
          default: KX_Line(float(a), float(b), float(d), float(e), col, m); break;
        }
      } break;
      case 24: KX_SetCurrentBlitFXSurface(s.surface()); break;
      case 25: KX_DDFailNext(in.range(0, KX_DD_OPS - 1), in.range(1, 2)); break;
      case 26: KX_CacheTexturesChanges(in.range(-1, 2)); break;
      case 27: {
        // A deleted number taken again by a plain bank, or a plain bank of another size.
        VM_Free(s.plain);
        s.plain = VM_Alloc(in.range(0, 200));
      } break;
      case 28: {
        // The screen's bank released under its images, and a new one made.
        if (in.byte() < 200) break;
        VM_Free(s.screen);
        s.screen = new_screen();
      } break;
      case 30: {
        const int win = in.byte() < 200 ? windowBank : s.surface();
        const int a = in.coordinate(-10, 100), b = in.coordinate(-10, 100);
        switch (in.byte() % 8) {
          case 0: KX_PositionWindow(win, a, b); break;
          case 1: KX_SizeWindow(win, a, b); break;
          case 2: KX_CenterWindow(win); KX_FullScreenWindow(win); break;
          case 3: KX_GetWindowX(win), KX_GetWindowY(win), KX_GetWindowWidth(win), KX_GetWindowHeight(win); break;
          case 4: KX_GetWindowClose(win), KX_GetWindowHandle(win); break;
          case 5: KX_GetWindowTitle(win, in.byte() & 1 ? title : s.surface()); break;
          case 6: KX_SetWindowTitle(win, in.byte() & 1 ? title : s.surface()); break;
          default: KX_ShapeHWND(in.byte() & 1 ? window : nullptr, a, b, in.coordinate(0, 100), in.coordinate(0, 100)); break;
        }
      } break;
      case 31: {
        const int sc = s.surface();
        if (mouse && in.byte() & 1) {
          KX_DIMouseMove(mouse, in.coordinate(-100, 100), in.coordinate(-100, 100));
          KX_DIMouseWheel(mouse, in.i32());
          KX_DIMouseButton(mouse, in.range(-1, 8), in.byte() & 1);
        }
        if (in.byte() < 30) {
          if (auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(sc)); r && VM_BankType(sc) == KX_BANK_SCREEN)
            r->size.width = in.range(-2, w), r->size.height = in.range(-2, h);  // no larger than its surface
        }
        KX_MouseAquire(sc);
        KX_MouseUpdateInputState(sc);
        KX_MouseButton(sc), KX_MouseX(sc), KX_MouseY(sc), KX_MouseZ(sc);
        KX_MouseMoveX(sc), KX_MouseMoveY(sc), KX_MouseMoveZ(sc);
      } break;
      case 29: {
        const int i = s.surface();
        if (LockBuffer* l = KX_GetLockBufferPtr(i)) (void)l->locked;
        if (Viewport* v = KX_GetViewportPtr(i)) (void)v->x2;
        if (SurfaceSize* z = KX_GetSurfaceSizePtr(i)) (void)z->width;
        if (ImageType* t = KX_GetImageTypePtr(i)) (void)t->type;
      } break;
    }
  }
  for (int op = 0; op < KX_DD_OPS; ++op) KX_DDFailNext(op, 0);
  KX_SetCurrentSurface(0);
  KX_SetCurrentBlitFXSurface(0);
  for (int i : s.images) KX_ImageDelete(i);
  release_banks();
  KX_DestroyWindow(window);
  if (mouse) mouse->Release();
  if (front) front->Release();
  if (d3d) d3d->Release();
  if (dd) dd->Release();
  for (int k = 0; k < kGuardWords; ++k)
    if (rect[size_t(k)] != kGuardWord || rect[rect.size() - 1 - size_t(k)] != kGuardWord) std::abort();
  // Every image deleted: every surface it made is gone.
  if (KX_DDLiveSurfaces() != live) std::abort();
  return 0;
}
