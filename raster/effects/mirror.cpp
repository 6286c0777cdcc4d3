// Mirroring a rectangle of the destination in place, as exchanges through point and dot.
#include <algorithm>
#include "effects.h"

using namespace qrix;

namespace {

// One exchange: both pixels read as RGB values, each stored (solid) in the other's place. A pair
// with a pixel outside the viewport is left as it is: point would read 0 there and the inside
// pixel would turn black.
template <class F> inline void exchange(uint8_t* a, uint8_t* b) {
  const uint32_t ca = F::to_rgb(F::load(a)), cb = F::to_rgb(F::load(b));
  F::store(a, F::from_rgb(cb));
  F::store(b, F::from_rgb(ca));
}

// Columns x of [x1, x1 + half) whose partner x1 + x2 - 1 - x also lies in [lo, hi).
struct PairRange {
  int64_t from, to;
};
PairRange pairs(int64_t x1, int64_t x2, int64_t lo, int64_t hi) {
  const int64_t half = (x2 - x1) >> 1;  // floor(w / 2); none when w < 2
  const int64_t mirror = x1 + x2 - 1;
  return {std::max({x1, lo, mirror - hi + 1}), std::min({x1 + half, hi, mirror - lo + 1})};
}

}  // namespace

// Mirrors rect {x1, y1, x2, y2} of the destination: horizontally when bit 0 of horizontal is
// set, then vertically when bit 0 of vertical is set; only pairs inside the viewport change.
KXAPI void KXCALL QRIX_MirrorRect(int* rect, int horizontal, int vertical) noexcept {
  if (!rect || !((horizontal | vertical) & 1)) return;
  const int64_t x1 = rect[0], y1 = rect[1], x2 = rect[2], y2 = rect[3];
  const Buffer& b = g_raster.dest;
  const Viewport& vp = g_raster.vp;
  with_format(b.format, [&](auto f) {
    using F = decltype(f);
    if (horizontal & 1) {
      const PairRange xs = pairs(x1, x2, vp.x1, vp.x2);
      const int64_t ya = std::max<int64_t>(y1, vp.y1), yb = std::min<int64_t>(y2, vp.y2);
      for (int64_t y = ya; y < yb; ++y) {
        uint8_t* row = b.row(int(y));
        for (int64_t x = xs.from; x < xs.to; ++x)
          exchange<F>(row + intptr_t(x) * F::bpp, row + intptr_t(x1 + x2 - 1 - x) * F::bpp);
      }
    }
    if (vertical & 1) {
      const PairRange ys = pairs(y1, y2, vp.y1, vp.y2);
      const int64_t xa = std::max<int64_t>(x1, vp.x1), xb = std::min<int64_t>(x2, vp.x2);
      for (int64_t y = ys.from; y < ys.to; ++y) {
        uint8_t *top = b.row(int(y)), *bottom = b.row(int(y1 + y2 - 1 - y));
        for (int64_t x = xa; x < xb; ++x) exchange<F>(top + intptr_t(x) * F::bpp, bottom + intptr_t(x) * F::bpp);
      }
    }
  });
}
