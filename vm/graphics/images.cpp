// Image lifecycle: create, delete, the two clones, sync, prepare FX, mask colour, render-to.
#include <algorithm>
#include <cstring>
#include <iterator>
#include "images.h"
#include "memory/bank_table.h"
#include "raster_entries.h"

using namespace kx;
using namespace kx::graphics;

namespace {

// Clears a store to colour 0 over the image's viewport.
void clear_store(IDirectDrawSurface7* s, const Viewport& vp) noexcept {
  if (!s) return;
  RECT r{vp.x1, vp.y1, vp.x2, vp.y2};
  DDBLTFX fx;
  std::memset(&fx, 0, sizeof fx);
  fx.dwSize = sizeof fx;
  fx.dwFillColor = 0;
  s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx);
}

// Gives an image a fresh FX bank for its size in its format; false when it cannot be had.
bool attach_fx(ImageRecord& r) noexcept {
  void* pixels;
  int pitch;
  const int bank = alloc_fx_bank(r.size.width, r.size.height, r.lock.format, &pixels, &pitch);
  if (!bank) return false;
  r.fx = FXImage{1, bank, 0, pixels, pitch, r.lock.format};
  return true;
}

// Copies a whole store onto another of the same size.
void copy_store(IDirectDrawSurface7* to, IDirectDrawSurface7* from, int width, int height) noexcept {
  if (!to || !from) return;
  RECT r{0, 0, width, height};
  to->Blt(&r, from, &r, DDBLT_ASYNC, nullptr);
}

// The image drawn to is current: its screen takes over before the image changes or goes.
void step_off(const ImageRef& img) noexcept {
  if (KX_GetCurrentSurface() == img.bank) KX_SetCurrentSurface(img.r->screen);
}

}  // namespace

KXAPI int KXCALL KX_ImageCreate(int screen, int width, int height, int depth, int flags) noexcept {
  SurfaceRef sc;
  if (screen <= 0 || !find_surface(screen, &sc) || sc.kind != KX_BANK_SCREEN) return 0;
  if (!(flags & (KX_IMAGE_DDRAW | KX_IMAGE_FX | KX_IMAGE_TEXTURE)) || width < 1 || height < 1) return 0;
  const auto& screenRecord = *reinterpret_cast<const ScreenSurfaceRecord*>(sc.record);
  IDirectDraw7* dd = screenRecord.ddraw;
  IDirect3DDevice7* device = screenRecord.d3dDevice;
  const int screenDepth = screenRecord.size.depth, format = screenRecord.lock.format;

  const int bank = alloc_bank(sizeof(ImageRecord), KX_BANK_IMAGE, 0);
  ImageRef img;
  if (bank <= 0 || !find_image(bank, &img)) return 0;
  ImageRecord& r = *img.r;
  r.imageType.flags = flags;  // release_parts goes by the flags: set them before the first part
  r.size = SurfaceSize{width, height, depth};
  r.lock.format = format;
  bool made = true;
  if (flags & KX_IMAGE_DDRAW) {
    r.surface = create_dd_surface(dd, width, height, flags & KX_IMAGE_SYSTEMMEMORY);
    r.ownsSurface = r.surface ? 1 : 0;
    made = r.surface != nullptr;
  }
  if (made && (flags & KX_IMAGE_FX)) made = attach_fx(r);
  if (made && (flags & KX_IMAGE_TEXTURE)) {
    DDPIXELFORMAT pf;
    r.texture = choose_texture_format(device, screenDepth, &pf) ? create_texture(dd, width, height, pf) : nullptr;
    r.ownsTexture = r.texture ? 1 : 0;
    made = r.texture != nullptr;
  }
  if (!made) {
    // Whatever was made before the failure goes with the bank.
    release_parts(img, kPartSurface | kPartFX | kPartTexture);
    free_bank(bank);
    return 0;
  }
  r.created = 1;
  r.imageType.type = (flags & KX_IMAGE_TEXTURE) ? KX_SURFACE_TEXTURE : (flags & KX_IMAGE_FX) ? KX_SURFACE_FX : KX_SURFACE_DDRAW;
  r.screen = screen;
  r.ddraw = dd;
  KX_ImageMaskColour(bank, 0);
  KX_SurfaceSetViewport(bank, 0, 0, width, height);
  if (r.ownsSurface) clear_store(r.surface, r.viewport);
  if (r.ownsTexture) clear_store(r.texture, r.viewport);
  return bank;
}

