// Surface records, the current surface, locking and the record accessors.
#include <cstring>
#include <utility>
#include "memory/bank_table.h"
#include "numeric.h"
#include "pixel_formats.h"
#include "kx_platform.h"
#include "raster_entries.h"
#include "surface_records.h"

namespace kx::graphics {

// Resolves bank numbers to surface records and works on them through pointers into the bank's own
// memory. Exported calls that take a bank number look it up afresh and give 0 or null when it is
// no surface. The current surface is kept between calls instead, so it is compared with the bank
// table again once the table's surface generation has moved. Locking stores the pixel address and
// pitch in the record's LockBuffer, where the accessors and drawing code read them.
DrawingState drawing;

// Writes to out only after the last check, so on false the caller's SurfaceRef keeps its old
// contents. The pointers it fills lead into the bank's block and are good only while that block
// stays in place and large enough.
bool find_surface(int bank, SurfaceRef* out) noexcept {
  if (bank == 0) return false;
  const Bank* b = find_bank(bank);
  if (!b) return false;
  const int kind = b->type;
  if (kind != KX_BANK_SCREEN && kind != KX_BANK_IMAGE) return false;
  uint8_t* record = b->data;
  if (b->size < record_size(kind)) return false;
  out->bank = bank;
  out->kind = kind;
  out->recordBytes = record_size(kind);
  out->record = record;
  if (kind == KX_BANK_SCREEN) {
    auto* r = reinterpret_cast<ScreenSurfaceRecord*>(record);
    out->size = &r->size;
    out->viewport = &r->viewport;
    out->lock = &r->lock;
    out->type = &r->imageType;
  } else {
    auto* r = reinterpret_cast<ImageRecord*>(record);
    out->size = &r->size;
    out->viewport = &r->viewport;
    out->lock = &r->lock;
    out->type = &r->imageType;
  }
  return true;
}

const SurfaceRef* recheck_current() noexcept {
  const SurfaceRef& c = drawing.current;
  const Bank* b = find_bank(c.bank);
  // The address is compared because the stored sub-record pointers lead into that block: a bank
  // with the same number and kind but moved data must fail here.
  if (!b || c.bank == 0 || b->data != c.record || b->type != c.kind || b->size < c.recordBytes) return nullptr;
  // Noting the generation lets checked_current answer without a lookup until the generation moves.
  drawing.checkedAt = check_stamp();
  return &c;
}

const SurfaceRef* drop_current() noexcept {
  // Bank 0 alone marks the state as empty; checkedAt can stay, since checked_current tests the
  // bank too.
  drawing.current = SurfaceRef{};
  return nullptr;
}

IDirectDrawSurface7* gfx_surface(const SurfaceRef& s) noexcept {
  if (s.kind == KX_BANK_SCREEN) return reinterpret_cast<ScreenSurfaceRecord*>(s.record)->surface;
  auto* r = reinterpret_cast<ImageRecord*>(s.record);
  // Only images are chosen by type. An FX image keeps its pixels in a bank, so it falls to the
  // default and has no DirectDraw surface.
  switch (s.type->type) {
    case KX_SURFACE_DDRAW: return r->surface;
    case KX_SURFACE_TEXTURE: return r->texture;
    default: return nullptr;
  }
}

// Bytes per FX pixel; a code outside the formats counts as one byte.
static int fx_bytes(int format) noexcept {
  return kx::with_format(format, [](auto f) { return decltype(f)::bpp; }, 1);
}

int fx_pitch(int width, int format) noexcept {
  const int bytes = fx_bytes(format);
  // The 8 is added even when the row is already a multiple of 8: 10 pixels of 3 bytes give 30, cut
  // to 24, then 32; 16 pixels of 2 bytes give 32, then 40.
  return (kx::wrap_mul(width, bytes) & ~7) + 8;
}

uint32_t dd_native(int format, int colour) noexcept {
  return kx::with_format(format, [colour](auto f) {
    // Zeroed first, so bytes a narrower format does not store are 0 in the word. Pure red in
    // 24-bit becomes FF 00 00 00, read as 0x000000FF.
    uint8_t bytes[4] = {};
    decltype(f)::store(bytes, decltype(f)::from_rgb(uint32_t(colour)));
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
  }, uint32_t(colour));
}

bool fx_pixels(const SurfaceRef& s, void** pixels, int* pitch) noexcept {
  if (s.kind != KX_BANK_IMAGE) return false;
  const FXImage& fx = reinterpret_cast<ImageRecord*>(s.record)->fx;
  const Bank* b = find_bank(fx.bank);
  // The address test catches a pixel bank that was freed, moved or reused since the record was
  // written.
  if (fx.present != 1 || !b || b->data != fx.pixels || fx.pitch < 0) return false;
  const int format = s.lock->format;
  // Computed in 64 bits so that large sizes cannot overflow past the checks; a negative width or
  // height counts as 0. For 100 pixels of 2 bytes the pitch must be at least 200, and 50 rows at
  // pitch 208 need 10400 bytes in the bank.
  const int64_t rowBytes = int64_t(s.size->width > 0 ? s.size->width : 0) * fx_bytes(format);
  const int64_t rows = s.size->height > 0 ? s.size->height : 0;
  if (fx.pitch < rowBytes || rows * fx.pitch > b->size) return false;
  *pixels = fx.pixels;
  *pitch = fx.pitch;
  return true;
}

bool lock_surface(const SurfaceRef& s) noexcept {
  LockBuffer& lb = *s.lock;
  // Locks do not nest: a second lock fails and leaves the first one's address and pitch alone.
  if (lb.locked) return false;
  switch (s.type->type) {
    case KX_SURFACE_DDRAW:
    case KX_SURFACE_TEXTURE: {
      IDirectDrawSurface7* gfx = gfx_surface(s);
      if (!gfx) return false;
      DDSURFACEDESC2 desc;
      std::memset(&desc, 0, sizeof desc);
      // DirectDraw requires the structure's size to be filled in before the call.
      desc.dwSize = sizeof desc;
      if (gfx->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return false;
      // The record is written only after Lock succeeded. The format is not taken from the
      // descriptor; the one already in the record stands.
      lb.locked = 1;
      lb.pixels = desc.lpSurface;
      lb.pitch = desc.lPitch;
      return true;
    }
    case KX_SURFACE_FX: {
      void* pixels;
      int pitch;
      if (!fx_pixels(s, &pixels, &pitch)) return false;
      lb.locked = 1;
      lb.pixels = pixels;
      lb.pitch = pitch;
      return true;
    }
    default: return false;
  }
}

bool unlock_surface(const SurfaceRef& s) noexcept {
  LockBuffer& lb = *s.lock;
  // Stricter than the test in lock_surface: any nonzero flag blocks a lock, but only exactly 1 can
  // be unlocked.
  if (lb.locked != 1) return false;
  switch (s.type->type) {
    case KX_SURFACE_DDRAW:
    case KX_SURFACE_TEXTURE: {
      IDirectDrawSurface7* gfx = gfx_surface(s);
      // When DirectDraw refuses, the flag stays 1, so the unlock can be tried again.
      if (!gfx || gfx->Unlock(nullptr) != DD_OK) return false;
      lb.locked = 0;
      return true;
    }
    // FX pixels are plain bank memory, so only the flag changes. Address and pitch remain in the
    // record, and the flag tells whether they count.
    case KX_SURFACE_FX: lb.locked = 0; return true;
    default: return false;
  }
}

}  // namespace kx::graphics

using namespace kx::graphics;

namespace {

// The result points into the bank, not at a copy: writes through it change the record, and it must
// not outlive the block.
template <class T> T* sub_record(int bank, T* SurfaceRef::*field) noexcept {
  SurfaceRef s;
  return find_surface(bank, &s) ? s.*field : nullptr;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

KXAPI int KXCALL KX_SetCurrentSurface(int surface) noexcept {
  SurfaceRef s;
  if (!find_surface(surface, &s)) {
    // A bank that is no surface clears the current one rather than leaving the previous in force.
    // The return value is 0 either way.
    drawing.current = SurfaceRef{};
    return 0;
  }
  drawing.current = s;
  drawing.checkedAt = check_stamp();
  if (raster.SetBufferViewPort)
    raster.SetBufferViewPort(s.viewport->x1, s.viewport->y1, s.viewport->x2, s.viewport->y2);
  return 0;
}

KXAPI int KXCALL KX_GetCurrentSurface(void) noexcept {
  // Asking also forgets a current surface whose bank has gone or changed.
  const SurfaceRef* c = current_surface();
  return c ? c->bank : 0;
}

KXAPI int KXCALL KX_SetCurrentBlitFXSurface(int surface) noexcept {
  SurfaceRef s;
  // Only the number is kept, with no pointers into the bank; a failed lookup stores 0.
  drawing.blitFX = find_surface(surface, &s) ? surface : 0;
  return drawing.blitFX;
}

KXAPI int KXCALL KX_ValidSurface(int surface) noexcept {
  SurfaceRef s;
  return find_surface(surface, &s) ? 1 : 0;
}

KXAPI int KXCALL KX_LockSurface(int surface) noexcept {
  SurfaceRef s;
  return find_surface(surface, &s) && lock_surface(s) ? 1 : 0;
}

KXAPI int KXCALL KX_UnLockSurface(int surface) noexcept {
  SurfaceRef s;
  return find_surface(surface, &s) && unlock_surface(s) ? 1 : 0;
}

KXAPI IDirectDrawSurface7* KXCALL KX_GetGfxSurface(int surface) noexcept {
  SurfaceRef s;
  return find_surface(surface, &s) ? gfx_surface(s) : nullptr;
}

KXAPI LockBuffer* KXCALL KX_GetLockBufferPtr(int surface) noexcept { return sub_record(surface, &SurfaceRef::lock); }
KXAPI SurfaceSize* KXCALL KX_GetSurfaceSizePtr(int surface) noexcept { return sub_record(surface, &SurfaceRef::size); }
KXAPI Viewport* KXCALL KX_GetViewportPtr(int surface) noexcept { return sub_record(surface, &SurfaceRef::viewport); }
KXAPI ImageType* KXCALL KX_GetImageTypePtr(int surface) noexcept { return sub_record(surface, &SurfaceRef::type); }

KXAPI FXImage* KXCALL KX_GetFXImagePtr(int image) noexcept {
  SurfaceRef s;
  if (!find_surface(image, &s) || s.kind != KX_BANK_IMAGE) return nullptr;
  return &reinterpret_cast<ImageRecord*>(s.record)->fx;
}

KXAPI int KXCALL KX_SurfaceWidth(int surface) noexcept {
  SurfaceSize* size = KX_GetSurfaceSizePtr(surface);
  return size ? size->width : 0;
}

KXAPI int KXCALL KX_SurfaceHeight(int surface) noexcept {
  SurfaceSize* size = KX_GetSurfaceSizePtr(surface);
  return size ? size->height : 0;
}

KXAPI int KXCALL KX_SurfaceDepth(int surface) noexcept {
  SurfaceSize* size = KX_GetSurfaceSizePtr(surface);
  return size ? size->depth : 0;
}

// Reads a LockBuffer field, locking for the read when the surface is not locked.
template <class T> static T locked_read(int surface, T LockBuffer::*field) noexcept {
  SurfaceRef s;
  if (!find_surface(surface, &s)) return T{};
  // A lock the caller already holds is used and left in place, since lock_surface would refuse a
  // second one.
  if (s.lock->locked) return s.lock->*field;
  if (!lock_surface(s)) return T{};
  T value = s.lock->*field;
  unlock_surface(s);
  return value;
}

KXAPI void* KXCALL KX_SurfacePTR(int surface) noexcept { return locked_read(surface, &LockBuffer::pixels); }
KXAPI int KXCALL KX_SurfacePitch(int surface) noexcept { return locked_read(surface, &LockBuffer::pitch); }

KXAPI int KXCALL KX_SurfaceFormat(int surface) noexcept {
  LockBuffer* lb = KX_GetLockBufferPtr(surface);
  // Unlike the pointer and pitch, the format is never read by taking a lock: an unlocked surface
  // gives 0.
  return lb && lb->locked ? lb->format : 0;
}

KXAPI Viewport* KXCALL KX_SurfaceSetViewport(int surface, int x1, int y1, int x2, int y2) noexcept {
  SurfaceRef s;
  if (!find_surface(surface, &s)) return nullptr;
  // Ordering before clamping keeps x1 <= x2 afterwards. On a 640-wide surface, 700 and -5 become
  // -5 and 700, then 0 and 640; 700 and 800 both become 640, an empty viewport.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // Both ends are held inside the surface (not only the near one), so the rectangle never
  // reaches outside the pixels even when it lies wholly beyond an edge.
  const int w = s.size->width > 0 ? s.size->width : 0, h = s.size->height > 0 ? s.size->height : 0;
  *s.viewport = Viewport{clamp(x1, 0, w), clamp(y1, 0, h), clamp(x2, 0, w), clamp(y2, 0, h)};
  return s.viewport;
}

KXAPI Viewport* KXCALL KX_SurfaceGetViewportPtr(int surface) noexcept {
  return sub_record(surface, &SurfaceRef::viewport);
}
