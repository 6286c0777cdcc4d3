// Surface records, locking, the current surface and the drawing commands' calls into the rasteriser.
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "bank_fixture.h"
#include "graphics/raster_entries.h"
#include "graphics/surface_records.h"
#include "kx_platform.h"

using namespace kx::graphics;

namespace {

// Held for the whole run, as a host holds it: the memory manager then never unloads KX_QRIX
// between tests (unloading a sanitized build after it drew makes LeakSanitizer report UBSan's
// own bookkeeping).
const HMODULE kRasteriserHeld = LoadLibraryA("KX_QRIX.dll");

// ---- A recording rasteriser: every entry KX_VM calls logs its name and arguments ----------

std::vector<std::string> calls;
// Empty unless a test installs a hook; SetUp clears it so that no hook survives into the next
// test.
std::function<void()> on_draw;  // runs inside a drawing entry, to observe the lock state then

// Joins the numbers with commas and no spaces, which is the form the expected strings are written
// in: {1, 2, 255} gives "1,2,255". The separator depends on whether the string is still empty, so
// the first number gets none.
std::string join(std::initializer_list<long long> v) {
  std::string s;
  for (long long x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}
// Records the call first and runs on_draw afterwards, so the hook sees the state at the moment of
// drawing. The two binding entries are excluded because they draw nothing and may run at a time
// when no lock is held.
void log(const char* name, std::initializer_list<long long> v) {
  calls.push_back(std::string(name) + "(" + join(v) + ")");
  if (on_draw && std::strcmp(name, "SetBuffer") != 0 && std::strcmp(name, "SetBufferViewPort") != 0) on_draw();
}

uint32_t fake_version_counter = 0;  // steps on every binding, as the rasteriser's does

// Logs only whether the pointer is null, because the address differs from run to run and could not
// be written into an expected string. It pushes to the log directly instead of going through
// log(), so on_draw is not run for a binding.
void* KXCALL fake_set_buffer(void* p, int pitch, int format) noexcept {
  ++fake_version_counter;
  calls.push_back("SetBuffer(" + std::string(p ? "pixels" : "null") + "," + std::to_string(pitch) + "," +
                  std::to_string(format) + ")");
  return p;
}
// Setting the viewport steps the counter too, so after KX_SetCurrentSurface the version no longer
// matches the one seen at the last buffer binding.
int KXCALL fake_viewport(int a, int b, int c, int d) noexcept { ++fake_version_counter; log("SetBufferViewPort", {a, b, c, d}); return 0; }
void KXCALL fake_fast_dot(int x, int y, int c, int m) noexcept { log("FastDot", {x, y, c, m}); }
// Point and FastPoint return different values, so a test can tell that KX_Point and KX_FastPoint
// each hand back the result of their own entry.
int KXCALL fake_point(int x, int y) noexcept { log("Point", {x, y}); return 0x123456; }
int KXCALL fake_fast_point(int x, int y) noexcept { log("FastPoint", {x, y}); return 0x654321; }
int KXCALL fake_run(int x, int y, int dx, int dy, int c) noexcept { log("PixelRunLength", {x, y, dx, dy, c}); return 7; }
void KXCALL fake_box(int a, int b, int c, int d, int e, int f) noexcept { log("Box", {a, b, c, d, e, f}); }
void KXCALL fake_shade(int a, int b, int c, int d, int e, int f, int g, int h, int i) noexcept {
  log("ShadeBox", {a, b, c, d, e, f, g, h, i}); }
void KXCALL fake_circle(int a, int b, int c, int d, int e) noexcept { log("Circle", {a, b, c, d, e}); }
void KXCALL fake_ellipse(int a, int b, int c, int d, int e, int f) noexcept { log("Ellipse", {a, b, c, d, e, f}); }
void KXCALL fake_line(int a, int b, int c, int d, int e, int f) noexcept { log("WriteLine", {a, b, c, d, e, f}); }
// The rows pointer is logged as a number and never followed, so a test can pass a plain value such
// as 1234 and expect it back unchanged.
void KXCALL fake_shape(int32_t* rows, int b, int c, int d) noexcept { log("DrawShape", {(long long)(intptr_t)rows, b, c, d}); }

// BindingVersion is not assigned here. Tests about skipped bindings set it to fake_version
// themselves; without it, the commands in the tests below bind again each time.
RasterEntries fake_entries() {
  RasterEntries e;
  e.SetBuffer = fake_set_buffer;
  e.SetBufferViewPort = fake_viewport;
  e.FastDot = fake_fast_dot;
  e.Point = fake_point;
  e.FastPoint = fake_fast_point;
  e.PixelRunLength = fake_run;
  e.Box = fake_box;
  e.ShadeBox = fake_shade;
  e.Circle = fake_circle;
  e.Ellipse = fake_ellipse;
  e.WriteLine = fake_line;
  e.DrawShape = fake_shape;
  return e;
}

// The structure is cleared before the fields are set, and dwFlags names the fields that hold
// values. DirectDraw rejects a descriptor whose dwSize is wrong, so this also serves to prepare
// one that is only going to be filled in by GetSurfaceDesc.
DDSURFACEDESC2 surface_desc(int w, int h) {
  DDSURFACEDESC2 d;
  std::memset(&d, 0, sizeof d);
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = w;
  d.dwHeight = h;
  d.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
  return d;
}

// Replaces the global raster table with the recording one for the length of a test, and owns the
// DirectDraw objects the records point to. The helpers return bank handles, while the records
// inside hold borrowed surface pointers.
class Surfaces : public BankFixture {
 protected:
  void SetUp() override {
    BankFixture::SetUp();
    // The copy must be taken before the table is overwritten. TearDown restores it, and tests that
    // want real pixels drawn put it back early.
    saved_ = raster;
    raster = fake_entries();
    calls.clear();
    on_draw = nullptr;
    // Disarms failures that an earlier test may have left pending; otherwise the first surface
    // creation or lock of this test could fail for no visible reason.
    for (int op = 0; op < KX_DD_OPS; ++op) KX_DDFailNext(op, 0);
    ddraw_ = KX_CreateDirectDraw(320, 200, 1);
  }
  // The current surface is dropped first, while its record and DirectDraw surface still exist. The
  // surfaces are released next, then the object that created them, and the banks go last with the
  // base fixture.
  void TearDown() override {
    KX_SetCurrentSurface(0);
    raster = saved_;
    for (IDirectDrawSurface7* s : gfx_) s->Release();
    ddraw_->Release();
    BankFixture::TearDown();
  }

  // The reference from CreateSurface belongs to gfx_ and is released in TearDown. Records only
  // store the pointer, so a test may overwrite or null a record's field without releasing
  // anything.
  IDirectDrawSurface7* dd_surface(int w, int h) {
    DDSURFACEDESC2 d = surface_desc(w, h);
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(ddraw_->CreateSurface(&d, &s, nullptr), DD_OK);
    gfx_.push_back(s);
    return s;
  }

  // A screen record as a host fills it: 320 x 200, 5-6-5, type 1.
  int make_screen(int w = 320, int h = 200) {
    // The bank has exactly the size of the record and carries the screen type. Both matter, since
    // a bank of the right type that is too short is not accepted as a surface.
    int bank = VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
    auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(bank));
    r->size = SurfaceSize{w, h, 16};
    r->viewport = Viewport{0, 0, w, h};
    // The format is set in advance, while the lock's pixels and pitch are left for KX_LockSurface
    // to fill in. KX_SurfaceFormat still reports 0 until the surface is locked.
    r->lock.format = 1;
    r->imageType = ImageType{KX_IMAGE_DDRAW, KX_SURFACE_DDRAW};
    r->ddraw = ddraw_;
    r->surface = dd_surface(w, h);
    return bank;
  }

  // An in-memory FX image record with its pixel bank.
  int make_fx_image(int w, int h, int format) {
    int bank = VM_TypedAlloc(sizeof(ImageRecord), KX_BANK_IMAGE, 0);
    // The pitch comes from fx_pitch and includes its padding, so the pixel bank is a little larger
    // than width times height would suggest.
    int pitch = fx_pitch(w, format);
    int pixels = VM_Alloc(pitch * h);
    auto* r = static_cast<ImageRecord*>(VM_BankPtr(bank));
    r->created = 1;
    r->size = SurfaceSize{w, h, 32};
    r->lock.format = format;
    r->imageType = ImageType{KX_IMAGE_FX, KX_SURFACE_FX};
    // The FX part keeps both the pixel bank's handle and the address of its block. Locking
    // compares the two, so code that resizes the bank must store the new address here before the
    // image can be locked again.
    r->fx = FXImage{1, pixels, 0, VM_BankPtr(pixels), pitch, format};
    r->viewport = Viewport{0, 0, w, h};
    return bank;
  }

  // Dereferences the result directly, so it may only be used on a bank that is a valid surface;
  // for others the lookup returns null.
  static LockBuffer& lock_of(int bank) { return *KX_GetLockBufferPtr(bank); }

  RasterEntries saved_;
  IDirectDraw7* ddraw_ = nullptr;
  std::vector<IDirectDrawSurface7*> gfx_;
};

// The padding is added even when a row already ends on a multiple of eight. Eight pixels in format
// 1 take 16 bytes and still give 24, and a width of 0 gives 8.
TEST(FxPitch, RowsArePaddedToTheNextMultipleOfEightAbove) {
  // Formats 1, 3, 4 and 5 fit 2, 3, 4 and 4 bytes a pixel: 3 pixels in format 3 are 9 bytes,
  // padded to 16. The values 9, 0 and -1 behave as one byte a pixel, so 17 pixels give 24 and 24
  // pixels give 32.
  struct Case { int width, format, pitch; } cases[] = {
      {8, 1, 24}, {9, 1, 24}, {3, 3, 16}, {4, 4, 24}, {6, 5, 32}, {16, 9, 24}, {17, 0, 24}, {24, -1, 32}, {0, 4, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_pitch(c.width, c.format), c.pitch) << c.width << " px, format " << c.format;
}

TEST_F(Surfaces, OnlyScreenAndImageBanksHoldingTheirRecordAreSurfaces) {
  const int screen = make_screen(), image = make_fx_image(4, 4, 4);
  // Each of these fails for a different reason: plain has no surface type, small has the type but
  // is shorter than the record, and freed no longer exists by the time it is used.
  const int plain = VM_Alloc(200), small = VM_TypedAlloc(40, KX_BANK_SCREEN, 0), freed = make_screen();
  VM_Free(freed);
  for (int bank : {0, -1, plain, small, freed, 100000}) {
    SCOPED_TRACE(bank);
    EXPECT_EQ(KX_ValidSurface(bank), 0);
    EXPECT_EQ(KX_GetLockBufferPtr(bank), nullptr);
    EXPECT_EQ(KX_GetViewportPtr(bank), nullptr);
    EXPECT_EQ(KX_GetSurfaceSizePtr(bank), nullptr);
    EXPECT_EQ(KX_GetImageTypePtr(bank), nullptr);
    EXPECT_EQ(KX_SurfaceWidth(bank), 0);
    EXPECT_EQ(KX_LockSurface(bank), 0);
    EXPECT_EQ(KX_SurfaceSetViewport(bank, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(KX_SetCurrentBlitFXSurface(bank), 0);
    // This call's outcome is read back through KX_GetCurrentSurface: an unusable handle leaves no
    // current surface.
    KX_SetCurrentSurface(bank);
    EXPECT_EQ(KX_GetCurrentSurface(), 0);
  }
  // The getters return addresses inside the bank, not copies. The byte offsets pin the record
  // layout, which differs between the two kinds: the lock buffer sits at 32 in a screen and at 24
  // in an image, so the getter has to choose by bank type.
  auto* sr = static_cast<uint8_t*>(VM_BankPtr(screen));
  EXPECT_EQ(KX_ValidSurface(screen), 1);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_GetSurfaceSizePtr(screen)), sr + 4);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_GetViewportPtr(screen)), sr + 16);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_GetLockBufferPtr(screen)), sr + 32);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_GetImageTypePtr(screen)), sr + 64);
  // A screen is a valid surface but has no FX part, so this is null for a different reason than in
  // the loop above.
  EXPECT_EQ(KX_GetFXImagePtr(screen), nullptr);
  auto* ir = static_cast<uint8_t*>(VM_BankPtr(image));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_GetLockBufferPtr(image)), ir + 24);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_GetImageTypePtr(image)), ir + 56);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_GetFXImagePtr(image)), ir + 76);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(KX_SurfaceGetViewportPtr(image)), ir + 124);
  EXPECT_EQ(KX_SurfaceWidth(screen), 320);
  EXPECT_EQ(KX_SurfaceHeight(screen), 200);
  EXPECT_EQ(KX_SurfaceDepth(screen), 16);
  EXPECT_EQ(KX_SetCurrentBlitFXSurface(image), image);
}

