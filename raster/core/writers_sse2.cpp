// SSE2 runs: eight 16-bit or four 32-bit pixels per register, the same bytes as the
// per-pixel formulas (channel maths rearranged only where it is exact).
#include <emmintrin.h>
#include "gouraud_ramp.h"
#include "writers_fast.h"

namespace qrix {
namespace {

constexpr int kStringFillBytes = 1024;

template <class F, class M> inline void scalar(uint8_t* p, uint32_t c, int a) {
  F::store(p, M::template apply<F>(F::load(p), c, a));
}

// Scalar head up to 16-byte alignment (when pixels are aligned at all), vector body, scalar tail.
template <class F, class M, class K> inline void drive(uint8_t* p, int n, uint32_t c, int a, const K& kernel) {
  constexpr int per = 16 / F::bpp;
  int i = 0;
  const unsigned mis = unsigned(uintptr_t(p) & 15);
  if (mis % F::bpp == 0) {
    const int head = int((16 - mis) & 15) / F::bpp;
    for (; i < head && i < n; ++i) scalar<F, M>(p + i * F::bpp, c, a);
  }
  for (; i + 2 * per <= n; i += 2 * per) {
    auto* q = reinterpret_cast<__m128i*>(p + i * F::bpp);
    const __m128i d0 = _mm_loadu_si128(q), d1 = _mm_loadu_si128(q + 1);
    _mm_storeu_si128(q, kernel(d0));
    _mm_storeu_si128(q + 1, kernel(d1));
  }
  for (; i + per <= n; i += per) {
    auto* q = reinterpret_cast<__m128i*>(p + i * F::bpp);
    _mm_storeu_si128(q, kernel(_mm_loadu_si128(q)));
  }
  for (; i < n; ++i) scalar<F, M>(p + i * F::bpp, c, a);
}

// Stores a 16-byte pattern over n bytes from p (n a multiple of the pixel size); the pattern
// is pixel-periodic, so it is correct from any pixel boundary.
inline void fill_pattern(uint8_t* p, size_t bytes, __m128i v) {
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 16), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 32), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 48), v);
  }
  for (; i + 16 <= bytes; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
}

// Long runs: the string store, which the processor turns into full-line writes.
inline void fill_words(uint8_t* p, size_t words, uint32_t pattern) {
  asm volatile("rep stosl" : "+D"(p), "+c"(words) : "a"(pattern) : "memory");
}

template <class F> inline void solid_aligned(uint8_t* p, int n, uint32_t c, __m128i v) {
  int i = 0;
  if (n * F::bpp >= kStringFillBytes && (uintptr_t(p) & 1) == 0) {
    if (F::bpp == 2 && (uintptr_t(p) & 2)) F::store(p, c), ++i;
    const int per = 4 / F::bpp, words = (n - i) / per;
    fill_words(p + i * F::bpp, size_t(words), F::bpp == 2 ? (c & 0xFFFF) * 0x10001u : c);
    for (i += words * per; i < n; ++i) F::store(p + i * F::bpp, c);
    return;
  }
  const unsigned mis = unsigned(uintptr_t(p) & 15);
  if (mis % F::bpp == 0) {
    const int head = int((16 - mis) & 15) / F::bpp;
    for (; i < head && i < n; ++i) F::store(p + i * F::bpp, c);
  }
  const int body = (n - i) / (16 / F::bpp) * (16 / F::bpp);
  if (body > 0) fill_pattern(p + i * F::bpp, size_t(body) * F::bpp, v), i += body;
  for (; i < n; ++i) F::store(p + i * F::bpp, c);
}

// Channel i of a 16-bit format moved to the top of the lane: shift left by 16 - shift - bits.
template <class F, int I> constexpr int kUp = 16 - F::shift[I] - F::bits[I];
template <class F, int I> constexpr uint16_t kTop = uint16_t(((1 << F::bits[I]) - 1) << (16 - F::bits[I]));

template <class F, int I> inline __m128i lift(__m128i v) {
  return _mm_and_si128(_mm_slli_epi16(v, kUp<F, I>), _mm_set1_epi16(short(kTop<F, I>)));
}
template <class F, int I> inline __m128i lift_scalar(uint32_t c) {
  return _mm_set1_epi16(short(uint16_t(c << kUp<F, I>) & kTop<F, I>));
}
template <class F, int I> inline __m128i drop(__m128i v) {
  return _mm_srli_epi16(_mm_and_si128(v, _mm_set1_epi16(short(kTop<F, I>))), kUp<F, I>);
}
// Channel i as a plain number in each lane.
template <class F, int I> inline __m128i channel(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, F::shift[I]), _mm_set1_epi16(short((1 << F::bits[I]) - 1)));
}
template <class F, int I> inline int channel_scalar(uint32_t c) { return int(c >> F::shift[I]) & ((1 << F::bits[I]) - 1); }

}  // namespace

void sse2_solid16(uint8_t* p, int n, uint32_t c, int) { solid_aligned<Fmt565>(p, n, c, _mm_set1_epi16(short(c))); }
void sse2_solid32(uint8_t* p, int n, uint32_t c, int) { solid_aligned<FmtXRGB32>(p, n, c, _mm_set1_epi32(int(c))); }