KXAPI int KXCALL KX_ImageDelete(int image) noexcept {
  ImageRef img;
  if (!find_image(image, &img) || !screen_alive(*img.r)) return 0;
  step_off(img);
  if (drawing.blitFX == image) drawing.blitFX = 0;  // the number may name another bank soon
  release_parts(img, kPartSurface | kPartFX | kPartTexture);
  free_bank(image);
  return 1;
}

KXAPI int KXCALL KX_ImageClone(int image) noexcept {
  ImageRef src;
  if (!find_image(image, &src) || !screen_alive(*src.r)) return -1;
  const ImageRecord& s = *src.r;
  const int copy = KX_ImageCreate(s.screen, s.size.width, s.size.height, s.size.depth, s.imageType.flags);
  ImageRef dst;
  if (copy < 1 || !find_image(copy, &dst)) return copy;
  ImageRecord& d = *dst.r;
  const int flags = s.imageType.flags;
  if (flags & KX_IMAGE_DDRAW) copy_store(d.surface, s.surface, s.size.width, s.size.height);
  if ((flags & KX_IMAGE_FX) && s.fx.present && d.fx.present) {
    // Only what both banks hold: a scaled image's bank has spare rows the new one lacks.
    const int n = std::min(bank_size(s.fx.bank), bank_size(d.fx.bank));
    if (bank_data(s.fx.bank) == s.fx.pixels && n > 0) std::memcpy(d.fx.pixels, s.fx.pixels, size_t(n));
  }
  if (flags & KX_IMAGE_TEXTURE) copy_store(d.texture, s.texture, s.size.width, s.size.height);
  d.maskColour = s.maskColour;
  d.imageType.type = s.imageType.type;
  return copy;
}

KXAPI int KXCALL KX_ImageClone_ORIGINAL(int image) noexcept {
  ImageRef src;
  if (!find_image(image, &src)) return 0;
  const int bank = alloc_bank(sizeof(ImageRecord), KX_BANK_IMAGE, 0);
  ImageRef dst;
  if (bank <= 0 || !find_image(bank, &dst)) return 0;
  const ImageRef& s = src;  // bank records may move as the table grows; the record block does not
  ImageRecord& d = *dst.r;
  d = *s.r;
  // The copy is not locked and owns nothing yet: every store below is its own.
  d.lock.locked = 0;
  d.lock.pixels = nullptr;
  d.ownsSurface = 0, d.surface = nullptr;
  d.ownsTexture = 0, d.texture = nullptr;
  d.fx.present = 0;
  const int flags = s.r->imageType.flags;
  bool ok = true;
  if ((flags & KX_IMAGE_FX) && s.r->fx.present) {
    // Its own copy of the FX pixels: sharing the bank would free one image's pixels with the other.
    const int bytes = bank_data(s.r->fx.bank) == s.r->fx.pixels ? bank_size(s.r->fx.bank) : 0;
    const int own = bytes > 0 ? alloc_bank(bytes, 0, 0) : 0;
    ok = own > 0 && bank_data(own);
    if (ok) {
      std::memcpy(bank_data(own), s.r->fx.pixels, size_t(bytes));
      d.fx = FXImage{1, own, 0, bank_data(own), s.r->fx.pitch, s.r->fx.format};
    }
  }
  const int temp = ok ? KX_ImageCreate(s.r->screen, s.r->size.width, s.r->size.height, s.r->size.depth,
                                       KX_IMAGE_DDRAW)
                      : 0;
  ImageRef t;
  if (!ok || temp <= 0 || !find_image(temp, &t)) {
    release_parts(dst, kPartFX);
    free_bank(bank);
    return 0;
  }
  if ((flags & KX_IMAGE_DDRAW) && s.r->ownsSurface) {
    copy_store(t.r->surface, s.r->surface, s.r->size.width, s.r->size.height);
    d.surface = t.r->surface, d.ownsSurface = 1;
    t.r->surface = nullptr, t.r->ownsSurface = 0;
  }
  // The temporary image holds no texture to hand over; what the clone did not take goes with it.
  release_parts(t, kPartSurface | kPartFX | kPartTexture);
  free_bank(temp);
  return bank;
}

