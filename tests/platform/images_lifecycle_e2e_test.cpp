// Image lifecycle end to end as a host does it: images of every creation flag on a screen of the
// platform stand-ins in each format; creation, failures, clones, sync, prepare, keys, render-to,
// bad indexes, and a random run of lifecycles that must leave nothing behind.
#include <random>
#include "images_host.h"

namespace {

using namespace images_host;

constexpr int kW = 96, kH = 64;
// 0xF8 has its low three bits clear, so cutting a channel to five bits loses nothing. In format 1
// the colour becomes 31 << 11 | 31 = 0xF81F.
constexpr uint32_t kMask = 0x00F800F8;  // exact in every format

// Gives each test a fresh screen in the format under test, with two baselines to measure leaks
// against: surfaces alive before the screen existed, and banks in use once it does. A test that
// has deleted its images is back at banks_; the surfaces are back at live_ only after the screen
// closes too.
class ImageLife : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // Clears failures armed earlier and not used up, which would otherwise strike the surface
    // creation inside open.
    for (int op = 0; op < KX_DD_OPS; ++op) KX_DDFailNext(op, 0);
    live_ = KX_DDLiveSurfaces();
    h_.open(kW, kH, GetParam());
    // Counted after open, so the screen's own bank is included and banks_ means "no images left".
    banks_ = VM(VM_UsedBankQuantity)();
  }
  void TearDown() override {
    h_.close();
    EXPECT_EQ(KX_DDLiveSurfaces(), live_) << "every surface released";
  }
  // The depth asked for is 32 whatever the screen's format; the stores are still expected in the
  // screen's format.
  int create(int w, int h, int flags) { return VM(KX_ImageCreate)(h_.screen_, w, h, 32, flags); }

  Host h_;
  int live_ = 0, banks_ = 0;
};