// 24-bit: 16 pixels are three registers (bytes R G B R G B ...); the head walks to a 16-byte
// boundary, reachable within 16 pixels because 3 and 16 are coprime.
void sse2_solid24(uint8_t* p, int n, uint32_t c, int) {
  int i = 0;
  while (i < n && (uintptr_t(p + i * 3) & 15) != 0 && i < 16) FmtRGB24::store(p + 3 * i++, c);
  if (n - i >= 16) {
    alignas(16) uint8_t pat[48];
    for (int k = 0; k < 16; ++k) FmtRGB24::store(pat + 3 * k, c);
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(pat));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 16));
    const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(pat + 32));
    for (; i + 16 <= n; i += 16) {
      auto* q = reinterpret_cast<__m128i*>(p + i * 3);
      _mm_storeu_si128(q, a);
      _mm_storeu_si128(q + 1, b);
      _mm_storeu_si128(q + 2, d);
    }
  }
  for (; i < n; ++i) FmtRGB24::store(p + 3 * i, c);
}

template <class F> void sse2_half16(uint8_t* p, int n, uint32_t c, int a) {
  constexpr short m = F::code == 1 ? 0x7BEF : 0x3DEF;
  const __m128i mv = _mm_set1_epi16(m), cv = _mm_set1_epi16(short((c >> 1) & uint16_t(m)));
  drive<F, ModeHalf>(p, n, c, a, [&](__m128i d) { return _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(d, 1), mv), cv); });
}

void sse2_half32(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i mv = _mm_set1_epi32(0x7F7F7F), cv = _mm_set1_epi32(int((c >> 1) & 0x7F7F7F));
  drive<FmtXRGB32, ModeHalf>(p, n, c, a, [&](__m128i d) { return _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(d, 1), mv), cv); });
}

// Saturating 16-bit add/subtract per channel: each channel lifted to the top of its lane so
// that the unsigned saturation of the lane is the channel's.
template <class F> void sse2_add16(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i c0 = lift_scalar<F, 0>(c), c1 = lift_scalar<F, 1>(c), c2 = lift_scalar<F, 2>(c);
  drive<F, ModeAdd>(p, n, c, a, [&](__m128i d) {
    return _mm_or_si128(_mm_or_si128(drop<F, 0>(_mm_adds_epu16(lift<F, 0>(d), c0)), drop<F, 1>(_mm_adds_epu16(lift<F, 1>(d), c1))),
                        drop<F, 2>(_mm_adds_epu16(lift<F, 2>(d), c2)));
  });
}

template <class F> void sse2_sub16(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i c0 = lift_scalar<F, 0>(c), c1 = lift_scalar<F, 1>(c), c2 = lift_scalar<F, 2>(c);
  drive<F, ModeSub>(p, n, c, a, [&](__m128i d) {
    return _mm_or_si128(_mm_or_si128(drop<F, 0>(_mm_subs_epu16(lift<F, 0>(d), c0)), drop<F, 1>(_mm_subs_epu16(lift<F, 1>(d), c1))),
                        drop<F, 2>(_mm_subs_epu16(lift<F, 2>(d), c2)));
  });
}

void sse2_add32(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i cv = _mm_set1_epi32(int(c)), keep = _mm_set1_epi32(0xFFFFFF);
  drive<FmtXRGB32, ModeAdd>(p, n, c, a, [&](__m128i d) { return _mm_and_si128(_mm_adds_epu8(d, cv), keep); });
}

void sse2_sub32(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i cv = _mm_set1_epi32(int(c)), keep = _mm_set1_epi32(0xFFFFFF);
  drive<FmtXRGB32, ModeSub>(p, n, c, a, [&](__m128i d) { return _mm_and_si128(_mm_subs_epu8(d, cv), keep); });
}

// Ink alpha: d + floor((c - d) a / 256) == floor((c a + d (256 - a)) / 256) exactly, and the
// right side stays within an unsigned 16-bit lane (at most 255 x 256).
template <class F> void sse2_ink16(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i ia = _mm_set1_epi16(short(256 - a));
  const __m128i k0 = _mm_set1_epi16(short(channel_scalar<F, 0>(c) * a));
  const __m128i k1 = _mm_set1_epi16(short(channel_scalar<F, 1>(c) * a));
  const __m128i k2 = _mm_set1_epi16(short(channel_scalar<F, 2>(c) * a));
  drive<F, ModeInkAlpha>(p, n, c, a, [&](__m128i d) {
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel<F, 0>(d), ia), k0), 8);
    const __m128i g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel<F, 1>(d), ia), k1), 8);
    const __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel<F, 2>(d), ia), k2), 8);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, F::shift[0]), _mm_slli_epi16(g, F::shift[1])), b);
  });
}

void sse2_ink32(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i zero = _mm_setzero_si128(), ia = _mm_set1_epi16(short(256 - a));
  const __m128i ca = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(int(c)), zero), _mm_set1_epi16(short(a)));
  const __m128i keep = _mm_set1_epi32(0xFFFFFF);
  drive<FmtXRGB32, ModeInkAlpha>(p, n, c, a, [&](__m128i d) {
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia), ca), 8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia), ca), 8);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), keep);
  });
}

