// Image blits and effects end to end: each command's pixels against the same operation done
// directly by the rasteriser on identical buffers, on a screen of each format and images of
// every kind; lock state and current surface left as found.
#include <cmath>
#include <functional>
#include "images_host.h"

namespace {

using namespace images_host;

constexpr int kW = 80, kH = 60;
constexpr uint32_t kMask = 0x00F800F8;

// Pixels with their pitch, copied out of a store.
struct Copy {
  std::vector<uint8_t> bytes;
  int pitch = 0, width = 0, height = 0;
};

class ImageBlits : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    live_ = KX_DDLiveSurfaces();
    h_.open(kW, kH, GetParam());
  }
  void TearDown() override {
    for (int i : images_) VM(KX_ImageDelete)(i);
    h_.close();
    EXPECT_EQ(KX_DDLiveSurfaces(), live_);
  }
  int image(int w, int h, int flags, uint32_t seed) {
    const int i = VM(KX_ImageCreate)(h_.screen_, w, h, 32, flags);
    EXPECT_GT(i, 0);
    images_.push_back(i);
    h_.paint(i, seed, kMask);
    VM(KX_ImageMaskColour)(i, int(kMask));
    return i;
  }
  Copy copy(int surface) {
    Copy c;
    h_.with_store(surface, [&](Pixels& p) {
      c.pitch = p.pitch, c.width = p.width, c.height = p.height;
      c.bytes.assign(p.base, p.base + size_t(p.pitch) * p.height);
    });
    return c;
  }
  // Runs the rasteriser on copies: `target` as destination (with viewport vp), `source` as source.
  void direct(Copy& target, Copy* source, const Viewport& vp, const std::function<void()>& draw) {
    QRIX(QRIX_SetBufferViewPort)(vp.x1, vp.y1, vp.x2, vp.y2);
    QRIX(QRIX_SetBuffer)(target.bytes.data(), target.pitch, GetParam());
    if (source) QRIX(QRIX_SetSrcBuffer)(source->bytes.data(), source->pitch, GetParam());
    draw();
  }
  // First visible difference between a store and a copy, "" when they agree.
  std::string compare(int surface, const Copy& want) {
    std::string diff;
    h_.with_store(surface, [&](Pixels& p) {
      for (int y = 0; y < p.height && diff.empty(); ++y)
        if (std::memcmp(p.base + y * p.pitch, &want.bytes[size_t(y) * want.pitch], size_t(p.width) * p.bytes) != 0)
          diff = "row " + std::to_string(y) + " differs";
    });
    return diff;
  }
  Viewport screen_vp() { return h_.screen_record()->viewport; }
  bool has_blits() { return KX_QRIX_FN(QRIX_Blit) && KX_QRIX_FN(QRIX_BlitFX); }

  Host h_;
  int live_ = 0;
  std::vector<int> images_;
};

