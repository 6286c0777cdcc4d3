// The DirectDraw 7 and Direct3D 7 stand-ins: surfaces, locking, fills, copies, keys, faults.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "kx_platform.h"

namespace {

// Bytes per pixel, indexed by format code 1 to 5. Code 0 means no format, so its entry is only a
// placeholder.
constexpr int kBytes[6] = {0, 2, 2, 3, 4, 4};

// The size field has to be right as well as the rest zeroed: CreateSurface answers
// DDERR_INVALIDPARAMS to a description whose dwSize is off.
DDSURFACEDESC2 blank_desc() {
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  return d;
}

// A view of a locked surface's memory, which it does not own. Use it only between lock and Unlock;
// base stays null when the lock failed.
struct Pixels {
  uint8_t* base = nullptr;
  LONG pitch = 0;
  int bytes = 0;
  uint32_t get(int x, int y) const {
    uint32_t v = 0;
    // Copies just the pixel's own bytes into the low end of a zeroed word, so a 3-byte pixel is
    // read without touching its neighbour and without an aligned load. This relies on
    // little-endian order.
    std::memcpy(&v, base + y * pitch + x * bytes, bytes);
    return v;
  }
  void set(int x, int y, uint32_t v) { std::memcpy(base + y * pitch + x * bytes, &v, bytes); }
};

// Fixture that owns what its helpers create: one reference per recorded object, dropped in
// TearDown. A test must not release those objects itself, and one it creates directly must be
// released or added to the lists.
class DDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failure counts live outside the fixture, so any left armed by an earlier test are cleared
    // before this one makes a call.
    for (int op = 0; op < KX_DD_OPS; ++op) KX_DDFailNext(op, 0);
    live_before_ = KX_DDLiveSurfaces();
  }
  void TearDown() override {
    for (IDirectDrawSurface7* s : surfaces_) s->Release();
    for (IDirectDraw7* d : ddraws_) d->Release();
    // Compared with the count taken in SetUp rather than with zero, so only surfaces leaked by
    // this test are reported.
    EXPECT_EQ(KX_DDLiveSurfaces(), live_before_);
  }
  IDirectDraw7* ddraw(int format, int w = 64, int h = 48) {
    IDirectDraw7* d = KX_CreateDirectDraw(w, h, format);
    if (d) ddraws_.push_back(d);
    return d;
  }
  // Returns null when creation fails and records nothing then, which lets the failure tests call
  // it too. The DirectDraw pointer must not be null.
  IDirectDrawSurface7* surface(IDirectDraw7* d, int w, int h, DWORD caps = DDSCAPS_SYSTEMMEMORY) {
    DDSURFACEDESC2 desc = blank_desc();
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.ddsCaps.dwCaps = caps;
    IDirectDrawSurface7* s = nullptr;
    if (d->CreateSurface(&desc, &s, nullptr) != DD_OK) return nullptr;
    surfaces_.push_back(s);
    return s;
  }
  // Leaves the surface locked on success, so the caller must unlock it before blitting. The pixel
  // size comes from the description the lock filled in, for example 24 bits / 8 = 3 bytes.
  Pixels lock(IDirectDrawSurface7* s) {
    DDSURFACEDESC2 desc = blank_desc();
    Pixels p;
    if (s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return p;
    p.base = static_cast<uint8_t*>(desc.lpSurface);
    p.pitch = desc.lPitch;
    p.bytes = static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount / 8);
    return p;
  }
  std::vector<IDirectDraw7*> ddraws_;
  std::vector<IDirectDrawSurface7*> surfaces_;
  int live_before_ = 0;
};

class EachFormat : public DDraw, public ::testing::WithParamInterface<int> {};

