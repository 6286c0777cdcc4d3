// Scaling one descriptor's image onto another's: nearest, bilinear and the weighted form.
#include "effects.h"
#include "core/writers.h"

using namespace qrix;

namespace {

constexpr int kNearest = 0, kBilinear = 1, kWeighted = 1111;

// a + floor((b - a) x f / 256) on each of the four bytes.
inline uint32_t lerp_bytes(uint32_t a, uint32_t b, int32_t f) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const int32_t x = int32_t((a >> s) & 0xFF), y = int32_t((b >> s) & 0xFF);
    out |= uint32_t(x + (((y - x) * f) >> 8)) << s;
  }
  return out;
}

// The pixel a peek returns: 0 outside the descriptor's viewport.
inline uint32_t peek(const SurfaceDesc& d, int x, int y) { return uint32_t(QRIX_PeekSurface(const_cast<SurfaceDesc*>(&d), x, y)); }

// The four neighbours of (x0, y0): right and lower ones clamped to the image.
struct Quad {
  int x0, y0, x1, y1;
};
inline Quad neighbours(const SurfaceDesc& s, int x0, int y0) {
  return {x0, y0, x0 + 1 >= s.width ? x0 : x0 + 1, y0 + 1 >= s.height ? y0 : y0 + 1};
}

uint32_t bilinear(const SurfaceDesc& s, const Buffer& b, int32_t u, int32_t v) {
  const Quad q = neighbours(s, u >> 16, v >> 16);
  // Read straight from the source memory: no viewport test.
  const uint32_t p00 = read_pixel_rgb(b, q.x0, q.y0), p10 = read_pixel_rgb(b, q.x1, q.y0);
  const uint32_t p01 = read_pixel_rgb(b, q.x0, q.y1), p11 = read_pixel_rgb(b, q.x1, q.y1);
  if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
  const int32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
  return lerp_bytes(lerp_bytes(p00, p10, fx), lerp_bytes(p01, p11, fx), fy);
}

uint32_t weighted(const SurfaceDesc& s, int32_t u, int32_t v) {
  const Quad q = neighbours(s, u >> 16, v >> 16);
  const uint32_t p00 = peek(s, q.x0, q.y0), p10 = peek(s, q.x1, q.y0), p01 = peek(s, q.x0, q.y1), p11 = peek(s, q.x1, q.y1);
  const int32_t fx = (u >> 8) & 255, fy = (v >> 8) & 255;
  const int32_t a00 = (256 - fx) * (256 - fy), a10 = fx * (256 - fy), a11 = fx * fy;
  const int32_t w00 = a00 >> 8, w10 = a10 >> 8, w11 = a11 >> 8, w01 = (65536 - a00 - a10 - a11) >> 8;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const int32_t c = (int32_t((p00 >> sh) & 0xFF) * w00 + int32_t((p10 >> sh) & 0xFF) * w10 +
                       int32_t((p11 >> sh) & 0xFF) * w11 + int32_t((p01 >> sh) & 0xFF) * w01) >> 8;
    out |= uint32_t(c & 0xFF) << sh;
  }
  return out;
}

}  // namespace

// Every destination pixel from the source at (x, y) x (source size / destination size) in 16.16,
// stored as QRIX_PokeSurface; other filters, and empty images, draw nothing.
KXAPI void KXCALL QRIX_ScaleSurface(SurfaceDesc* src, SurfaceDesc* dst, int filter) noexcept {
  if (!src || !dst || (filter != kNearest && filter != kBilinear && filter != kWeighted)) return;
  if (dst->width < 1 || dst->height < 1 || src->width < 1 || src->height < 1) return;
  // Sizes past 32767 would overflow the 16.16 positions; such images are not scaled.
  if (src->width > 32767 || src->height > 32767) return;
  const int32_t xStep = (src->width * 65536) / dst->width, yStep = (src->height * 65536) / dst->height;
  const Buffer sb = desc_buffer(*src);
  if (filter == kBilinear && bytes_per_pixel(src->type) == 0) return;
  int32_t v = 0;
  for (int y = 0; y < dst->height; ++y, v += yStep) {
    int32_t u = 0;
    for (int x = 0; x < dst->width; ++x, u += xStep) {
      uint32_t c;
      if (filter == kNearest) c = peek(*src, u >> 16, v >> 16);
      else if (filter == kBilinear) c = bilinear(*src, sb, u, v);
      else c = weighted(*src, u, v);
      QRIX_PokeSurface(dst, x, y, int(c));
    }
  }
}
