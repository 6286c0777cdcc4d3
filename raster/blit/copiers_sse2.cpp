// SSE2 copier rows: masked same-format copies, 16-bit to and from XRGB32, 24-bit to XRGB32
// and ARGB32 over XRGB32. Each writes exactly the bytes of its one-pixel row.
#include <emmintrin.h>
#include <cstring>
#include <type_traits>
#include "blit.h"
#include "core/pixel.h"

namespace qrix {
namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Lanes where sel is all ones take a, the others b.
inline __m128i select(__m128i sel, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(sel, a), _mm_andnot_si128(sel, b));
}

// 16-bit fields to the 32-bit RGB value: red and green to the top of their bytes, blue << 3.
template <int Green> inline __m128i expand16(__m128i p) {
  if constexpr (Green == 6) {
    const __m128i r = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0xF800)), 8);
    const __m128i g = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x07E0)), 5);
    const __m128i b = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x001F)), 3);
    return _mm_or_si128(_mm_or_si128(r, g), b);
  } else {
    const __m128i r = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x7C00)), 9);
    const __m128i g = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x03E0)), 6);
    const __m128i b = _mm_slli_epi32(_mm_and_si128(p, _mm_set1_epi32(0x001F)), 3);
    return _mm_or_si128(_mm_or_si128(r, g), b);
  }
}

// The top bits of each channel packed into 16 bits, biased by -0x8000 so that the signed pack
// is exact. Red and blue in one multiply-add: (R & 0xF8) << 13 or 12 plus (B & 0xF8) << 2,
// then >> 5; green masked and shifted on its own.
template <int Green> inline __m128i reduce32(__m128i c) {
  const __m128i rb = _mm_madd_epi16(_mm_and_si128(c, _mm_set1_epi32(0x00F800F8)),
                                    _mm_set1_epi32(Green == 6 ? (8192 << 16 | 4) : (4096 << 16 | 4)));
  const __m128i g = Green == 6 ? _mm_and_si128(c, _mm_set1_epi32(0xFC00)) : _mm_srli_epi32(_mm_and_si128(c, _mm_set1_epi32(0xF800)), 1);
  return _mm_sub_epi32(_mm_srli_epi32(_mm_or_si128(rb, g), 5), _mm_set1_epi32(0x8000));
}

}  // namespace

// Pixels equal to mask keep the destination's bytes; 16-bit or 32-bit lanes.
template <class F> inline void copy_masked(uint8_t* d, const uint8_t* s, int n, uint32_t mask) {
  constexpr int per = 16 / F::bpp;
  const __m128i m = F::bpp == 2 ? _mm_set1_epi16(short(mask)) : _mm_set1_epi32(int(mask));
  int i = 0;
  for (; i + per <= n; i += per) {
    const __m128i sv = load(s + F::bpp * i), dv = load(d + F::bpp * i);
    const __m128i eq = F::bpp == 2 ? _mm_cmpeq_epi16(sv, m) : _mm_cmpeq_epi32(sv, m);
    store(d + F::bpp * i, select(eq, dv, sv));
  }
  for (; i < n; ++i) {
    const uint32_t v = F::load(s + F::bpp * i);
    if (v != mask) F::store(d + F::bpp * i, v);
  }
}

void sse2_copy_masked16(uint8_t* d, const uint8_t* s, int n, uint32_t mask) { copy_masked<Fmt565>(d, s, n, mask); }
void sse2_copy_masked32(uint8_t* d, const uint8_t* s, int n, uint32_t mask) { copy_masked<FmtXRGB32>(d, s, n, mask); }

template <int Green> void sse2_16_to_32(uint8_t* d, const uint8_t* s, int n, uint32_t) {
  using S = std::conditional_t<Green == 6, Fmt565, Fmt555>;
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i v = load(s + 2 * i);
    store(d + 4 * i, expand16<Green>(_mm_unpacklo_epi16(v, zero)));
    store(d + 4 * i + 16, expand16<Green>(_mm_unpackhi_epi16(v, zero)));
  }
  for (; i < n; ++i) FmtXRGB32::store(d + 4 * i, S::to_rgb(S::load(s + 2 * i)));
}
template void sse2_16_to_32<6>(uint8_t*, const uint8_t*, int, uint32_t);
template void sse2_16_to_32<5>(uint8_t*, const uint8_t*, int, uint32_t);

