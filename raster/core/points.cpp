// Points: dots, pixel reads (plain and through the reader table), descriptor peek and poke,
// pixel run lengths and pixel-strip reads.
#include "numeric.h"
#include "pixel.h"
#include "writers.h"

using namespace qrix;

namespace {

Buffer desc_buffer(const SurfaceDesc* d) { return Buffer{static_cast<uint8_t*>(d->pixels), d->pitch, d->type}; }
bool inside_desc(const SurfaceDesc* d, int x, int y) { return d->vpX1 <= x && d->vpY1 <= y && x < d->vpX2 && y < d->vpY2; }

void poke(const SurfaceDesc* d, int x, int y, uint32_t c) {
  uint8_t* row = desc_buffer(d).row(y);
  switch (d->type) {
    case FMT_565: Fmt565::store(row + x * 2, Fmt565::from_rgb(c)); break;
    case FMT_555: Fmt555::store(row + x * 2, Fmt555::from_rgb(c)); break;
    case FMT_RGB24: FmtRGB24::store(row + x * 3, c); break;
    case FMT_XRGB32: case FMT_ARGB32: FmtXRGB32::store(row + x * 4, c); break;
    default: break;
  }
}

[[gnu::noinline]] void dot_with_mode(int x, int y, uint32_t rgb, int mode) {
  const Buffer& b = g_raster.dest;
  draw_pixel(b, x, y, rgb_to_native(rgb, b.format), mode);
}

// A dot: solid stores straight to the pixel, other modes through the pixel writer.
inline void dot(int x, int y, uint32_t rgb, int mode) {
  const Buffer& b = g_raster.dest;
  if (mode == 1 || mode == 2) {
    uint8_t* row = b.row(y);
    switch (b.format) {
      case FMT_565: Fmt565::store(row + x * 2, Fmt565::from_rgb(rgb)); return;
      case FMT_555: Fmt555::store(row + x * 2, Fmt555::from_rgb(rgb)); return;
      case FMT_RGB24: FmtRGB24::store(row + x * 3, rgb); return;
      case FMT_XRGB32: case FMT_ARGB32: FmtXRGB32::store(row + x * 4, rgb); return;
      default: return;
    }
  }
  dot_with_mode(x, y, rgb, mode);
}

template <class F> void read_strip(const uint8_t* p, int n, int* out) {
  for (int i = 0; i < n; ++i, p += F::bpp) out[i] = int(F::to_rgb(F::load(p)));
}

}  // namespace

// An RGB dot, clipped to the viewport.
KXAPI void KXCALL QRIX_Dot(int x, int y, int colour, int mode) noexcept {
  if (g_raster.vp.inside(x, y)) dot(x, y, uint32_t(colour), mode);
}

// An RGB dot without the viewport test.
KXAPI void KXCALL QRIX_FastDot(int x, int y, int colour, int mode) noexcept { dot(x, y, uint32_t(colour), mode); }

// The RGB value of a destination pixel, 0 outside the viewport.
KXAPI int KXCALL QRIX_Point(int x, int y) noexcept {
  return g_raster.vp.inside(x, y) ? int(read_pixel_rgb(g_raster.dest, x, y)) : 0;
}

// The RGB value of a destination pixel, no viewport test.
KXAPI int KXCALL QRIX_FastPoint(int x, int y) noexcept { return int(read_pixel_rgb(g_raster.dest, x, y)); }

// QRIX_FastPoint through the reader table; 0 for a code outside it or before QRIX_Init_Lib.
KXAPI int KXCALL QRIX_FastPoint_JT(int x, int y) noexcept {
  const Buffer& b = g_raster.dest;
  if (b.format < 0 || b.format > 6 || !g_raster.readers[b.format]) return 0;
  return int(g_raster.readers[b.format](b.row(y), x));
}

// The RGB value of a descriptor's pixel, 0 outside its viewport.
KXAPI int KXCALL QRIX_PeekSurface(SurfaceDesc* desc, int x, int y) noexcept {
  if (!desc || !inside_desc(desc, x, y)) return 0;
  return int(read_pixel_rgb(desc_buffer(desc), x, y));
}

// Stores an RGB colour in a descriptor's pixel inside its viewport.
KXAPI void KXCALL QRIX_PokeSurface(SurfaceDesc* desc, int x, int y, int colour) noexcept {
  if (desc && inside_desc(desc, x, y)) poke(desc, x, y, uint32_t(colour));
}

// Stores an RGB colour in a descriptor's pixel, no viewport test.
KXAPI void KXCALL QRIX_PokeSurfaceNC(SurfaceDesc* desc, int x, int y, int colour) noexcept {
  if (desc) poke(desc, x, y, uint32_t(colour));
}

// Counts matching pixels from (x, y) in steps of (dx, dy) while inside the viewport.
KXAPI int KXCALL QRIX_PixelRunLength(int x, int y, int dx, int dy, int colour) noexcept {
  const Viewport& vp = g_raster.vp;
  const Buffer& b = g_raster.dest;
  if ((dx == 0 && dy == 0) || !vp.inside(x, y)) return 0;
  uint32_t target, mask = 0x00FFFFFF;
  switch (b.format) {
    case FMT_565: target = uint32_t(colour) & 0xF8FCF8; break;
    case FMT_555: target = uint32_t(colour) & 0xF8F8F8; break;
    case FMT_RGB24: case FMT_XRGB32: target = uint32_t(colour) & 0xFFFFFF; break;
    case FMT_ARGB32: target = uint32_t(colour), mask = 0xFFFFFFFF; break;
    default: return 0;
  }
  int count = 0;
  while ((read_pixel_rgb(b, x, y) & mask) == target) {
    ++count;
    x = kx::wrap_add(x, dx);
    y = kx::wrap_add(y, dy);
    if (!vp.inside(x, y)) break;
  }
  return count;
}

// Reads pixels x1 .. x2 - 1 of row y of a descriptor as RGB values; no viewport test.
KXAPI void KXCALL QRIX_PeekPixelStrip(SurfaceDesc* desc, int x1, int x2, int y, int* out) noexcept {
  if (!desc || !out || x2 <= x1) return;
  const Buffer b = desc_buffer(desc);
  const uint8_t* row = b.row(y);
  const int n = x2 - x1;
  switch (b.format) {
    case FMT_565: read_strip<Fmt565>(row + x1 * 2, n, out); break;
    case FMT_555: read_strip<Fmt555>(row + x1 * 2, n, out); break;
    case FMT_RGB24: read_strip<FmtRGB24>(row + x1 * 3, n, out); break;
    case FMT_XRGB32: case FMT_ARGB32: read_strip<FmtXRGB32>(row + x1 * 4, n, out); break;
    default: break;
  }
}
