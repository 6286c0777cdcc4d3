// SSE2 rows of unscaled textures: copies with the mask test (16-bit and 32-bit pairs of equal
// size) and the per-texel alpha blend into 32-bit destinations. Each gives exactly the bytes
// of the per-texel path.
#include <emmintrin.h>
#include <cstring>
#include "texture/fused_paths.h"
#include "texture/samplers.h"

namespace qrix::texel {

// Sixteen bytes of texels written over sixteen of the destination by the copy's mask test.
template <class T, class D, int Test> struct CopyGroup {
  static constexpr bool wide = T::bpp == 4 && D::bpp == 4, narrow = T::code == D::code && T::bpp == 2;
  static constexpr bool exists = wide || narrow;
  static constexpr int tbpp = T::bpp, dbpp = D::bpp;
  __m128i key, keep, fill, bits;

  CopyGroup(const MaskKey& k, uint32_t maskNative) {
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
  }
  void put(uint8_t* p, __m128i sv) const {
    const __m128i c = _mm_and_si128(sv, bits);
    __m128i out = c;
    if constexpr (Test != 0) {
      const __m128i m = narrow ? _mm_cmpeq_epi16(sv, key) : _mm_cmpeq_epi32(_mm_and_si128(sv, keep), key);
      if constexpr (Test == 1) {
        // Mask texels keep the destination: read and written back, without a jump (the edges
        // of a sprite come in every pattern).
        out = _mm_or_si128(_mm_and_si128(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), _mm_andnot_si128(m, c));
      } else {
        out = _mm_or_si128(_mm_and_si128(m, fill), _mm_andnot_si128(m, c));
      }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
  }
  // One texel the per-pixel way (row ends).
  static void one(uint8_t* p, const uint8_t* s, const MaskKey& k, uint32_t maskNative) {
    copy_texel<T, D, Test>(p, s, k, maskNative);
  }
};

// n texels one after another from s (unscaled).
template <class G> inline void unit_row(const G& g, uint8_t* p, const uint8_t* s, int n, const MaskKey& k,
                                        uint32_t maskNative) {
  constexpr int per = 16 / G::tbpp;
  int i = 0;
  for (; i + per <= n; i += per, s += 16, p += 16) g.put(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  for (; i < n; ++i, s += G::tbpp, p += G::dbpp) G::one(p, s, k, maskNative);
}

template <class T, class D, int Test>
bool copy_row_sse2(uint8_t* p, const uint8_t* s, int n, const MaskKey& k, uint32_t maskNative, int rows,
                   int32_t dstPitch, int32_t texPitch) {
  using G = CopyGroup<T, D, Test>;
  if constexpr (!G::exists) {
    return false;
  } else {
    const G g(k, maskNative);
    for (int r = 0; r < rows; ++r, p += dstPitch, s += texPitch) unit_row(g, p, s, n, k, maskNative);
    return true;
  }
}

inline __m128i load32(const uint8_t* s) {
  int32_t v;
  std::memcpy(&v, s, 4);
  return _mm_cvtsi32_si128(v);
}
inline int load16(const uint8_t* s) {
  uint16_t v;
  std::memcpy(&v, s, 2);
  return v;
}

// A walk across rows, the texels gathered into groups by their OffsetWalk offsets.
template <class G>
inline void gather_walk(const G& g, uint8_t* p, int n, const TexView& tv, int32_t u, int32_t v, int32_t du,
                        int32_t dv, const MaskKey& k, uint32_t maskNative) {
  constexpr int per = 16 / G::tbpp;
  const uint8_t* const px = tv.pixels;
  alignas(16) int32_t o[8];
  const auto group = [&](OffsetWalk& w, uint8_t* q) {
    if constexpr (G::narrow) {
      _mm_store_si128(reinterpret_cast<__m128i*>(o), w.next());
      _mm_store_si128(reinterpret_cast<__m128i*>(o + 4), w.next());
      __m128i t = _mm_cvtsi32_si128(load16(px + o[0]));
      t = _mm_insert_epi16(t, load16(px + o[1]), 1);
      t = _mm_insert_epi16(t, load16(px + o[2]), 2);
      t = _mm_insert_epi16(t, load16(px + o[3]), 3);
      t = _mm_insert_epi16(t, load16(px + o[4]), 4);
      t = _mm_insert_epi16(t, load16(px + o[5]), 5);
      t = _mm_insert_epi16(t, load16(px + o[6]), 6);
      t = _mm_insert_epi16(t, load16(px + o[7]), 7);
      g.put(q, t);
    } else {
      _mm_store_si128(reinterpret_cast<__m128i*>(o), w.next());
      const __m128i ab = _mm_unpacklo_epi32(load32(px + o[0]), load32(px + o[1]));
      const __m128i cd = _mm_unpacklo_epi32(load32(px + o[2]), load32(px + o[3]));
      g.put(q, _mm_unpacklo_epi64(ab, cd));
    }
  };
  OffsetWalk w(u, v, du, dv, tv.row_step(), G::tbpp);
  int i = 0;
  for (; i + per <= n; i += per) group(w, p + i * G::dbpp);
  if (i == n) return;
  if (n >= per) {
    // The last group ends at the span's end and overlaps the one before: writing a pixel twice
    // gives what writing it once does (a mask texel keeps what is there either way).
    const uint32_t at = uint32_t(n - per);
    OffsetWalk last(int32_t(uint32_t(u) + uint32_t(du) * at), int32_t(uint32_t(v) + uint32_t(dv) * at), du, dv,
                    tv.row_step(), G::tbpp);
    group(last, p + intptr_t(at) * G::dbpp);
    return;
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(o), w.next());
  _mm_store_si128(reinterpret_cast<__m128i*>(o + 4), w.next());
  for (int j = 0; i < n; ++i, ++j) G::one(p + i * G::dbpp, px + o[j], k, maskNative);
}

template <class T, class D, int Test>
int copy_spans_sse2(const Buffer& dst, const SpanRecord* spans, int count, const TexView& tv, const MaskKey& k,
                    uint32_t maskNative, bool inside) {
  using G = CopyGroup<T, D, Test>;
  const G g(k, maskNative);
  const bool offsets = OffsetWalk::fits(tv);
  const auto texel = [&](uint8_t* q, const uint8_t* s) { G::one(q, s, k, maskNative); };
  for (int i = 0; i < count; ++i) {
    const SpanRecord& s = spans[i];
    const int n = s.xRight - s.xLeft;
    if (n < 1) continue;
    if (!inside && !walk_inside(tv, s.uLeft, s.vLeft, s.uStep, s.vStep, n)) return i;
    uint8_t* p = dst.row(s.y) + intptr_t(s.xLeft) * D::bpp;
    const int32_t u = s.uLeft, v = s.vLeft, du = s.uStep, dv = s.vStep;
    prefetch_span<D::bpp>(dst, spans, i, count);
    if constexpr (G::exists) {
      if (dv == 0 && du == 65536) {
        unit_row(g, p, tv.row(v >> 16) + (u >> 16) * T::bpp, n, k, maskNative);
        continue;
      }
      if (dv != 0 && offsets) {
        gather_walk(g, p, n, tv, u, v, du, dv, k, maskNative);
        continue;
      }
    }
    if (dv != 0 && offsets) walk_offsets(p, n, D::bpp, tv, u, v, du, dv, T::bpp, texel);
    else walk(p, n, D::bpp, tv, u, v, du, dv, T::bpp, texel);
  }
  return count;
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

// Bilinear filtering of four 32-bit neighbours per channel, exactly as lerp_texel: across with
// fx, then down with fy. Each step is one pmaddwd on interleaved (a, b) channel pairs: MMX
// weights a x (255 - f) + b x f, plain ones (b - a) x f (then a + that >> 8, arithmetic: the
// floor the packed-lane form gives).
template <bool Mmx> struct Bilinear {
  static __m128i weights(uint32_t f) {
    return _mm_set1_epi32(int(f << 16 | (Mmx ? 255 - f : (0x10000 - f) & 0xFFFF)));
  }
  // pairs: 16-bit (a, b) per 32-bit lane; the four results as 32-bit lanes.
  static __m128i lerp(__m128i pairs, __m128i w) {
    const __m128i m = _mm_madd_epi16(pairs, w);
    if constexpr (Mmx) return _mm_srli_epi32(m, 8);
    else return _mm_add_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)), _mm_srai_epi32(m, 8));
  }
  // n: (top left, bottom left, top right, bottom right) as 32-bit lanes.
  static uint32_t texel(__m128i n, uint32_t fx, uint32_t fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ab = _mm_unpacklo_epi8(n, _mm_unpackhi_epi64(n, n));  // TL TR, BL BR byte pairs
    const __m128i w = weights(fx);
    const __m128i top = lerp(_mm_unpacklo_epi8(ab, zero), w), bottom = lerp(_mm_unpackhi_epi8(ab, zero), w);
    const __m128i tb = _mm_unpacklo_epi16(_mm_packs_epi32(top, top), _mm_packs_epi32(bottom, bottom));
    const __m128i c = lerp(tb, weights(fy));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(c, c), zero)));
  }
};

