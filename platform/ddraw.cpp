// DirectDraw 7 stand-in: the DirectDraw object, surface creation, locking, colour keys, release.
#include <cstdlib>
#include <cstring>
#include <new>
#include "ddraw_internal.h"

namespace kxdd {

namespace {

// Creates the display object and its in-memory surfaces, lends out their pixels through locks, and
// translates between format codes and pixel descriptions. A DirectDraw supplies the default size
// and format to CreateSurface, which allocates zeroed pixels and passes them to a Surface that
// keeps its creator alive by a reference. Locking is one flag per surface, which the blits check
// as well. Process-wide counters let a caller make chosen operations fail and see how many
// surfaces live. Both format tables are indexed by code minus one, so their rows must stay in
// step.
constexpr Format kFormats[5] = {
    {1, 2, 0xFFFF}, {2, 2, 0x7FFF}, {3, 3, 0xFFFFFF}, {4, 4, 0xFFFFFF}, {5, 4, 0xFFFFFFFF},
};

// Bit count and masks of each format; 24-bit keeps red at the lowest address.
constexpr DDPIXELFORMAT kDescriptions[5] = {
    {32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0},
    {32, DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {32, DDPF_RGB, 0, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {32, DDPF_RGB, 0, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {32, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
};

constexpr int kMaxSide = 16384;
// A quarter of what the side limit alone would allow at 4 bytes per pixel (16384 x 16384 x 4 is 1
// GiB).
constexpr LONG kMaxBytes = 256 << 20;

}  // namespace

FaultState& faults() {
  static FaultState state;
  return state;
}

bool enter(int op) {
  FaultState& f = faults();
  // Counted before the decision, so a call that is made to fail still shows in the count. With
  // fail_next at 2, the next two calls return true and the third runs normally.
  ++f.calls[op];
  if (f.fail_next[op] <= 0) return false;
  --f.fail_next[op];
  return true;
}

// Returns pointers into the static table, so surfaces of one format share an address; the blit
// code compares those addresses.
const Format* format_of(int code) { return code >= 1 && code <= 5 ? &kFormats[code - 1] : nullptr; }

// ---- DirectDraw object -------------------------------------------------------------------

ULONG DirectDraw::AddRef() noexcept { return ++refs_; }

ULONG DirectDraw::Release() noexcept {
  ULONG left = --refs_;
  // Each surface holds a reference, so after the caller's last Release the object stays until its
  // surfaces are gone too.
  if (left == 0) delete this;
  return left;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* desc) noexcept {
  // The caller must set dwSize beforehand; the memset below wipes it, which is why it is written
  // again.
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = sizeof *desc;
  desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc->dwWidth = width_;
  desc->dwHeight = height_;
  desc->ddpfPixelFormat = kDescriptions[format_->code - 1];
  return DD_OK;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, void* outer) noexcept {
  if (enter(KX_DD_CREATESURFACE)) return DDERR_GENERIC;
  if (!desc || !surface || outer || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS))
    return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  DWORD caps = desc->ddsCaps.dwCaps;
  int width = width_, height = height_;
  // A primary surface takes the display's size and ignores any size in the record; other surfaces
  // must give both sides.
  if (!(caps & DDSCAPS_PRIMARYSURFACE)) {
    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
    width = static_cast<int>(desc->dwWidth);
    height = static_cast<int>(desc->dwHeight);
  }
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return DDERR_INVALIDPARAMS;
  const Format* format = format_;
  if (desc->dwFlags & DDSD_PIXELFORMAT) {
    // An unrecognised description yields code 0, for which format_of returns null.
    format = format_of(KX_DDFormatCode(&desc->ddpfPixelFormat));
    if (!format) return DDERR_INVALIDPIXELFORMAT;
  }
  if (!(caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY))) caps |= DDSCAPS_VIDEOMEMORY;
  // Rows padded beyond the visible width, as drivers do, so callers must honour the pitch.
  LONG pitch = ((width * format->bytes + 15) & ~15) + 16;
  // The pitch of 100 pixels at 3 bytes is 300 rounded up to 304, plus 16, so 320. At the widest
  // 32-bit size the pitch is 65552: 4095 rows pass here and 4096 are refused.
  if (pitch > kMaxBytes / height) return DDERR_OUTOFMEMORY;
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(pitch) * height, 1));
  if (!pixels) return DDERR_OUTOFMEMORY;
  // From here the surface owns the pixels and frees them in its destructor; only when this
  // allocation fails must they be freed by hand.
  auto* s = new (std::nothrow) Surface(this, width, height, *format, caps, pitch, pixels);
  if (!s) {
    std::free(pixels);
    return DDERR_OUTOFMEMORY;
  }
  if (desc->dwFlags & DDSD_CKSRCBLT) {
    s->has_key_ = true;
    s->key_ = desc->ddckCKSrcBlt;
  }
  *surface = s;
  return DD_OK;
}

// ---- Surfaces ----------------------------------------------------------------------------

Surface::Surface(DirectDraw* owner, int width, int height, const Format& format, DWORD caps, LONG pitch,
                 uint8_t* pixels)
    : owner_(owner), width_(width), height_(height), format_(&format), caps_(caps), pitch_(pitch), pixels_(pixels) {
  owner_->AddRef();
  ++faults().live_surfaces;
}

Surface::~Surface() {
  std::free(pixels_);
  --faults().live_surfaces;
  // Comes last because it may drop the final reference and delete the owner.
  owner_->Release();
}

ULONG Surface::AddRef() noexcept { return ++refs_; }

ULONG Surface::Release() noexcept {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

bool Surface::area(const RECT* r, RECT* out) const {
  if (!r) {
    *out = RECT{0, 0, width_, height_};
    return true;
  }
  // Right and bottom are exclusive, so they may equal the width and height; empty or inverted
  // rectangles are refused. On failure nothing is written, and out may be the same object as r, as
  // in BltFast.
  if (r->left < 0 || r->top < 0 || r->right > width_ || r->bottom > height_ || r->left >= r->right ||
      r->top >= r->bottom)
    return false;
  *out = *r;
  return true;
}

void Surface::describe(DDSURFACEDESC2* desc) const {
  std::memset(desc, 0, sizeof *desc);
  desc->dwSize = sizeof *desc;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc->dwWidth = width_;
  desc->dwHeight = height_;
  desc->lPitch = pitch_;
  desc->ddpfPixelFormat = kDescriptions[format_->code - 1];
  desc->ddsCaps.dwCaps = caps_;
  // The key flag is set only when a key exists, so callers can tell a key of zero from none.
  if (has_key_) {
    desc->dwFlags |= DDSD_CKSRCBLT;
    desc->ddckCKSrcBlt = key_;
  }
}

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) noexcept {
  if (enter(KX_DD_LOCK)) return DDERR_GENERIC;
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  RECT r;
  if (!area(rect, &r)) return DDERR_INVALIDRECT;
  // One lock covers the whole surface, so a second is refused even for a separate rectangle.
  if (locked_) return DDERR_SURFACEBUSY;
  describe(desc);
  desc->dwFlags |= DDSD_LPSURFACE;
  // Points at the rectangle's first pixel, while the pitch stays that of the whole surface. With
  // 2-byte pixels and pitch 224, left 10 and top 2 give offset 2 * 224 + 10 * 2 = 468.
  desc->lpSurface = at(r.left, r.top);
  locked_ = true;
  return DD_OK;
}

HRESULT Surface::Unlock(RECT*) noexcept {
  // An injected failure returns before the flag changes, so the surface stays locked and Unlock
  // can be tried again.
  if (enter(KX_DD_UNLOCK)) return DDERR_GENERIC;
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, DDCOLORKEY* key) noexcept {
  if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;
  // A null key removes the current one.
  has_key_ = key != nullptr;
  key_ = key ? *key : DDCOLORKEY{};
  return DD_OK;
}

HRESULT Surface::GetColorKey(DWORD flags, DDCOLORKEY* key) noexcept {
  if (flags != DDCKEY_SRCBLT || !key) return DDERR_INVALIDPARAMS;
  if (!has_key_) return DDERR_NOCOLORKEY;
  *key = key_;
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* desc) noexcept {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  describe(desc);
  return DD_OK;
}

}  // namespace kxdd

