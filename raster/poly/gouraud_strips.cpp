// Horizontal and vertical colour ramps, stored plainly in the destination format.
#include <algorithm>
#include <cstring>

#include "core/gouraud_ramp.h"
#include "core/state.h"
#include "kx_qrix.h"
#include "numeric.h"

namespace {

using qrix::g_raster;
using qrix::GouraudRamp;

// Writes count pixels from p, stride bytes apart, stepping the ramp after each.
template <class F> void store_ramp(uint8_t* p, intptr_t stride, int64_t count, GouraudRamp c) {
  for (; count > 0; --count, p += stride, c.next()) F::store(p, c.native<F>());
}

void store_ramp(uint8_t* p, intptr_t stride, int64_t count, const GouraudRamp& c, int format) {
  kx::with_format(format, [&](auto f) { store_ramp<decltype(f)>(p, stride, count, c); });
}

}  // namespace

// Colour ramp along row y; the end colour itself is never reached.
KXAPI void KXCALL QRIX_HoriGouraudStrip(int x1, int c1, int x2, int c2, int y) noexcept {
  const qrix::Viewport& vp = g_raster.vp;
  const int bpp = qrix::bytes_per_pixel(g_raster.dest.format);
  if (bpp == 0 || y < vp.y1 || y >= vp.y2) return;
  int32_t xs = x1, xe = x2;
  uint32_t cs = uint32_t(c1), ce = uint32_t(c2);
  if (x1 >= x2) {
    std::swap(xs, xe);
    std::swap(cs, ce);
  }
  const int64_t w = int64_t(xe) - xs;
  if (xs > vp.x2 || xe < vp.x1 || w < 1) return;
  GouraudRamp c = GouraudRamp::between(cs, ce, w);
  if (xs < vp.x1) {
    c.advance(int32_t(int64_t(vp.x1) - xs));
    xs = vp.x1;
  }
  xe = std::min(xe, vp.x2);
  store_ramp(g_raster.dest.row(y) + intptr_t(xs) * bpp, bpp, int64_t(xe) - xs, c, g_raster.dest.format);
}

// Colour ramp down column x.
KXAPI void KXCALL QRIX_VertGouraudStrip(int y1, int c1, int y2, int c2, int x) noexcept {
  const qrix::Viewport& vp = g_raster.vp;
  const int bpp = qrix::bytes_per_pixel(g_raster.dest.format);
  if (bpp == 0 || x < vp.x1 || x >= vp.x2) return;
  int32_t ys = y1, ye = y2;
  uint32_t cs = uint32_t(c1), ce = uint32_t(c2);
  if (y1 >= y2) {
    std::swap(ys, ye);
    std::swap(cs, ce);
  }
  const int64_t h = int64_t(ye) - ys;
  if (ys >= vp.y2 || ye < vp.y1 || h < 1) return;
  GouraudRamp c = GouraudRamp::between(cs, ce, h);
  if (ys < vp.y1) {
    c.advance(int32_t(int64_t(vp.y1) - ys));
    ys = vp.y1;
  }
  ye = std::min(ye, vp.y2);
  store_ramp(g_raster.dest.row(ys) + intptr_t(x) * bpp, g_raster.dest.pitch, int64_t(ye) - ys, c,
             g_raster.dest.format);
}