template <class F, bool Compress, bool Mmx>
int sample_bilinear_sse2(const TexView& t, const MaskKey& k, int32_t u, int32_t v, int32_t du, int32_t dv, int n,
                         uint32_t* out, Run* runs, int& nruns) {
  static_assert(F::bpp == 4);
  const __m128i rkeep = _mm_set1_epi32(int(k.rkeep)), rkey = _mm_set1_epi32(int(k.reduced & k.rkeep));
  int m = 0, r = 0;
  bool open = false;
  for (int i = 0; i < n; ++i, u = int32_t(uint32_t(u) + uint32_t(du)), v = int32_t(uint32_t(v) + uint32_t(dv))) {
    const int32_t x = t.cx(u), y = t.cy(v);
    const uint8_t* r0 = t.row(y);
    if constexpr (Compress) {
      if (is_mask<F>(F::load(r0 + x * 4), k)) {
        open = false;
        continue;
      }
      if (!open) runs[r++] = {i, 0}, open = true;
      ++runs[r - 1].length;
    }
    const int32_t x1 = x + 1 < t.width ? x + 1 : x, y1 = y + 1 < t.height ? y + 1 : y;
    const uint8_t* r1 = t.row(y1);
    const __m128i left = _mm_unpacklo_epi32(load32(r0 + x * 4), load32(r1 + x * 4));
    const __m128i right = _mm_unpacklo_epi32(load32(r0 + x1 * 4), load32(r1 + x1 * 4));
    __m128i nb = _mm_unpacklo_epi64(left, right);
    // A neighbour of the mask colour counts as 0.
    nb = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(nb, rkeep), rkey), nb);
    out[m++] = Bilinear<Mmx>::texel(nb, (uint32_t(u) >> 8) & 255, (uint32_t(v) >> 8) & 255);
  }
  if constexpr (!Compress) {
    runs[0] = {0, n};
    r = 1;
  }
  nruns = r;
  return m;
}

