// DirectDraw 7 stand-in: colour fills and rectangle copies (stretched, with a source colour key).
#include <cstring>
#include <vector>
#include "ddraw_internal.h"

namespace kxdd {

namespace {

uint32_t load(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 2: return static_cast<uint32_t>(p[0] | p[1] << 8);
    case 3: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    default: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
  }
}

void store(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Key {
  bool on = false;
  uint32_t lo = 0, hi = 0, mask = 0;
  bool skips(uint32_t v) const { return on && (v & mask) >= lo && (v & mask) <= hi; }
};

void fill(Surface& s, const RECT& r, uint32_t colour) {
  const int bytes = s.format_->bytes;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* p = s.at(r.left, y);
    for (int x = r.left; x < r.right; ++x, p += bytes) store(p, bytes, colour);
  }
}

// Copies src rectangle `sr` onto `dr`, nearest-pixel stretching when the sizes differ. Reads go
// through a private copy when both rectangles lie on the same surface, so overlaps are safe.
void copy(Surface& dst, const RECT& dr, const Surface& src, const RECT& sr, const Key& key) {
  const int bytes = dst.format_->bytes;
  const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  std::vector<uint8_t> snapshot;
  const uint8_t* base = src.at(sr.left, sr.top);
  LONG pitch = src.pitch_;
  if (&dst == &src) {
    snapshot.resize(static_cast<size_t>(sw) * sh * bytes);
    for (int y = 0; y < sh; ++y) std::memcpy(&snapshot[static_cast<size_t>(y) * sw * bytes], base + y * pitch, sw * bytes);
    base = snapshot.data();
    pitch = sw * bytes;
  }
  for (int y = 0; y < dh; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    const uint8_t* row = base + sy * pitch;
    uint8_t* out = dst.at(dr.left, dr.top + y);
    for (int x = 0; x < dw; ++x, out += bytes) {
      const int sx = dw == sw ? x : static_cast<int>(static_cast<int64_t>(x) * sw / dw);
      uint32_t v = load(row + sx * bytes, bytes);
      if (!key.skips(v)) store(out, bytes, v);
    }
  }
}

Key key_of(const Surface& src, const DDCOLORKEY* k) {
  Key key;
  if (!k) return key;
  key.on = true;
  key.mask = src.format_->key_mask;
  key.lo = k->dwColorSpaceLowValue & key.mask;
  key.hi = k->dwColorSpaceHighValue & key.mask;
  return key;
}

}  // namespace

HRESULT Surface::Blt(RECT* dstRect, IDirectDrawSurface7* source, RECT* srcRect, DWORD flags, DDBLTFX* fx) noexcept {
  if (enter(KX_DD_BLT)) return DDERR_GENERIC;
  RECT dr;
  if (!area(dstRect, &dr)) return DDERR_INVALIDRECT;
  if (locked_) return DDERR_SURFACEBUSY;
  if (flags & DDBLT_COLORFILL) {
    if (!fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    fill(*this, dr, fx->dwFillColor);
    return DD_OK;
  }
  if (!source) return DDERR_INVALIDPARAMS;
  auto& src = *static_cast<Surface*>(source);
  RECT sr;
  if (!src.area(srcRect, &sr)) return DDERR_INVALIDRECT;
  if (src.locked_) return DDERR_SURFACEBUSY;
  if (src.format_ != format_) return DDERR_INVALIDPIXELFORMAT;
  const DDCOLORKEY* key = nullptr;
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    if (!fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    key = &fx->ddckSrcColorkey;
  } else if ((flags & DDBLT_KEYSRC) && src.has_key_) {
    key = &src.key_;
  }
  copy(*this, dr, src, sr, key_of(src, key));
  return DD_OK;
}

HRESULT Surface::BltFast(DWORD x, DWORD y, IDirectDrawSurface7* source, RECT* srcRect, DWORD trans) noexcept {
  if (enter(KX_DD_BLTFAST)) return DDERR_GENERIC;
  if (!source) return DDERR_INVALIDPARAMS;
  auto& src = *static_cast<Surface*>(source);
  RECT sr;
  if (!src.area(srcRect, &sr)) return DDERR_INVALIDRECT;
  if (x > static_cast<DWORD>(width_) || y > static_cast<DWORD>(height_)) return DDERR_INVALIDRECT;
  RECT dr{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x) + (sr.right - sr.left),
          static_cast<LONG>(y) + (sr.bottom - sr.top)};
  if (!area(&dr, &dr)) return DDERR_INVALIDRECT;
  if (locked_ || src.locked_) return DDERR_SURFACEBUSY;
  if (src.format_ != format_) return DDERR_INVALIDPIXELFORMAT;
  const bool keyed = (trans & DDBLTFAST_SRCCOLORKEY) && src.has_key_;
  copy(*this, dr, src, sr, key_of(src, keyed ? &src.key_ : nullptr));
  return DD_OK;
}

}  // namespace kxdd
