// The stores an image owns: DirectDraw surfaces, textures and FX banks, made and released.
#include <cstring>
#include "checked_math.h"
#include "images.h"
#include "kx_qrix.h"
#include "memory/bank_table.h"

namespace kx::graphics {

// Goes through the general surface lookup and then narrows it to images. `out` is written only on
// success, and `r` points at the record itself, so changes made through it reach the image.
bool find_image(int bank, ImageRef* out) noexcept {
  SurfaceRef s;
  if (!find_surface(bank, &s) || s.kind != KX_BANK_IMAGE) return false;
  out->bank = bank;
  out->r = reinterpret_cast<ImageRecord*>(s.record);
  out->s = s;
  return true;
}

bool screen_alive(const ImageRecord& r) noexcept { return r.screen != 0 && find_bank(r.screen) != nullptr; }

// The creation flags stay set, but each released store loses its pointer and its owner mark, so a
// second call finds nothing to release. KX_ImageClone_ORIGINAL relies on this: it clears
// ownsSurface on its temporary image to keep the surface it has taken over.
void release_parts(const ImageRef& img, int mask) noexcept {
  ImageRecord& r = *img.r;
  // The lock ends first, while the stores it may refer to still exist.
  end_lock(img.s);
  const int flags = r.imageType.flags;
  if ((mask & kPartSurface) && (flags & KX_IMAGE_DDRAW) && r.ownsSurface) {
    if (r.surface) r.surface->Release();
    r.surface = nullptr;
    r.ownsSurface = 0;
  }
  if ((mask & kPartFX) && (flags & KX_IMAGE_FX)) {
    // FX pixels have no owner mark; `present` plays that part.
    if (r.fx.present) free_fx_bank(r.fx.bank, r.fx.pixels);
    r.fx.present = 0;
  }
  if ((mask & kPartTexture) && (flags & KX_IMAGE_TEXTURE) && r.ownsTexture) {
    if (r.texture) r.texture->Release();
    r.texture = nullptr;
    r.ownsTexture = 0;
  }
}

// DirectDraw checks dwSize and reads only the fields named in dwFlags, so callers must add a flag
// for each further field they fill.
static DDSURFACEDESC2 surface_desc(int width, int height) noexcept {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  return desc;
}

IDirectDrawSurface7* create_dd_surface(IDirectDraw7* dd, int width, int height, bool systemMemory) noexcept {
  if (!dd) return nullptr;
  DDSURFACEDESC2 desc = surface_desc(width, height);
  desc.ddsCaps.dwCaps = systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
  IDirectDrawSurface7* s = nullptr;
  return dd->CreateSurface(&desc, &s, nullptr) == DD_OK ? s : nullptr;
}

IDirectDrawSurface7* create_texture(IDirectDraw7* dd, int width, int height, const DDPIXELFORMAT& format) noexcept {
  if (!dd) return nullptr;
  DDSURFACEDESC2 desc = surface_desc(width, height);
  // Adds to the flags already set. The source key itself stays zeroed, so a new texture starts out
  // keyed on 0.
  desc.dwFlags |= DDSD_PIXELFORMAT | DDSD_CKSRCBLT | DDSD_TEXTURESTAGE;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY;
  desc.dwTextureStage = 0;
  desc.ddpfPixelFormat = format;
  IDirectDrawSurface7* s = nullptr;
  return dd->CreateSurface(&desc, &s, nullptr) == DD_OK ? s : nullptr;
}

namespace {

// Carries the wanted depth into the enumeration callback and the match back out; `chosen` stays
// all zero when nothing fits.
struct FormatChoice {
  DWORD depth;
  DDPIXELFORMAT chosen;
};

constexpr DWORD kSkippedKinds = DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV;

// DDENUMRET_OK moves on to the next format and DDENUMRET_CANCEL stops, so the first match wins.
// For depth 16, a 565 format is taken while a 1555 one is passed over for its alpha bit.
HRESULT __attribute__((stdcall)) pick_format(DDPIXELFORMAT* f, void* context) {
  auto* choice = static_cast<FormatChoice*>(context);
  if (!f || (f->dwFlags & kSkippedKinds) || f->dwFourCC != 0 || f->dwRGBBitCount != choice->depth ||
      (f->dwFlags & DDPF_ALPHAPIXELS))
    return DDENUMRET_OK;
  choice->chosen = *f;
  return DDENUMRET_CANCEL;
}

}  // namespace

bool choose_texture_format(IDirect3DDevice7* device, int depth, DDPIXELFORMAT* out) noexcept {
  if (!device || depth <= 0) return false;
  FormatChoice choice{DWORD(depth), {}};
  device->EnumTextureFormats(pick_format, &choice);
  // A match has the requested depth, which is above 0, so a zero bit count means none was found.
  if (choice.chosen.dwRGBBitCount == 0) return false;
  *out = choice.chosen;
  return true;
}

int alloc_fx_bank(int width, int rows, int format, void** pixels, int* pitch) noexcept {
  if (width < 1 || rows < 1) return 0;
  const int p = fx_pitch(width, format);
  int32_t bytes;
  // The byte count must fit 32 bits: a pitch of 40000 with 60000 rows would need 2,400,000,000 and
  // is refused.
  if (p <= 0 || !kx::checked_mul(p, rows, bytes)) return 0;
  const int bank = alloc_bank(bytes, 0, 0);
  if (bank <= 0) return 0;
  uint8_t* data = bank_data(bank);
  if (!data) return 0;  // the number stays taken, as any failed allocation leaves it
  *pixels = data;
  *pitch = p;
  return bank;
}

void free_fx_bank(int bank, const void* pixels) noexcept {
  const Bank* b = find_bank(bank);
  if (b && b->data == pixels) free_bank(bank);
}

int lock_format_code(const DDPIXELFORMAT& f) noexcept {
  switch (f.dwRGBBitCount) {
    // The green mask alone tells the 16-bit layouts apart: six bits in 565, five in 555.
    case 16: return f.dwGBitMask == 0x7E0 ? FMT_565 : f.dwGBitMask == 0x3E0 ? FMT_555 : 0;
    case 24: return FMT_RGB24;
    // With alpha bits (the surfaces of an ARGB screen): read as ARGB, since the rasteriser
    // copies nothing from XRGB into ARGB and the sync would lose the picture.
    case 32: return f.dwFlags & DDPF_ALPHAPIXELS ? FMT_ARGB32 : FMT_XRGB32;
    default: return 0;
  }
}

// KX_ImageSync needs this after pointing the rasteriser at an image's FX pixels. With no current
// surface, 0 is selected.
void reselect_current() noexcept {
  const SurfaceRef* c = current_surface();
  KX_SetCurrentSurface(c ? c->bank : 0);
}

}  // namespace kx::graphics
