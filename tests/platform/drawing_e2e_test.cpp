// Drawing end to end as a host does it: KX_VM loaded by file name, the rasteriser found beside it,
// a DirectDraw screen of each depth, every command compared with the rasteriser drawing directly.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "kx_platform.h"
#include "kx_qrix.h"
#include "kx_vm.h"
#include "screen_record.h"

namespace {

// Exports resolved by decorated name through the loader, the host's way.
template <class F> F* resolve(HMODULE h, const char* decorated) {
  auto* f = reinterpret_cast<F*>(GetProcAddress(h, decorated));
  EXPECT_NE(f, nullptr) << decorated;
  return f;
}

#define KX_FN(lib, name, decorated) decltype(&::name) name = resolve<decltype(::name)>(lib, decorated)

struct Api {
  HMODULE vm = LoadLibraryA("KX_VM.dll");
  HMODULE qrix = LoadLibraryA("KX_QRIX.dll");
  KX_FN(vm, VM_OpenMemoryManager, "_VM_OpenMemoryManager@4");
  KX_FN(vm, VM_CloseMemoryManager, "_VM_CloseMemoryManager@0");
  KX_FN(vm, VM_FreeALLBanks, "_VM_FreeALLBanks@0");
  KX_FN(vm, VM_TypedAlloc, "_VM_TypedAlloc@12");
  KX_FN(vm, VM_BankPtr, "_VM_BankPtr@4");
  KX_FN(vm, KX_SetCurrentSurface, "_KX_SetCurrentSurface@4");
  KX_FN(vm, KX_GetCurrentSurface, "_KX_GetCurrentSurface@0");
  KX_FN(vm, KX_SurfaceSetViewport, "_KX_SurfaceSetViewport@20");
  KX_FN(vm, KX_LockSurface, "_KX_LockSurface@4");
  KX_FN(vm, KX_UnLockSurface, "_KX_UnLockSurface@4");
  KX_FN(vm, KX_GetLockBufferPtr, "_KX_GetLockBufferPtr@4");
  KX_FN(vm, KX_Cls, "_KX_Cls@4");
  KX_FN(vm, KX_Dot, "_KX_Dot@16");
  KX_FN(vm, KX_Dot2, "_KX_Dot2@16");
  KX_FN(vm, KX_FastDot_SetCurrentBuffer, "_KX_FastDot_SetCurrentBuffer@0");
  KX_FN(vm, KX_FastDot, "_KX_FastDot@16");
  KX_FN(vm, KX_Point, "_KX_Point@8");
  KX_FN(vm, KX_FastPoint, "_KX_FastPoint@8");
  KX_FN(vm, KX_PixelRunLength, "_KX_PixelRunLength@20");
  KX_FN(vm, KX_Box, "_KX_Box@24");
  KX_FN(vm, KX_ShadeBox, "_KX_ShadeBox@40");
  KX_FN(vm, KX_Circle, "_KX_Circle@20");
  KX_FN(vm, KX_Ellipse, "_KX_Ellipse@24");
  KX_FN(vm, KX_Line, "_KX_Line@24");
  KX_FN(vm, KX_DrawShape, "_KX_DrawShape@16");
  KX_FN(qrix, QRIX_Init_Lib, "_QRIX_Init_Lib@0");
  KX_FN(qrix, QRIX_SetBuffer, "_QRIX_SetBuffer@12");
  KX_FN(qrix, QRIX_SetBufferViewPort, "_QRIX_SetBufferViewPort@16");
  KX_FN(qrix, QRIX_FastDot, "_QRIX_FastDot@16");
  KX_FN(qrix, QRIX_Point, "_QRIX_Point@8");
  KX_FN(qrix, QRIX_PixelRunLength, "_QRIX_PixelRunLength@20");
  KX_FN(qrix, QRIX_Box, "_QRIX_Box@24");
  KX_FN(qrix, QRIX_Circle, "_QRIX_Circle@20");
  KX_FN(qrix, QRIX_Ellipse, "_QRIX_Ellipse@24");
  KX_FN(qrix, QRIX_WriteLine, "_QRIX_WriteLine@24");
  KX_FN(qrix, Shape_Set_Buffers, "_Shape_Set_Buffers@8");
  KX_FN(qrix, Shape_BufferEdge, "_Shape_BufferEdge@24");
  KX_FN(qrix, QRIX_Draw_Shape_Span_Buffer, "_QRIX_Draw_Shape_Span_Buffer@16");
  ~Api() {
    // Unloading both checks (under LeakSanitizer) that the rasteriser frees its span scratch.
    FreeLibrary(vm);
    FreeLibrary(qrix);
  }
};

constexpr int kW = 160, kH = 120;
constexpr int kBytes[5] = {0, 2, 2, 3, 4};

class DrawingE2E : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NE(api_.vm, nullptr);
    ASSERT_NE(api_.qrix, nullptr);
    ASSERT_EQ(api_.VM_OpenMemoryManager(64), 1) << "KX_QRIX is found beside KX_VM";
    api_.QRIX_Init_Lib();  // the host's part of start-up: circles need the quarter-circle table
    format_ = GetParam();
    ddraw_ = KX_CreateDirectDraw(kW, kH, format_);
    ASSERT_NE(ddraw_, nullptr);
    surface_ = test::create_primary(ddraw_);
    ASSERT_NE(surface_, nullptr);