// In the first case x runs from 50 to -10: the ends are swapped to -10 and 50, then clamped to 0
// and 50. Its y range of 40 to 900 is already in order and is cut to 40 and 200, the height of the
// surface.
TEST_F(Surfaces, SetViewportOrdersAndClampsBothEnds) {
  const int screen = make_screen();
  struct Case { int x1, y1, x2, y2; Viewport want; } cases[] = {
      {50, 40, -10, 900, {0, 40, 50, 200}},
      {10, 20, 30, 40, {10, 20, 30, 40}},
      {400, 0, 500, 10, {320, 0, 320, 10}},    // wholly right of the surface: empty, never beyond it
      {-50, -9, -10, -1, {0, 0, 0, 0}},        // wholly before it: empty at the origin
      {320, 200, 0, 0, {0, 0, 320, 200}},
  };
  for (const Case& c : cases) {
    Viewport* vp = KX_SurfaceSetViewport(screen, c.x1, c.y1, c.x2, c.y2);
    // The returned pointer is the record's own viewport, so the values compared below are the
    // stored ones.
    ASSERT_EQ(vp, KX_GetViewportPtr(screen));
    EXPECT_EQ((std::vector<int>{vp->x1, vp->y1, vp->x2, vp->y2}),
              (std::vector<int>{c.want.x1, c.want.y1, c.want.x2, c.want.y2}))
        << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
  // The rasteriser's viewport follows on the next KX_SetCurrentSurface only.
  KX_SurfaceSetViewport(screen, 5, 6, 7, 8);
  EXPECT_TRUE(calls.empty());
  KX_SetCurrentSurface(screen);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetBufferViewPort(5,6,7,8)"}));
  EXPECT_EQ(KX_GetCurrentSurface(), screen);
}

TEST_F(Surfaces, LockingADirectDrawScreen) {
  const int screen = make_screen();
  IDirectDrawSurface7* gfx = KX_GetGfxSurface(screen);
  ASSERT_NE(gfx, nullptr);
  EXPECT_EQ(KX_SurfaceFormat(screen), 0) << "format is known but the surface is not locked";
  ASSERT_EQ(KX_LockSurface(screen), 1);
  // Only the size field matters here, as GetSurfaceDesc overwrites the rest. It is called while
  // the surface is locked, so its pitch can be compared with the one the lock stored.
  DDSURFACEDESC2 desc = surface_desc(0, 0);
  gfx->GetSurfaceDesc(&desc);
  EXPECT_EQ(lock_of(screen).locked, 1);
  EXPECT_NE(lock_of(screen).pixels, nullptr);
  EXPECT_EQ(lock_of(screen).pitch, desc.lPitch);
  EXPECT_EQ(KX_SurfaceFormat(screen), 1);
  EXPECT_EQ(KX_DDSurfaceIsLocked(gfx), 1);
  // Kept so that later reads can be compared with it, both while the surface is locked and after
  // it has been unlocked.
  void* pixels = lock_of(screen).pixels;
  // Locks do not nest. The second attempt returns 0 without disturbing the first, so one unlock is
  // enough and another one returns 0.
  EXPECT_EQ(KX_LockSurface(screen), 0) << "already locked";
  EXPECT_EQ(lock_of(screen).locked, 1);
  EXPECT_EQ(KX_SurfacePTR(screen), pixels);
  EXPECT_EQ(KX_UnLockSurface(screen), 1);
  EXPECT_EQ(KX_UnLockSurface(screen), 0);
  EXPECT_EQ(KX_DDSurfaceIsLocked(gfx), 0);
  // Reading the address of an unlocked surface locks it for the read only.
  EXPECT_EQ(KX_SurfacePTR(screen), pixels);
  // The pitch is read in the same way as the address, and the two checks below show that neither
  // the record nor DirectDraw is left locked by it.
  EXPECT_EQ(KX_SurfacePitch(screen), desc.lPitch);
  EXPECT_EQ(lock_of(screen).locked, 0);
  EXPECT_EQ(KX_DDSurfaceIsLocked(gfx), 0);

  // A failed DirectDraw lock reports 0 and leaves the record as it was.
  LockBuffer before = lock_of(screen);
  // Two failures are armed because two locks follow: the explicit one, and the temporary one
  // KX_SurfacePTR takes on an unlocked surface. Both are used up before the next lock, which must
  // succeed.
  KX_DDFailNext(KX_DD_LOCK, 2);
  EXPECT_EQ(KX_LockSurface(screen), 0);
  EXPECT_EQ(KX_SurfacePTR(screen), nullptr);
  EXPECT_EQ(std::memcmp(&before, &lock_of(screen), sizeof before), 0);
  // A failed unlock keeps the surface locked.
  ASSERT_EQ(KX_LockSurface(screen), 1);
  // Only the first unlock fails, so the caller can simply try again, as the last line does.
  KX_DDFailNext(KX_DD_UNLOCK, 1);
  EXPECT_EQ(KX_UnLockSurface(screen), 0);
  EXPECT_EQ(lock_of(screen).locked, 1);
  EXPECT_EQ(KX_UnLockSurface(screen), 1);
}

TEST_F(Surfaces, LockByTypeAndWhatEachTypeNeeds) {
  // Nine pixels in format 1 are 18 bytes, which gives the pitch of 24 expected below.
  const int image = make_fx_image(9, 3, 1);
  auto* r = static_cast<ImageRecord*>(VM_BankPtr(image));
  EXPECT_EQ(KX_GetGfxSurface(image), nullptr) << "an FX image has no DirectDraw surface";
  ASSERT_EQ(KX_LockSurface(image), 1);
  EXPECT_EQ(lock_of(image).pixels, r->fx.pixels);
  EXPECT_EQ(lock_of(image).pitch, 24);
  EXPECT_EQ(KX_LockSurface(image), 0);
  EXPECT_EQ(KX_UnLockSurface(image), 1);

  // From here the record has an FX block, a surface and a texture at the same time, so
  // imageType.type alone decides which one is locked.
  r->surface = dd_surface(9, 3);
  r->texture = dd_surface(9, 3);
  // Types 3 and 0 stand for values with nothing to lock: the lookup gives null, and both lock and
  // unlock return 0.
  struct Case { int type; IDirectDrawSurface7* gfx; int locks; } cases[] = {
      {KX_SURFACE_DDRAW, r->surface, 1}, {KX_SURFACE_TEXTURE, r->texture, 1}, {3, nullptr, 0}, {0, nullptr, 0},
  };
  for (const Case& c : cases) {
    r->imageType.type = c.type;
    EXPECT_EQ(KX_GetGfxSurface(image), c.gfx) << c.type;
    EXPECT_EQ(KX_LockSurface(image), c.locks) << c.type;
    if (c.gfx) {
      EXPECT_EQ(KX_DDSurfaceIsLocked(c.gfx), 1);
    }
    // Unlocking reports the same result as the lock did, since a refused lock leaves nothing to
    // undo.
    EXPECT_EQ(KX_UnLockSurface(image), c.locks) << c.type;
  }
  r->imageType.type = KX_SURFACE_DDRAW;
  r->surface = nullptr;
  EXPECT_EQ(KX_LockSurface(image), 0) << "no DirectDraw surface to lock";

  // FX pixels that no longer are their bank's block are refused rather than drawn into.
  r->imageType.type = KX_SURFACE_FX;
  // The record still holds the address from before the resize, so the lock is refused until the
  // next assignment brings it up to date.
  VM_Resize(r->fx.bank, 1000);
  EXPECT_EQ(KX_LockSurface(image), 0);
  r->fx.pixels = VM_BankPtr(r->fx.bank);
  EXPECT_EQ(KX_LockSurface(image), 1);
  KX_UnLockSurface(image);
  // In format 1 a row of 100 pixels needs 200 bytes, but the pitch is still 24.
  r->size.width = 100;  // rows would run past the pitch
  EXPECT_EQ(KX_LockSurface(image), 0);
}

// With a binding version, a command into the buffer already bound skips the binding; a binding
// by anyone else (the version moves), another surface or a new lock's pixels bind again.
const volatile uint32_t* KXCALL fake_version() noexcept { return &fake_version_counter; }

TEST_F(Surfaces, UnchangedDestinationIsNotBoundAgain) {
  raster.BindingVersion = fake_version;
  // The two images have the same size and different formats, so their bindings can be told apart
  // in the log: the pitches are 136 and 72.
  const int a = make_fx_image(32, 32, 4), b = make_fx_image(32, 32, 1);
  const std::string bindA = "SetBuffer(pixels," + std::to_string(fx_pitch(32, 4)) + ",4)";
  const std::string bindB = "SetBuffer(pixels," + std::to_string(fx_pitch(32, 1)) + ",1)";
  KX_SetCurrentSurface(a);
  // Drops the viewport call that KX_SetCurrentSurface has just logged.
  calls.clear();
  KX_Dot(1, 1, 1, 1);
  KX_Box(0, 0, 4, 4, 1, 0x22);
  // Neither command finds the surface locked, so each locks and unlocks it around its own drawing.
  // The pixels are the same both times, which is why the box needs no second binding.
  EXPECT_EQ(calls, (std::vector<std::string>{bindA, "FastDot(1,1,1,1)", "Box(0,0,4,4,1,34)"}));
  ++fake_version_counter;  // a host bound the rasteriser itself
  calls.clear();
  KX_Dot(1, 1, 1, 1);
  KX_Dot(2, 1, 1, 1);
  // One outside binding costs exactly one new SetBuffer; the second dot is again drawn without it.
  EXPECT_EQ(calls, (std::vector<std::string>{bindA, "FastDot(1,1,1,1)", "FastDot(2,1,1,1)"}));
  KX_SetCurrentSurface(b);
  calls.clear();
  KX_Dot(1, 1, 1, 1);
  KX_SetCurrentSurface(a);
  KX_Dot(1, 1, 1, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{bindB, "FastDot(1,1,1,1)", "SetBufferViewPort(0,0,32,32)", bindA,
                                             "FastDot(1,1,1,1)"}));
  raster.BindingVersion = nullptr;
}