using namespace kxdd;

KXAPI IDirectDraw7* KXCALL KX_CreateDirectDraw(int width, int height, int format) noexcept {
  const Format* f = format_of(format);
  if (!f || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  return new (std::nothrow) DirectDraw(width, height, *f);
}

KXAPI int KXCALL KX_DDDescribeFormat(int format, DDPIXELFORMAT* out) noexcept {
  if (!format_of(format) || !out) return -1;
  *out = kDescriptions[format - 1];
  return 0;
}

KXAPI int KXCALL KX_DDFormatCode(const DDPIXELFORMAT* f) noexcept {
  if (!f || (f->dwFlags & (DDPF_FOURCC | DDPF_LUMINANCE | DDPF_BUMPLUMINANCE | DDPF_BUMPDUDV)) || !(f->dwFlags & DDPF_RGB))
    return 0;
  // Bit count and colour masks must match exactly, and so must the presence of alpha; the alpha
  // mask counts only where the row has alpha. 16 bits with masks 0x7C00, 0x03E0 and 0x001F give
  // code 2, while 32 bits with red and blue swapped match no row and give 0.
  for (const DDPIXELFORMAT& d : kDescriptions)
    if (f->dwRGBBitCount == d.dwRGBBitCount && f->dwRBitMask == d.dwRBitMask && f->dwGBitMask == d.dwGBitMask &&
        f->dwBBitMask == d.dwBBitMask && (f->dwFlags & DDPF_ALPHAPIXELS) == (d.dwFlags & DDPF_ALPHAPIXELS) &&
        (!(d.dwFlags & DDPF_ALPHAPIXELS) || f->dwRGBAlphaBitMask == d.dwRGBAlphaBitMask))
      return static_cast<int>(&d - kDescriptions) + 1;
  return 0;
}

KXAPI int KXCALL KX_DDSurfaceIsLocked(IDirectDrawSurface7* surface) noexcept {
  return surface && static_cast<Surface*>(surface)->locked_ ? 1 : 0;
}

KXAPI void KXCALL KX_DDFailNext(int op, int count) noexcept {
  // Replaces the pending count instead of adding to it; zero or less cancels it.
  if (op >= 0 && op < KX_DD_OPS) faults().fail_next[op] = count > 0 ? count : 0;
}

KXAPI int KXCALL KX_DDCallCount(int op) noexcept { return op >= 0 && op < KX_DD_OPS ? faults().calls[op] : 0; }

KXAPI int KXCALL KX_DDLiveSurfaces(void) noexcept { return faults().live_surfaces; }