    screen_ = api_.VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
    auto* r = static_cast<ScreenSurfaceRecord*>(api_.VM_BankPtr(screen_));
    ASSERT_NE(r, nullptr);
    test::fill_screen_record(r, kW, kH, format_, ddraw_, surface_);
    api_.KX_SetCurrentSurface(screen_);
    ASSERT_EQ(api_.KX_GetCurrentSurface(), screen_);

    // The reference: an identical buffer (same pitch) the rasteriser draws on directly.
    ASSERT_EQ(api_.KX_LockSurface(screen_), 1);
    pitch_ = api_.KX_GetLockBufferPtr(screen_)->pitch;
    api_.KX_UnLockSurface(screen_);
    reference_.assign(size_t(pitch_) * kH, 0);
  }
  void TearDown() override {
    api_.KX_SetCurrentSurface(0);
    api_.VM_FreeALLBanks();
    api_.VM_CloseMemoryManager();
    if (surface_) surface_->Release();
    if (ddraw_) ddraw_->Release();
  }

  // Runs the rasteriser directly on the reference buffer, with the viewport the screen has.
  void direct(const std::function<void()>& draw) {
    const Viewport& vp = static_cast<ScreenSurfaceRecord*>(api_.VM_BankPtr(screen_))->viewport;
    api_.QRIX_SetBufferViewPort(vp.x1, vp.y1, vp.x2, vp.y2);
    api_.QRIX_SetBuffer(reference_.data(), pitch_, format_);
    draw();
  }

  // The hardware fill must colour pixels as the rasteriser's solid box does, in every format
  // (a red box on a 16- or 24-bit screen is red, not the RGB word stored raw).
  void direct_fill(int x1, int y1, int x2, int y2, uint32_t colour) {
    direct([&] { api_.QRIX_Box(x1, y1, x2, y2, int(colour), 2); });
  }

  // First differing pixel between the screen and the reference, or "" when they agree.
  std::string compare() {
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return "lock failed";
    std::string diff;
    const auto* screen = static_cast<const uint8_t*>(desc.lpSurface);
    for (int y = 0; y < kH && diff.empty(); ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t at = size_t(y) * pitch_ + x * kBytes[format_];
        if (std::memcmp(screen + at, &reference_[at], kBytes[format_]) != 0) {
          diff = "first difference at (" + std::to_string(x) + "," + std::to_string(y) + ")";
          break;
        }
      }
    surface_->Unlock(nullptr);
    return diff;
  }

  int painted() {
    int n = 0;
    for (uint8_t b : reference_) n += b != 0;
    return n;
  }

  Api api_;
  int format_ = 0, screen_ = 0;
  IDirectDraw7* ddraw_ = nullptr;
  IDirectDrawSurface7* surface_ = nullptr;
  LONG pitch_ = 0;
  std::vector<uint8_t> reference_;
};