// KX_ImageBlt and KX_ImageBltRect from every kind of image onto the screen, and from images onto
// an FX image, inside, clipped at each edge, touching the right edge, masked and not.
TEST_P(ImageBlits, BlitsDrawWhatTheRasteriserDraws) {
  if (!has_blits()) GTEST_SKIP() << "the rasteriser's blits are not in this build";
  VM(KX_SurfaceSetViewport)(h_.screen_, 4, 3, kW - 2, kH - 1);
  VM(KX_SetCurrentSurface)(h_.screen_);
  const int fxTarget = image(kW, kH, 2, 99);
  VM(KX_SurfaceSetViewport)(fxTarget, 2, 2, kW - 3, kH - 4);
  struct At { int x, y; } places[] = {{10, 10}, {-9, -7}, {kW - 2 - 23, 20}, {kW - 10, kH - 8}, {40, -5}};
  const int rect[4] = {-3, 2, 30, 14};  // reaches left of the image and past its right edge
  for (int flags : {1, 2, 4, 3}) {
    const int src = image(23, 17, flags, 5 + flags);
    for (int target : {h_.screen_, fxTarget})
      for (const At& at : places)
        for (int masked : {0, 1})
          for (bool part : {false, true}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " target " << target << " at " << at.x << ","
                                            << at.y << " masked " << masked << " rect " << part);
            VM(KX_SetCurrentSurface)(target);
            Copy want = copy(target), from = copy(src);
            const Viewport vp = *VM(KX_GetViewportPtr)(target);
            const int got = part ? VM(KX_ImageBltRect)(src, rect, at.x, at.y, masked) : VM(KX_ImageBlt)(src, at.x, at.y, masked);
            if (target == fxTarget && !(flags & 2)) {
              // Onto an FX image only FX pixels are read: a source without them draws nothing.
              EXPECT_EQ(got, 0);
              EXPECT_EQ(compare(target, want), "");
              continue;
            }
            EXPECT_EQ(got, 1);
            const std::vector<uint8_t> prior = want.bytes;
            // The rectangle held inside the image: columns 0..23 from row 2, three columns right.
            direct(want, &from, vp, [&] {
              if (part) QRIX(QRIX_Blit)(0, 2, 23, 14, at.x + 3, at.y, int(kMask), masked);
              else QRIX(QRIX_Blit)(0, 0, 23, 17, at.x, at.y, int(kMask), masked);
            });
            EXPECT_EQ(compare(target, want), "");
            if (at.x == 10) {
              EXPECT_NE(want.bytes, prior) << "the blit drew";
            }
            EXPECT_EQ(VM(KX_GetCurrentSurface)(), target);
            EXPECT_EQ(h_.screen_record()->lock.locked, 0);
            EXPECT_EQ(KX_DDSurfaceIsLocked(h_.surface_), 0);
          }
  }
  VM(KX_SetCurrentSurface)(h_.screen_);
  EXPECT_EQ(VM(KX_ImageBlt)(images_.back(), kW - 1, 5, 0), 0) << "wholly right of the viewport";
  EXPECT_EQ(VM(KX_ImageBlt)(images_.back(), -23 - 5, 5, 0), 0) << "wholly left";
  // A left edge far outside the image moves the copy as far: past the int range it lands
  // nowhere, within it where the move puts it.
  const int far[4] = {-2000000000, 0, 23, 17};
  EXPECT_EQ(VM(KX_ImageBltRect)(images_.back(), far, 2000000000, 5, 0), 0);
  Copy want = copy(h_.screen_), from = copy(images_.back());
  EXPECT_EQ(VM(KX_ImageBltRect)(images_.back(), far, -2000000000 + 10, 5, 0), 1);
  direct(want, &from, screen_vp(), [&] { QRIX(QRIX_Blit)(0, 0, 23, 17, 10, 5, 0, 0); });
  EXPECT_EQ(compare(h_.screen_, want), "");
}

// Hardware paths: unclipped blits go through BltFast, clipped ones (touching the right edge
// counts) through Blt.
TEST_P(ImageBlits, TouchingTheRightEdgeTakesTheClippedPath) {
  const int src = image(20, 10, 1, 3);
  struct Case { int x; bool clipped; } cases[] = {{10, false}, {kW - 21, false}, {kW - 20, true}, {-1, true}};
  for (const Case& c : cases) {
    const int blt = KX_DDCallCount(KX_DD_BLT), fast = KX_DDCallCount(KX_DD_BLTFAST);
    EXPECT_EQ(VM(KX_ImageBlt)(src, c.x, 5, 1), 1);
    EXPECT_EQ(KX_DDCallCount(KX_DD_BLT) - blt, c.clipped ? 1 : 0) << c.x;
    EXPECT_EQ(KX_DDCallCount(KX_DD_BLTFAST) - fast, c.clipped ? 0 : 1) << c.x;
  }
}