TEST_P(ImageLife, CreateEveryFlagThenDelete) {
  const int format = GetParam();
  // Bit 1 asks for a DirectDraw surface, 2 for an FX bank, 4 for a texture, and 0x100 puts the
  // surface in system memory. The type drawn to at first is the highest store bit: 3 gives 2, 5
  // and 7 give 4. Only bits 1 and 4 add a DirectDraw surface, so 7 makes two and 2 makes none.
  struct Case { int flags, type, surfaces; } cases[] = {
      {1, 1, 1}, {0x101, 1, 1}, {2, 2, 0}, {3, 2, 1}, {4, 4, 1}, {5, 4, 2}, {6, 4, 1}, {7, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const int live = KX_DDLiveSurfaces();
    const int image = create(13, 9, c.flags);
    ASSERT_GT(image, 0);
    const ImageRecord& r = *h_.record(image);
    EXPECT_EQ(VM(VM_BankType)(image), KX_BANK_IMAGE);
    EXPECT_EQ(VM(VM_BankSize)(image), 140);
    EXPECT_EQ(r.created, 1);
    EXPECT_EQ(r.size.width, 13);
    EXPECT_EQ(r.size.height, 9);
    EXPECT_EQ(r.size.depth, 32);
    EXPECT_EQ(r.screen, h_.screen_);
    EXPECT_EQ(r.ddraw, h_.ddraw_);
    EXPECT_EQ(r.lock.format, format);
    EXPECT_EQ(r.lock.locked, 0);
    EXPECT_EQ(r.imageType.flags, c.flags);
    EXPECT_EQ(r.imageType.type, c.type);
    EXPECT_EQ(VM(KX_ImageGetType)(image), c.flags);
    EXPECT_EQ(VM(KX_ImageGetRenderTo)(image), c.type);
    EXPECT_EQ(r.maskColour, 0);
    EXPECT_EQ(r.viewport.x2, 13);
    EXPECT_EQ(r.viewport.y2, 9);
    EXPECT_EQ(KX_DDLiveSurfaces(), live + c.surfaces);
    EXPECT_EQ(r.ownsSurface, c.flags & 1);
    EXPECT_EQ(r.ownsTexture, c.flags & 4 ? 1 : 0);
    if (c.flags & 1) {
      DDSURFACEDESC2 d;
      std::memset(&d, 0, sizeof d);
      // DirectDraw refuses a description whose dwSize is not filled in.
      d.dwSize = sizeof d;
      ASSERT_EQ(r.surface->GetSurfaceDesc(&d), DD_OK);
      EXPECT_EQ(d.ddsCaps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY),
                c.flags & 0x100 ? DWORD(DDSCAPS_SYSTEMMEMORY) : DWORD(DDSCAPS_VIDEOMEMORY));
      EXPECT_EQ(KX_DDFormatCode(&d.ddpfPixelFormat), format);
      // Starts at 1 so that the 0 expected below has to come from the call.
      DDCOLORKEY key{1, 1};
      EXPECT_EQ(r.surface->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
      EXPECT_EQ(key.dwColorSpaceLowValue, 0u);
    }
    if (c.flags & 2) {
      // 13 pixels of 2, 3 or 4 bytes, low three bits cleared, plus 8.
      const int pitch = (13 * kBytes[format] & ~7) + 8;
      // The pitch for 13 pixels is 26 -> 24 + 8 = 32 in 16-bit, 39 -> 32 + 8 = 40 in 24-bit and 52
      // -> 48 + 8 = 56 in 32-bit.
      EXPECT_EQ(r.fx.present, 1);
      EXPECT_EQ(r.fx.pitch, pitch);
      EXPECT_EQ(r.fx.format, format);
      // A new FX bank holds just its nine rows; the spare rows appear only once the image is
      // scaled.
      EXPECT_EQ(VM(VM_BankSize)(r.fx.bank), 9 * pitch);
      EXPECT_EQ(r.fx.pixels, VM(VM_BankPtr)(r.fx.bank));
    }
    if (c.flags & 4) {
      DDSURFACEDESC2 d;
      std::memset(&d, 0, sizeof d);
      d.dwSize = sizeof d;
      ASSERT_EQ(r.texture->GetSurfaceDesc(&d), DD_OK);
      EXPECT_EQ(int(d.ddpfPixelFormat.dwRGBBitCount), test::depth_of(format)) << "the screen's depth, no alpha";
      EXPECT_EQ(d.ddpfPixelFormat.dwFlags & DDPF_ALPHAPIXELS, 0u);
    }
    // r points into the image's bank, so nothing may read it from here on.
    EXPECT_EQ(VM(KX_ImageDelete)(image), 1);
    EXPECT_EQ(VM(VM_BankExist)(image), 0);
    EXPECT_EQ(KX_DDLiveSurfaces(), live);
    EXPECT_EQ(VM(VM_UsedBankQuantity)(), banks_);
  }
  EXPECT_EQ(create(13, 9, 0), 0) << "no store asked for";
  // A memory kind alone names no store, so it is refused like 0.
  EXPECT_EQ(create(13, 9, 0x100), 0);
  EXPECT_EQ(create(0, 9, 2), 0);
  EXPECT_EQ(create(13, -1, 1), 0);
  // Rows past the int range: none whose width wraps to a short pitch.
  for (int width : {0x1FFFFFFE, 0x40000001, 0x7FFFFFFF}) EXPECT_EQ(create(width, 2, 2), 0) << width;
  // A living bank that is not a screen, so the type has to be checked as well as the index. It is
  // the one extra bank counted below, and close frees it.
  const int plain = VM(VM_Alloc)(200);
  for (int screen : {0, -1, 9999, plain}) EXPECT_EQ(VM(KX_ImageCreate)(screen, 8, 8, 32, 3), 0) << screen;
  EXPECT_EQ(VM(VM_UsedBankQuantity)(), banks_ + 1);
}

// A creation that fails part way releases the bank and every store made before the failure.
TEST_P(ImageLife, FailedCreationReleasesWhatItMade) {
  const int live = KX_DDLiveSurfaces();
  KX_DDFailNext(KX_DD_CREATESURFACE, 1);
  EXPECT_EQ(create(8, 8, 3), 0);
  // The texture format: luminance, FourCC, another depth and alpha formats are passed over; the
  // first plain one of the screen's depth is taken.
  DDPIXELFORMAT lum{32, DDPF_LUMINANCE, 0, 16, 0xF800, 0x07E0, 0x001F, 0}, four{32, DDPF_RGB | DDPF_FOURCC, 0x31545844, 0, 0, 0, 0, 0};
  DDPIXELFORMAT bump{32, DDPF_BUMPDUDV, 0, DWORD(test::depth_of(GetParam())), 0, 0, 0, 0}, wanted, wrongDepth, alpha, second;
  // 555 on 565 and back; XRGB on ARGB, whose own format has alpha.
  KX_DDDescribeFormat(GetParam() <= 2 ? 3 - GetParam() : GetParam() == 5 ? 4 : GetParam(), &wanted);
  // A 32-bit format for the 16-bit screens and a 16-bit one for the rest, so the depth never
  // matches.
  KX_DDDescribeFormat(GetParam() <= 2 ? 4 : 1, &wrongDepth);
  // The screen's own format stands last in the list: taking it would mean the search went past an
  // earlier match.
  KX_DDDescribeFormat(GetParam(), &second);
  // Copied once wanted is filled in, so that alpha differs from it only by the alpha flag and
  // mask, and only those can rule it out.
  alpha = wanted;
  alpha.dwFlags |= DDPF_ALPHAPIXELS;
  alpha.dwRGBAlphaBitMask = 0x8000;
  const DDPIXELFORMAT list[] = {lum, four, bump, wrongDepth, alpha, wanted, second};
  ASSERT_EQ(KX_D3DSetTextureFormats(h_.d3d_, list, 7), 0);
  const int image = create(8, 8, 4);
  ASSERT_GT(image, 0);
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  ASSERT_EQ(h_.record(image)->texture->GetSurfaceDesc(&d), DD_OK);
  // On 16-bit screens the green mask tells wanted from second: on a 565 screen wanted is 555 with
  // 0x03E0, while second has 0x07E0.
  EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, wanted.dwGBitMask);
  EXPECT_EQ(VM(KX_ImageDelete)(image), 1);
  // No format passes: the surface and FX bank made before the texture go again.
  ASSERT_EQ(KX_D3DSetTextureFormats(h_.d3d_, list, 5), 0);
  // A count of 5 ends the list at alpha, leaving out both formats that would pass, so the texture
  // is the store that fails.
  EXPECT_EQ(create(8, 8, 7), 0);
  EXPECT_EQ(KX_DDLiveSurfaces(), live);
  EXPECT_EQ(VM(VM_UsedBankQuantity)(), banks_);
}

