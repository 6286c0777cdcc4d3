// Points: dots, pixel reads (plain and through the reader table), descriptor peek and poke,
// pixel run lengths and pixel-strip reads.
#include "numeric.h"
#include "pixel.h"
#include "colour.h"
#include "writers.h"

using namespace qrix;

namespace {

Buffer desc_buffer(const SurfaceDesc* d) { return Buffer{static_cast<uint8_t*>(d->pixels), d->pitch, d->type}; }
bool inside_desc(const SurfaceDesc* d, int x, int y) { return d->vpX1 <= x && d->vpY1 <= y && x < d->vpX2 && y < d->vpY2; }

// One RGB pixel stored as it is, converted to the buffer's format.
inline void store_rgb(const Buffer& b, int x, int y, uint32_t rgb) {
  uint8_t* row = b.row(y);
  with_format(b.format, [=](auto f) {
    using F = decltype(f);
    F::store(row + x * F::bpp, F::from_rgb(rgb));
  });
}

void poke(const SurfaceDesc* d, int x, int y, uint32_t c) { store_rgb(desc_buffer(d), x, y, c); }

[[gnu::noinline]] void dot_with_mode(int x, int y, uint32_t rgb, int mode) {
  const Buffer& b = g_raster.dest;
  draw_pixel(b, x, y, rgb_to_native(rgb, b.format), mode);
}

// A dot: solid stores straight to the pixel, other modes through the pixel writer.
inline void dot(int x, int y, uint32_t rgb, int mode) {
  const Buffer& b = g_raster.dest;
  if (kx::is_solid_mode(mode)) store_rgb(b, x, y, rgb);
  else dot_with_mode(x, y, rgb, mode);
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
  if (!kx::is_format(b.format)) return 0;
  // Compared at the format's precision; the top byte only where it is colour.
  const uint32_t mask = with_format(b.format, [](auto f) { return decltype(f)::keepsAlpha ? 0xFFFFFFFFu : 0xFFFFFFu; });
  const uint32_t target = reduce_to_format(uint32_t(colour), b.format) & mask;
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
  with_format(b.format, [=](auto f) { read_strip<decltype(f)>(row + x1 * decltype(f)::bpp, n, out); });
}