// Once a held surface draws without binding, every change that matters is still seen by the
// next command: the bank freed, shrunk or moved, the host's writes to its LockBuffer, ImageType
// or Viewport, a binding by anyone else, another current surface.
TEST_F(Surfaces, WarmCommandsSeeEveryChangeToTheirSurface) {
  raster.BindingVersion = fake_version;
  const int pitch = fx_pitch(32, 4);
  const std::string bind = "SetBuffer(pixels," + std::to_string(pitch) + ",4)";
  // The two commands are checked differently: KX_Dot does not test the surface type and KX_Line
  // does, so a change of type stops the line and lets the dot through.
  const std::vector<std::string> drawn = {"FastDot(1,1,1,1)", "WriteLine(1,1,3,3,1,1)"};
  auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Each case applies one change between two identical pairs of commands. An empty want means that
  // the bank is no longer a surface, so nothing may be drawn.
  struct Case {
    const char* what;
    std::function<void(int)> change;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing", [](int) {}, drawn},
      {"bank freed", [](int s) { VM_Free(s); }, {}},
      {"bank shrunk in place", [](int s) { VM_Resize(s, 20); }, {}},
      {"blocks swapped with a plain bank", [](int s) { VM_SwapBankPtrs(s, VM_Alloc(200)); }, {}},
      {"pitch written by the host", [](int s) { lock_of(s).pitch = 64; },
       plus({"SetBuffer(pixels,64,4)"}, drawn)},
      // Locked and unlocked by the command itself, into the pixels bound already.
      {"unlocked behind the command", [](int s) { lock_of(s).locked = 0; }, drawn},
      {"locked written as 2", [](int s) { lock_of(s).locked = 2; }, drawn},
      {"viewport narrowed", [](int s) { *KX_GetViewportPtr(s) = Viewport{2, 2, 32, 32}; },
       {"WriteLine(2,2,3,3,1,1)"}},
      {"type not drawable", [](int s) { KX_GetImageTypePtr(s)->type = 3; }, {"FastDot(1,1,1,1)"}},
      {"the host bound the rasteriser", [](int) { ++fake_version_counter; }, plus({bind}, drawn)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int image = make_fx_image(32, 32, 4);
    // The surface is held locked and the first dot does the binding, so the pair that follows
    // shows the shortest path before the change is made.
    KX_SetCurrentSurface(image);
    ASSERT_EQ(KX_LockSurface(image), 1);
    KX_Dot(5, 5, 1, 1);
    calls.clear();
    KX_Dot(1, 1, 1, 1);
    KX_Line(1, 1, 3, 3, 1, 1);
    ASSERT_EQ(calls, drawn) << "bound already: straight to the rasteriser";
    c.change(image);
    calls.clear();
    KX_Dot(1, 1, 1, 1);
    KX_Line(1, 1, 3, 3, 1, 1);
    EXPECT_EQ(calls, c.want);
    // When nothing is expected, the commands must also have dropped the current surface. Otherwise
    // the record still exists and its lock flag is checked.
    if (c.want.empty()) {
      EXPECT_EQ(KX_GetCurrentSurface(), 0);
    } else {
      // Commands leave the flag as they found it: 0 stays 0 after their own lock and unlock, and 2
      // counts as locked and is not rewritten as 1. The names are compared as strings because
      // comparing the char pointers would not compare the text.
      EXPECT_EQ(lock_of(image).locked, std::string(c.what) == "unlocked behind the command" ? 0
                                       : std::string(c.what) == "locked written as 2"       ? 2
                                                                                           : 1);
    }
  }
  // Another current surface binds its own pixels, and the first one again when it comes back.
  const int a = make_fx_image(32, 32, 4), b = make_fx_image(16, 16, 4);
  // Both images stay locked and share a format, but differ in width: 16 pixels give a pitch of 72
  // and 32 pixels give 136, so each binding shows whose pixels were bound.
  KX_LockSurface(a);
  KX_LockSurface(b);
  KX_SetCurrentSurface(a);
  KX_Dot(1, 1, 1, 1);
  KX_SetCurrentSurface(b);
  calls.clear();
  KX_Dot(1, 1, 1, 1);
  KX_SetCurrentSurface(a);
  KX_Dot(1, 1, 1, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"SetBuffer(pixels," + std::to_string(fx_pitch(16, 4)) + ",4)",
                                             "FastDot(1,1,1,1)", "SetBufferViewPort(0,0,32,32)", bind,
                                             "FastDot(1,1,1,1)"}));
  raster.BindingVersion = nullptr;
}