TEST_P(ImageLife, RenderToFollowsTheFlagsAndTheCurrentSurface) {
  const int image = create(20, 10, 3);
  ASSERT_GT(image, 0);
  EXPECT_EQ(VM(KX_ImageGetRenderTo)(image), 2);
  // The box below is drawn on the current surface, so the image has to be current for its
  // render-to setting to matter.
  VM(KX_SetCurrentSurface)(image);
  VM(KX_ImageRenderTo)(image, 4);
  EXPECT_EQ(VM(KX_ImageGetRenderTo)(image), 2) << "no texture among the flags";
  // 3 combines two stores and does not name one, so the setting stays.
  VM(KX_ImageRenderTo)(image, 3);
  EXPECT_EQ(VM(KX_ImageGetRenderTo)(image), 2);
  ASSERT_EQ(VM(KX_LockSurface)(image), 1);
  VM(KX_ImageRenderTo)(image, 1);
  EXPECT_EQ(VM(KX_ImageGetRenderTo)(image), 1);
  EXPECT_EQ(h_.record(image)->lock.locked, 0) << "switching unlocks";
  VM(KX_Box)(2, 2, 6, 6, 0xFFFFFF, 0x22);
  // Row 2, column 2 of a 20-pixel row. In 565 the grey 0x7F7F7F is stored as 15 << 11 | 31 << 5 |
  // 15 = 0x7BEF.
  EXPECT_EQ(h_.read(image)[2 * 20 + 2], native(GetParam(), 0x7F7F7F)) << "half white over black, on the surface";
  VM(KX_ImageRenderTo)(image, 2);
  EXPECT_EQ(h_.read(image)[2 * 20 + 2], 0u) << "the FX image was not drawn on";
  // Deleting or preparing the current image makes its screen current.
  EXPECT_EQ(VM(KX_ImagePrepareFX)(image), 1);
  EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
  // Preparing moved the current surface to the screen, so the image is made current again to test
  // deletion by itself.
  VM(KX_SetCurrentSurface)(image);
  EXPECT_EQ(VM(KX_ImageDelete)(image), 1);
  EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
  EXPECT_EQ(VM(KX_CacheTexturesChanges)(7), 7);
  EXPECT_EQ(VM(KX_CacheTexturesChanges)(0), 0);
}

