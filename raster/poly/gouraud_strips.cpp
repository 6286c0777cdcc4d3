// Horizontal and vertical colour ramps, stored plainly in the destination format.
#include <algorithm>
#include <cstring>

#include "core/state.h"
#include "kx_qrix.h"
#include "numeric.h"

namespace {

using qrix::g_raster;

// Channel accumulators in 16.16 at the start colour and their per-pixel steps towards the end.
struct Ramp {
  int32_t r, g, b, dr, dg, db;

  Ramp(uint32_t cs, uint32_t ce, int64_t w)
      : r(int32_t(cs & 0xFF0000)),
        g(int32_t((cs & 0xFF00) << 8)),
        b(int32_t((cs & 0xFF) << 16)),
        dr(int32_t((int64_t(ce & 0xFF0000) - int64_t(cs & 0xFF0000)) / w)),
        dg(int32_t((int64_t(ce & 0xFF00) - int64_t(cs & 0xFF00)) * 256 / w)),
        db(int32_t((int64_t(ce & 0xFF) - int64_t(cs & 0xFF)) * 65536 / w)) {}

  void advance(int32_t k) {
    r = kx::wrap_add(r, kx::wrap_mul(dr, k));
    g = kx::wrap_add(g, kx::wrap_mul(dg, k));
    b = kx::wrap_add(b, kx::wrap_mul(db, k));
  }
  void step() {
    r = kx::wrap_add(r, dr);
    g = kx::wrap_add(g, dg);
    b = kx::wrap_add(b, db);
  }
};

// Writes count pixels from p, stride bytes apart, advancing the ramp after each; each channel
// is reduced to the format's width by dropping low bits.
template <class F>
void store_ramp(uint8_t* p, intptr_t stride, int64_t count, Ramp c) {
  for (; count > 0; --count, p += stride, c.step()) {
    const uint32_t acc[3] = {uint32_t(c.r), uint32_t(c.g), uint32_t(c.b)};
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) v |= ((acc[i] >> 16) & 0xFF) >> (8 - F::bits[i]) << F::shift[i];
    F::store(p, v);
  }
}

void store_ramp(uint8_t* p, intptr_t stride, int64_t count, const Ramp& c, int format) {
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
  Ramp c(cs, ce, w);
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
  Ramp c(cs, ce, h);
  if (ys < vp.y1) {
    c.advance(int32_t(int64_t(vp.y1) - ys));
    ys = vp.y1;
  }
  ye = std::min(ye, vp.y2);
  store_ramp(g_raster.dest.row(ys) + intptr_t(x) * bpp, g_raster.dest.pitch, int64_t(ye) - ys, c,
             g_raster.dest.format);
}
