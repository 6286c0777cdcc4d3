// Whole-image effects: the rasteriser's rectangle effects on an image made current for the call,
// the wrapping 3x3 blur computed here, scaling every store, and scrolling by tiling a clone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include "checked_math.h"
#include "images.h"
#include "memory/bank_table.h"
#include "raster_entries.h"

using namespace kx;
using namespace kx::graphics;

namespace {

bool drawable(int type) { return type == KX_SURFACE_DDRAW || type == KX_SURFACE_FX || type == KX_SURFACE_TEXTURE; }

// Makes the image current for `body(surface, descriptor)`, with its pixels locked and the
// rasteriser pointed at them, then puts the remembered surface back. The descriptor names the
// locked pixels with the image's viewport (null when the rasteriser cannot make one).
template <class Body> void on_image(int image, Body body) noexcept {
  ImageRef img;
  if (!find_image(image, &img) || !raster.SetBuffer) return;
  const int remembered = KX_GetCurrentSurface();
  KX_SetCurrentSurface(image);
  const SurfaceRef* s = current_surface();
  if (s && drawable(s->type->type)) {
    const bool here = !s->lock->locked;
    if (!here || lock_surface(*s)) {
      const LockBuffer& lb = *s->lock;
      const Viewport& vp = *s->viewport;
      bind_destination(lb.pixels, lb.pitch, lb.format);
      void* desc = target_descriptor(lb.pixels, lb.pitch, lb.format, s->size->width, s->size->height, vp.x1, vp.y1,
                                     vp.x2, vp.y2);
      body(*s, static_cast<SurfaceDesc*>(desc));
      if (here) unlock_surface(*s);
    }
  }
  KX_SetCurrentSurface(remembered);
}

// Channel sums of one column of three grid cells.
struct Triple {
  int r, g, b;
};
inline Triple column(const int32_t* up, const int32_t* mid, const int32_t* down, int x) {
  const uint32_t a = uint32_t(up[x]), m = uint32_t(mid[x]), d = uint32_t(down[x]);
  return Triple{int(((a & 0xFF0000) >> 16) + ((m & 0xFF0000) >> 16) + ((d & 0xFF0000) >> 16)),
                int(((a & 0xFF00) >> 8) + ((m & 0xFF00) >> 8) + ((d & 0xFF00) >> 8)),
                int((a & 0xFF) + (m & 0xFF) + (d & 0xFF))};
}

inline int blur_channel(int sum, float divisor) {
  const float v = float(sum) / divisor;
  return v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v);
}

// The blur of the viewport from its grid, one row at a time; rows and columns wrap inside it.
void blur_rows(const int32_t* grid, int stride, const Viewport& vp, float divisor) {
  for (int y = vp.y1; y < vp.y2; ++y) {
    const int32_t* up = grid + size_t(y == vp.y1 ? vp.y2 - 1 : y - 1) * stride;
    const int32_t* mid = grid + size_t(y) * stride;
    const int32_t* down = grid + size_t(y == vp.y2 - 1 ? vp.y1 : y + 1) * stride;
    // Running columns: the one left of x, x's own and the one right of x.
    Triple prev = column(up, mid, down, vp.x2 - 1), cur = column(up, mid, down, vp.x1);
    for (int x = vp.x1; x < vp.x2; ++x) {
      const Triple next = column(up, mid, down, x == vp.x2 - 1 ? vp.x1 : x + 1);
      const int r = blur_channel(prev.r + cur.r + next.r, divisor);
      const int g = blur_channel(prev.g + cur.g + next.g, divisor);
      const int b = blur_channel(prev.b + cur.b + next.b, divisor);
      raster.FastDot(x, y, r << 16 | g << 8 | b, DM_SOLID_1);
      prev = cur;
      cur = next;
    }
  }
}

// New size along one axis: a count below 1 (or not a number) refuses the scale; at most 4000.
bool scaled_side(int side, float scale, int absolute, int* out) {
  const float v = absolute ? std::floor(scale) : float(side) * scale;
  if (!(v >= 1.0f)) return false;
  *out = v >= 4000.0f ? 4000 : int(v);
  return true;
}

}  // namespace

