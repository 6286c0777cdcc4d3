// Lines: the solid line (16.16 stepping), the draw-mode line (18.14 stepping through the pixel
// writer) and the diagnostic 32-bit line. None of them clips.
#include "numeric.h"
#include "pixel.h"
#include "writers.h"

using namespace qrix;
using kx::wrap_add;
using kx::wrap_mul;

namespace {

struct Ends { int xa, ya, xb, yb; };

// Ordered so that xa <= xb (swapped when x1 >= x2); the y values follow their x.
Ends order(int x1, int y1, int x2, int y2) {
  return x1 >= x2 ? Ends{x2, y2, x1, y1} : Ends{x1, y1, x2, y2};
}

// Walks a sloped line with both end points in fixed point of Frac bits, calling put(x, y).
template <int Frac, class Put> void walk(const Ends& e, Put put) {
  const int dx = e.xb - e.xa, dy = e.yb - e.ya;
  const int one = 1 << Frac, half = one >> 1;
  const int ady = dy < 0 ? -dy : dy;
  if (ady >= dx) {
    const int step = dy > 0 ? 1 : -1;
    const int slope = wrap_mul(dy > 0 ? dx : -dx, one) / dy;
    int acc = wrap_add(wrap_mul(e.xa, one), half);
    for (int i = 0, y = e.ya; i <= ady; ++i, y += step, acc = wrap_add(acc, slope)) put(acc >> Frac, y);
  } else {
    const int slope = wrap_mul(dy, one) / dx;
    int acc = wrap_add(wrap_mul(e.ya, one), half);
    for (int x = e.xa; x <= e.xb; ++x, acc = wrap_add(acc, slope)) put(x, acc >> Frac);
  }
}

template <class F> void solid_sloped(const Buffer& b, const Ends& e, uint32_t c) {
  walk<16>(e, [&](int x, int y) { F::store(b.row(y) + x * F::bpp, c); });
}

}  // namespace

// A solid line with both end points (or a draw-mode line when flags carries a mode).
KXAPI void KXCALL QRIX_WriteLine(int x1, int y1, int x2, int y2, int colour, int flags) noexcept {
  const Buffer& b = g_raster.dest;
  const uint32_t c = rgb_to_native(uint32_t(colour), b.format);
  if (flags & DM_MASK) {
    QRIX_WriteDrawModeLine(x1, y1, x2, y2, int(c), flags & DM_MASK);
    return;
  }
  const Ends e = order(x1, y1, x2, y2);
  if (e.ya == e.yb) {
    // Every flags word without mode bits draws solid, as the sloped lines do.
    draw_strip(b, e.ya, e.xa, e.xb + 1, c, DM_SOLID);
    return;
  }
  with_format(b.format, [&](auto f) { solid_sloped<decltype(f)>(b, e, c); });
}

// A line through the pixel writer with a draw mode; horizontal lines omit their right end.
KXAPI void KXCALL QRIX_WriteDrawModeLine(int x1, int y1, int x2, int y2, int nativeColour, int mode) noexcept {
  const Buffer& b = g_raster.dest;
  const Ends e = order(x1, y1, x2, y2);
  if (e.ya == e.yb) {
    draw_strip(b, e.ya, e.xa, e.xb, uint32_t(nativeColour), mode == DM_SOLID_1 ? DM_SOLID : mode);
    return;
  }
  const int alpha = g_raster.inkAlpha;
  const PixelFn put = resolve_pixel(b.format, mode, alpha);
  if (!put) return;
  const int bpp = bytes_per_pixel(b.format);
  walk<14>(e, [&](int x, int y) { put(b.row(y) + x * bpp, uint32_t(nativeColour), alpha); });
}

// Diagnostic line on 32-bit destinations: end points in the colour, the interior marked red
// (steep) or green (shallow).
KXAPI void KXCALL QRIX_WriteLine_32Bit(int x1, int y1, int x2, int y2, int colour, int flags) noexcept {
  const Buffer& b = g_raster.dest;
  if (bytes_per_pixel(b.format) != 4) return;
  auto put = [&](int x, int y, uint32_t c) { FmtXRGB32::store(b.row(y) + x * 4, c); };
  const uint32_t c = uint32_t(colour);
  if (x1 == x2 && y1 == y2) {
    QRIX_Dot(x1, y1, colour, 1);
  } else if (y1 == y2) {
    for (int x = x1 < x2 ? x1 : x2, xe = x1 < x2 ? x2 : x1; x <= xe; ++x) put(x, y1, c);
  } else if (x1 == x2) {
    if (x1 < g_raster.vp.x1 || x1 >= g_raster.vp.x2) return;
    for (int y = y1 < y2 ? y1 : y2, ye = y1 < y2 ? y2 : y1; y <= ye; ++y) put(x1, y, c);
  } else {
    put(x1, y1, c);
    put(x2, y2, c);
    const int adx = x2 > x1 ? x2 - x1 : x1 - x2, ady = y2 > y1 ? y2 - y1 : y1 - y2;
    if (adx <= ady) {
      const int xu = y1 < y2 ? x1 : x2, yu = y1 < y2 ? y1 : y2, xl = y1 < y2 ? x2 : x1;
      const int slope = wrap_mul(xl - xu, 65536) / ady;
      int acc = wrap_mul(xu, 65536);
      for (int y = yu + 1; y < yu + ady; ++y) {
        acc = wrap_add(acc, slope);
        put(acc >> 16, y, 0x00FF0000);
      }
    } else {
      const Ends e = order(x1, y1, x2, y2);
      const int slope = wrap_mul(e.yb - e.ya, 65536) / adx;
      int acc = wrap_mul(e.ya, 65536);
      for (int k = 0; k < adx - 2; ++k) {
        acc = wrap_add(acc, slope);
        put(e.xa + 1 + k, acc >> 16, 0x0000FF00);
      }
    }
  }
}
