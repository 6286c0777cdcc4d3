// AVX2 forms of the SSE2 rows and walks, for CPUs that have it (the tables choose them at run
// time): copies with the mask test, the walk across rows with gathered 32-bit texels, and the
// per-texel alpha blend into 32-bit destinations. Each gives exactly the bytes of the SSE2 and
// per-texel paths. Only the functions marked KX_AVX2 use AVX2 instructions, so nothing shared
// with the rest of the library is compiled for it.
#include <immintrin.h>
#include "texture/fused_paths.h"

#define KX_AVX2 __attribute__((target("avx2")))

namespace qrix::texel {
namespace {

// Thirty-two bytes of texels written over thirty-two of the destination by the copy's mask test.
template <class T, class D, int Test> struct CopyGroup8 {
  static constexpr bool wide = T::bpp == 4 && D::bpp == 4, narrow = T::code == D::code && T::bpp == 2;
  static constexpr bool exists = wide || narrow;
  __m256i key, keep, fill, bits;

  KX_AVX2 CopyGroup8(const MaskKey& k, uint32_t maskNative) {
    if constexpr (narrow) {
      key = _mm256_set1_epi16(short(k.native));
      keep = _mm256_set1_epi16(-1);
      fill = _mm256_set1_epi16(short(maskNative));
      bits = _mm256_set1_epi16(short(T::code == FMT_555 ? 0x7FFF : 0xFFFF));
    } else {
      keep = _mm256_set1_epi32(int(k.keep));
      key = _mm256_and_si256(_mm256_set1_epi32(int(k.native)), keep);
      fill = _mm256_set1_epi32(int(maskNative));
      bits = _mm256_set1_epi32(-1);
    }
  }
  KX_AVX2 void put(uint8_t* p, __m256i sv) const {
    const __m256i c = _mm256_and_si256(sv, bits);
    __m256i out = c;
    if constexpr (Test != 0) {
      const __m256i m = narrow ? _mm256_cmpeq_epi16(sv, key) : _mm256_cmpeq_epi32(_mm256_and_si256(sv, keep), key);
      const __m256i other = Test == 1 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)) : fill;
      out = _mm256_blendv_epi8(c, other, m);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
  }
};

template <class G, class T, class D, int Test>
KX_AVX2 inline void unit_row8(const G& g, uint8_t* p, const uint8_t* s, int n, const MaskKey& k, uint32_t maskNative) {
  constexpr int per = 32 / T::bpp;
  int i = 0;
  for (; i + per <= n; i += per, s += 32, p += 32) g.put(p, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
  for (; i < n; ++i, s += T::bpp, p += D::bpp) copy_texel<T, D, Test>(p, s, k, maskNative);
}

template <class T, class D, int Test>
KX_AVX2 bool copy_rows8(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, uint32_t maskNative, int rows,
                           int32_t dstPitch, int32_t texPitch) {
  using G = CopyGroup8<T, D, Test>;
  if constexpr (!G::exists) {
    return false;
  } else {
    const G g(k, maskNative);
    for (int r = 0; r < rows; ++r, p += dstPitch, s += texPitch) unit_row8<G, T, D, Test>(g, p, s, n, k, maskNative);
    return true;
  }
}

// Lane j of a walk: (u + j x du) >> 16, (v + j x dv) >> 16 as a 16-bit pair, times (bpp, row
// step) by pmaddwd: the texel offsets of eight pixels (OffsetWalk's numbers).
struct OffsetWalk8 {
  __m256i U, V, dU, dV, mul;
  KX_AVX2 OffsetWalk8(int32_t u, int32_t v, int32_t du, int32_t dv, int32_t rowStep, int tbpp) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    U = _mm256_add_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
    V = _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv)));
    dU = _mm256_set1_epi32(int(uint32_t(du) * 8u));
    dV = _mm256_set1_epi32(int(uint32_t(dv) * 8u));
    mul = _mm256_set1_epi32(int(uint32_t(rowStep) << 16 | uint32_t(tbpp)));
  }
  KX_AVX2 __m256i next() {
    const __m256i xy = _mm256_or_si256(_mm256_srli_epi32(U, 16), _mm256_and_si256(V, _mm256_set1_epi32(int(0xFFFF0000u))));
    U = _mm256_add_epi32(U, dU);
    V = _mm256_add_epi32(V, dV);
    return _mm256_madd_epi16(xy, mul);
  }
};

// The walk's texels of one group: eight 32-bit ones, or sixteen 16-bit ones from two gathers of
// a word each (the upper half, the next texel's, dropped).
template <class G> KX_AVX2 inline __m256i gather8(OffsetWalk8& w, const int* px) {
  if constexpr (G::narrow) {
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i a = _mm256_and_si256(_mm256_i32gather_epi32(px, w.next(), 1), low);
    const __m256i b = _mm256_and_si256(_mm256_i32gather_epi32(px, w.next(), 1), low);
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
  } else {
    return _mm256_i32gather_epi32(px, w.next(), 1);
  }
}