TEST_P(ImageLife, ClonesCopyEveryStore) {
  for (int flags : {1, 2, 4, 5, 0x101}) {
    SCOPED_TRACE(flags);
    const int image = create(17, 11, flags);
    ASSERT_GT(image, 0);
    // Render-to selects the store that paint fills. The seed depends on the type, so with flags 5
    // the surface gets 12 and the texture 33, and a clone that mixed up its stores would show it.
    for (int type : {1, 2, 4})
      if (flags & type) {
        VM(KX_ImageRenderTo)(image, type);
        h_.paint(image, 7 * type + flags, kMask);
      }
    VM(KX_ImageMaskColour)(image, kMask);
    const int clone = VM(KX_ImageClone)(image);
    ASSERT_GT(clone, 0);
    EXPECT_EQ(VM(KX_ImageGetMaskColour)(clone), int(kMask));
    // Compared before the loop below switches both images from store to store.
    EXPECT_EQ(VM(KX_ImageGetRenderTo)(clone), VM(KX_ImageGetRenderTo)(image));
    for (int type : {1, 2, 4})
      if (flags & type) {
        VM(KX_ImageRenderTo)(image, type);
        VM(KX_ImageRenderTo)(clone, type);
        EXPECT_EQ(h_.read(clone), h_.read(image)) << "store " << type;
      }
    EXPECT_EQ(VM(KX_ImageDelete)(clone), 1);
    EXPECT_EQ(VM(KX_ImageDelete)(image), 1);
  }
  // A scaled FX image's bank holds 100 spare rows; the clone copies only what its bank holds.
  const int image = create(16, 8, 2);
  // Scaling by 1 keeps the size at 16 x 8 but replaces the bank with one that has the spare rows.
  ASSERT_EQ(VM(KX_ImageScale)(image, 1.0f, 1.0f, 0), 1);
  h_.paint(image, 3, kMask);
  EXPECT_GT(VM(VM_BankSize)(h_.record(image)->fx.bank), 8 * h_.record(image)->fx.pitch);
  const int clone = VM(KX_ImageClone)(image);
  ASSERT_GT(clone, 0);
  EXPECT_EQ(h_.read(clone), h_.read(image));
  // This clone reports refusal as -1, the older one as 0, so a caller has to test for a result
  // above 0.
  EXPECT_EQ(VM(KX_ImageClone)(0), -1);
  EXPECT_EQ(VM(KX_ImageClone)(h_.screen_), -1);
}

TEST_P(ImageLife, OlderCloneOwnsItsPixels) {
  for (int flags : {1, 2, 3}) {
    SCOPED_TRACE(flags);
    const int live = KX_DDLiveSurfaces();
    const int image = create(10, 6, flags);
    for (int type : {1, 2})
      if (flags & type) {
        VM(KX_ImageRenderTo)(image, type);
        h_.paint(image, 11 * type, kMask);
      }
    const int clone = VM(KX_ImageClone_ORIGINAL)(image);
    ASSERT_GT(clone, 0);
    // Source and clone own one surface each when bit 1 is set: two more for flags 1 and 3, none
    // for 2.
    EXPECT_EQ(KX_DDLiveSurfaces(), live + 2 * (flags & 1)) << "the temporary image left nothing behind";
    // Indexed by store type, 1 or 2, so slot 0 stays empty. The pictures are kept because the
    // source is deleted before the clone is read again.
    std::vector<uint32_t> before[3];
    for (int type : {1, 2})
      if (flags & type) {
        VM(KX_ImageRenderTo)(image, type);
        VM(KX_ImageRenderTo)(clone, type);
        before[type] = h_.read(image);
        EXPECT_EQ(h_.read(clone), before[type]) << "store " << type;
      }
    // With a shared bank, deleting the source would free the pixels the clone draws from.
    if (flags & 2) {
      EXPECT_NE(h_.record(clone)->fx.bank, h_.record(image)->fx.bank);
    }
    // Deleting the source leaves the clone whole.
    EXPECT_EQ(VM(KX_ImageDelete)(image), 1);
    for (int type : {1, 2})
      if (flags & type) {
        VM(KX_ImageRenderTo)(clone, type);
        EXPECT_EQ(h_.read(clone), before[type]);
      }
    EXPECT_EQ(VM(KX_ImageDelete)(clone), 1);
    EXPECT_EQ(KX_DDLiveSurfaces(), live);
    EXPECT_EQ(VM(VM_UsedBankQuantity)(), banks_);
  }
  EXPECT_EQ(VM(KX_ImageClone_ORIGINAL)(0), 0);
}