template <class F> void sse2_mul16(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i k0 = _mm_set1_epi16(short(channel_scalar<F, 0>(c)));
  const __m128i k1 = _mm_set1_epi16(short(channel_scalar<F, 1>(c)));
  const __m128i k2 = _mm_set1_epi16(short(channel_scalar<F, 2>(c)));
  drive<F, ModeMul>(p, n, c, a, [&](__m128i d) {
    const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(channel<F, 0>(d), k0), F::bits[0]);
    const __m128i g = _mm_srli_epi16(_mm_mullo_epi16(channel<F, 1>(d), k1), F::bits[1]);
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(channel<F, 2>(d), k2), F::bits[2]);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, F::shift[0]), _mm_slli_epi16(g, F::shift[1])), b);
  });
}

void sse2_mul32(uint8_t* p, int n, uint32_t c, int a) {
  const __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi32(0xFFFFFF);
  const __m128i cw = _mm_unpacklo_epi8(_mm_set1_epi32(int(c)), zero);
  drive<FmtXRGB32, ModeMul>(p, n, c, a, [&](__m128i d) {
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), cw), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), cw), 8);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), keep);
  });
}

namespace {

// The Gouraud ramp four pixels at a time: channel i's accumulators for pixels k .. k + 3, and
// their step for four pixels.
struct GouraudLanes {
  __m128i acc[3], step4[3];
  int32_t step[3];
  GouraudLanes(const SpanRecord& s, int n) {
    const GouraudRamp g = GouraudRamp::between(uint32_t(s.colourLeft), uint32_t(s.colourRight), n);
    for (int i = 0; i < 3; ++i) {
      const int32_t a = g.acc[i], st = g.step[i];
      acc[i] = _mm_setr_epi32(a, a + st, a + 2 * st, a + 3 * st);
      step4[i] = _mm_set1_epi32(4 * st);
      step[i] = st;
    }
  }
  // Four pixels of format F, each in a 32-bit lane; then steps on.
  template <class F> __m128i next() {
    __m128i v = _mm_setzero_si128();
    for (int i = 0; i < 3; ++i) {
      const __m128i ch = _mm_srli_epi32(_mm_srai_epi32(acc[i], 16), 8 - F::bits[i]);
      v = _mm_or_si128(v, _mm_slli_epi32(ch, F::shift[i]));
      acc[i] = _mm_add_epi32(acc[i], step4[i]);
    }
    return v;
  }
  // The scalar ramp at the first pixel not yet drawn.
  GouraudRamp scalar() const {
    GouraudRamp g;
    for (int i = 0; i < 3; ++i) g.acc[i] = _mm_cvtsi128_si32(acc[i]), g.step[i] = step[i];
    return g;
  }
};

template <class F> void gouraud_tail(uint8_t* p, int n, const GouraudLanes& lanes) {
  GouraudRamp g = lanes.scalar();
  for (int k = 0; k < n; ++k, p += F::bpp, g.next()) F::store(p, g.native<F>());
}

}  // namespace

void sse2_gouraud_solid32(uint8_t* p, int n, const SpanRecord& s) {
  GouraudLanes g(s, n);
  int k = 0;
  for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * k), g.next<FmtXRGB32>());
  gouraud_tail<FmtXRGB32>(p + 4 * k, n - k, g);
}

// 16-bit: two groups of four lanes, sign-extended from 16 bits so the signed pack keeps the
// bit patterns.
template <class F> void sse2_gouraud_solid16(uint8_t* p, int n, const SpanRecord& s) {
  GouraudLanes g(s, n);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m128i a = _mm_srai_epi32(_mm_slli_epi32(g.next<F>(), 16), 16);
    const __m128i b = _mm_srai_epi32(_mm_slli_epi32(g.next<F>(), 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * k), _mm_packs_epi32(a, b));
  }
  gouraud_tail<F>(p + 2 * k, n - k, g);
}

template void sse2_gouraud_solid16<Fmt565>(uint8_t*, int, const SpanRecord&);
template void sse2_gouraud_solid16<Fmt555>(uint8_t*, int, const SpanRecord&);
template void sse2_half16<Fmt565>(uint8_t*, int, uint32_t, int);
template void sse2_half16<Fmt555>(uint8_t*, int, uint32_t, int);
template void sse2_add16<Fmt565>(uint8_t*, int, uint32_t, int);
template void sse2_add16<Fmt555>(uint8_t*, int, uint32_t, int);
template void sse2_sub16<Fmt565>(uint8_t*, int, uint32_t, int);
template void sse2_sub16<Fmt555>(uint8_t*, int, uint32_t, int);
template void sse2_ink16<Fmt565>(uint8_t*, int, uint32_t, int);
template void sse2_ink16<Fmt555>(uint8_t*, int, uint32_t, int);
template void sse2_mul16<Fmt565>(uint8_t*, int, uint32_t, int);
template void sse2_mul16<Fmt555>(uint8_t*, int, uint32_t, int);

}  // namespace qrix