// Unscaled rows as above, walks across rows with each group's texels gathered by their offsets;
// other spans go the SSE2 way. A 16-bit gather reads one texel further on, so spans that reach
// the last texel of the texture (its highest address) go the SSE2 way too.
template <class T, class D, int Test>
KX_AVX2 int copy_spans8(const Buffer& dst, const SpanRecord* spans, int count, const TexView& tv,
                        const MaskKey& k, uint32_t maskNative, bool inside) {
  using G = CopyGroup8<T, D, Test>;
  static_assert(G::exists);
  constexpr int per = 32 / T::bpp;
  const G g(k, maskNative);
  const int32_t step = tv.row_step();
  const bool offsets = OffsetWalk::fits(tv) && (G::wide || step > 0);
  const int* const px = reinterpret_cast<const int*>(tv.pixels);
  for (int i = 0; i < count; ++i) {
    const SpanRecord& s = spans[i];
    const int n = s.xRight - s.xLeft;
    if (n < 1) continue;
    if (!inside && !walk_inside(tv, s.uLeft, s.vLeft, s.uStep, s.vStep, n)) return i;
    uint8_t* p = dst.row(s.y) + intptr_t(s.xLeft) * D::bpp;
    const int32_t u = s.uLeft, v = s.vLeft, du = s.uStep, dv = s.vStep;
    prefetch_span<D::bpp>(dst, spans, i, count);
    if (dv == 0 && du == 65536) {
      unit_row8<G, T, D, Test>(g, p, tv.row(v >> 16) + (u >> 16) * T::bpp, n, k, maskNative);
      continue;
    }
    bool gather = dv != 0 && offsets;
    if (G::narrow && gather) {
      const int32_t ue = int32_t(uint32_t(u) + uint32_t(du) * uint32_t(n - 1));
      const int32_t ve = int32_t(uint32_t(v) + uint32_t(dv) * uint32_t(n - 1));
      const int32_t xm = (u > ue ? u : ue) >> 16, ym = (v > ve ? v : ve) >> 16;
      gather = xm < tv.width - 1 || ym < tv.height - 1;
    }
    if (!gather) {
      copy_spans_sse2<T, D, Test>(dst, &s, 1, tv, k, maskNative, true);
      continue;
    }
    OffsetWalk8 w(u, v, du, dv, step, T::bpp);
    int j = 0;
    for (; j + per <= n; j += per) g.put(p + j * D::bpp, gather8<G>(w, px));
    if (j == n) continue;
    if (n >= per) {
      // The last group ends at the span's end and overlaps the one before: writing a pixel
      // twice gives what writing it once does (a mask texel keeps what is there either way).
      const uint32_t at = uint32_t(n - per);
      OffsetWalk8 last(int32_t(uint32_t(u) + uint32_t(du) * at), int32_t(uint32_t(v) + uint32_t(dv) * at), du, dv,
                       step, T::bpp);
      g.put(p + intptr_t(at) * D::bpp, gather8<G>(last, px));
      continue;
    }
    alignas(32) int32_t off[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(off), w.next());
    _mm256_store_si256(reinterpret_cast<__m256i*>(off + 8), w.next());
    for (int m = 0; j < n; ++j, ++m) copy_texel<T, D, Test>(p + j * D::bpp, tv.pixels + off[m], k, maskNative);
  }
  return count;
}

// (t x a + d x (256 - a)) >> 8 on 16-bit channels.
KX_AVX2 inline __m256i blend8(__m256i t, __m256i d, __m256i a) {
  const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(256), a);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, a), _mm256_mullo_epi16(d, rest)), 8);
}

// The per-texel alpha rows of alpha_row_sse2, eight texels a group, for 32-bit destinations.
template <class D, bool Test>
KX_AVX2 bool alpha_rows8(uint8_t* p0, const uint8_t* s0, int n, const MaskKey& k, int rows, int32_t dstPitch,
                            int32_t texPitch) {
  if constexpr (D::bpp != 4) {
    return false;
  } else {
    using S = AlphaScale<D>;
    static_assert(S::shift == 0);
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1), key = _mm256_set1_epi32(int(k.native));
    const __m256i top = _mm256_set1_epi32(S::copy - 1);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const bool opaqueKey = (k.native >> 24) == 255 && Test;
    constexpr unsigned kAlphas = 0x88888888u;
    for (int r = 0; r < rows; ++r, p0 += dstPitch, s0 += texPitch) {
      uint8_t* p = p0;
      const uint8_t* s = s0;
      int i = 0;
      for (; i + 8 <= n; i += 8, s += 32, p += 32) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const unsigned full = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, ones))) & kAlphas;
        if (full == kAlphas && !opaqueKey) {
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), t);
          continue;
        }
        if ((unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, zero))) & kAlphas) == kAlphas) continue;
        const __m256i a = _mm256_srli_epi32(t, 24);
        __m256i skip = _mm256_cmpeq_epi32(a, zero);
        if constexpr (Test) skip = _mm256_or_si256(skip, _mm256_cmpeq_epi32(t, key));
        const unsigned skipped = unsigned(_mm256_movemask_epi8(skip));
        if (skipped == 0xFFFFFFFFu) continue;
        const __m256i copy = _mm256_cmpgt_epi32(a, top);
        const unsigned copied = unsigned(_mm256_movemask_epi8(copy));
        if (skipped == 0 && copied == 0xFFFFFFFFu) {  // eight opaque texels: the destination is not read
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), t);
          continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i out = t;
        if ((copied | skipped) != 0xFFFFFFFFu) {
          // d + (t - d) x A >> 8 per channel as (t x A + d x (256 - A)) >> 8, within 16 bits.
          const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
          const __m256i alo = _mm256_unpacklo_epi32(a2, a2), ahi = _mm256_unpackhi_epi32(a2, a2);
          const __m256i lo = blend8(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(d, zero), alo);
          const __m256i hi = blend8(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(d, zero), ahi);
          out = _mm256_blendv_epi8(_mm256_and_si256(_mm256_packus_epi16(lo, hi), colour), t, copy);
        }
        if (skipped) out = _mm256_blendv_epi8(out, d, skip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), out);
      }
      for (; i < n; ++i, s += 4, p += 4) {
        const uint32_t raw = FmtARGB32::load(s);
        if (!Test || raw != k.native) alpha_pixel<D>(p, raw);
      }
    }
    return true;
  }
}

}  // namespace

