// DirectDraw 7 stand-in: colour fills and rectangle copies (stretched, with a source colour key).
#include <cstring>
#include <memory>
#include <new>
#include "ddraw_internal.h"

namespace kxdd {

namespace {

// One pixel of B bytes as a little-endian value; the format is resolved once per blit.
template <int B> uint32_t load(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, B);
  return v;
}

template <int B> void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, B); }

struct Key {
  bool on = false;
  uint32_t lo = 0, hi = 0, mask = 0;
  bool skips(uint32_t v) const { return on && (v & mask) >= lo && (v & mask) <= hi; }
};

template <int B> void fill_rows(Surface& s, const RECT& r, uint32_t colour) {
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* p = s.at(r.left, y);
    for (int x = r.left; x < r.right; ++x, p += B) store<B>(p, colour);
  }
}

void fill(Surface& s, const RECT& r, uint32_t colour) {
  switch (s.format_->bytes) {
    case 2: return fill_rows<2>(s, r, colour);
    case 3: return fill_rows<3>(s, r, colour);
    default: return fill_rows<4>(s, r, colour);
  }
}

// Rows of `dst` rectangle `dr` from `base` (source rectangle of sw x sh at `pitch`), nearest-pixel
// stretched when the sizes differ, skipping keyed source pixels.
template <int B>
void copy_rows(Surface& dst, const RECT& dr, const uint8_t* base, LONG pitch, int sw, int sh, const Key& key) {
  const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  for (int y = 0; y < dh; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * sh / dh);
    const uint8_t* row = base + sy * pitch;
    uint8_t* out = dst.at(dr.left, dr.top + y);
    for (int x = 0; x < dw; ++x, out += B) {
      const int sx = dw == sw ? x : static_cast<int>(static_cast<int64_t>(x) * sw / dw);
      const uint32_t v = load<B>(row + sx * B);
      if (!key.skips(v)) store<B>(out, v);
    }
  }
}

// Copies src rectangle `sr` onto `dr`. Reads go through a private copy when both rectangles lie
// on the same surface, so overlaps are safe; false when that copy cannot be allocated.
bool copy(Surface& dst, const RECT& dr, const Surface& src, const RECT& sr, const Key& key) {
  const int bytes = dst.format_->bytes;
  const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  std::unique_ptr<uint8_t[]> snapshot;
  const uint8_t* base = src.at(sr.left, sr.top);
  LONG pitch = src.pitch_;
  if (&dst == &src) {
    snapshot.reset(new (std::nothrow) uint8_t[static_cast<size_t>(sw) * sh * bytes]);
    if (!snapshot) return false;
    for (int y = 0; y < sh; ++y) std::memcpy(&snapshot[static_cast<size_t>(y) * sw * bytes], base + y * pitch, sw * bytes);
    base = snapshot.get();
    pitch = sw * bytes;
  }
  switch (bytes) {
    case 2: copy_rows<2>(dst, dr, base, pitch, sw, sh, key); break;
    case 3: copy_rows<3>(dst, dr, base, pitch, sw, sh, key); break;
    default: copy_rows<4>(dst, dr, base, pitch, sw, sh, key); break;
  }
  return true;
}

// Copies move pixels bit for bit, so they need formats laid out alike: the same one, or the two
// 32-bit ones, whose colour bytes match (the fourth byte, alpha or unused, goes along).
bool copyable(const Format& a, const Format& b) { return &a == &b || (a.bytes == 4 && b.bytes == 4); }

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
  if (!copyable(*src.format_, *format_)) return DDERR_INVALIDPIXELFORMAT;
  const DDCOLORKEY* key = nullptr;
  if (flags & DDBLT_KEYSRCOVERRIDE) {
    if (!fx || fx->dwSize != sizeof(DDBLTFX)) return DDERR_INVALIDPARAMS;
    key = &fx->ddckSrcColorkey;
  } else if ((flags & DDBLT_KEYSRC) && src.has_key_) {
    key = &src.key_;
  }
  return copy(*this, dr, src, sr, key_of(src, key)) ? DD_OK : DDERR_OUTOFMEMORY;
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
  if (!copyable(*src.format_, *format_)) return DDERR_INVALIDPIXELFORMAT;
  const bool keyed = (trans & DDBLTFAST_SRCCOLORKEY) && src.has_key_;
  return copy(*this, dr, src, sr, key_of(src, keyed ? &src.key_ : nullptr)) ? DD_OK : DDERR_OUTOFMEMORY;
}

}  // namespace kxdd
