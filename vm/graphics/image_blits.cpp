// Image blits: rectangles between surfaces, an image on the current surface whole, in part, with
// effects, as a grid and tiled; DirectDraw's blits where both sides have surfaces, else the
// rasteriser's.
#include <algorithm>
#include <cstdint>
#include <optional>
#include "images.h"
#include "raster_entries.h"

using namespace kx;
using namespace kx::graphics;

namespace {

struct Rect {
  int x1, y1, x2, y2;
  bool empty() const { return x2 <= x1 || y2 <= y1; }
  RECT dd() const { return RECT{x1, y1, x2, y2}; }
};

// Source and destination rectangles of one image blit, clipped to the viewport together.
struct BlitRects {
  Rect src, dst;
  bool clipped = false;
};

// Clips one axis of the destination to [lo, hi), moving the source's edges by the same amounts.
// Touching the far edge counts as clipped.
void clip_axis(int lo, int hi, int& d1, int& d2, int& s1, int& s2, bool& clipped) {
  if (d2 >= hi) {
    const int over = d2 - hi;
    d2 -= over, s2 -= over, clipped = true;
  }
  if (d1 < lo) {
    const int under = lo - d1;
    d1 += under, s1 += under, clipped = true;
  }
}

void clip_to(const Viewport& vp, BlitRects& b) {
  clip_axis(vp.x1, vp.x2, b.dst.x1, b.dst.x2, b.src.x1, b.src.x2, b.clipped);
  clip_axis(vp.y1, vp.y2, b.dst.y1, b.dst.y2, b.src.y1, b.src.y2, b.clipped);
}

// Wholly outside: the image blits' test (a width of w placed at x).
bool outside(const Viewport& vp, int x, int y, int w, int h) {
  return x > vp.x2 || y > vp.y2 || int64_t(x) + w < vp.x1 || int64_t(y) + h < vp.y1;
}

// The surface a hardware blit reads from an image of type 1 or 4, null for other types.
IDirectDrawSurface7* hardware_source(const ImageRecord& r) {
  return r.imageType.type == KX_SURFACE_DDRAW ? r.surface : r.imageType.type == KX_SURFACE_TEXTURE ? r.texture : nullptr;
}

// Locks a surface for one command unless it already is; `ok` tells whether its pixels can be used.
struct HeldLock {
  const SurfaceRef* s = nullptr;
  bool here = false, ok = false;
  explicit HeldLock(const SurfaceRef& surface) : s(&surface) {
    here = !surface.lock->locked;
    ok = here ? lock_surface(surface) : surface.lock->locked == 1;
    if (here && !ok) here = false;
  }
  ~HeldLock() {
    if (here) unlock_surface(*s);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
};

// The rasteriser's blit of an image's FX pixels onto the current surface; false when the image has
// no FX pixels to read or the target cannot be locked (nothing drawn).
bool software_blit(const SurfaceRef& target, const ImageRef& img, const Rect& src, int x, int y, int masked) {
  void* pixels;
  int pitch;
  if (!raster.SetBuffer || !raster.SetSrcBuffer || !raster.Blit || !fx_pixels(img.s, &pixels, &pitch)) return false;
  HeldLock lock(target);
  if (!lock.ok) return false;
  const Viewport& vp = *target.viewport;
  bind_destination(target.lock->pixels, target.lock->pitch, target.lock->format);
  raster.SetBufferViewPort(vp.x1, vp.y1, vp.x2, vp.y2);
  raster.SetSrcBuffer(pixels, pitch, img.r->fx.format);
  raster.Blit(src.x1, src.y1, src.x2, src.y2, x, y, img.r->maskColour, masked);
  return true;
}

// DirectDraw's blit of an image's surface or texture: clipped through Blt, else BltFast at (x, y).
void hardware_blit(const SurfaceRef& target, const ImageRecord& r, const BlitRects& b, int x, int y, int masked) {
  IDirectDrawSurface7* to = gfx_surface(target);
  IDirectDrawSurface7* from = hardware_source(r);
  if (!to || !from || b.dst.empty() || b.src.empty()) return;
  RECT sr = b.src.dd();
  if (b.clipped) {
    RECT dr = b.dst.dd();
    to->Blt(&dr, from, &sr, DDBLT_WAIT | DDBLT_ASYNC | (masked == 1 ? DDBLT_KEYSRC : 0), nullptr);
    return;
  }
  DWORD flags = masked == 1 ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_WAIT;
  if (r.imageType.type == KX_SURFACE_TEXTURE) flags = DDBLTFAST_WAIT | (masked == 1 ? DDBLTFAST_SRCCOLORKEY : 0);
  to->BltFast(DWORD(x), DWORD(y), from, &sr, flags);
}

// One image blit with its source rectangle inside the image: hardware or software by the types.
// `whole` is the source rectangle the software path hands the rasteriser (which clips itself).
int image_blit(const SurfaceRef& target, const ImageRef& img, const Rect& whole, int x, int y, int masked) {
  BlitRects b{whole, Rect{x, y, x + (whole.x2 - whole.x1), y + (whole.y2 - whole.y1)}};
  clip_to(*target.viewport, b);
  const int srcType = img.r->imageType.type;
  switch (target.type->type) {
    case KX_SURFACE_DDRAW:
      if (srcType == KX_SURFACE_DDRAW || srcType == KX_SURFACE_TEXTURE) {
        hardware_blit(target, *img.r, b, x, y, masked);
        return 1;
      }
      if (srcType == KX_SURFACE_FX) return software_blit(target, img, whole, x, y, masked) ? 1 : 0;
      return 1;
    case KX_SURFACE_FX:
      if (srcType == KX_SURFACE_DDRAW || srcType == KX_SURFACE_FX || srcType == KX_SURFACE_TEXTURE)
        return software_blit(target, img, whole, x, y, masked) ? 1 : 0;
      return 1;
    default: return 1;
  }
}

const SurfaceRef* by_index(int index, SurfaceRef* out) {
  if (index == -1) return current_surface();
  return find_surface(index, out) ? out : nullptr;
}

}  // namespace

KXAPI void KXCALL KX_SurfaceCopyRect(int source, int x1, int y1, int x2, int y2, int destination, int dx, int dy,
                                     int masked) noexcept {
  SurfaceRef srcRef, dstRef;
  const SurfaceRef* src = by_index(source, &srcRef);
  if (!src) return;
  const SurfaceRef s = *src;
  const SurfaceRef* dst = by_index(destination, &dstRef);
  if (!dst) return;
  const SurfaceRef d = *dst;
  // Clipped in 64-bit: corners and offsets anywhere in the int range must not wrap.
  int64_t sx1 = std::min(x1, x2), sy1 = std::min(y1, y2), sx2 = std::max(x1, x2), sy2 = std::max(y1, y2);
  int64_t tx = dx, ty = dy;
  const Viewport& vp = *d.viewport;
  const int64_t right = tx + (sx2 - sx1), bottom = ty + (sy2 - sy1);
  if (vp.x2 < tx || right < vp.x1 || vp.y2 < ty || bottom < vp.y1) return;
  if (right >= vp.x2) sx2 -= right - vp.x2;
  if (bottom >= vp.y2) sy2 -= bottom - vp.y2;
  if (tx < vp.x1) sx1 += vp.x1 - tx, tx = vp.x1;
  if (ty < vp.y1) sy1 += vp.y1 - ty, ty = vp.y1;
  // Inside the source: the rasteriser cannot see its size, DirectDraw refuses what lies outside.
  sx2 = std::min<int64_t>(sx2, s.size->width);
  sy2 = std::min<int64_t>(sy2, s.size->height);
  if (sx1 < 0) tx -= sx1, sx1 = 0;
  if (sy1 < 0) ty -= sy1, sy1 = 0;
  // What is left lies inside the source and the viewport, so it fits in int.
  if (sx1 < sx2 && sy1 < sy2) {
    const Rect sr{int(sx1), int(sy1), int(sx2), int(sy2)};
    dx = int(tx), dy = int(ty);
    // The destination keeps the source's size after the clamps, so nothing is ever stretched.
    const Rect dr{dx, dy, dx + (sr.x2 - sr.x1), dy + (sr.y2 - sr.y1)};
    const int key = s.type->type * 256 + d.type->type;
    switch (key) {
      case 0x101: case 0x104: case 0x401: case 0x404: {
        IDirectDrawSurface7* to = gfx_surface(d);
        IDirectDrawSurface7* from = gfx_surface(s);
        RECT a = dr.dd(), b = sr.dd();
        if (to && from) to->Blt(&a, from, &b, DDBLT_ASYNC | (masked == 1 ? DDBLT_KEYSRC : 0), nullptr);
        break;
      }
      case 0x102: case 0x201: case 0x202: case 0x204: case 0x402: {
        if (!raster.SetBuffer || !raster.SetSrcBuffer || !raster.Blit) break;
        HeldLock fromLock(s);
        // The same surface on both sides is locked once.
        const bool same = s.record == d.record;
        HeldLock toLock(same ? s : d);
        if (same) toLock.here = false;
        if (!fromLock.ok || !toLock.ok) break;
        raster.SetSrcBuffer(s.lock->pixels, s.lock->pitch, s.lock->format);
        raster.SetBufferViewPort(dr.x1, dr.y1, dr.x2, dr.y2);
        bind_destination(d.lock->pixels, d.lock->pitch, d.lock->format);
        raster.Blit(sr.x1, sr.y1, sr.x2, sr.y2, dx, dy, 0, 0);
        break;
      }
      default: break;
    }
  }
  reselect_current();
}

KXAPI int KXCALL KX_ImageBlt(int image, int x, int y, int masked) noexcept {
  ImageRef img;
  const SurfaceRef* target = current_surface();
  if (!target || !find_image(image, &img)) return 0;
  const int w = img.r->size.width, h = img.r->size.height;
  if (outside(*target->viewport, x, y, w, h)) return 0;
  return image_blit(*target, img, Rect{0, 0, w, h}, x, y, masked);
}

KXAPI int KXCALL KX_ImageBltRect(int image, const int* rect, int x, int y, int masked) noexcept {
  ImageRef img;
  const SurfaceRef* target = current_surface();
  if (!target || !rect || !find_image(image, &img)) return 0;
  Rect sr{rect[0], rect[1], rect[2], rect[3]};
  // Inside the image before anything reads it; a left or top edge moved in moves the copy too
  // (past the int range: beyond any viewport).
  int64_t at_x = x, at_y = y;
  if (sr.x1 < 0) at_x -= sr.x1, sr.x1 = 0;
  if (sr.y1 < 0) at_y -= sr.y1, sr.y1 = 0;
  if (at_x > INT32_MAX || at_y > INT32_MAX) return 0;
  x = int(at_x), y = int(at_y);
  sr.x2 = std::min(sr.x2, img.r->size.width);
  sr.y2 = std::min(sr.y2, img.r->size.height);
  if (sr.empty() || outside(*target->viewport, x, y, sr.x2 - sr.x1, sr.y2 - sr.y1)) return 0;
  return image_blit(*target, img, sr, x, y, masked);
}

KXAPI int KXCALL KX_ImageBltFX(int image, int x, int y, int maskFlags, int, int effect, int colour, int useBlendBuffer,
                              int reserved) noexcept {
  ImageRef img;
  const SurfaceRef* current = current_surface();
  if (!current || !find_image(image, &img)) return 0;
  const SurfaceRef target = *current;
  const int w = img.r->size.width, h = img.r->size.height;
  if (outside(*target.viewport, x, y, w, h)) return 0;
  const int t = target.type->type, st = img.r->imageType.type;
  if ((t != KX_SURFACE_DDRAW && t != KX_SURFACE_FX) ||
      (st != KX_SURFACE_DDRAW && st != KX_SURFACE_FX && st != KX_SURFACE_TEXTURE))
    return 1;
  // The source is read as the program locked it: without locked pixels there is nothing to read.
  const LockBuffer& src = img.r->lock;
  if (src.locked != 1 || !src.pixels || !raster.SetBuffer || !raster.SetSrcBuffer || !raster.BlitFX) return 0;
  HeldLock lock(target);
  if (!lock.ok) return 0;
  const Viewport& vp = *target.viewport;
  bind_destination(target.lock->pixels, target.lock->pitch, target.lock->format);
  raster.SetBufferViewPort(vp.x1, vp.y1, vp.x2, vp.y2);
  raster.SetSrcBuffer(src.pixels, src.pitch, src.format);
  // The blend source is read at the source's positions: one smaller than the image is not used,
  // and without one the rasteriser is told there is none rather than left on a stale buffer.
  SurfaceRef blend;
  const bool haveBlend = drawing.blitFX && find_surface(drawing.blitFX, &blend) && blend.size->width >= w &&
                         blend.size->height >= h;
  const bool blendIsTarget = haveBlend && blend.record == target.record;
  std::optional<HeldLock> blendLock;
  if (haveBlend && !blendIsTarget) blendLock.emplace(blend);
  if (raster.SetSrcBlendBuffer) {
    if (haveBlend && blend.lock->locked == 1)
      raster.SetSrcBlendBuffer(blend.lock->pixels, blend.lock->pitch, blend.lock->format);
    else
      raster.SetSrcBlendBuffer(nullptr, 0, 0);
  }
  raster.BlitFX(0, 0, w, h, x, y, maskFlags, img.r->maskColour, effect, colour, useBlendBuffer, reserved);
  return 1;
}

KXAPI void KXCALL KX_ImageBltGrid(int image, int x, int y, int columns, int rows, int masked) noexcept {
  ImageRef img;
  const SurfaceRef* target = current_surface();
  if (columns <= 0 || rows <= 0 || !target || !find_image(image, &img)) return;
  const Viewport vp = *target->viewport;
  const int64_t w = img.r->size.width, h = img.r->size.height;
  if (x >= vp.x2 || y >= vp.y2 || vp.x1 >= x + columns * w || vp.y1 >= y + rows * h) return;
  if (w <= 0 || h <= 0) return;
  // Only copies that can reach the viewport (with a copy's slack either side): counts of any
  // size cost no more than the viewport holds.
  const int64_t i0 = std::max<int64_t>(0, (int64_t(vp.y1) - y) / h - 1),
                i1 = std::min<int64_t>(rows, (int64_t(vp.y2) - y) / h + 2);
  const int64_t j0 = std::max<int64_t>(0, (int64_t(vp.x1) - x) / w - 1),
                j1 = std::min<int64_t>(columns, (int64_t(vp.x2) - x) / w + 2);
  for (int64_t i = i0; i < i1; ++i)
    for (int64_t j = j0; j < j1; ++j) {
      const int64_t tx = x + j * w, ty = y + i * h;
      if (tx > INT32_MAX || ty > INT32_MAX) break;  // beyond any viewport from here on
      KX_ImageBlt(image, int(tx), int(ty), masked);
    }
}

KXAPI void KXCALL KX_ImageBltTile(int image, int x, int y, int masked) noexcept {
  ImageRef img;
  const SurfaceRef* target = current_surface();
  if (!target || !find_image(image, &img)) return;
  const int w = img.r->size.width, h = img.r->size.height;
  if (w <= 0 || h <= 0) return;
  const Viewport vp = *target->viewport;
  for (int64_t ty = int64_t(y % h) + vp.y1 - h; ty <= vp.y2; ty += h)
    for (int64_t tx = int64_t(x % w) + vp.x1 - w; tx <= vp.x2; tx += w) KX_ImageBlt(image, int(tx), int(ty), masked);
}