TEST_P(ImageBlits, GridAndTileCoverWhatSeparateBlitsCover) {
  if (!has_blits()) GTEST_SKIP() << "the rasteriser's blits are not in this build";
  const int src = image(13, 9, 2, 8);
  VM(KX_SurfaceSetViewport)(h_.screen_, 3, 2, kW - 5, kH - 3);
  VM(KX_SetCurrentSurface)(h_.screen_);
  Copy want = copy(h_.screen_), from = copy(src);
  VM(KX_ImageBltGrid)(src, -4, 6, 7, 3, 1);
  direct(want, &from, screen_vp(), [&] {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 7; ++j) QRIX(QRIX_Blit)(0, 0, 13, 9, -4 + 13 * j, 6 + 9 * i, int(kMask), 1);
  });
  EXPECT_EQ(compare(h_.screen_, want), "") << "grid";
  VM(KX_ImageBltTile)(src, -30, 17, 0);
  // Copies every 13 and 9 pixels from the viewport's corner moved by (-30 mod 13, 17 mod 9) =
  // (-4, 8), so from (3 - 4, 2 + 8) back to the first that reaches the viewport.
  direct(want, &from, screen_vp(), [&] {
    for (int y = 10 - 9 * 2; y < kH; y += 9)
      for (int x = -1 - 13; x < kW; x += 13) QRIX(QRIX_Blit)(0, 0, 13, 9, x, y, int(kMask), 0);
  });
  EXPECT_EQ(compare(h_.screen_, want), "") << "tile";
  // Counts without end, starting far left and above: only the copies that reach the viewport
  // are made, so the call returns at once with the picture of those copies.
  VM(KX_ImageBltGrid)(src, -13 * 100000 + 5, -9 * 100000 + 1, INT32_MAX, INT32_MAX, 0);
  direct(want, &from, screen_vp(), [&] {
    for (int y = 1 - 9; y < kH; y += 9)
      for (int x = 5 - 13; x < kW; x += 13) QRIX(QRIX_Blit)(0, 0, 13, 9, x, y, int(kMask), 0);
  });
  EXPECT_EQ(compare(h_.screen_, want), "") << "endless grid";
}

TEST_P(ImageBlits, CopyRectBetweenSurfaces) {
  if (!has_blits()) GTEST_SKIP() << "the rasteriser's blits are not in this build";
  const int fx = image(30, 20, 2, 4), dd = image(30, 20, 1, 6);
  for (int source : {fx, dd}) {
    Copy want = copy(h_.screen_), from = copy(source);
    const Copy before = want;
    // Corners in any order; the rectangle reaches past the source's right and bottom edges.
    VM(KX_SurfaceCopyRect)(source, 40, 30, 5, 4, h_.screen_, 12, 8, 0);
    VM(KX_SurfaceCopyRect)(source, 5, 4, 40, 30, -1, 50, 38, 0);
    direct(want, &from, Viewport{12, 8, 12 + 25, 8 + 16}, [&] { QRIX(QRIX_Blit)(5, 4, 30, 20, 12, 8, 0, 0); });
    direct(want, &from, Viewport{50, 38, 50 + 25, 38 + 16}, [&] { QRIX(QRIX_Blit)(5, 4, 30, 20, 50, 38, 0, 0); });
    EXPECT_EQ(compare(h_.screen_, want), "") << source;
    EXPECT_NE(want.bytes, before.bytes) << "something was copied";
  }
  // Corners and offsets far out in the int range: the copy lands where its offset puts it,
  // with no wrap in the clipping.
  for (int source : {fx, dd}) {
    Copy want = copy(h_.screen_), from = copy(source);
    VM(KX_SurfaceCopyRect)(source, -2000000000, -2000000000, INT32_MAX, INT32_MAX, h_.screen_, -2000000000 + 12,
                           -2000000000 + 8, 0);
    direct(want, &from, screen_vp(), [&] { QRIX(QRIX_Blit)(0, 0, 30, 20, 12, 8, 0, 0); });
    EXPECT_EQ(compare(h_.screen_, want), "") << source;
  }
  // Screen to FX image: the current surface stays the screen.
  Copy want = copy(fx), from = copy(h_.screen_);
  VM(KX_SurfaceCopyRect)(-1, 0, 0, 30, 20, fx, -4, 3, 0);
  direct(want, &from, Viewport{0, 3, 26, 20}, [&] { QRIX(QRIX_Blit)(4, 0, 30, 17, 0, 3, 0, 0); });
  EXPECT_EQ(compare(fx, want), "");
  EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
}