KXAPI int KXCALL KX_ImageSync(int image, int what, int flags) noexcept {
  ImageRef img;
  if (!find_image(image, &img) || !(what & 1) || !(flags & 2)) return 0;
  ImageRecord& r = *img.r;
  void* fxPixels;
  int fxPitch;
  if (!(r.imageType.flags & KX_IMAGE_DDRAW) || !r.ownsSurface || !r.surface || !r.fx.present ||
      !fx_pixels(img.s, &fxPixels, &fxPitch) || !raster.SetSrcBuffer || !raster.SetBuffer || !raster.Blit)
    return 0;
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  if (r.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
  // The rasteriser cannot see the source's size: read no more than the surface holds.
  const int w = std::min(r.size.width, int(desc.dwWidth)), h = std::min(r.size.height, int(desc.dwHeight));
  raster.SetSrcBuffer(desc.lpSurface, desc.lPitch, lock_format_code(desc.ddpfPixelFormat));
  bind_destination(fxPixels, fxPitch, r.fx.format);
  raster.SetBufferViewPort(0, 0, w, h);
  raster.Blit(0, 0, w, h, 0, 0, r.maskColour, 0);
  r.surface->Unlock(nullptr);
  reselect_current();  // the next command draws with the current surface's viewport again
  return 0;
}

KXAPI int KXCALL KX_ImagePrepareFX(int image) noexcept {
  ImageRef img;
  if (!find_image(image, &img)) return 0;
  if (!screen_alive(*img.r)) {
    reselect_current();
    return 0;
  }
  ImageRecord& r = *img.r;
  step_off(img);
  if (!r.fx.present && !attach_fx(r)) return 0;
  // A program's own lock would make the sync's lock fail and lose the picture.
  end_lock(img.s);
  if (r.imageType.type == KX_SURFACE_DDRAW) KX_ImageSync(image, 1, 2);
  release_parts(img, kPartSurface | kPartTexture);
  r.imageType.flags = KX_IMAGE_FX;
  r.imageType.type = KX_SURFACE_FX;
  reselect_current();
  return 1;
}

KXAPI int KXCALL KX_ImageMaskColour(int image, int colour) noexcept {
  ImageRef img;
  if (!find_image(image, &img)) return 0;
  ImageRecord& r = *img.r;
  // Keys compare pixel values: the colour as the surfaces store it, so hardware and software
  // blits make the same pixels transparent.
  const DWORD key = dd_native(r.lock.format, colour);
  DDCOLORKEY ck{key, key};
  if (r.ownsSurface && r.surface) r.surface->SetColorKey(DDCKEY_SRCBLT, &ck);
  if (r.ownsTexture && r.texture) r.texture->SetColorKey(DDCKEY_SRCBLT, &ck);
  r.maskColour = colour;
  return 1;
}

KXAPI int KXCALL KX_ImageGetMaskColour(int image) noexcept {
  ImageRef img;
  return find_image(image, &img) ? img.r->maskColour : 0;
}

KXAPI int KXCALL KX_ImageRenderTo(int image, int type) noexcept {
  ImageRef img;
  if (!find_image(image, &img)) return 0;
  if ((type != KX_SURFACE_DDRAW && type != KX_SURFACE_FX && type != KX_SURFACE_TEXTURE) ||
      !(img.r->imageType.flags & type))
    return 0;
  end_lock(img.s);
  img.r->imageType.type = type;
  if (KX_GetCurrentSurface() == image) KX_SetCurrentSurface(image);
  return 0;
}

KXAPI int KXCALL KX_ImageGetRenderTo(int image) noexcept {
  ImageRef img;
  return find_image(image, &img) ? img.r->imageType.type : 0;
}

KXAPI int KXCALL KX_ImageGetType(int image) noexcept {
  ImageRef img;
  return find_image(image, &img) ? img.r->imageType.flags : 0;
}

KXAPI int KXCALL KX_CacheTexturesChanges(int flag) noexcept {
  auto& cache = drawing.textureCache;
  if (flag) {
    cache.enabled = 1;
    std::fill(std::begin(cache.values), std::end(cache.values), 0);
    return flag;
  }
  // No operation attaches a Direct3D device to the drawing state, so there is no scene to end.
  cache.enabled = 0;
  return 0;
}