TEST_P(DrawingE2E, EveryCommandDrawsWhatTheRasteriserDraws) {
  Api& a = api_;
  const uint32_t fill = 0x00334455;
  struct Step {
    const char* what;
    std::function<void()> command, reference;
  } steps[] = {
      {"cls: hardware fill", [&] { a.KX_Cls(fill); }, [&] { direct_fill(0, 0, kW, kH, fill); }},
      {"solid box (hardware)", [&] { a.KX_Box(40, 30, 10, 5, 0x00F81F, 2); }, [&] { direct_fill(10, 5, 40, 30, 0x00F81F); }},
      {"red box (hardware)", [&] { a.KX_Box(2, 2, 9, 9, 0xFF0000, 2); }, [&] { direct_fill(2, 2, 9, 9, 0xFF0000); }},
      {"outline box", [&] { a.KX_Box(12, 50, 70, 90, 0xFFFFFF, 1); }, [&] { direct([&] { a.QRIX_Box(12, 50, 70, 90, 0xFFFFFF, 1); }); }},
      {"half box, clipped", [&] { a.KX_Box(-20, 100, 200, 140, 0xFF8000, 0x22); },
       [&] { direct([&] { a.QRIX_Box(0, 100, kW, kH, 0xFF8000, 0x22); }); }},
      {"add box", [&] { a.KX_Box(100, 10, 150, 60, 0x406080, 0x42); }, [&] { direct([&] { a.QRIX_Box(100, 10, 150, 60, 0x406080, 0x42); }); }},
      {"dots", [&] { a.KX_Dot(3, 4, 0xFF0000, 0); a.KX_Dot(5, 4, 0x00FF00, 0x25); a.KX_Dot(kW, 4, 0xFF, 1); },
       [&] { direct([&] { a.QRIX_FastDot(3, 4, 0xFF0000, 1); a.QRIX_FastDot(5, 4, 0x00FF00, 0x20); }); }},
      {"filled circle", [&] { a.KX_Circle(80, 60, 25, 0x00FFFF, 0); }, [&] { direct([&] { a.QRIX_Circle(80, 60, 25, 0x00FFFF, 0); }); }},
      {"circle across the edge", [&] { a.KX_Circle(150, 110, 30, 0x8000FF, 32); },
       [&] { direct([&] { a.QRIX_Circle(150, 110, 30, 0x8000FF, 32); }); }},
      {"open circle", [&] { a.KX_Circle(30, 30, 12, 0xFFFF00, 1); }, [&] { direct([&] { a.QRIX_Circle(30, 30, 12, 0xFFFF00, 1); }); }},
      {"ellipse", [&] { a.KX_Ellipse(120, 90, 35, 15, 0x102030, 64); }, [&] { direct([&] { a.QRIX_Ellipse(120, 90, 35, 15, 0x102030, 64); }); }},
      {"line inside", [&] { a.KX_Line(2.7f, 3.2f, 150.9f, 117.5f, 0xFFFFFF, 1); },
       [&] { direct([&] { a.QRIX_WriteLine(2, 3, 150, 117, 0xFFFFFF, 1); }); }},
      {"line clipped at both sides", [&] { a.KX_Line(-10, 70, 330, 70, 0x00FF80, 16); },
       [&] { direct([&] { a.QRIX_WriteLine(0, 70, kW - 1, 70, 0x00FF80, 16); }); }},
      {"line outside", [&] { a.KX_Line(-5, -5, -1, 300, 0xFFFFFF, 1); }, [] {}},
  };
  for (const Step& s : steps) {
    const std::vector<uint8_t> before = reference_;
    s.command();
    s.reference();
    ASSERT_EQ(compare(), "") << s.what << ", format " << format_;
    // Every step but the last changes pixels, so agreement is not agreement on doing nothing.
    EXPECT_EQ(reference_ != before, &s != &steps[std::size(steps) - 1]) << s.what;
  }
  EXPECT_GT(painted(), kW * kH) << "the steps drew something";

  // Reads go through the same pixels.
  a.KX_SetCurrentSurface(screen_);
  for (auto [x, y] : {std::pair{80, 60}, std::pair{3, 4}, std::pair{0, 0}, std::pair{kW - 1, kH - 1}}) {
    int direct_colour = 0, direct_run = 0;
    direct([&] { direct_colour = a.QRIX_Point(x, y); direct_run = a.QRIX_PixelRunLength(x, y, 1, 0, direct_colour); });
    a.KX_SetCurrentSurface(screen_);
    EXPECT_EQ(a.KX_Point(x, y), direct_colour) << x << "," << y;
    EXPECT_EQ(a.KX_PixelRunLength(x, y, 1, 0, direct_colour), direct_run) << x << "," << y;
  }
  EXPECT_EQ(a.KX_Point(kW, 0), 0);

  // A program's own lock around a run of fast dots.
  ASSERT_EQ(a.KX_LockSurface(screen_), 1);
  a.KX_FastDot_SetCurrentBuffer();
  for (int i = 0; i < 50; ++i) a.KX_FastDot(i * 3, i * 2, 0xABCDEF, 1);
  EXPECT_EQ(a.KX_FastPoint(3, 2), a.KX_Point(3, 2));
  a.KX_Dot2(100, 100, 0x123456, 1);
  ASSERT_EQ(a.KX_UnLockSurface(screen_), 1);
  direct([&] {
    for (int i = 0; i < 50; ++i) a.QRIX_FastDot(i * 3, i * 2, 0xABCDEF, 1);
    a.QRIX_FastDot(100, 100, 0x123456, 1);
  });
  a.KX_SetCurrentSurface(screen_);
  EXPECT_EQ(compare(), "") << "fast dots";

  // A span shape: the rasteriser clears the rows it reads, so it is built once per side.
  std::vector<int32_t> rows(kH + 2);
  std::vector<uint8_t> nodes(64 * 1024);
  auto build = [&] {
    std::fill(rows.begin(), rows.end(), 0);
    rows[0] = 12;
    a.Shape_Set_Buffers(rows.data(), nodes.data());
    a.Shape_BufferEdge(20.5f, 10, 140.25f, 60, 0, kH);
    a.Shape_BufferEdge(140.25f, 60, 60, 115.5f, 0, kH);
    a.Shape_BufferEdge(60, 115.5f, 20.5f, 10, 0, kH);
  };
  build();
  a.KX_DrawShape(int(reinterpret_cast<intptr_t>(rows.data() + 1)), 0, 0x00C0FFEE, 32);
  build();
  direct([&] { a.QRIX_Draw_Shape_Span_Buffer(rows.data() + 1, 0, 0x00C0FFEE, 32); });
  a.KX_SetCurrentSurface(screen_);
  EXPECT_EQ(compare(), "") << "shape";

  // A smaller viewport clips every command the same way on both sides.
  a.KX_SurfaceSetViewport(screen_, 30, 20, 120, 90);
  a.KX_SetCurrentSurface(screen_);
  a.KX_Box(0, 0, kW, kH, 0x00FF00, 0x42);
  a.KX_Circle(30, 20, 40, 0xFF, 0);
  a.KX_Line(0, 0, kW, kH, 0xFFFFFF, 1);
  a.KX_Dot(29, 50, 0xFFFFFF, 1);
  direct([&] {
    a.QRIX_Box(30, 20, 120, 90, 0x00FF00, 0x42);
    a.QRIX_Circle(30, 20, 40, 0xFF, 0);
  });
  // Both ends outside: the left end meets the left edge at (30, 22.5); the right end misses the
  // right edge (y 89.25 is beyond row B) and meets the bottom edge at (118.67, 89); floored.
  direct([&] { a.QRIX_WriteLine(30, 22, 118, 89, 0xFFFFFF, 1); });
  a.KX_SetCurrentSurface(screen_);
  EXPECT_EQ(compare(), "") << "small viewport";
  EXPECT_EQ(KX_DDSurfaceIsLocked(surface_), 0);
}