template <int Green> void sse2_32_to_16(uint8_t* d, const uint8_t* s, int n, uint32_t) {
  using D = std::conditional_t<Green == 6, Fmt565, Fmt555>;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i lo = reduce32<Green>(load(s + 4 * i)), hi = reduce32<Green>(load(s + 4 * i + 16));
    store(d + 2 * i, _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(short(0x8000))));
  }
  for (; i < n; ++i) D::store(d + 2 * i, D::from_rgb(FmtXRGB32::load(s + 4 * i)));
}
template void sse2_32_to_16<6>(uint8_t*, const uint8_t*, int, uint32_t);
template void sse2_32_to_16<5>(uint8_t*, const uint8_t*, int, uint32_t);

// Bytes R G B at increasing addresses: a 32-bit load, byte-reversed, is 0xRRGGBB?? << 8.
// The last pixel is read byte by byte, so no load reaches past the row.
void fast_24_to_32(uint8_t* d, const uint8_t* s, int n, uint32_t) {
  int i = 0;
  for (; i + 1 < n; ++i) {
    uint32_t v;
    __builtin_memcpy(&v, s + 3 * i, 4);
    FmtXRGB32::store(d + 4 * i, __builtin_bswap32(v) >> 8);
  }
  for (; i < n; ++i) FmtXRGB32::store(d + 4 * i, FmtRGB24::load(s + 3 * i));
}

// d * (256 - A) + s * A fits 16 unsigned bits per channel, so >> 8 is d + floor((s - d) * A / 256).
void sse2_argb_over_xrgb(uint8_t* d, const uint8_t* s, int n, uint32_t) {
  const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256), rgb = _mm_set1_epi32(0xFFFFFF);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = load(s + 4 * i), dv = load(d + 4 * i);
    const __m128i a32 = _mm_srli_epi32(sv, 24);
    const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
    const __m128i alo = _mm_unpacklo_epi32(a16, a16), ahi = _mm_unpackhi_epi32(a16, a16);
    auto mix = [&](__m128i s16, __m128i d16, __m128i a) {
      const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(k256, a)));
      return _mm_srli_epi16(sum, 8);
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), alo);
    const __m128i hi = mix(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), ahi);
    __m128i out = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
    out = select(_mm_cmpgt_epi32(a32, _mm_set1_epi32(253)), sv, out);
    out = select(_mm_cmpeq_epi32(a32, zero), dv, out);
    store(d + 4 * i, out);
  }
  for (; i < n; ++i) FmtXRGB32::store(d + 4 * i, argb_over(FmtXRGB32::load(d + 4 * i), FmtARGB32::load(s + 4 * i)));
}

namespace {
// Rows of exactly 32 or 64 bytes, as tiles 16 pixels wide are.
template <int Bytes> void move_rows(uint8_t* d, intptr_t dpitch, const uint8_t* s, intptr_t spitch, int rows) {
  for (int y = 0; y < rows; ++y, d += dpitch, s += spitch) {
    const __m128i a = load(s), b = load(s + 16);
    if constexpr (Bytes == 64) {
      const __m128i c = load(s + 32), e = load(s + 48);
      store(d + 32, c), store(d + 48, e);
    }
    store(d, a), store(d + 16, b);
  }
}
}  // namespace

void sse2_move_rect(uint8_t* d, intptr_t dpitch, const uint8_t* s, intptr_t spitch, int bytes, int rows) {
  switch (bytes) {
    case 32: return move_rows<32>(d, dpitch, s, spitch, rows);
    case 64: return move_rows<64>(d, dpitch, s, spitch, rows);
    default: break;
  }
  for (int y = 0; y < rows; ++y, d += dpitch, s += spitch) {
    if (bytes >= 16) {
      int i = 0;
      for (; i + 16 <= bytes; i += 16) store(d + i, load(s + i));
      if (i < bytes) store(d + bytes - 16, load(s + bytes - 16));  // the last 16, overlapping
    } else if (bytes >= 8) {
      uint64_t a, b;
      std::memcpy(&a, s, 8), std::memcpy(&b, s + bytes - 8, 8);
      std::memcpy(d, &a, 8), std::memcpy(d + bytes - 8, &b, 8);
    } else if (bytes >= 4) {
      uint32_t a, b;
      std::memcpy(&a, s, 4), std::memcpy(&b, s + bytes - 4, 4);
      std::memcpy(d, &a, 4), std::memcpy(d + bytes - 4, &b, 4);
    } else {
      for (int i = 0; i < bytes; ++i) d[i] = s[i];
    }
  }
}

}  // namespace qrix