// Once the generation stops at its top, no check is taken as holding: a freed surface is still
// refused and a live one still drawn, each through the full checks.
TEST_F(Surfaces, AtTheGenerationsTopEveryCommandChecksInFull) {
  raster.BindingVersion = fake_version;
  // Set one step short, so that the top is reached by a real change to the banks and not by the
  // assignment itself.
  kx::bank_table.surfaceGeneration = kx::kGenerationTop - 1;
  const int image = make_fx_image(32, 32, 4), spare = make_fx_image(8, 8, 4);
  KX_SetCurrentSurface(image);
  KX_LockSurface(image);
  VM_Free(spare);  // steps to the top
  ASSERT_EQ(kx::bank_table.surfaceGeneration, kx::kGenerationTop);
  // This dot does the binding. The next one still skips it, so running the full checks does not
  // force a new SetBuffer.
  KX_Dot(1, 1, 1, 1);
  calls.clear();
  KX_Dot(2, 2, 1, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"FastDot(2,2,1,1)"});
  VM_Free(image);
  calls.clear();
  KX_Dot(2, 2, 1, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(KX_GetCurrentSurface(), 0);
  // The table is global, so the generation is not left at its top for whatever runs next.
  kx::bank_table.surfaceGeneration = 0;
  raster.BindingVersion = nullptr;
}