TEST_P(ImageLife, SyncAndPrepareCarryTheSurfacePixels) {
  const int image = create(15, 7, 3);
  VM(KX_ImageRenderTo)(image, 1);
  h_.paint(image, 5, kMask);
  const std::vector<uint32_t> picture = h_.read(image);
  // A sync copies the surface to the FX store only with 1 as the second argument and 2 as the
  // third; each of these two calls has one of them wrong.
  VM(KX_ImageSync)(image, 0, 2);
  VM(KX_ImageSync)(image, 1, 1);
  VM(KX_ImageRenderTo)(image, 2);
  EXPECT_EQ(h_.read(image), std::vector<uint32_t>(picture.size(), 0)) << "nothing without both bits";
  // Locked by the program first, to show that a sync leaves the screen's lock alone.
  ASSERT_EQ(VM(KX_LockSurface)(h_.screen_), 1);
  VM(KX_ImageSync)(image, 1, 2);
  EXPECT_EQ(h_.read(image), picture);
  EXPECT_EQ(h_.screen_record()->lock.locked, 1) << "the screen's lock is its own";
  VM(KX_UnLockSurface)(h_.screen_);

  // Prepare: a surface-only image becomes an FX image holding the surface's picture.
  const int live = KX_DDLiveSurfaces();
  const int plain = create(15, 7, 1);
  h_.paint(plain, 9, kMask);
  // Read before the program locks the image, because reading takes a DirectDraw lock of its own.
  const std::vector<uint32_t> plainPicture = h_.read(plain);
  ASSERT_EQ(VM(KX_LockSurface)(plain), 1);  // a program's lock does not lose the picture
  EXPECT_EQ(VM(KX_ImagePrepareFX)(plain), 1);
  EXPECT_EQ(VM(KX_ImageGetType)(plain), 2);
  EXPECT_EQ(VM(KX_ImageGetRenderTo)(plain), 2);
  EXPECT_EQ(h_.record(plain)->ownsSurface, 0);
  // The count was taken before plain was made, so its surface must have been released by the
  // prepare.
  EXPECT_EQ(KX_DDLiveSurfaces(), live);
  EXPECT_EQ(h_.read(plain), plainPicture);
  const int texture = create(4, 4, 4);
  EXPECT_EQ(VM(KX_ImagePrepareFX)(texture), 1);
  EXPECT_EQ(h_.read(texture), std::vector<uint32_t>(16, 0)) << "textures are never synced";
  EXPECT_EQ(KX_DDLiveSurfaces(), live);
  EXPECT_EQ(VM(KX_ImagePrepareFX)(h_.screen_), 0);
  for (int i : {image, plain, texture}) EXPECT_EQ(VM(KX_ImageDelete)(i), 1);
}