TEST_P(ImageBlits, BlitFXReadsTheLockedSourceAndTheBlendSurface) {
  if (!has_blits()) GTEST_SKIP() << "the rasteriser's blits are not in this build";
  const int src = image(24, 16, 2, 12), blend = image(24, 16, 2, 13);
  const Copy before = copy(h_.screen_);
  EXPECT_EQ(VM(KX_ImageBltFX)(src, 5, 5, 1, 0, 2, 0, 0, 0), 0) << "source not locked: nothing";
  EXPECT_EQ(compare(h_.screen_, before), "");
  ASSERT_EQ(VM(KX_LockSurface)(src), 1);
  for (int useBlend : {0, 1}) {
    VM(KX_SetCurrentBlitFXSurface)(useBlend ? blend : 0);
    Copy want = copy(h_.screen_), from = copy(src), other = copy(blend);
    EXPECT_EQ(VM(KX_ImageBltFX)(src, 7, -3, 1, 0, 2, 0x404040, useBlend, 0), 1);
    direct(want, &from, screen_vp(), [&] {
      QRIX(QRIX_SetSrcBlendBuffer)(useBlend ? other.bytes.data() : nullptr, other.pitch, useBlend ? GetParam() : 0);
      QRIX(QRIX_BlitFX)(0, 0, 24, 16, 7, -3, 1, int(kMask), 2, 0x404040, useBlend, 0);
    });
    EXPECT_EQ(compare(h_.screen_, want), "") << useBlend;
    EXPECT_EQ(h_.record(blend)->lock.locked, 0) << "the blend surface is unlocked again";
  }
  EXPECT_EQ(h_.record(src)->lock.locked, 1) << "the program's lock stays";
  VM(KX_UnLockSurface)(src);
}

// The effects frame on an FX image and on a surface image, against the rasteriser's effects on
// a copy; the current surface and a program's lock are left as found.
TEST_P(ImageBlits, EffectsMatchTheRasterisersRectangleEffects) {
  if (!KX_QRIX_FN(QRIX_FillRect_Fade) || !KX_QRIX_FN(QRIX_MirrorRect)) GTEST_SKIP() << "no rectangle effects in this build";
  for (int flags : {2, 1}) {
    const int img = image(31, 21, flags, 21);
    VM(KX_SurfaceSetViewport)(img, 3, 2, 27, 19);
    const Viewport vp{3, 2, 27, 19};
    struct Step {
      const char* what;
      std::function<void()> command;
      std::function<void(SurfaceDesc*)> direct;
    } steps[] = {
        {"fade", [&] { VM(KX_ImageFade)(img, 60); }, [&](SurfaceDesc* d) { QRIX(QRIX_FillRect_Fade)(d, 60); }},
        {"grey", [&] { VM(KX_ImageGreyScale)(img); }, [&](SurfaceDesc* d) { QRIX(QRIX_FillRect_GreyScale)(d); }},
        {"mirror", [&] { VM(KX_ImageMirror)(img, 1, 1); },
         [&](SurfaceDesc*) { int r[4] = {3, 2, 27, 19}; QRIX(QRIX_MirrorRect)(r, 1, 1); }},
        {"mask box", [&] { VM(KX_ImageRGBMask)(img, 0x00FF00, 0x102); },
         [&](SurfaceDesc*) { QRIX(QRIX_Box)(3, 2, 27, 19, 0x00FF00, 0x102); }},
        {"light", [&] { VM(KX_ImageLight)(img, 10, 8, 1.5f, 0.05f); },
         [&](SurfaceDesc* d) { QRIX(QRIX_FillRect_Light)(d, 10, 8, 1.5f, 0.05f, 0); }},
        {"phong", [&] { VM(KX_ImagePhongMap)(img, 12, 9, 0xFF8040, 1.2f, 0.1f); },
         [&](SurfaceDesc* d) { QRIX(QRIX_FillRect_PhongMap)(d, 12, 9, 0xFF8040, 1.2f, 0.1f, 0); }},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << s.what << " flags " << flags);
      Copy want = copy(img);
      const Copy before = want;
      s.command();
      SurfaceDesc* d = QRIX(QRIX_AllocSurfaceDesc)(GetParam(), want.bytes.data(), want.pitch, 31, 21);
      QRIX(QRIX_SetSurfaceDescVP)(d, vp.x1, vp.y1, vp.x2, vp.y2);
      direct(want, nullptr, vp, [&] { s.direct(d); });
      QRIX(QRIX_FreeSurfaceDesc)(d);
      EXPECT_EQ(compare(img, want), "");
      // The rasteriser's phong map leaves 16-bit pixels alone.
      if (std::string(s.what) != "phong" || GetParam() > 2) {
        EXPECT_NE(want.bytes, before.bytes) << "the effect changed pixels";
      }
      EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
      EXPECT_EQ(h_.record(img)->lock.locked, 0);
    }
    // Held locked by the program, it stays locked.
    ASSERT_EQ(VM(KX_LockSurface)(img), 1);
    VM(KX_ImageFade)(img, 50);
    EXPECT_EQ(h_.record(img)->lock.locked, 1);
    VM(KX_UnLockSurface)(img);
  }
}