// Every instantiation the tables name.
#define KX_COPY_PAIR(T, D, Test)                                                                               \
  template bool copy_row_sse2<T, D, Test>(uint8_t*, const uint8_t*, int, const MaskKey&, uint32_t, int, int32_t, \
                                          int32_t);                                                            \
  template int copy_spans_sse2<T, D, Test>(const Buffer&, const SpanRecord*, int, const TexView&, const MaskKey&, \
                                           uint32_t, bool);
#define KX_COPY_DEST(T, D) KX_COPY_PAIR(T, D, 0) KX_COPY_PAIR(T, D, 1) KX_COPY_PAIR(T, D, 2)
#define KX_COPY_TEXTURE(T) \
  KX_COPY_DEST(T, Fmt565) KX_COPY_DEST(T, Fmt555) KX_COPY_DEST(T, FmtRGB24) KX_COPY_DEST(T, FmtXRGB32) KX_COPY_DEST(T, FmtARGB32)
KX_COPY_TEXTURE(Fmt565)
KX_COPY_TEXTURE(Fmt555)
KX_COPY_TEXTURE(FmtRGB24)
KX_COPY_TEXTURE(FmtXRGB32)
KX_COPY_TEXTURE(FmtARGB32)
#undef KX_COPY_TEXTURE
#undef KX_COPY_DEST
#undef KX_COPY_PAIR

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

#define KX_BILINEAR(F)                                                                                       \
  template int sample_bilinear_sse2<F, false, false>(const TexView&, const MaskKey&, int32_t, int32_t, int32_t,   \
                                                     int32_t, int, uint32_t*, Run*, int&);                       \
  template int sample_bilinear_sse2<F, true, false>(const TexView&, const MaskKey&, int32_t, int32_t, int32_t,    \
                                                    int32_t, int, uint32_t*, Run*, int&);                        \
  template int sample_bilinear_sse2<F, false, true>(const TexView&, const MaskKey&, int32_t, int32_t, int32_t,    \
                                                    int32_t, int, uint32_t*, Run*, int&);                        \
  template int sample_bilinear_sse2<F, true, true>(const TexView&, const MaskKey&, int32_t, int32_t, int32_t,     \
                                                   int32_t, int, uint32_t*, Run*, int&);
KX_BILINEAR(FmtXRGB32)
KX_BILINEAR(FmtARGB32)
#undef KX_BILINEAR

}  // namespace qrix::texel
