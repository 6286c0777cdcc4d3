// Scaling one descriptor's image onto another's: nearest, bilinear and the weighted form, as
// per-format row loops (the reads of peek, the stores of poke, without a call per pixel).
#include <emmintrin.h>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include "effects.h"

using namespace qrix;

namespace {

constexpr int kNearest = 0, kBilinear = 1, kWeighted = 1111;

// a + floor((b - a) x f / 256) on each byte is (a (256 - f) + b f) >> 8, which fits an unsigned
// 16-bit lane; top and bottom pairs side by side, then the two rows.
inline uint32_t bilinear(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int fx, int fy) {
  if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
  const __m128i zero = _mm_setzero_si128();
  const __m128i wx = _mm_set_epi16(short(fx), short(fx), short(fx), short(fx), short(256 - fx), short(256 - fx),
                                   short(256 - fx), short(256 - fx));
  const __m128i wy = _mm_set_epi16(short(fy), short(fy), short(fy), short(fy), short(256 - fy), short(256 - fy),
                                   short(256 - fy), short(256 - fy));
  auto pair = [&](uint32_t a, uint32_t b, __m128i w) {
    const __m128i t = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(b), int(a)), zero), w);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 8)), 8);
  };
  const __m128i rows = _mm_unpacklo_epi64(pair(p00, p10, wx), pair(p01, p11, wx));
  const __m128i t = _mm_mullo_epi16(rows, wy);
  const __m128i r = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_si128(t, 8)), 8);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

inline uint32_t weighted(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int fx, int fy) {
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

// The horizontal lerps of one source row for destination columns xa .. xb - 1, two at a time.
template <class S> void lerp_row(const uint8_t* row, int width, int xa, int xb, int32_t xStep, uint32_t* out) {
  auto px = [row](int x) { return S::to_rgb(S::load(row + intptr_t(x) * S::bpp)); };
  const __m128i zero = _mm_setzero_si128();
  int x = xa;
  for (; x + 2 <= xb; x += 2) {
    const int32_t u0 = x * xStep, u1 = u0 + xStep;
    const int a0 = u0 >> 16, a1 = u1 >> 16, b0 = a0 + 1 >= width ? a0 : a0 + 1, b1 = a1 + 1 >= width ? a1 : a1 + 1;
    const short f0 = short((u0 >> 8) & 255), f1 = short((u1 >> 8) & 255);
    const __m128i wa = _mm_set_epi16(short(256 - f1), short(256 - f1), short(256 - f1), short(256 - f1), short(256 - f0),
                                     short(256 - f0), short(256 - f0), short(256 - f0));
    const __m128i wb = _mm_set_epi16(f1, f1, f1, f1, f0, f0, f0, f0);
    const __m128i pa = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(px(a1)), int(px(a0))), zero);
    const __m128i pb = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, int(px(b1)), int(px(b0))), zero);
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(pa, wa), _mm_mullo_epi16(pb, wb)), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (x - xa)), _mm_packus_epi16(r, r));
  }
  for (; x < xb; ++x) {
    const int32_t u = x * xStep, a = u >> 16, b = a + 1 >= width ? a : a + 1;
    out[x - xa] = bilinear(px(a), px(b), px(a), px(b), (u >> 8) & 255, 0);
  }
}