// The blur: each channel the sum of the 3 x 3 cells around, rows and columns wrapping inside the
// viewport, over the divisor, truncated and held to 0..255; computed here from the pixels read.
TEST_P(ImageBlits, BlurIsTheWrappingNineCellSum) {
  const int format = GetParam();
  auto rgb_of = [&](uint32_t n) -> uint32_t {  // low bits zero, as the strip read gives them
    switch (format) {
      case 1: return (n >> 11 & 31) << 19 | (n >> 5 & 63) << 10 | (n & 31) << 3;
      case 2: return (n >> 10 & 31) << 19 | (n >> 5 & 31) << 11 | (n & 31) << 3;
      case 3: return (n & 255) << 16 | (n >> 8 & 255) << 8 | n >> 16;
      default: return n & 0xFFFFFF;
    }
  };
  for (int flags : {2, 1}) {
    const int img = image(19, 13, flags, 31);
    VM(KX_SurfaceSetViewport)(img, 2, 1, 17, 12);
    for (float divisor : {9.0f, 7.5f, -3.0f, 1000.0f}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " divisor " << divisor);
      const std::vector<uint32_t> before = h_.read(img);
      std::vector<uint32_t> want = before;
      const float d = divisor > 255 ? 255 : divisor;
      for (int y = 1; y < 12; ++y)
        for (int x = 2; x < 17; ++x) {
          int sum[3] = {};
          for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
              const int xx = x + i < 2 ? 16 : x + i > 16 ? 2 : x + i, yy = y + j < 1 ? 11 : y + j > 11 ? 1 : y + j;
              const uint32_t c = rgb_of(before[size_t(yy) * 19 + xx]);
              sum[0] += c >> 16 & 255, sum[1] += c >> 8 & 255, sum[2] += c & 255;
            }
          uint32_t out = 0;
          for (int k = 0; k < 3; ++k) {
            const float v = float(sum[k]) / d;
            out = out << 8 | uint32_t(v <= 0 ? 0 : v >= 255 ? 255 : int(v));
          }
          want[size_t(y) * 19 + x] = native(format, out);
        }
      VM(KX_ImageBlur)(img, divisor);
      EXPECT_EQ(h_.read(img), want);
      EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
    }
    const std::vector<uint32_t> before = h_.read(img);
    VM(KX_ImageBlur)(img, 0.0f);
    EXPECT_EQ(h_.read(img), before) << "divisor 0 does nothing";
  }
  // A uniform image keeps its colour under divisor 9.
  const int flat = image(8, 8, 2, 0);
  VM(KX_SetCurrentSurface)(flat);
  VM(KX_Cls)(0x00C08040);
  VM(KX_SetCurrentSurface)(h_.screen_);
  const std::vector<uint32_t> before = h_.read(flat);
  VM(KX_ImageBlur)(flat, 9.0f);
  EXPECT_EQ(h_.read(flat), before);
}

