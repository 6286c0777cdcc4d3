// SSE2 rows of unscaled textures: copies with the mask test (16-bit and 32-bit pairs of equal
// size) and the per-texel alpha blend into 32-bit destinations. Each gives exactly the bytes
// of the per-texel path.
#include <emmintrin.h>
#include "texture/fused_paths.h"

namespace qrix::texel {

template <class T, class D, int Test>
bool copy_row_sse2(uint8_t* p0, const uint8_t* s0, int n, const MaskKey& k, uint32_t maskNative, int rows,
                   int32_t dstPitch, int32_t texPitch) {
  constexpr bool wide = T::bpp == 4 && D::bpp == 4, narrow = T::code == D::code && T::bpp == 2;
  if constexpr (!wide && !narrow) {
    return false;
  } else {
    constexpr int per = 16 / T::bpp;
    __m128i key, keep, fill, bits;
    if constexpr (narrow) {
      key = _mm_set1_epi16(short(k.native));
      keep = _mm_set1_epi16(-1);
      fill = _mm_set1_epi16(short(maskNative));
      bits = _mm_set1_epi16(short(T::code == FMT_555 ? 0x7FFF : 0xFFFF));
    } else {
      keep = _mm_set1_epi32(int(k.keep));
      key = _mm_and_si128(_mm_set1_epi32(int(k.native)), keep);
      fill = _mm_set1_epi32(int(maskNative));
      bits = _mm_set1_epi32(-1);
    }
    for (int r = 0; r < rows; ++r, p0 += dstPitch, s0 += texPitch) {
      uint8_t* p = p0;
      const uint8_t* s = s0;
      int i = 0;
      for (; i + per <= n; i += per, s += 16, p += 16) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i c = _mm_and_si128(sv, bits);
        __m128i out = c;
        if constexpr (Test != 0) {
          const __m128i m = narrow ? _mm_cmpeq_epi16(sv, key) : _mm_cmpeq_epi32(_mm_and_si128(sv, keep), key);
          if constexpr (Test == 1) {
            const int mm = _mm_movemask_epi8(m);
            if (mm == 0xFFFF) continue;  // all mask texels: the destination is neither read nor written
            if (mm) out = _mm_or_si128(_mm_and_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), _mm_andnot_si128(m, c));
          } else {
            out = _mm_or_si128(_mm_and_si128(m, fill), _mm_andnot_si128(m, c));
          }
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
      }
      for (; i < n; ++i, s += T::bpp, p += D::bpp) {
        const uint32_t raw = T::load(s);
        if (Test == 0 || ((raw ^ k.native) & k.keep) != 0) D::store(p, convert<T, D>(raw));
        else if (Test == 2) D::store(p, maskNative);
      }
    }
    return true;
  }
}