// Bilinear: each source row's horizontal lerps are made once (kept while the destination rows
// share it), then the vertical lerp runs over four pixels at a time; the same bytes as the
// per-pixel form, whose early return for four equal pixels changes no result.
template <class S, class D>
bool scale_bilinear(const SurfaceDesc& src, const SurfaceDesc& dst, int xa, int xb, int ya, int yb, int32_t xStep,
                    int32_t yStep) {
  const int n = xb - xa;
  auto* rows = static_cast<uint32_t*>(std::malloc(size_t(n) * 2 * sizeof(uint32_t) + 16));
  if (!rows) return false;
  uint32_t *top = rows, *bottom = rows + n;
  int haveTop = -1, haveBottom = -1;
  const Buffer sb = desc_buffer(src), db = desc_buffer(dst);
  const __m128i zero = _mm_setzero_si128();
  for (int y = ya; y < yb; ++y) {
    const int32_t v = y * yStep, y0 = v >> 16, y1 = y0 + 1 >= src.height ? y0 : y0 + 1;
    const short fy = short((v >> 8) & 255);
    if (haveTop != y0) {
      if (haveBottom == y0) std::swap(top, bottom), std::swap(haveTop, haveBottom);
      else lerp_row<S>(sb.row(y0), src.width, xa, xb, xStep, top), haveTop = y0;
    }
    if (haveBottom != y1) lerp_row<S>(sb.row(y1), src.width, xa, xb, xStep, bottom), haveBottom = y1;
    const __m128i wt = _mm_set1_epi16(short(256 - fy)), wb = _mm_set1_epi16(fy);
    uint8_t* out = db.row(y) + intptr_t(xa) * D::bpp;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
      auto mix = [&](__m128i p, __m128i q) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p, wt), _mm_mullo_epi16(q, wb)), 8);
      };
      const __m128i r = _mm_packus_epi16(mix(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero)),
                                         mix(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero)));
      if constexpr (D::bpp == 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + intptr_t(i) * 4), r);
      else {
        alignas(16) uint32_t c[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), r);
        for (int k = 0; k < 4; ++k) D::store(out + intptr_t(i + k) * D::bpp, D::from_rgb(c[k]));
      }
    }
    for (; i < n; ++i) D::store(out + intptr_t(i) * D::bpp, D::from_rgb(bilinear(top[i], top[i], bottom[i], bottom[i], 0, fy)));
  }
  std::free(rows);
  return true;
}

template <class S, class D>
void scale(const SurfaceDesc& src, const SurfaceDesc& dst, int filter, int32_t xStep, int32_t yStep) {
  const Buffer sb = desc_buffer(src), db = desc_buffer(dst);
  auto pixel = [&](int x, int y) { return S::to_rgb(S::load(sb.row(y) + intptr_t(x) * S::bpp)); };
  // What QRIX_PeekSurface reads: 0 outside the source's viewport.
  auto peek = [&](int x, int y) {
    return src.vpX1 <= x && src.vpY1 <= y && x < src.vpX2 && y < src.vpY2 ? pixel(x, y) : 0u;
  };
  // Destination pixels outside its viewport are not stored, so their samples are not taken.
  const int xa = std::max(0, dst.vpX1), xb = std::min(dst.width, dst.vpX2);
  const int ya = std::max(0, dst.vpY1), yb = std::min(dst.height, dst.vpY2);
  if (xb <= xa || yb <= ya) return;
  if (filter == kBilinear && scale_bilinear<S, D>(src, dst, xa, xb, ya, yb, xStep, yStep)) return;
  for (int y = ya; y < yb; ++y) {
    const int32_t v = y * yStep, y0 = v >> 16, y1 = y0 + 1 >= src.height ? y0 : y0 + 1, fy = (v >> 8) & 255;
    uint8_t* out = db.row(y);
    for (int x = xa; x < xb; ++x) {
      const int32_t u = x * xStep, x0 = u >> 16, x1 = x0 + 1 >= src.width ? x0 : x0 + 1, fx = (u >> 8) & 255;
      uint32_t c;
      if (filter == kNearest) c = peek(x0, y0);
      else if (filter == kBilinear) c = bilinear(pixel(x0, y0), pixel(x1, y0), pixel(x0, y1), pixel(x1, y1), fx, fy);
      else c = weighted(peek(x0, y0), peek(x1, y0), peek(x0, y1), peek(x1, y1), fx, fy);
      D::store(out + intptr_t(x) * D::bpp, D::from_rgb(c));
    }
  }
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
  with_format(src->type, [&](auto s) {
    with_format(dst->type, [&](auto d) { scale<decltype(s), decltype(d)>(*src, *dst, filter, xStep, yStep); });
  });
}
