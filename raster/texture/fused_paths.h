// Copy and per-texel alpha straight from texture to destination, for records without effects
// or filtering: the same pixels as sampling into the line buffer and writing it out.
#pragma once
#include <emmintrin.h>
#include <cstdint>
#include "core/state.h"
#include "texture/output_writers.h"
#include "texture/texel_format.h"

namespace qrix::texel {

// Writes n texels straight to the destination (nearest texel, no effects, the walk inside the
// texture): a copy where test 0 copies every texel, 1 skips mask texels, 2 writes the mask
// colour in their place; or the per-texel alpha blend, test 1 skipping mask texels. rows > 1:
// as many rows of the same walk, each one destination pitch and one texture row further on.
using FusedFn = void (*)(uint8_t* p, int n, const TexView& t, int32_t u, int32_t v, int32_t du, int32_t dv,
                         const MaskKey& k, uint32_t maskNative, int rows, int32_t dstPitch);

// The same over a list of spans, one set-up for all: returns how many spans from the first it
// drew, stopping before one whose walk would leave the texture (every span's walk is inside
// when inside is true).
using FusedSpansFn = int (*)(const Buffer& dst, const SpanRecord* spans, int count, const TexView& t,
                             const MaskKey& k, uint32_t maskNative, bool inside);

// A texel packed for the destination: 16-bit fields from the top bits, 32-bit words whole. Equal
// formats (and 32-bit to 32-bit) are the identity, 5-5-5 less its unused bit.
template <class T, class D> inline uint32_t convert(uint32_t raw) {
  if constexpr (T::code == FMT_555 && D::code == FMT_555) return raw & 0x7FFF;
  else if constexpr (T::code == D::code || (T::bpp == 4 && D::bpp == 4)) return raw;
  else return D::from_rgb(T::to_rgb(raw));
}

// SSE2 rows for the unit walk of unscaled textures (texels one after another); false where the
// pair of formats has none, and the caller goes on per texel. rows rows of n, each the next
// destination and texture row.
template <class T, class D, int Test>
bool copy_row_sse2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, uint32_t maskNative, int rows,
                   int32_t dstPitch, int32_t texPitch);
template <class D, bool Test>
bool alpha_row_sse2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, int rows, int32_t dstPitch,
                    int32_t texPitch);

// The walk in one of two forms: along one texture row (vStep 0), or across rows.
template <class Texel>
inline void walk(uint8_t* p, int n, int bpp, const TexView& tv, int32_t u, int32_t v, int32_t du, int32_t dv,
                 int tbpp, Texel texel) {
  const uint8_t* const px = tv.pixels;
  if (dv == 0) {
    const uint8_t* row = tv.row(v >> 16);
    for (int i = 0; i < n; ++i, p += bpp, u = int32_t(uint32_t(u) + uint32_t(du))) texel(p, row + (u >> 16) * tbpp);
    return;
  }
  uint8_t* const end = p + intptr_t(n) * bpp;
  if (const int32_t shift = tv.shift) {
    for (; p != end; p += bpp, u = int32_t(uint32_t(u) + uint32_t(du)), v = int32_t(uint32_t(v) + uint32_t(dv)))
      texel(p, px + (intptr_t(v >> 16) << shift) + (u >> 16) * tbpp);
    return;
  }
  const int32_t pitch = tv.pitch;
  for (; p != end; p += bpp, u = int32_t(uint32_t(u) + uint32_t(du)), v = int32_t(uint32_t(v) + uint32_t(dv)))
    texel(p, px + intptr_t(v >> 16) * pitch + (u >> 16) * tbpp);
}

// Texel byte offsets of a walk across rows, four pixels at a time: (u >> 16) x bpp + (v >> 16) x
// row step as one pmaddwd of 16-bit pairs, the same numbers the per-pixel form computes while the
// coordinates stay inside a texture of at most 32767 x 32767 and the row step fits 16 signed bits.
struct OffsetWalk {
  __m128i U, V, dU, dV, mul;

