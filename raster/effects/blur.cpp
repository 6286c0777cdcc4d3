// The 3 x 3 box blur with a divisor: sums read from a copy of the viewport, so the result never
// feeds back, and divided through a table.
#include <cstdlib>
#include "effects.h"

using namespace qrix;

namespace {

constexpr int kBlurSums = 2304;  // nine bytes of at most 255 sum to 2295

// t[i] = clamp(trunc(i / divisor), 0, 255), the division in double precision.
void division_table(float divisor, uint8_t (&t)[kBlurSums]) {
  const double d = double(divisor);
  for (int i = 0; i < kBlurSums; ++i) {
    const double q = double(i) / d;
    t[i] = q <= 0 ? 0 : q >= 255 ? 255 : uint8_t(int(q));
  }
}

}  // namespace

// Each byte of each pixel (top byte included) becomes the table value of the sum of its 3 x 3
// neighbourhood, edges repeated at the viewport's border; divisor 0 does nothing.
KXAPI void KXCALL QRIX_FillRect_Blur(SurfaceDesc* desc, float divisor) noexcept {
  if (!desc || divisor == 0 || divisor != divisor) return;
  const int x1 = desc->vpX1, y1 = desc->vpY1;
  const int64_t w64 = int64_t(desc->vpX2) - x1, h64 = int64_t(desc->vpY2) - y1;
  if (w64 < 1 || h64 < 1 || w64 * h64 > int64_t(INT32_MAX) / 4) return;
  const int w = int(w64), h = int(h64);
  if (divisor > 255) divisor = 255;
  if (divisor < -255) divisor = -255;
  // The copy covers the viewport only: w x h RGB values, row y1 first.
  SurfaceDesc* copy = create_image_desc(FMT_XRGB32, 4 * w, w, h);
  if (!copy) return;
  auto* cells = static_cast<uint32_t*>(copy->pixels);
  for (int y = 0; y < h; ++y) QRIX_PeekPixelStrip(desc, x1, x1 + w, y1 + y, reinterpret_cast<int*>(cells + intptr_t(y) * w));
  uint8_t t[kBlurSums];
  division_table(divisor, t);
  map_viewport(desc, [&](int x, int y, uint32_t) {
    const int cx = x - x1, cy = y - y1;
    const int xs[3] = {cx > 0 ? cx - 1 : 0, cx, cx + 1 < w ? cx + 1 : cx};
    const int ys[3] = {cy > 0 ? cy - 1 : 0, cy, cy + 1 < h ? cy + 1 : cy};
    uint32_t lanes[4] = {0, 0, 0, 0};
    for (int j : ys)
      for (int i : xs) {
        const uint32_t c = cells[intptr_t(j) * w + i];
        lanes[0] += c & 0xFF, lanes[1] += (c >> 8) & 0xFF, lanes[2] += (c >> 16) & 0xFF, lanes[3] += c >> 24;
      }
    return uint32_t(t[lanes[0]]) | uint32_t(t[lanes[1]]) << 8 | uint32_t(t[lanes[2]]) << 16 | uint32_t(t[lanes[3]]) << 24;
  });
  destroy_image_desc(copy);
}