KXAPI void KXCALL KX_ImageFade(int image, int level) noexcept {
  on_image(image, [&](const SurfaceRef&, SurfaceDesc* d) {
    if (d && raster.FillRectFade) raster.FillRectFade(d, level);
  });
}

KXAPI void KXCALL KX_ImageGreyScale(int image) noexcept {
  on_image(image, [&](const SurfaceRef&, SurfaceDesc* d) {
    if (d && raster.FillRectGreyScale) raster.FillRectGreyScale(d);
  });
}

KXAPI void KXCALL KX_ImageMirror(int image, int horizontal, int vertical) noexcept {
  on_image(image, [&](const SurfaceRef& s, SurfaceDesc*) {
    if (raster.MirrorRect) raster.MirrorRect(&s.viewport->x1, horizontal, vertical);
  });
}

KXAPI void KXCALL KX_ImageRGBMask(int image, int colour, int mode) noexcept {
  on_image(image, [&](const SurfaceRef& s, SurfaceDesc*) {
    const Viewport& vp = *s.viewport;
    if (raster.Box) raster.Box(vp.x1, vp.y1, vp.x2, vp.y2, colour, mode);
  });
}

KXAPI void KXCALL KX_ImagePhongMap(int image, int lightX, int lightY, int colour, float intensity,
                                   float falloff) noexcept {
  on_image(image, [&](const SurfaceRef&, SurfaceDesc* d) {
    if (d && raster.FillRectPhongMap) raster.FillRectPhongMap(d, lightX, lightY, colour, intensity, falloff, 0);
  });
}

KXAPI void KXCALL KX_ImageLight(int image, int lightX, int lightY, float intensity, float falloff) noexcept {
  on_image(image, [&](const SurfaceRef&, SurfaceDesc* d) {
    if (d && raster.FillRectLight) raster.FillRectLight(d, lightX, lightY, intensity, falloff, 0);
  });
}

KXAPI void KXCALL KX_ImageBlur(int image, float divisor) noexcept {
  if (divisor == 0.0f || divisor != divisor || !raster.PeekPixelStrip || !raster.FastDot) return;
  divisor = std::clamp(divisor, -255.0f, 255.0f);
  on_image(image, [&](const SurfaceRef& s, SurfaceDesc* d) {
    const Viewport vp = *s.viewport;
    if (!d || vp.x2 <= vp.x1 || vp.y2 <= vp.y1) return;
    int32_t bytes;
    if (!kx::checked_mul_add(int64_t(vp.x2) * 4, vp.y2, 1, bytes)) return;
    // Without its scratch grid the blur draws nothing; the frame still restores the surface.
    const int scratch = alloc_bank(bytes, 0, 0);
    auto* grid = reinterpret_cast<int32_t*>(bank_data(scratch));
    if (!grid) return;
    for (int y = vp.y1; y < vp.y2; ++y) raster.PeekPixelStrip(d, vp.x1, vp.x2, y, grid + size_t(y) * vp.x2 + vp.x1);
    blur_rows(grid, vp.x2, vp, divisor);
    free_bank(scratch);
  });
}