// The entry points (plain code calling the AVX2 functions, which carry their target).
template <class T, class D, int Test>
bool copy_row_avx2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, uint32_t maskNative, int rows,
                   int32_t dstPitch, int32_t texPitch) {
  return copy_rows8<T, D, Test>(p, s, n, k, maskNative, rows, dstPitch, texPitch);
}
template <class T, class D, int Test>
int copy_spans_avx2(const Buffer& dst, const SpanRecord* spans, int count, const TexView& tv, const MaskKey& k,
                    uint32_t maskNative, bool inside) {
  return copy_spans8<T, D, Test>(dst, spans, count, tv, k, maskNative, inside);
}
template <class D, bool Test>
bool alpha_row_avx2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, int rows, int32_t dstPitch,
                    int32_t texPitch) {
  return alpha_rows8<D, Test>(p, s, n, k, rows, dstPitch, texPitch);
}

// Every instantiation the tables name.
#define KX_ROW_PAIR(T, D, Test) \
  template bool copy_row_avx2<T, D, Test>(uint8_t*, const uint8_t*, int, const MaskKey&, uint32_t, int, int32_t, int32_t);
#define KX_ROW_DEST(T, D) KX_ROW_PAIR(T, D, 0) KX_ROW_PAIR(T, D, 1) KX_ROW_PAIR(T, D, 2)
#define KX_ROW_TEXTURE(T) \
  KX_ROW_DEST(T, Fmt565) KX_ROW_DEST(T, Fmt555) KX_ROW_DEST(T, FmtRGB24) KX_ROW_DEST(T, FmtXRGB32) KX_ROW_DEST(T, FmtARGB32)
KX_ROW_TEXTURE(Fmt565)
KX_ROW_TEXTURE(Fmt555)
KX_ROW_TEXTURE(FmtRGB24)
KX_ROW_TEXTURE(FmtXRGB32)
KX_ROW_TEXTURE(FmtARGB32)
#define KX_SPANS_PAIR(T, D, Test)                                                                                 \
  template int copy_spans_avx2<T, D, Test>(const Buffer&, const SpanRecord*, int, const TexView&, const MaskKey&, \
                                           uint32_t, bool);
#define KX_SPANS_DEST(T, D) KX_SPANS_PAIR(T, D, 0) KX_SPANS_PAIR(T, D, 1) KX_SPANS_PAIR(T, D, 2)
KX_SPANS_DEST(Fmt565, Fmt565)
KX_SPANS_DEST(Fmt555, Fmt555)
KX_SPANS_DEST(FmtXRGB32, FmtXRGB32)
KX_SPANS_DEST(FmtXRGB32, FmtARGB32)
KX_SPANS_DEST(FmtARGB32, FmtXRGB32)
KX_SPANS_DEST(FmtARGB32, FmtARGB32)
#define KX_ALPHA_DEST(D)                                                                                \
  template bool alpha_row_avx2<D, false>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t); \
  template bool alpha_row_avx2<D, true>(uint8_t*, const uint8_t*, int, const MaskKey&, int, int32_t, int32_t);
KX_ALPHA_DEST(Fmt565)
KX_ALPHA_DEST(Fmt555)
KX_ALPHA_DEST(FmtRGB24)
KX_ALPHA_DEST(FmtXRGB32)
KX_ALPHA_DEST(FmtARGB32)
#undef KX_ALPHA_DEST
#undef KX_SPANS_DEST
#undef KX_SPANS_PAIR
#undef KX_ROW_TEXTURE
#undef KX_ROW_DEST
#undef KX_ROW_PAIR

}  // namespace qrix::texel