// The real rasteriser: a host's own binding between two commands does not leave the second
// drawing into the host's buffer.
TEST_F(Surfaces, HostBindingBetweenCommandsIsNoticed) {
  // The saved entries draw for real, so this test looks at pixels and not at the call log.
  raster = saved_;
  ASSERT_NE(raster.BindingVersion, nullptr);
  const int image = make_fx_image(8, 8, 4);
  KX_SetCurrentSurface(image);
  // Holding the lock keeps the pixel address in the lock buffer valid for the reads below.
  KX_LockSurface(image);
  const LockBuffer* lb = KX_GetLockBufferPtr(image);
  KX_Dot(1, 1, 0x112233, 1);
  // Room for 8 by 8 pixels of four bytes, matching the pitch of 32 passed to SetBuffer.
  uint32_t other[64] = {};
  raster.SetBuffer(other, 32, 4);
  KX_Dot(2, 1, 0x445566, 1);
  // Both dots are on row 1, so the pointer moves on by one pitch. The step is in bytes because the
  // image's rows are padded: 8 pixels are 32 bytes, and the pitch is 40.
  const auto* px = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lb->pixels) + lb->pitch);
  // Only the low 24 bits are compared; the top byte is left out of the check.
  EXPECT_EQ(px[1] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(px[2] & 0xFFFFFF, 0x445566u);
  // Index 10 is row 1, column 2 of the host's buffer, where the second dot would have landed had
  // the outside binding gone unnoticed.
  EXPECT_EQ(other[8 + 2], 0u);
  KX_UnLockSurface(image);
}