KXAPI int KXCALL KX_ImageScale(int image, float sx, float sy, int absolute) noexcept {
  ImageRef img;
  if (!find_image(image, &img)) return 0;
  ImageRecord& r = *img.r;
  const int w = r.size.width, h = r.size.height;
  int nw, nh;
  if (!scaled_side(w, sx, absolute, &nw) || !scaled_side(h, sy, absolute, &nh)) return 0;
  const int remembered = KX_GetCurrentSurface();
  end_lock(img.s);
  const int flags = r.imageType.flags;
  // Every new store is made before any old one goes, so a failure leaves the image as it was.
  IDirectDrawSurface7* surface = nullptr;
  IDirectDrawSurface7* texture = nullptr;
  void* fxPixels = nullptr;
  int fxPitch = 0, fxBank = 0;
  bool ok = true;
  if ((flags & KX_IMAGE_DDRAW) && r.ownsSurface && r.surface)
    ok = (surface = create_dd_surface(r.ddraw, nw, nh, false)) != nullptr;
  if (ok && (flags & KX_IMAGE_TEXTURE) && r.ownsTexture && r.texture) {
    SurfaceRef sc;
    DDPIXELFORMAT pf;
    const bool screen = find_surface(r.screen, &sc) && sc.kind == KX_BANK_SCREEN;
    const auto* sr = screen ? reinterpret_cast<const ScreenSurfaceRecord*>(sc.record) : nullptr;
    ok = sr && choose_texture_format(sr->d3dDevice, sr->size.depth, &pf) &&
         (texture = create_texture(r.ddraw, nw, nh, pf)) != nullptr;
  }
  void* oldPixels;
  int oldPitch;
  const bool hasFX = (flags & KX_IMAGE_FX) && r.fx.present && fx_pixels(img.s, &oldPixels, &oldPitch);
  // The FX bank keeps 100 rows beyond the image, as it always has; the clone copies only what
  // both banks hold.
  if (ok && hasFX) ok = (fxBank = alloc_fx_bank(nw, nh + 100, r.fx.format, &fxPixels, &fxPitch)) != 0;
  if (!ok) {
    if (surface) surface->Release();
    if (texture) texture->Release();
    if (fxBank) free_fx_bank(fxBank, fxPixels);
    KX_SetCurrentSurface(remembered);
    return 0;
  }
  RECT from{0, 0, w, h}, to{0, 0, nw, nh};
  if (surface) {
    surface->Blt(&to, r.surface, &from, DDBLT_ASYNC, nullptr);
    r.surface->Release();
    r.surface = surface;
  }
  if (texture) {
    texture->Blt(&to, r.texture, &from, DDBLT_ASYNC, nullptr);
    r.texture->Release();
    r.texture = texture;
  }
  if (hasFX) {
    SurfaceDesc* tex = raster.AllocSurfaceDesc ? raster.AllocSurfaceDesc(r.fx.format, oldPixels, oldPitch, w, h) : nullptr;
    TexelPipeline* plain = raster.TexelAlloc ? raster.TexelAlloc() : nullptr;
    if (tex && plain && raster.QuadT && raster.SetSrcBuffer && raster.SetBuffer) {
      raster.SetSrcBuffer(oldPixels, oldPitch, r.fx.format);
      raster.SetBufferViewPort(0, 0, nw, nh);
      bind_destination(fxPixels, fxPitch, r.fx.format);
      raster.QuadT(tex, 0, 0, 0, 0, nw, 0, w - 1, 0, nw, nh, w - 1, h - 1, 0, nh, 0, h - 1, plain);
    }
    if (plain && raster.TexelFree) raster.TexelFree(plain);
    if (tex && raster.FreeSurfaceDesc) raster.FreeSurfaceDesc(tex);
    free_fx_bank(r.fx.bank, r.fx.pixels);
    r.fx = FXImage{1, fxBank, 0, fxPixels, fxPitch, r.fx.format};
  }
  r.size.width = nw;
  r.size.height = nh;
  KX_SurfaceSetViewport(image, 0, 0, nw, nh);
  KX_ImageMaskColour(image, r.maskColour);
  KX_SetCurrentSurface(remembered);
  return 1;
}

KXAPI void KXCALL KX_ImageScroll(int image, int dx, int dy, int masked) noexcept {
  ImageRef img;
  if (!find_image(image, &img)) return;
  const int w = img.r->size.width, h = img.r->size.height;
  if (w <= 0 || h <= 0) return;
  const int rx = dx % w, ry = dy % h;
  if (rx == 0 && ry == 0) return;
  const int remembered = KX_GetCurrentSurface();
  KX_SetCurrentSurface(image);
  const int clone = KX_ImageClone(image);
  if (clone > 0) {
    // A new image keys colour 0: the copy must be transparent where the image is.
    KX_ImageMaskColour(clone, img.r->maskColour);
    KX_ImageBltTile(clone, rx, ry, masked);
    KX_ImageDelete(clone);
  }
  KX_SetCurrentSurface(remembered);
}