// KX_ShadeBox draws the gradient: a four-pixel ramp that stops short of its right colour, a
// flat box, and corners given right to left keeping their colours at the points given.
TEST_P(DrawingE2E, ShadeBoxDrawsTheGradient) {
  Api& a = api_;
  a.KX_Cls(0);
  direct_fill(0, 0, kW, kH, 0);
  a.KX_ShadeBox(10, 20, 14, 21, 0, 0xFF, 0xFF, 0, 2, 255);
  a.KX_ShadeBox(30, 30, 60, 50, 0x406080, 0x406080, 0x406080, 0x406080, 0, 0);
  a.KX_ShadeBox(90, 40, 80, 41, 0x0000FF, 0, 0, 0x0000FF, 2, 0);
  direct([&] {
    const int ramp[] = {0, 63, 127, 191};
    for (int k = 0; k < 4; ++k) a.QRIX_FastDot(10 + k, 20, ramp[k], 1);
    for (int k = 0; k < 10; ++k) a.QRIX_FastDot(80 + k, 40, k * 1671168 >> 16, 1);
    a.QRIX_Box(30, 30, 60, 50, 0x406080, 2);
  });
  EXPECT_EQ(compare(), "");
  EXPECT_EQ(KX_DDSurfaceIsLocked(surface_), 0);
}