TEST_P(ImageLife, MaskColourKeysSurfacesInTheirPixelValues) {
  // Flags 5 gives the image both kinds of DirectDraw store, so one call has to key two surfaces.
  const int image = create(4, 4, 5);
  EXPECT_EQ(VM(KX_ImageMaskColour)(image, int(kMask)), 1);
  EXPECT_EQ(VM(KX_ImageGetMaskColour)(image), int(kMask));
  for (IDirectDrawSurface7* s : {h_.record(image)->surface, h_.record(image)->texture}) {
    DDCOLORKEY key{};
    ASSERT_EQ(s->GetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    // DirectDraw compares keys with stored pixel values, not RGB: on a 555 screen the mask is
    // 0x7C1F. Low and high are equal, so the key covers one colour.
    EXPECT_EQ(key.dwColorSpaceLowValue, native(GetParam(), kMask));
    EXPECT_EQ(key.dwColorSpaceHighValue, native(GetParam(), kMask));
  }
  EXPECT_EQ(VM(KX_ImageDelete)(image), 1);
}

// Every command refuses what is not a living image, and leaves the screen as it was.
// A program's lock that DirectDraw will not end: scaling or preparing the image replaces or
// releases the locked store, and the record must not go on naming its pixels.
TEST_P(ImageLife, StoresReplacedUnderALockDirectDrawKeepsAreForgotten) {
  for (bool prepare : {false, true}) {
    SCOPED_TRACE(prepare ? "prepare" : "scale");
    const int image = create(9, 6, 1);  // drawn to its DirectDraw surface
    ASSERT_EQ(VM(KX_LockSurface)(image), 1);
    // Armed after the program's lock is taken, so the failure hits the unlock made inside the
    // command. The command must still succeed.
    KX_DDFailNext(KX_DD_UNLOCK, 1);
    if (prepare) EXPECT_EQ(VM(KX_ImagePrepareFX)(image), 1);
    else EXPECT_EQ(VM(KX_ImageScale)(image, 2.0f, 2.0f, 0), 1);
    const LockBuffer& lock = h_.record(image)->lock;
    // The lock is dropped from the record although DirectDraw refused to end it; otherwise pixels
    // would point into a store the image no longer has.
    EXPECT_EQ(lock.locked, 0);
    EXPECT_EQ(lock.pixels, nullptr);
    // The image works on: its current store locks, draws and unlocks.
    VM(KX_ImageFade)(image, 50);
    ASSERT_EQ(VM(KX_LockSurface)(image), 1);
    EXPECT_NE(h_.record(image)->lock.pixels, nullptr);
    EXPECT_EQ(VM(KX_UnLockSurface)(image), 1);
    EXPECT_EQ(VM(KX_ImageDelete)(image), 1);
  }
}

TEST_P(ImageLife, BadIndexesAreRefused) {
  const int freed = create(4, 4, 3);
  VM(KX_ImageDelete)(freed);
  // As large as an image record, 140 bytes, so its size cannot give it away; only the bank type
  // can.
  const int plain = VM(VM_Alloc)(140);
  // The screen is current and holds a random picture, so a refused command that drew anyway would
  // change it. For the commands that return nothing, the comparison after the loop is the check.
  h_.paint(h_.screen_, 1, kMask);
  const std::vector<uint32_t> screen = h_.read(h_.screen_);
  const int rect[4] = {0, 0, 4, 4};
  for (int bad : {0, -1, 9999, freed, plain}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(VM(KX_ImageDelete)(bad), 0);
    EXPECT_EQ(VM(KX_ImageClone)(bad), -1);
    EXPECT_EQ(VM(KX_ImageClone_ORIGINAL)(bad), 0);
    EXPECT_EQ(VM(KX_ImagePrepareFX)(bad), 0);
    EXPECT_EQ(VM(KX_ImageMaskColour)(bad, 5), 0);
    EXPECT_EQ(VM(KX_ImageGetMaskColour)(bad), 0);
    EXPECT_EQ(VM(KX_ImageGetRenderTo)(bad), 0);
    EXPECT_EQ(VM(KX_ImageGetType)(bad), 0);
    EXPECT_EQ(VM(KX_ImageSync)(bad, 1, 2), 0);
    VM(KX_ImageRenderTo)(bad, 1);
    EXPECT_EQ(VM(KX_ImageBlt)(bad, 0, 0, 0), 0);
    EXPECT_EQ(VM(KX_ImageBltRect)(bad, rect, 0, 0, 0), 0);
    EXPECT_EQ(VM(KX_ImageBltFX)(bad, 0, 0, 0, 0, 1, 0, 0, 0), 0);
    VM(KX_ImageBltGrid)(bad, 0, 0, 2, 2, 0);
    VM(KX_ImageBltTile)(bad, 0, 0, 0);
    VM(KX_ImageFade)(bad, 50);
    VM(KX_ImageGreyScale)(bad);
    VM(KX_ImageMirror)(bad, 1, 1);
    VM(KX_ImageRGBMask)(bad, 0xFF, 2);
    VM(KX_ImagePhongMap)(bad, 1, 1, 0xFF, 1.0f, 1.0f);
    VM(KX_ImageLight)(bad, 1, 1, 1.0f, 1.0f);
    VM(KX_ImageBlur)(bad, 9.0f);
    EXPECT_EQ(VM(KX_ImageScale)(bad, 2.0f, 2.0f, 0), 0);
    VM(KX_ImageScroll)(bad, 3, 3, 0);
    VM(KX_SurfaceCopyRect)(bad, 0, 0, 4, 4, -1, 0, 0, 0);
    EXPECT_EQ(VM(KX_GetCurrentSurface)(), h_.screen_);
  }
  EXPECT_EQ(h_.read(h_.screen_), screen);
  // A valid image with no rectangle is refused too. The image has only an FX bank, which close
  // frees with the rest.
  EXPECT_EQ(VM(KX_ImageBltRect)(create(4, 4, 2), nullptr, 0, 0, 0), 0);
  // An image whose screen bank is gone is refused by delete, clone and prepare.
  const int image = create(4, 4, 2);
  // The screen is deselected before its bank is freed, so that the library is not left with a
  // freed current surface.
  VM(KX_SetCurrentSurface)(0);
  VM(VM_Free)(h_.screen_);
  // The refused image stays allocated. With flags 2 it owns no DirectDraw surface, so freeing all
  // banks in close is enough; Host releases the screen's surface through its own pointer.
  EXPECT_EQ(VM(KX_ImageDelete)(image), 0);
  EXPECT_EQ(VM(KX_ImageClone)(image), -1);
  EXPECT_EQ(VM(KX_ImagePrepareFX)(image), 0);
}

// Runs every ImageLife test once per format; the suffix, such as format3, shows which screen
// failed.
INSTANTIATE_TEST_SUITE_P(ScreenFormats, ImageLife, ::testing::Values(1, 2, 3, 4, 5),
                         [](const auto& info) { return "format" + std::to_string(info.param); });

// Create, clone, scale, prepare and delete images in random order: once every image is deleted
// no bank and no surface is left (LeakSanitizer sees the rest).
TEST(ImageLeaks, RandomLifecyclesLeaveNothingBehind) {
  const int live = KX_DDLiveSurfaces();
  Host h;
  h.open(64, 48, 1);
  const int banks = VM(VM_UsedBankQuantity)();
  // A fixed seed makes a build repeat the same run, so a failure can be reproduced.
  std::mt19937 rng(16);
  std::vector<int> images;
  const int kFlags[] = {1, 2, 3, 4, 5, 6, 7, 0x101};
  // Needs at least one image, as the remainder by 0 is undefined; the choice of op below sees to
  // that by creating when the list is empty.
  auto pick = [&] { return images[rng() % images.size()]; };
  for (int i = 0; i < 10000; ++i) {
    const unsigned op = images.empty() ? 0 : rng() % 6;
    // Stays 0 for the operations that make no image. Failed creations give 0 and failed clones 0
    // or -1, so one test for a positive index covers them all.
    int made = 0;
    switch (op) {
      case 0: made = VM(KX_ImageCreate)(h.screen_, 1 + int(rng() % 24), 1 + int(rng() % 24), 16, kFlags[rng() % 8]); break;
      case 1: made = VM(KX_ImageClone)(pick()); break;
      case 2: made = VM(KX_ImageClone_ORIGINAL)(pick()); break;
      // Factors run from 0.25 to 2 in quarter steps. The result is ignored: a refused or failed
      // scale leaves an image that must still delete cleanly.
      case 3: VM(KX_ImageScale)(pick(), 0.25f + float(rng() % 8) / 4, 0.25f + float(rng() % 8) / 4, 0); break;
      case 4: VM(KX_ImagePrepareFX)(pick()); break;
      default: {
        const size_t at = rng() % images.size();
        ASSERT_EQ(VM(KX_ImageDelete)(images[at]), 1);
        images.erase(images.begin() + long(at));
      }
    }
    if (made > 0) images.push_back(made);
    // The failure stays armed until something next creates a surface, so it can strike a creation,
    // a clone or a scale several steps later.
    if (rng() % 64 == 0) KX_DDFailNext(KX_DD_CREATESURFACE, 1);  // some creations fail part way
  }
  // Disarms a failure still waiting, so that it does not reach a later test.
  KX_DDFailNext(KX_DD_CREATESURFACE, 0);
  for (int image : images) ASSERT_EQ(VM(KX_ImageDelete)(image), 1);
  // Checked before close, which frees all banks and would hide a leaked one. Surfaces are counted
  // after it, because the screen's own goes only then.
  EXPECT_EQ(VM(VM_UsedBankQuantity)(), banks);
  h.close();
  EXPECT_EQ(KX_DDLiveSurfaces(), live);
}

}  // namespace