TEST_P(EachFormat, LockHandsOutPaddedRowsInTheSurfaceFormat) {
  const int fmt = GetParam();
  IDirectDraw7* d = ddraw(fmt);
  ASSERT_NE(d, nullptr);
  for (DWORD caps : {DWORD(DDSCAPS_SYSTEMMEMORY), DWORD(DDSCAPS_VIDEOMEMORY)}) {
    IDirectDrawSurface7* s = surface(d, 13, 7, caps);
    ASSERT_NE(s, nullptr);
    DDSURFACEDESC2 desc = blank_desc();
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(KX_DDSurfaceIsLocked(s), 1);
    EXPECT_EQ(KX_DDFormatCode(&desc.ddpfPixelFormat), fmt);
    EXPECT_EQ(desc.dwWidth, 13u);
    EXPECT_EQ(desc.dwHeight, 7u);
    EXPECT_GT(desc.lPitch, 13 * kBytes[fmt]);  // padded rows: callers must use the pitch
    EXPECT_EQ(desc.ddsCaps.dwCaps & caps, caps);
    auto* base = static_cast<uint8_t*>(desc.lpSurface);
    ASSERT_NE(base, nullptr);
    // Runs over the full pitch of all seven rows, so the padding bytes must be zero as well as the
    // pixels.
    for (int i = 0; i < desc.lPitch * 7; ++i) ASSERT_EQ(base[i], 0) << "zero-filled";
    std::memset(base, 0xAB, desc.lPitch * 7);  // the whole block is ours to write (ASan checks)

    DDSURFACEDESC2 again = blank_desc();
    // The refused second lock must not disturb the first: the surface still counts as locked, and
    // one Unlock is enough to release it.
    EXPECT_EQ(s->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(KX_DDSurfaceIsLocked(s), 1);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    EXPECT_EQ(KX_DDSurfaceIsLocked(s), 0);

    RECT r{3, 2, 5, 4};
    ASSERT_EQ(s->Lock(&r, &again, DDLOCK_WAIT, nullptr), DD_OK);
    // A partial lock points at the rectangle's top left corner, not the surface's. For a 2-byte
    // format that is two pitches plus 3 * 2 = 6 bytes past base, which also shows the pixels stay
    // at the same address between locks.
    EXPECT_EQ(static_cast<uint8_t*>(again.lpSurface), base + 2 * desc.lPitch + 3 * kBytes[fmt]);
    EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  }
}

TEST_P(EachFormat, ColourFillWritesTheNativeValueInsideTheRectangleOnly) {
  const int fmt = GetParam();
  IDirectDrawSurface7* s = surface(ddraw(fmt), 10, 6);
  ASSERT_NE(s, nullptr);
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0xC1B2A394;
  RECT r{2, 1, 7, 5};
  ASSERT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_WAIT | DDBLT_COLORFILL | DDBLT_ASYNC, &fx), DD_OK);
  Pixels p = lock(s);
  // The fill value is not converted from RGB: it is cut to the pixel's width, keeping the low
  // bytes. 0xC1B2A394 becomes 0xB2A394 in three bytes and 0xA394 in two.
  const uint32_t want = kBytes[fmt] == 4 ? 0xC1B2A394u : kBytes[fmt] == 3 ? 0xB2A394u : 0xA394u;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      // Right and bottom are exclusive, so {2, 1, 7, 5} covers columns 2 to 6 and rows 1 to 4.
      bool in = x >= 2 && x < 7 && y >= 1 && y < 5;
      ASSERT_EQ(p.get(x, y), in ? want : 0u) << x << "," << y;
    }
  // Blits refuse a locked destination, as the libraries expect of DirectDraw.
  EXPECT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACEBUSY);
  s->Unlock(nullptr);
  // Sent after the unlock, so the wrong structure size is the only reason left for the refusal.
  fx.dwSize = 96;
  EXPECT_EQ(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDPARAMS);
}

// Turns the format code into the test's name suffix. The codes start at 1, so the empty entry at 0
// is not used; a new code needs an entry here, and gtest accepts only letters, digits and
// underscores.
std::string format_name(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"", "RGB565", "RGB555", "RGB24", "XRGB32", "ARGB32"};
  return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Formats, EachFormat, ::testing::Values(1, 2, 3, 4, 5), format_name);