// The same commands on an in-memory FX image (type 2) in each format, 5 included: no DirectDraw
// at all, so mode 2 boxes are the rasteriser's fill too.
TEST_P(DrawingE2E, FxImageDrawsWhatTheRasteriserDraws) {
  Api& a = api_;
  KX_FN(a.vm, VM_Alloc, "_VM_Alloc@4");
  for (int format : {GetParam(), 5}) {
    const int bytes = format == 5 ? 4 : kBytes[format];
    const int pitch = (kW * bytes & ~7) + 8;
    const int image = a.VM_TypedAlloc(sizeof(ImageRecord), KX_BANK_IMAGE, 0), pixels = VM_Alloc(pitch * kH);
    auto* r = static_cast<ImageRecord*>(a.VM_BankPtr(image));
    ASSERT_NE(r, nullptr);
    r->created = 1;
    r->size = SurfaceSize{kW, kH, 32};
    r->lock.format = format;
    r->imageType = ImageType{KX_IMAGE_FX, KX_SURFACE_FX};
    r->fx = FXImage{1, pixels, 0, a.VM_BankPtr(pixels), pitch, format};
    r->viewport = Viewport{0, 0, kW, kH};
    a.KX_SurfaceSetViewport(image, 5, 5, kW - 5, kH - 5);
    a.KX_SetCurrentSurface(image);
    std::vector<uint8_t> ref(size_t(pitch) * kH, 0);
    a.KX_Cls(0x80112233);
    a.KX_Box(-10, -10, 60, 40, 0x00FF00, 0x42);
    a.KX_Circle(80, 60, 30, 0xFF00FF, 0);
    a.KX_Ellipse(100, 100, 40, 10, 0x0000FF, 0x21);
    a.KX_Line(-100, 0, 300, 119, 0xFFFFFF, 1);
    a.KX_Dot(50, 50, 0x123456, 0);
    a.QRIX_SetBufferViewPort(5, 5, kW - 5, kH - 5);
    a.QRIX_SetBuffer(ref.data(), pitch, format);
    a.QRIX_Box(5, 5, kW - 5, kH - 5, 0x80112233, 2);
    a.QRIX_Box(5, 5, 60, 40, 0x00FF00, 0x42);
    a.QRIX_Circle(80, 60, 30, 0xFF00FF, 0);
    a.QRIX_Ellipse(100, 100, 40, 10, 0x0000FF, 0x21);
    // (-100, 0)-(300, 119) clipped to (5, 5)-(154, 114): the left end meets x = 5 at y = 31.24,
    // the right end meets x = 154 at y = 75.57; floored.
    a.QRIX_WriteLine(5, 31, 154, 75, 0xFFFFFF, 1);
    a.QRIX_FastDot(50, 50, 0x123456, 1);
    EXPECT_EQ(std::memcmp(a.VM_BankPtr(pixels), ref.data(), ref.size()), 0) << "format " << format;
    EXPECT_EQ(a.KX_GetLockBufferPtr(image)->locked, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenFormats, DrawingE2E, ::testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return std::string("format") + std::to_string(info.param); });

}  // namespace