TEST_F(Surfaces, CommandsPassWhatTheRasteriserExpects) {
  // An FX image despite its name. On a DirectDraw screen a box in mode 2 becomes a hardware fill,
  // and KX_Cls would then log no Box call.
  const int screen = make_fx_image(320, 200, 4);
  KX_SetCurrentSurface(screen);
  const int pitch = fx_pitch(320, 4);
  const std::string target = "SetBuffer(pixels," + std::to_string(pitch) + ",4)";
  // An empty want means the command gave up before binding. KX_Dot reduces the mode, 5 to 1 and
  // 0x25 to 0x20, while KX_FastDot passes 0x25 on as 37 and does not check coordinates. KX_Dot2
  // checks them but does not bind, so its case has no SetBuffer.
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> want;
  } cases[] = {
      {"dot, mode 5 gives 1", [] { KX_Dot(1, 2, 0xFF, 5); }, {target, "FastDot(1,2,255,1)"}},
      {"dot, mode 0x25 gives 0x20", [] { KX_Dot(0, 0, 0xFF, 0x25); }, {target, "FastDot(0,0,255,32)"}},
      {"dot on the right edge", [] { KX_Dot(320, 5, 1, 1); }, {}},
      {"dot below", [] { KX_Dot(5, 200, 1, 1); }, {}},
      {"dot left", [] { KX_Dot(-1, 5, 1, 1); }, {}},
      {"dot2 keeps the buffer", [] { KX_Dot2(3, 4, 9, 0); }, {"FastDot(3,4,9,1)"}},
      {"dot2 outside", [] { KX_Dot2(3, -4, 9, 0); }, {}},
      {"fast dot unchecked", [] { KX_FastDot(-3, 4000, 9, 0x25); }, {"FastDot(-3,4000,9,37)"}},
      {"point", [] { EXPECT_EQ(KX_Point(5, 6), 0x123456); }, {target, "Point(5,6)"}},
      {"point outside", [] { EXPECT_EQ(KX_Point(5, 600), 0); }, {}},
      {"fast point", [] { EXPECT_EQ(KX_FastPoint(-5, 6), 0x654321); }, {"FastPoint(-5,6)"}},
      {"run length", [] { EXPECT_EQ(KX_PixelRunLength(1, 2, 1, 0, 7), 7); }, {target, "PixelRunLength(1,2,1,0,7)"}},
      {"run length outside", [] { EXPECT_EQ(KX_PixelRunLength(-1, 2, 1, 0, 7), 0); }, {}},
      {"box ordered", [] { KX_Box(10, 10, 5, 5, 3, 2); }, {target, "Box(5,5,10,10,3,2)"}},
      {"box clipped", [] { KX_Box(-5, 190, 400, 250, 3, 16); }, {target, "Box(0,190,320,200,3,16)"}},
      {"box touching the left edge", [] { KX_Box(-5, 0, 0, 10, 3, 1); }, {target, "Box(0,0,0,10,3,1)"}},
      {"box beyond the right edge", [] { KX_Box(320, 0, 330, 10, 3, 1); }, {}},
      {"cls", [] { KX_Cls(0x11); }, {target, "Box(0,0,320,200,17,2)"}},
      {"shade box, mode as flags", [] { KX_ShadeBox(1, 2, 30, 40, 5, 6, 7, 8, 32, 99); },
       {target, "ShadeBox(1,2,30,40,5,6,7,8,32)"}},
      {"shade box not ordered", [] { KX_ShadeBox(30, 2, 1, 40, 5, 6, 7, 8, 32, 0); },
       {target, "ShadeBox(30,2,1,40,5,6,7,8,32)"}},
      {"shade box outside", [] { KX_ShadeBox(1, 2, 30, -1, 5, 6, 7, 8, 32, 0); }, {}},
      {"circle", [] { KX_Circle(-5, 100, 5, 1, 0); }, {target, "Circle(-5,100,5,1,0)"}},
      {"circle left", [] { KX_Circle(-6, 100, 5, 1, 0); }, {}},
      {"circle right", [] { KX_Circle(325, 100, 5, 1, 0); }, {}},
      {"ellipse", [] { KX_Ellipse(160, 202, 50, 3, 1, 1); }, {target, "Ellipse(160,202,50,3,1,1)"}},
      {"ellipse below", [] { KX_Ellipse(160, 204, 50, 4, 1, 1); }, {}},
      {"line truncated", [] { KX_Line(1.9f, 2.5f, -0.5f + 100, 50.99f, 4, 64); }, {target, "WriteLine(1,2,99,50,4,64)"}},
      {"line clipped", [] { KX_Line(-10, 100, 330, 100, 4, 1); }, {target, "WriteLine(0,100,319,100,4,1)"}},
      {"line outside", [] { KX_Line(-5, -5, -1, 300, 4, 1); }, {}},
      {"shape", [] { KX_DrawShape(1234, 5, 6, 7); }, {target, "DrawShape(1234,5,6,7)"}},
  };
  // Shapes are skipped only when their bounds miss the surface. A circle of radius 5 at x -5
  // reaches 0 and is drawn, and at -6 it is not; at 325 its left edge is 320, already outside. The
  // ellipse at y 202 with radius 3 starts at 199 and is drawn. Boxes clip to 320, an exclusive
  // end, but lines to 319, the last pixel.
  for (const Case& c : cases) {
    calls.clear();
    c.run();
    EXPECT_EQ(calls, c.want) << c.what;
    EXPECT_EQ(lock_of(screen).locked, 0) << c.what;
  }
  // KX_FastDot_SetCurrentBuffer takes no lock of its own, so the caller has to hold one for the
  // binding to happen.
  KX_LockSurface(screen);
  calls.clear();
  KX_FastDot_SetCurrentBuffer();
  EXPECT_EQ(calls, std::vector<std::string>{target});
  KX_UnLockSurface(screen);
  calls.clear();
  KX_FastDot_SetCurrentBuffer();
  EXPECT_TRUE(calls.empty()) << "nothing while the current surface is not locked";
}