TEST_P(ImageBlits, ScaleStretchesEveryStore) {
  const int fx = image(20, 10, 2, 41);
  const std::vector<uint32_t> before = h_.read(fx);
  EXPECT_EQ(VM(KX_ImageScale)(fx, 0.001f, 0.001f, 0), 0);
  EXPECT_EQ(VM(KX_ImageScale)(fx, 2.0f, NAN, 0), 0);
  EXPECT_EQ(h_.read(fx), before) << "a refused scale changes nothing";
  // The FX store is drawn by the textured quad from the old pixels.
  Copy old = copy(fx);
  ASSERT_EQ(VM(KX_ImageScale)(fx, 1.75f, 2.5f, 0), 1);
  const ImageRecord& r = *h_.record(fx);
  EXPECT_EQ(r.size.width, 35);
  EXPECT_EQ(r.size.height, 25);
  EXPECT_EQ(r.viewport.x2, 35);
  EXPECT_EQ(r.viewport.y2, 25);
  EXPECT_EQ(r.fx.pitch, (35 * kBytes[GetParam()] & ~7) + 8);
  EXPECT_EQ(VM(VM_BankSize)(r.fx.bank), (25 + 100) * r.fx.pitch);
  Copy want{std::vector<uint8_t>(size_t(r.fx.pitch) * 125), r.fx.pitch, 35, 25};
  SurfaceDesc* tex = QRIX(QRIX_AllocSurfaceDesc)(GetParam(), old.bytes.data(), old.pitch, 20, 10);
  TexelPipeline* plain = QRIX(TPD_Alloc)();
  direct(want, &old, Viewport{0, 0, 35, 25},
         [&] { QRIX(QRIX_QuadT)(tex, 0, 0, 0, 0, 35, 0, 19, 0, 35, 25, 19, 9, 0, 25, 0, 9, plain); });
  QRIX(TPD_Free)(plain);
  QRIX(QRIX_FreeSurfaceDesc)(tex);
  EXPECT_EQ(compare(fx, want), "");
  EXPECT_NE(h_.read(fx), std::vector<uint32_t>(35 * 25, 0));
  // A surface image is stretched by DirectDraw, the key follows; 4000 at most.
  const int dd = image(16, 8, 5, 43);
  EXPECT_EQ(VM(KX_ImageScale)(dd, 2.0f, 3.0f, 1), 1);
  EXPECT_EQ(h_.record(dd)->size.width, 2);
  EXPECT_EQ(h_.record(dd)->size.height, 3);
  EXPECT_EQ(VM(KX_ImageScale)(dd, 5000.0f, 1.0f, 1), 1);
  EXPECT_EQ(h_.record(dd)->size.width, 4000);
  for (IDirectDrawSurface7* s : {h_.record(dd)->surface, h_.record(dd)->texture}) {
    DDCOLORKEY key{};
    ASSERT_EQ(s->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    EXPECT_EQ(key.dwColorSpaceLowValue, native(GetParam(), kMask));
  }
  // A store that cannot be made leaves the image as it was.
  const int both = image(12, 6, 3, 44);
  VM(KX_ImageRenderTo)(both, 1);
  h_.paint(both, 45, kMask);
  const std::vector<uint32_t> surface = h_.read(both);
  const int live = KX_DDLiveSurfaces();
  KX_DDFailNext(KX_DD_CREATESURFACE, 1);
  EXPECT_EQ(VM(KX_ImageScale)(both, 2.0f, 2.0f, 0), 0);
  EXPECT_EQ(h_.record(both)->size.width, 12);
  EXPECT_EQ(h_.read(both), surface);
  EXPECT_EQ(KX_DDLiveSurfaces(), live);
  EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
}

TEST_P(ImageBlits, ScrollWrapsThePicture) {
  for (int flags : {1, 2}) {
    if (flags == 2 && !has_blits()) continue;
    const int img = image(11, 7, flags, 51);
    const int banks = VM(VM_UsedBankQuantity)();
    const std::vector<uint32_t> before = h_.read(img);
    VM(KX_ImageScroll)(img, 11, -14, 0);
    EXPECT_EQ(h_.read(img), before) << "by the width and twice the height: nothing";
    VM(KX_ImageScroll)(img, 3, 0, 0);
    std::vector<uint32_t> want(before.size());
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 11; ++x) want[size_t(y) * 11 + x] = before[size_t(y) * 11 + (x + 11 - 3) % 11];
    EXPECT_EQ(h_.read(img), want) << "three pixels right, wrapping; flags " << flags;
    // Masked: the shifted copy keeps the image where it holds the mask colour.
    VM(KX_ImageScroll)(img, -3, 2, 1);
    std::vector<uint32_t> masked = want;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 11; ++x) {
        const uint32_t c = want[size_t((y + 7 - 2) % 7) * 11 + (x + 3) % 11];
        if (c != native(GetParam(), kMask)) masked[size_t(y) * 11 + x] = c;
      }
    EXPECT_EQ(h_.read(img), masked) << "flags " << flags;
    EXPECT_EQ(VM(VM_UsedBankQuantity)(), banks) << "the clone is gone";
    EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
  }
}

INSTANTIATE_TEST_SUITE_P(ScreenFormats, ImageBlits, ::testing::Values(1, 2, 3, 4, 5),
                         [](const auto& info) { return "format" + std::to_string(info.param); });

}  // namespace