// 32-bit destinations: d + (t - d) x A >> 8 per channel as (t x A + d x (256 - A)) >> 8, which
// never leaves 16 bits. 16-bit ones: groups of four wholly transparent or wholly opaque texels
// at once, the others per pixel. Sprites are mostly such groups.
template <class D, bool Test>
bool alpha_row_sse2(uint8_t* p0, const uint8_t* s0, int n, const MaskKey& k, int rows, int32_t dstPitch,
                    int32_t texPitch) {
  if constexpr (D::bpp == 3) {
    return false;
  } else {
    using S = AlphaScale<D>;
    const __m128i zero = _mm_setzero_si128(), key = _mm_set1_epi32(int(k.native));
    const __m128i top = _mm_set1_epi32(S::copy - 1);
    // Quick tests on the alpha bytes first: four of alpha 255 are copied (unless the mask colour
    // itself has alpha 255 and could be among them), four of alpha 0 left.
    const bool opaqueKey = (k.native >> 24) == 255 && Test;
    const __m128i ones = _mm_set1_epi32(-1);
    for (int r = 0; r < rows; ++r, p0 += dstPitch, s0 += texPitch) {
      uint8_t* p = p0;
      const uint8_t* s = s0;
      int i = 0;
      for (; i + 4 <= n; i += 4, s += 16, p += 4 * D::bpp) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const int full = _mm_movemask_epi8(_mm_cmpeq_epi8(t, ones)) & 0x8888;
        if (full == 0x8888 && !opaqueKey) {
          if constexpr (D::bpp == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), t);
            continue;
          }
        }
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(t, zero)) & 0x8888) == 0x8888) continue;
        const __m128i a = _mm_srli_epi32(t, 24 + S::shift);
        __m128i skip = _mm_cmpeq_epi32(_mm_srli_epi32(t, 24), zero);
        if constexpr (Test) skip = _mm_or_si128(skip, _mm_cmpeq_epi32(t, key));
        const int skipped = _mm_movemask_epi8(skip);
        if (skipped == 0xFFFF) continue;
        const __m128i copy = _mm_cmpgt_epi32(a, top);
        if constexpr (D::bpp == 4) {
          const int copied = _mm_movemask_epi8(copy);
          if (skipped == 0 && copied == 0xFFFF) {  // four opaque texels: the destination is not read
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), t);
            continue;
          }
          const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
          __m128i out = t;
          if ((copied | skipped) != 0xFFFF) {  // some texel to blend (sprite edges are mostly 0 next to 255)
            const __m128i n256 = _mm_set1_epi16(256);
            const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
            const __m128i alo = _mm_unpacklo_epi32(a2, a2), ahi = _mm_unpackhi_epi32(a2, a2);
            auto blend = [&](__m128i tv, __m128i dv, __m128i av) {
              return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(tv, av), _mm_mullo_epi16(dv, _mm_sub_epi16(n256, av))), 8);
            };
            const __m128i lo = blend(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(d, zero), alo);
            const __m128i hi = blend(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(d, zero), ahi);
            out = _mm_and_si128(_mm_packus_epi16(lo, hi), _mm_set1_epi32(0x00FFFFFF));
            out = _mm_or_si128(_mm_and_si128(copy, t), _mm_andnot_si128(copy, out));
          }
          if (skipped) out = _mm_or_si128(_mm_and_si128(skip, d), _mm_andnot_si128(skip, out));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
        } else {
          if (skipped == 0 && _mm_movemask_epi8(copy) == 0xFFFF) {
            // Four opaque texels packed to 16 bits (sign-extended so the signed pack keeps them).
            const bool g6 = D::bits[1] == 6;
            const __m128i r = _mm_and_si128(_mm_srli_epi32(t, g6 ? 8 : 9), _mm_set1_epi32(g6 ? 0xF800 : 0x7C00));
            const __m128i g = _mm_and_si128(_mm_srli_epi32(t, g6 ? 5 : 6), _mm_set1_epi32(g6 ? 0x7E0 : 0x3E0));
            const __m128i b = _mm_and_si128(_mm_srli_epi32(t, 3), _mm_set1_epi32(0x1F));
            const __m128i c = _mm_or_si128(_mm_or_si128(r, g), b);
            const __m128i c16 = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(c, 16), 16), zero);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), c16);
            continue;
          }
          for (int j = 0; j < 4; ++j) {
            const uint32_t raw = FmtARGB32::load(s + 4 * j);
            if (!Test || raw != k.native) alpha_pixel<D>(p + j * D::bpp, raw);
          }
        }
      }
      for (; i < n; ++i, s += 4, p += D::bpp) {
        const uint32_t raw = FmtARGB32::load(s);
        if (!Test || raw != k.native) alpha_pixel<D>(p, raw);
      }
    }
    return true;
  }
}

// Every instantiation the tables name.
#define KX_COPY_ROW_ARGS uint8_t*, const uint8_t*, int, const MaskKey&, uint32_t, int, int32_t, int32_t
#define KX_TEXEL_COPY_ROWS(T) \
  template bool copy_row_sse2<T, Fmt565, 0>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, Fmt565, 1>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, Fmt565, 2>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, Fmt555, 0>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, Fmt555, 1>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, Fmt555, 2>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtRGB24, 0>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtRGB24, 1>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtRGB24, 2>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtXRGB32, 0>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtXRGB32, 1>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtXRGB32, 2>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtARGB32, 0>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtARGB32, 1>(KX_COPY_ROW_ARGS); \
  template bool copy_row_sse2<T, FmtARGB32, 2>(KX_COPY_ROW_ARGS);
KX_TEXEL_COPY_ROWS(Fmt565)
KX_TEXEL_COPY_ROWS(Fmt555)
KX_TEXEL_COPY_ROWS(FmtRGB24)
KX_TEXEL_COPY_ROWS(FmtXRGB32)
KX_TEXEL_COPY_ROWS(FmtARGB32)
#undef KX_TEXEL_COPY_ROWS
#undef KX_COPY_ROW_ARGS

template bool alpha_row_sse2<Fmt565, false>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<Fmt565, true>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<Fmt555, false>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<Fmt555, true>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<FmtRGB24, false>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<FmtRGB24, true>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<FmtXRGB32, false>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<FmtXRGB32, true>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<FmtARGB32, false>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
template bool alpha_row_sse2<FmtARGB32, true>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);

}  // namespace qrix::texel