  static bool fits(const TexView& tv) {
    const int32_t step = tv.row_step();
    return tv.width <= 32767 && tv.height <= 32767 && step >= -32768 && step <= 32767;
  }
  OffsetWalk(int32_t u, int32_t v, int32_t du, int32_t dv, int32_t rowStep, int tbpp) {
    const uint32_t uu = uint32_t(u), vv = uint32_t(v), a = uint32_t(du), b = uint32_t(dv);
    U = _mm_setr_epi32(int(uu), int(uu + a), int(uu + 2 * a), int(uu + 3 * a));
    V = _mm_setr_epi32(int(vv), int(vv + b), int(vv + 2 * b), int(vv + 3 * b));
    dU = _mm_set1_epi32(int(4 * a));
    dV = _mm_set1_epi32(int(4 * b));
    mul = _mm_set1_epi32(int(uint32_t(rowStep) << 16 | uint32_t(tbpp)));
  }
  // The next four offsets.
  __m128i next() {
    const __m128i xy = _mm_or_si128(_mm_srli_epi32(U, 16), _mm_and_si128(V, _mm_set1_epi32(int(0xFFFF0000u))));
    U = _mm_add_epi32(U, dU);
    V = _mm_add_epi32(V, dV);
    return _mm_madd_epi16(xy, mul);
  }
};

// The walk with its texel addresses from OffsetWalk (the caller has checked fits()).
template <class Texel>
inline void walk_offsets(uint8_t* p, int n, int bpp, const TexView& tv, int32_t u, int32_t v, int32_t du,
                         int32_t dv, int tbpp, Texel texel) {
  const uint8_t* const px = tv.pixels;
  OffsetWalk w(u, v, du, dv, tv.row_step(), tbpp);
  alignas(16) int32_t o[4];
  int i = 0;
  for (; i + 4 <= n; i += 4, p += 4 * bpp) {
    _mm_store_si128(reinterpret_cast<__m128i*>(o), w.next());
    texel(p, px + o[0]);
    texel(p + bpp, px + o[1]);
    texel(p + 2 * bpp, px + o[2]);
    texel(p + 3 * bpp, px + o[3]);
  }
  if (i < n) {
    _mm_store_si128(reinterpret_cast<__m128i*>(o), w.next());
    for (int j = 0; i < n; ++i, ++j, p += bpp) texel(p, px + o[j]);
  }
}

// The destination of the span after next on its way into the cache (each span is a new row).
template <int Bpp> inline void prefetch_span(const Buffer& dst, const SpanRecord* spans, int i, int count) {
  if (i + 2 >= count) return;
  const SpanRecord& a = spans[i + 2];
  const uint8_t* q = dst.row(a.y) + intptr_t(a.xLeft) * Bpp;
  for (int b = 0; b < (a.xRight - a.xLeft) * Bpp; b += 64) _mm_prefetch(reinterpret_cast<const char*>(q + b), _MM_HINT_T0);
}

// The copy over a list of spans (a FusedSpansFn): SSE2 rows for unscaled spans, walks across
// rows with OffsetWalk, the texels gathered into SSE2 groups where the pair has copy rows.
template <class T, class D, int Test>
int copy_spans_sse2(const Buffer& dst, const SpanRecord* spans, int count, const TexView& tv, const MaskKey& k,
                    uint32_t maskNative, bool inside);

// The same rows and walks with AVX2 (32-bit pairs and 16-bit pairs of one format), for
// CPUs that have it: false where a pair has none.
template <class T, class D, int Test>
bool copy_row_avx2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, uint32_t maskNative, int rows,
                   int32_t dstPitch, int32_t texPitch);
template <class D, bool Test>
bool alpha_row_avx2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, int rows, int32_t dstPitch,
                    int32_t texPitch);
template <class T, class D, int Test>
int copy_spans_avx2(const Buffer& dst, const SpanRecord* spans, int count, const TexView& tv, const MaskKey& k,
                    uint32_t maskNative, bool inside);

// Kernel levels: the plain per-texel loops, SSE2 (the build's baseline), AVX2 (chosen at run time).
enum Level { kPlain = 0, kSse2 = 1, kAvx2 = 2 };