TEST_F(Surfaces, NoCurrentSurfaceOrAnUndrawableTypeDrawsNothing) {
  const int image = make_fx_image(16, 16, 1);
  // KX_FastDot and KX_FastPoint are not in the list because they go straight to the rasteriser
  // without looking at the current surface.
  std::vector<std::function<void()>> all = {
      [] { KX_Cls(1); }, [] { KX_Dot(1, 1, 1, 1); }, [] { KX_Dot2(1, 1, 1, 1); }, [] { KX_Point(1, 1); },
      [] { KX_PixelRunLength(1, 1, 1, 0, 1); }, [] { KX_Box(1, 1, 5, 5, 1, 1); },
      [] { KX_ShadeBox(1, 1, 5, 5, 1, 1, 1, 1, 1, 0); }, [] { KX_Circle(5, 5, 3, 1, 0); },
      [] { KX_Ellipse(5, 5, 3, 2, 1, 0); }, [] { KX_Line(1, 1, 5, 5, 1, 1); }, [] { KX_DrawShape(0, 0, 1, 1); },
      [] { KX_FastDot_SetCurrentBuffer(); }};
  KX_SetCurrentSurface(0);
  for (auto& f : all) f();
  EXPECT_TRUE(calls.empty());
  // A current image that the program frees is never touched again.
  KX_SetCurrentSurface(image);
  VM_Free(image);
  for (auto& f : all) f();
  // This one entry comes from selecting the image; the commands run after the free added nothing.
  EXPECT_EQ(calls, std::vector<std::string>{"SetBufferViewPort(0,0,16,16)"});
  EXPECT_EQ(KX_GetCurrentSurface(), 0);
  // Nor is one whose bank shrank below its record (the block may stay where it was).
  const int shrunk = make_fx_image(16, 16, 1);
  KX_SetCurrentSurface(shrunk);
  VM_Resize(shrunk, 20);
  calls.clear();
  for (auto& f : all) f();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(KX_GetCurrentSurface(), 0);
  const int other = make_fx_image(16, 16, 1);
  KX_SetCurrentSurface(other);
  // Type 3 has nothing to lock, yet the bank is still a valid surface and stays current.
  static_cast<ImageRecord*>(VM_BankPtr(other))->imageType.type = 3;
  calls.clear();
  for (auto& f : all) f();
  EXPECT_EQ(calls, std::vector<std::string>{"FastDot(1,1,1,1)"}) << "only KX_Dot2, into the buffer already held";
  // Held locked, the type still rules out every command but KX_Dot (which has no type test) and
  // the two that use the lock as they find it.
  lock_of(other).locked = 1;
  calls.clear();
  for (auto& f : all) f();
  // The flag was written by hand, so no pixels were ever stored and the binding receives null with
  // pitch 0. The first two calls are KX_Dot, the third is KX_Dot2 without a binding, and the last
  // is KX_FastDot_SetCurrentBuffer.
  EXPECT_EQ(calls, (std::vector<std::string>{"SetBuffer(null,0,1)", "FastDot(1,1,1,1)", "FastDot(1,1,1,1)",
                                             "SetBuffer(null,0,1)"}));
  EXPECT_EQ(KX_Point(1, 1), 0);
  // Cleared by hand for the same reason it was set by hand: there is no real lock to release.
  lock_of(other).locked = 0;
}

TEST_F(Surfaces, HardwareFillForSolidBoxesOnDirectDrawSurfaces) {
  const int screen = make_screen();
  KX_SetCurrentSurface(screen);
  IDirectDrawSurface7* gfx = KX_GetGfxSurface(screen);
  for (bool lockedBefore : {false, true}) {
    if (lockedBefore) {
      ASSERT_EQ(KX_LockSurface(screen), 1);
    }
    calls.clear();
    // The count keeps running across calls, so the test compares the difference and not the total.
    const int blts = KX_DDCallCount(KX_DD_BLT);
    // The corners are given in reverse to show that the fill orders them too. The top byte of the
    // colour, 0x12, has no effect on the pixels read back below.
    KX_Box(30, 20, 10, 5, 0x12FF0000, 2);
    EXPECT_TRUE(calls.empty()) << "no rasteriser call for the hardware fill";
    EXPECT_EQ(KX_DDCallCount(KX_DD_BLT), blts + 1);
    // DirectDraw does not blit to a locked surface. A lock held by the caller is therefore gone
    // afterwards, and pixel addresses taken before the fill must not be used again.
    EXPECT_EQ(lock_of(screen).locked, 0) << "the fill leaves the surface unlocked";
    EXPECT_EQ(KX_DDSurfaceIsLocked(gfx), 0);
  }
  ASSERT_EQ(KX_LockSurface(screen), 1);
  auto* px = static_cast<uint8_t*>(lock_of(screen).pixels);
  const int pitch = lock_of(screen).pitch;
  // Two bytes a pixel. The copy avoids reading the byte buffer through a pointer of another type.
  auto at = [&](int x, int y) { uint16_t v; std::memcpy(&v, px + y * pitch + 2 * x, 2); return v; };
  // Full red fills the top five bits: 31 shifted left by 11 is 0xF800. The filled area covers 10
  // to 29 across and 5 to 19 down, so the right and bottom edges, 30 and 20, are left out.
  EXPECT_EQ(at(10, 5), 0xF800) << "red, converted to the screen's 5-6-5 value";
  EXPECT_EQ(at(29, 19), 0xF800);
  EXPECT_EQ(at(30, 19), 0);
  EXPECT_EQ(at(29, 20), 0);
  EXPECT_EQ(at(9, 5), 0);
  KX_UnLockSurface(screen);
  // Other modes go to the rasteriser's box.
  calls.clear();
  KX_Box(30, 20, 10, 5, 7, 1);
  // A binding and then the box. Only the box is compared, since the binding's text contains the
  // DirectDraw pitch.
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls.back(), "Box(10,5,30,20,7,1)");
}