TEST_F(DDraw, CreateSurfaceRefusesBadDescriptions) {
  IDirectDraw7* d = ddraw(1);
  // Each row breaks one rule: zero width, a height with the top bit set, a height given without
  // its flag, a wrong dwSize, and a pixel format flagged but left zeroed.
  struct Case { DWORD flags; DWORD w, h; DWORD size; HRESULT want; } cases[] = {
      {DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 0, 5, 124, DDERR_INVALIDPARAMS},
      {DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 5, 0x80000000u, 124, DDERR_INVALIDPARAMS},
      {DDSD_CAPS | DDSD_WIDTH, 5, 5, 124, DDERR_INVALIDPARAMS},
      {DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, 5, 5, 120, DDERR_INVALIDPARAMS},
      {DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT, 5, 5, 124, DDERR_INVALIDPIXELFORMAT},
  };
  for (const Case& c : cases) {
    DDSURFACEDESC2 desc = blank_desc();
    desc.dwSize = c.size;
    desc.dwFlags = c.flags;
    desc.dwWidth = c.w;
    desc.dwHeight = c.h;
    IDirectDrawSurface7* s = reinterpret_cast<IDirectDrawSurface7*>(1);
    EXPECT_EQ(d->CreateSurface(&desc, &s, nullptr), c.want) << c.flags << " " << c.w << "x" << c.h;
  }
  // A chosen pixel format overrides the display's.
  DDSURFACEDESC2 desc = blank_desc();
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = desc.dwHeight = 4;
  KX_DDDescribeFormat(5, &desc.ddpfPixelFormat);
  IDirectDrawSurface7* s = nullptr;
  ASSERT_EQ(d->CreateSurface(&desc, &s, nullptr), DD_OK);
  surfaces_.push_back(s);
  DDSURFACEDESC2 got = blank_desc();
  ASSERT_EQ(s->GetSurfaceDesc(&got), DD_OK);
  EXPECT_EQ(KX_DDFormatCode(&got.ddpfPixelFormat), 5);
  EXPECT_EQ(KX_DDFormatCode(nullptr), 0);
  // The masks are those of RGB565, but the flag says luminance, so the format code must depend on
  // the flags and not on bit count and masks alone.
  DDPIXELFORMAT lum{32, DDPF_LUMINANCE, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
  EXPECT_EQ(KX_DDFormatCode(&lum), 0);
  EXPECT_EQ(KX_CreateDirectDraw(64, 48, 6), nullptr);
  EXPECT_EQ(KX_CreateDirectDraw(0, 48, 1), nullptr);
}

TEST_F(DDraw, ReferenceCountsKeepObjectsAliveUntilTheLastRelease) {
  // Created directly instead of through ddraw(), because this test drops the references itself and
  // TearDown would release them a second time.
  IDirectDraw7* d = KX_CreateDirectDraw(32, 32, 4);
  ASSERT_NE(d, nullptr);
  DDSURFACEDESC2 desc = blank_desc();
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = desc.dwHeight = 8;
  IDirectDrawSurface7* s = nullptr;
  ASSERT_EQ(d->CreateSurface(&desc, &s, nullptr), DD_OK);
  EXPECT_EQ(KX_DDLiveSurfaces(), live_before_ + 1);
  EXPECT_EQ(d->Release(), 1u);  // the host's reference is gone; the surface still holds one
  EXPECT_EQ(s->AddRef(), 2u);
  EXPECT_EQ(s->Release(), 1u);
  Pixels p = lock(s);
  ASSERT_NE(p.base, nullptr);
  // Writing the last pixel of the 8x8 surface shows its memory is still usable after the host has
  // let go of the DirectDraw object.
  p.set(7, 7, 0x123456);
  s->Unlock(nullptr);
  EXPECT_EQ(s->Release(), 0u);  // frees the pixels and then the DirectDraw object (ASan checks)
  EXPECT_EQ(KX_DDLiveSurfaces(), live_before_);
}

TEST_F(DDraw, CopiesStretchesAndSkipsTheSourceKey) {
  IDirectDraw7* d = ddraw(4);
  IDirectDrawSurface7* src = surface(d, 4, 2);
  IDirectDrawSurface7* dst = surface(d, 8, 4);
  ASSERT_TRUE(src && dst);
  Pixels sp = lock(src);
  // Source pixels are numbered 1 to 8 in reading order, each number repeated in three bytes: the
  // top row holds 1 to 4, the bottom row 5 to 8.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) sp.set(x, y, 0x010101u * (1 + x + 4 * y));
  src->Unlock(nullptr);
  DDCOLORKEY key{0x020202, 0x030303};  // pixels 2 and 3 of the top row are transparent
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

  struct Case { RECT dr; DWORD flags; std::vector<uint32_t> want; } cases[] = {
      // plain copy of the whole source to (0,0)-(4,2): row 0 of the destination
      {{0, 0, 4, 2}, DDBLT_WAIT, {1, 2, 3, 4, 0, 0, 0, 0}},
      {{0, 0, 4, 2}, DDBLT_KEYSRC, {1, 0, 0, 4, 0, 0, 0, 0}},
      {{0, 0, 8, 4}, DDBLT_ASYNC, {1, 1, 2, 2, 3, 3, 4, 4}},  // stretched twice as wide and high
  };
  for (const Case& c : cases) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    RECT all{0, 0, 8, 4};
    // Clears the destination to 0 before each case, so a pixel skipped by the key reads 0 and not
    // the result of the case before. The key stays set throughout, yet only the case with
    // DDBLT_KEYSRC obeys it.
    ASSERT_EQ(dst->Blt(&all, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    RECT dr = c.dr;
    ASSERT_EQ(dst->Blt(&dr, src, nullptr, c.flags, nullptr), DD_OK);
    Pixels dp = lock(dst);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dp.get(x, 0), 0x010101u * c.want[x]) << "x " << x << " flags " << c.flags;
    if (c.dr.right == 8) {
      // At twice the size each source pixel covers a 2x2 block, so (7,3) comes from source (3,1),
      // which is number 8.
      EXPECT_EQ(dp.get(7, 3), 0x010101u * 8);
    }
    dst->Unlock(nullptr);
  }
  // BltFast places an unstretched copy; it must fit.
  RECT part{1, 0, 3, 2};
  // The part holds numbers 2 and 3 above 6 and 7. Number 2 is keyed out at (5,1), where the last
  // stretched copy left 3; had the key been ignored, that pixel would read 2.
  ASSERT_EQ(dst->BltFast(5, 1, src, &part, DDBLTFAST_SRCCOLORKEY), DD_OK);
  Pixels dp = lock(dst);
  EXPECT_EQ(dp.get(5, 1), 0x010101u * 3) << "keyed pixel left as it was (stretched copy)";
  EXPECT_EQ(dp.get(5, 2), 0x010101u * 6);
  EXPECT_EQ(dp.get(6, 2), 0x010101u * 7);
  dst->Unlock(nullptr);
  // The part is two pixels wide, so at x = 7 it would need column 8 of a surface whose last column
  // is 7. The copy is refused, not clipped.
  EXPECT_EQ(dst->BltFast(7, 0, src, &part, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
  RECT bad{0, 0, 5, 2};
  EXPECT_EQ(dst->Blt(nullptr, src, &bad, 0, nullptr), DDERR_INVALIDRECT);
  // Copies need matching formats and unlocked surfaces.
  IDirectDrawSurface7* other = surface(ddraw(1), 4, 2);
  EXPECT_EQ(dst->Blt(nullptr, other, nullptr, 0, nullptr), DDERR_INVALIDPIXELFORMAT);
  // Called only for its lock; the returned view is not needed. A locked source blocks a blit just
  // as a locked destination does.
  lock(src);
  EXPECT_EQ(dst->Blt(nullptr, src, nullptr, 0, nullptr), DDERR_SURFACEBUSY);
  src->Unlock(nullptr);
  EXPECT_EQ(src->SetColorKey(DDCKEY_SRCBLT, nullptr), DD_OK);
  DDCOLORKEY got;
  EXPECT_EQ(src->GetColorKey(DDCKEY_SRCBLT, &got), DDERR_NOCOLORKEY);
}

// The two 32-bit formats share their colour bytes: copies between them move the bits, the
// fourth byte along. Formats laid out differently are still refused.
TEST_F(DDraw, CopiesBetweenThe32BitFormatsMoveTheBits) {
  struct Case { int from, to; HRESULT want; } cases[] = {
      {4, 5, DD_OK}, {5, 4, DD_OK}, {1, 2, DDERR_INVALIDPIXELFORMAT}, {2, 1, DDERR_INVALIDPIXELFORMAT},
      {3, 4, DDERR_INVALIDPIXELFORMAT}, {5, 3, DDERR_INVALIDPIXELFORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    IDirectDrawSurface7* src = surface(ddraw(c.from), 3, 1);
    IDirectDrawSurface7* dst = surface(ddraw(c.to), 3, 1);
    ASSERT_TRUE(src && dst);
    Pixels sp = lock(src);
    // The top byte is 0x80 so that a copy which dropped or reset the fourth byte would show.
    for (int x = 0; x < 3; ++x) sp.set(x, 0, 0x80102030u + x);
    src->Unlock(nullptr);
    RECT one{0, 0, 1, 1};
    EXPECT_EQ(dst->Blt(nullptr, src, nullptr, DDBLT_WAIT, nullptr), c.want);
    // Puts source pixel 0 over the third pixel of the full copy, so (2,0) ends as 0x80102030 and
    // not 0x80102032.
    EXPECT_EQ(dst->BltFast(2, 0, src, &one, DDBLTFAST_WAIT), c.want);
    if (c.want != DD_OK) continue;
    Pixels dp = lock(dst);
    EXPECT_EQ(dp.get(0, 0), 0x80102030u);
    EXPECT_EQ(dp.get(1, 0), 0x80102031u);
    EXPECT_EQ(dp.get(2, 0), 0x80102030u);
    dst->Unlock(nullptr);
  }
}

TEST_F(DDraw, OverlappingCopyOnOneSurfaceReadsTheOriginal) {
  IDirectDrawSurface7* s = surface(ddraw(1), 6, 1);
  Pixels p = lock(s);
  for (int x = 0; x < 6; ++x) p.set(x, 0, x + 1);
  s->Unlock(nullptr);
  // Columns 0 to 3 move to 2 to 5, sharing columns 2 and 3. Copying left to right in place would
  // read pixels already overwritten and give 1 2 1 2 1 2.
  RECT from{0, 0, 4, 1}, to{2, 0, 6, 1};
  ASSERT_EQ(s->Blt(&to, s, &from, 0, nullptr), DD_OK);
  p = lock(s);
  std::vector<uint32_t> got;
  for (int x = 0; x < 6; ++x) got.push_back(p.get(x, 0));
  EXPECT_EQ(got, (std::vector<uint32_t>{1, 2, 1, 2, 3, 4}));
  s->Unlock(nullptr);
}

TEST_F(DDraw, InjectedFailuresHitExactlyTheNextCalls) {
  IDirectDraw7* d = ddraw(2);
  KX_DDFailNext(KX_DD_CREATESURFACE, 2);
  EXPECT_EQ(surface(d, 4, 4), nullptr);
  EXPECT_EQ(surface(d, 4, 4), nullptr);
  IDirectDrawSurface7* s = surface(d, 4, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(KX_DDLiveSurfaces(), live_before_ + 1);

  // Call counts accumulate, so the test compares with a starting value. The failed lock counts
  // too, hence two more after one failure and one success.
  const int locks = KX_DDCallCount(KX_DD_LOCK);
  KX_DDFailNext(KX_DD_LOCK, 1);
  DDSURFACEDESC2 desc = blank_desc();
  EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_GENERIC);
  EXPECT_EQ(KX_DDSurfaceIsLocked(s), 0);
  EXPECT_EQ(desc.lpSurface, nullptr);
  EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_EQ(KX_DDCallCount(KX_DD_LOCK), locks + 2);
  KX_DDFailNext(KX_DD_UNLOCK, 1);
  // A failed Unlock leaves the surface locked, so the caller has to try again before blitting.
  EXPECT_EQ(s->Unlock(nullptr), DDERR_GENERIC);
  EXPECT_EQ(KX_DDSurfaceIsLocked(s), 1);
  EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  KX_DDFailNext(KX_DD_BLT, 1);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_GENERIC);
  EXPECT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
}

// Copies each format into the vector passed as ctx and cancels once it holds exactly three. The
// vector must be cleared between walks: if it started with three entries, the size test would not
// match and the walk would not be cancelled.
HRESULT __attribute__((stdcall)) collect(DDPIXELFORMAT* f, void* ctx) {
  auto* seen = static_cast<std::vector<DDPIXELFORMAT>*>(ctx);
  seen->push_back(*f);
  return seen->size() == 3 ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

TEST_F(DDraw, TextureFormatsAreWalkedUntilTheCallbackStops) {
  IDirectDraw7* d = ddraw(2);
  IDirect3DDevice7* dev = KX_CreateDirect3DDevice(d);
  ASSERT_NE(dev, nullptr);
  std::vector<DDPIXELFORMAT> seen;
  ASSERT_EQ(dev->EnumTextureFormats(collect, &seen), DD_OK);
  ASSERT_EQ(seen.size(), 3u);  // stopped by the callback
  EXPECT_NE(seen[0].dwFlags & DDPF_LUMINANCE, 0u);
  EXPECT_NE(seen[1].dwFlags & DDPF_ALPHAPIXELS, 0u);
  EXPECT_EQ(KX_DDFormatCode(&seen[2]), 2) << "the display's format comes first among the plain ones";

  DDPIXELFORMAT list[2];
  KX_DDDescribeFormat(3, &list[0]);
  KX_DDDescribeFormat(4, &list[1]);
  // Replaces the device's own list. Two entries stay below the callback's limit of three, so this
  // walk ends because the list does, and the order given is kept.
  ASSERT_EQ(KX_D3DSetTextureFormats(dev, list, 2), 0);
  seen.clear();
  ASSERT_EQ(dev->EnumTextureFormats(collect, &seen), DD_OK);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(KX_DDFormatCode(&seen[0]), 3);
  EXPECT_EQ(KX_DDFormatCode(&seen[1]), 4);
  // A null list is accepted with a count of 0 and leaves nothing to walk, while null with a count
  // of 1 is refused below.
  ASSERT_EQ(KX_D3DSetTextureFormats(dev, nullptr, 0), 0);
  seen.clear();
  EXPECT_EQ(dev->EnumTextureFormats(collect, &seen), DD_OK);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(dev->EnumTextureFormats(nullptr, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(KX_D3DSetTextureFormats(dev, nullptr, 1), -1);
  // The fixture does not track devices, so the test releases this one itself; the result 0 shows
  // nothing else held a reference.
  EXPECT_EQ(dev->Release(), 0u);
}

}  // namespace