// One texel of the copy: test 0 copies, 1 leaves mask texels, 2 writes the mask colour for them.
template <class T, class D, int Test>
inline void copy_texel(uint8_t* q, const uint8_t* s, const MaskKey& k, uint32_t maskNative) {
  const uint32_t raw = T::load(s);
  if constexpr (Test == 0) {
    D::store(q, convert<T, D>(raw));
  } else {
    // Both outcomes stored, the one chosen without a jump: mask texels come in patches.
    const bool mask = ((raw ^ k.native) & k.keep) == 0;
    D::store(q, mask ? (Test == 2 ? maskNative : D::load(q)) : convert<T, D>(raw));
  }
}

template <class T, class D, int Test, int L>
void fused_copy(uint8_t* p, int n, const TexView& tv, int32_t u, int32_t v, int32_t du, int32_t dv, const MaskKey& k,
                uint32_t maskNative, int rows, int32_t dstPitch) {
  if constexpr (L > kPlain) {
    if (dv == 0 && du == 65536) {
      const uint8_t* s = tv.row(v >> 16) + (u >> 16) * T::bpp;
      if (L == kAvx2 && copy_row_avx2<T, D, Test>(p, s, n, k, maskNative, rows, dstPitch, tv.row_step())) return;
      if (copy_row_sse2<T, D, Test>(p, s, n, k, maskNative, rows, dstPitch, tv.row_step())) return;
    }
  }
  const auto texel = [&k, maskNative](uint8_t* q, const uint8_t* s) { copy_texel<T, D, Test>(q, s, k, maskNative); };
  for (int r = 0; r < rows; ++r, p += dstPitch, v = int32_t(uint32_t(v) + 65536u))
    walk(p, n, D::bpp, tv, u, v, du, dv, T::bpp, texel);
}

template <class D, bool Test, int L>
void fused_alpha(uint8_t* p, int n, const TexView& tv, int32_t u, int32_t v, int32_t du, int32_t dv, const MaskKey& k,
                 uint32_t, int rows, int32_t dstPitch) {
  if constexpr (L > kPlain) {
    if (dv == 0 && du == 65536) {
      const uint8_t* s = tv.row(v >> 16) + (u >> 16) * 4;
      if (L == kAvx2 && alpha_row_avx2<D, Test>(p, s, n, k, rows, dstPitch, tv.row_step())) return;
      if (alpha_row_sse2<D, Test>(p, s, n, k, rows, dstPitch, tv.row_step())) return;
    }
  }
  const uint32_t key = k.native;
  const auto texel = [=](uint8_t* q, const uint8_t* s) {
    const uint32_t raw = FmtARGB32::load(s);
    if (!Test || raw != key) alpha_pixel<D>(q, raw);
  };
  if constexpr (L > kPlain) {
    if (dv != 0 && OffsetWalk::fits(tv)) {
      for (int r = 0; r < rows; ++r, p += dstPitch, v = int32_t(uint32_t(v) + 65536u))
        walk_offsets(p, n, D::bpp, tv, u, v, du, dv, 4, texel);
      return;
    }
  }
  for (int r = 0; r < rows; ++r, p += dstPitch, v = int32_t(uint32_t(v) + 65536u))
    walk(p, n, D::bpp, tv, u, v, du, dv, 4, texel);
}

}  // namespace qrix::texel

namespace qrix::texel {

// A FusedFn over a list of spans, one call a span.
template <int Bpp, FusedFn F>
int fused_spans(const Buffer& dst, const SpanRecord* spans, int count, const TexView& tv, const MaskKey& k,
                uint32_t maskNative, bool inside) {
  for (int i = 0; i < count; ++i) {
    const SpanRecord& s = spans[i];
    const int w = s.xRight - s.xLeft;
    if (w < 1) continue;
    if (!inside && !walk_inside(tv, s.uLeft, s.vLeft, s.uStep, s.vStep, w)) return i;
    F(dst.row(s.y) + intptr_t(s.xLeft) * Bpp, w, tv, s.uLeft, s.vLeft, s.uStep, s.vStep, k, maskNative, 1, 0);
  }
  return count;
}

}  // namespace qrix::texel