// Every command, run on a surface that starts unlocked or locked, with or without a failing
// DirectDraw lock, leaves the lock state as it found it, and never draws without pixels.
TEST_F(Surfaces, LockDiscipline) {
  struct Command {
    const char* what;
    std::function<void()> run;
    // Marks the commands that fill through DirectDraw on a screen and so give up a lock held
    // before. On an FX image the same commands keep it.
    bool hardwareFill;
    bool heldBuffer = false;  // draws into whatever buffer the rasteriser holds
  } commands[] = {
      {"Dot", [] { KX_Dot(5, 5, 1, 1); }, false},
      {"Point", [] { KX_Point(5, 5); }, false},
      {"PixelRunLength", [] { KX_PixelRunLength(5, 5, 1, 0, 1); }, false},
      {"Box", [] { KX_Box(1, 1, 9, 9, 1, 16); }, false},
      {"Box mode 2", [] { KX_Box(1, 1, 9, 9, 1, 2); }, true},
      {"Cls", [] { KX_Cls(3); }, true},
      {"ShadeBox", [] { KX_ShadeBox(1, 1, 9, 9, 1, 2, 3, 4, 2, 0); }, false},
      {"Circle", [] { KX_Circle(50, 50, 10, 1, 0); }, false},
      {"Ellipse", [] { KX_Ellipse(50, 50, 10, 5, 1, 0); }, false},
      {"Line", [] { KX_Line(1, 1, 90, 50, 1, 1); }, false},
      {"DrawShape", [] { KX_DrawShape(0, 0, 1, 1); }, false},
      {"Dot2", [] { KX_Dot2(5, 5, 1, 1); }, false, true},
      {"FastDot_SetCurrentBuffer", [] { KX_FastDot_SetCurrentBuffer(); }, false},
  };
  const int screen = make_screen();
  const int image = make_fx_image(100, 100, 1);
  IDirectDrawSurface7* gfx = KX_GetGfxSurface(screen);
  // Two surfaces, thirteen commands, locked or not, and lock failing or not: 104 rounds, each of
  // which has to start unlocked.
  for (int surface : {screen, image}) {
    KX_SetCurrentSurface(surface);
    for (const Command& c : commands) {
      for (bool lockedBefore : {false, true}) {
        for (bool lockFails : {false, true}) {
          SCOPED_TRACE(::testing::Message() << c.what << (surface == screen ? " screen" : " image")
                                            << (lockedBefore ? " locked" : "") << (lockFails ? " lock fails" : ""));
          if (lockedBefore) {
            ASSERT_EQ(KX_LockSurface(surface), 1);
          }
          // Armed after the lock above, so that the preparation itself cannot use up the failure.
          KX_DDFailNext(KX_DD_LOCK, lockFails ? 1 : 0);
          bool drewWithoutPixels = false;
          // Runs inside each drawing entry. For the screen, both the record's flag and
          // DirectDraw's own state must show a lock; an image has only the flag. The hook refers
          // to local variables, so it is removed as soon as the command returns.
          on_draw = [&] {
            if (!lock_of(surface).locked) drewWithoutPixels = true;
            if (surface == screen && !KX_DDSurfaceIsLocked(gfx)) drewWithoutPixels = true;
          };
          c.run();
          on_draw = nullptr;
          // A command that takes no DirectDraw lock leaves the failure unused, and it would then
          // hit the lock that prepares a later round.
          KX_DDFailNext(KX_DD_LOCK, 0);
          EXPECT_TRUE(!drewWithoutPixels || c.heldBuffer);
          // The one exception to leaving the lock as found is a hardware fill on the screen, which
          // ends unlocked even when the lock was held before.
          const bool wantLocked = lockedBefore && !(c.hardwareFill && surface == screen);
          EXPECT_EQ(lock_of(surface).locked, wantLocked ? 1 : 0);
          if (surface == screen) {
            EXPECT_EQ(KX_DDSurfaceIsLocked(gfx), wantLocked ? 1 : 0);
          }
          // Releases the lock this round took in advance, so that the next one starts unlocked.
          if (lock_of(surface).locked) KX_UnLockSurface(surface);
        }
      }
    }
  }
  // With a failing lock the screen draws nothing at all.
  KX_SetCurrentSurface(screen);
  calls.clear();
  KX_DDFailNext(KX_DD_LOCK, 1);
  KX_Dot(5, 5, 1, 1);
  EXPECT_TRUE(calls.empty());
}

// With any one entry missing from the rasteriser, every command except the missing one's still
// works and none crashes; KX_DrawShape still locks and unlocks around its skipped call.
TEST_F(Surfaces, EmptyEntriesAreSkipped) {
  raster = saved_;  // the real rasteriser bound by the memory manager
  ASSERT_NE(raster.SetBuffer, nullptr);
  // A complete copy from which each round starts, so that missing entries do not add up.
  const RasterEntries full = raster;
  const int screen = make_screen();
  const int image = make_fx_image(64, 64, 4);
  const EntryName* names;
  const int n = entry_names(&names);
  // Round -1 removes nothing and shows that the sequence works with the full table before single
  // entries are taken away.
  for (int i = -1; i < n; ++i) {
    raster = full;
    if (i >= 0) *names[i].slot = nullptr;
    SCOPED_TRACE(i < 0 ? "all entries" : names[i].decorated);
    for (int surface : {screen, image}) {
      KX_SetCurrentSurface(surface);
      KX_Cls(0x102030);
      KX_Dot(1, 1, 1, 1);
      KX_Dot2(2, 2, 1, 1);
      KX_Point(1, 1);
      // The next three calls take no lock themselves, so one is held around them to make the
      // pixels they draw into available.
      KX_LockSurface(surface);
      KX_FastDot_SetCurrentBuffer();
      KX_FastDot(3, 3, 1, 1);
      KX_FastPoint(3, 3);
      KX_UnLockSurface(surface);
      KX_PixelRunLength(1, 1, 1, 0, 1);
      // Starts outside the surface, as does the line below, so clipping is exercised along with
      // the missing entry.
      KX_Box(-5, -5, 30, 30, 0x405060, 16);
      KX_ShadeBox(0, 0, 20, 20, 1, 2, 3, 4, 2, 0);
      KX_Circle(20, 20, 10, 0xFF, 0);
      KX_Ellipse(20, 20, 10, 5, 0xFF, 1);
      KX_Line(-5, -5, 70, 40, 0xFF, 1);
      EXPECT_EQ(lock_of(surface).locked, 0);
    }
  }
  // KX_DrawShape with no entry: locks, skips, unlocks.
  raster = full;
  raster.DrawShape = nullptr;
  KX_SetCurrentSurface(screen);
  // Counts taken before and after show that exactly one lock and one unlock still happen, although
  // there is nothing to call between them.
  const int locks = KX_DDCallCount(KX_DD_LOCK), unlocks = KX_DDCallCount(KX_DD_UNLOCK);
  KX_DrawShape(0, 0, 1, 1);
  EXPECT_EQ(KX_DDCallCount(KX_DD_LOCK), locks + 1);
  EXPECT_EQ(KX_DDCallCount(KX_DD_UNLOCK), unlocks + 1);
  EXPECT_EQ(lock_of(screen).locked, 0);
}

}  // namespace
