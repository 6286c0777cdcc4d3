// SSE2 runs: eight 16-bit or four 32-bit pixels per register, the same bytes as the
// per-pixel formulas (channel maths rearranged only where it is exact).
#include <emmintrin.h>
#include <cstring>
#include <type_traits>
#include "gouraud_ramp.h"
#include "writers_fast.h"

namespace qrix {
namespace {

constexpr int kStringFillBytes = 1024;

template <class F, class M> inline void scalar(uint8_t* p, uint32_t c, int a) {
  F::store(p, M::template apply<F>(F::load(p), c, a));
}

// The second input of a run: one colour for every pixel (fills), or a row of pixels of the same
// format (blits, texel output, glyphs). A kernel prepares a source register once per register
// of pixels, or once per run for a broadcast colour, then combines it with the destination.
template <class F> struct Broadcast {
  static constexpr bool kOnce = true;
  uint32_t c;
  uint32_t pixel(int) const { return c; }
  __m128i vector(int) const { return F::bpp == 2 ? _mm_set1_epi16(short(c)) : _mm_set1_epi32(int(c)); }
};
template <class F> struct SourceRow {
  static constexpr bool kOnce = false;
  const uint8_t* s;
  uint32_t pixel(int i) const { return F::load(s + i * F::bpp); }
  __m128i vector(int i) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * F::bpp)); }
};

// Scalar head up to 16-byte alignment (when pixels are aligned at all), vector body, scalar tail.
template <class F, class M, class Src, class K>
inline void drive(uint8_t* p, int n, const Src& src, int a, const K& kernel) {
  constexpr int per = 16 / F::bpp;
  int i = 0;
  const unsigned mis = unsigned(uintptr_t(p) & 15);
  if (mis % F::bpp == 0) {
    const int head = int((16 - mis) & 15) / F::bpp;
    for (; i < head && i < n; ++i) scalar<F, M>(p + i * F::bpp, src.pixel(i), a);
  }
  if constexpr (Src::kOnce) {
    const auto c = kernel.prepare(src.vector(0), true);
    for (; i + 2 * per <= n; i += 2 * per) {
      auto* q = reinterpret_cast<__m128i*>(p + i * F::bpp);
      const __m128i d0 = _mm_loadu_si128(q), d1 = _mm_loadu_si128(q + 1);
      _mm_storeu_si128(q, kernel.apply(d0, c));
      _mm_storeu_si128(q + 1, kernel.apply(d1, c));
    }
    for (; i + per <= n; i += per) {
      auto* q = reinterpret_cast<__m128i*>(p + i * F::bpp);
      _mm_storeu_si128(q, kernel.apply(_mm_loadu_si128(q), c));
    }
  } else {
    for (; i + per <= n; i += per) {
      auto* q = reinterpret_cast<__m128i*>(p + i * F::bpp);
      _mm_storeu_si128(q, kernel.apply(_mm_loadu_si128(q), kernel.prepare(src.vector(i), false)));
    }
  }
  for (; i < n; ++i) scalar<F, M>(p + i * F::bpp, src.pixel(i), a);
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

// 24-bit: 16 pixels are three registers (bytes R G B R G B ...); the head walks to a 16-byte
// boundary, reachable within 16 pixels because 3 and 16 are coprime.
void solid24(uint8_t* p, int n, uint32_t c) {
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

// Channel i of a 16-bit format moved to the top of the lane: shift left by 16 - shift - bits.
template <class F, int I> constexpr int kUp = 16 - F::shift[I] - F::bits[I];
template <class F, int I> constexpr uint16_t kTop = uint16_t(((1 << F::bits[I]) - 1) << (16 - F::bits[I]));

// The lowest channel needs no mask on the way up (the shift drops every bit above it), nor on
// the way down (the shift drops every bit below it); a lane whose bits below the channel are
// known clear needs none on the way down either.
template <class F, int I> inline __m128i lift(__m128i v) {
  const __m128i up = kUp<F, I> ? _mm_slli_epi16(v, kUp<F, I>) : v;
  return F::shift[I] == 0 ? up : _mm_and_si128(up, _mm_set1_epi16(short(kTop<F, I>)));
}
template <class F, int I, bool Clean = false> inline __m128i drop(__m128i v) {
  const __m128i top = Clean || F::shift[I] == 0 ? v : _mm_and_si128(v, _mm_set1_epi16(short(kTop<F, I>)));
  return kUp<F, I> ? _mm_srli_epi16(top, kUp<F, I>) : top;
}
// Channel i as a plain number in each lane.
template <class F, int I> inline __m128i channel(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, F::shift[I]), _mm_set1_epi16(short((1 << F::bits[I]) - 1)));
}
// Three channel registers of a 16-bit source, or the two halves of a 32-bit one widened to
// 16-bit lanes (the same register twice when the source is one colour).
struct Three { __m128i c[3]; };
struct Halves { __m128i lo, hi; };

// ---- the kernels: prepare(source register, one colour?) once, apply(destination, prepared) ----

template <class F> struct Half16 {
  __m128i m = _mm_set1_epi16(short(F::halfMask));
  __m128i prepare(__m128i s, bool) const { return _mm_and_si128(_mm_srli_epi16(s, 1), m); }
  __m128i apply(__m128i d, __m128i c) const { return _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(d, 1), m), c); }
};
struct Half32 {
  __m128i m = _mm_set1_epi32(int(FmtXRGB32::halfMask));
  __m128i prepare(__m128i s, bool) const { return _mm_and_si128(_mm_srli_epi32(s, 1), m); }
  __m128i apply(__m128i d, __m128i c) const { return _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(d, 1), m), c); }
};

// Saturating 16-bit add/subtract per channel: each channel lifted to the top of its lane so
// that the unsigned saturation of the lane is the channel's.
// Reverse subtract is the same saturation with the operands swapped.
enum class Sat { Add, Sub, RevSub };
inline __m128i saturate16(Sat k, __m128i d, __m128i c) {
  return k == Sat::Add ? _mm_adds_epu16(d, c) : k == Sat::Sub ? _mm_subs_epu16(d, c) : _mm_subs_epu16(c, d);
}
template <class F, Sat K> struct Saturate16 {
  Three prepare(__m128i s, bool) const { return {{lift<F, 0>(s), lift<F, 1>(s), lift<F, 2>(s)}}; }
  static __m128i op(__m128i d, __m128i c) { return saturate16(K, d, c); }
  // Subtraction of two lifted channels leaves the bits below clear; a saturated add sets them.
  static constexpr bool kClean = K != Sat::Add;
  __m128i apply(__m128i d, const Three& c) const {
    return _mm_or_si128(_mm_or_si128(drop<F, 0, kClean>(op(lift<F, 0>(d), c.c[0])),
                                     drop<F, 1, kClean>(op(lift<F, 1>(d), c.c[1]))),
                        drop<F, 2, kClean>(op(lift<F, 2>(d), c.c[2])));
  }
};
template <Sat K> struct Saturate32 {
  __m128i keep = _mm_set1_epi32(0xFFFFFF);
  __m128i prepare(__m128i s, bool) const { return s; }
  __m128i apply(__m128i d, __m128i c) const {
    const __m128i r = K == Sat::Add ? _mm_adds_epu8(d, c) : K == Sat::Sub ? _mm_subs_epu8(d, c) : _mm_subs_epu8(c, d);
    return _mm_and_si128(r, keep);
  }
};

// Bitwise modes combine the whole native value, in any lane width.
enum class Bits { And, Or, Xor };
template <Bits K> struct Bitwise {
  __m128i prepare(__m128i s, bool) const { return s; }
  __m128i apply(__m128i d, __m128i c) const {
    return K == Bits::And ? _mm_and_si128(d, c) : K == Bits::Or ? _mm_or_si128(d, c) : _mm_xor_si128(d, c);
  }
};

// Ink alpha: d + floor((c - d) a / 256) == floor((c a + d (256 - a)) / 256) exactly, and the
// right side stays within an unsigned 16-bit lane (at most 255 x 256).
template <class F> struct Ink16 {
  __m128i av, ia;
  explicit Ink16(int a) : av(_mm_set1_epi16(short(a))), ia(_mm_set1_epi16(short(256 - a))) {}
  Three prepare(__m128i s, bool) const {
    return {{_mm_mullo_epi16(channel<F, 0>(s), av), _mm_mullo_epi16(channel<F, 1>(s), av),
             _mm_mullo_epi16(channel<F, 2>(s), av)}};
  }
  __m128i apply(__m128i d, const Three& k) const {
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel<F, 0>(d), ia), k.c[0]), 8);
    const __m128i g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel<F, 1>(d), ia), k.c[1]), 8);
    const __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel<F, 2>(d), ia), k.c[2]), 8);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, F::shift[0]), _mm_slli_epi16(g, F::shift[1])), b);
  }
};
struct Ink32 {
  __m128i zero = _mm_setzero_si128(), av, ia, keep = _mm_set1_epi32(0xFFFFFF);
  explicit Ink32(int a) : av(_mm_set1_epi16(short(a))), ia(_mm_set1_epi16(short(256 - a))) {}
  Halves prepare(__m128i s, bool once) const {
    const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), av);
    return {lo, once ? lo : _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), av)};
  }
  __m128i apply(__m128i d, const Halves& c) const {
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ia), c.lo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ia), c.hi), 8);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), keep);
  }
};

template <class F> struct Mul16 {
  Three prepare(__m128i s, bool) const { return {{channel<F, 0>(s), channel<F, 1>(s), channel<F, 2>(s)}}; }
  __m128i apply(__m128i d, const Three& k) const {
    const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(channel<F, 0>(d), k.c[0]), F::bits[0]);
    const __m128i g = _mm_srli_epi16(_mm_mullo_epi16(channel<F, 1>(d), k.c[1]), F::bits[1]);
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(channel<F, 2>(d), k.c[2]), F::bits[2]);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, F::shift[0]), _mm_slli_epi16(g, F::shift[1])), b);
  }
};
struct Mul32 {
  __m128i zero = _mm_setzero_si128(), keep = _mm_set1_epi32(0xFFFFFF);
  Halves prepare(__m128i s, bool once) const {
    const __m128i lo = _mm_unpacklo_epi8(s, zero);
    return {lo, once ? lo : _mm_unpackhi_epi8(s, zero)};
  }
  __m128i apply(__m128i d, const Halves& c) const {
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), c.lo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), c.hi), 8);
    return _mm_and_si128(_mm_packus_epi16(lo, hi), keep);
  }
};

// The kernel of a format and mode (modes without one are never asked for).
template <class F, class M> auto kernel_for(int a) {
  constexpr bool w16 = F::bpp == 2;
  if constexpr (std::is_same_v<M, ModeHalf>) { if constexpr (w16) return Half16<F>{}; else return Half32{}; }
  else if constexpr (std::is_same_v<M, ModeAdd>) { if constexpr (w16) return Saturate16<F, Sat::Add>{}; else return Saturate32<Sat::Add>{}; }
  else if constexpr (std::is_same_v<M, ModeSub>) { if constexpr (w16) return Saturate16<F, Sat::Sub>{}; else return Saturate32<Sat::Sub>{}; }
  else if constexpr (std::is_same_v<M, ModeRevSub>) { if constexpr (w16) return Saturate16<F, Sat::RevSub>{}; else return Saturate32<Sat::RevSub>{}; }
  else if constexpr (std::is_same_v<M, ModeAnd>) return Bitwise<Bits::And>{};
  else if constexpr (std::is_same_v<M, ModeOr>) return Bitwise<Bits::Or>{};
  else if constexpr (std::is_same_v<M, ModeXor>) return Bitwise<Bits::Xor>{};
  else if constexpr (std::is_same_v<M, ModeInkAlpha>) { if constexpr (w16) return Ink16<F>(a); else return Ink32(a); }
  else { static_assert(std::is_same_v<M, ModeMul>); if constexpr (w16) return Mul16<F>{}; else return Mul32{}; }
}

}  // namespace

template <class F, class M> void sse2_run(uint8_t* p, int n, uint32_t c, int a) {
  if constexpr (std::is_same_v<M, ModeSolid>) {
    if constexpr (F::bpp == 3) solid24(p, n, c);
    else solid_aligned<F>(p, n, c, Broadcast<F>{c}.vector(0));
  } else {
    drive<F, M>(p, n, Broadcast<F>{c}, a, kernel_for<F, M>(a));
  }
}

template <class F, class M> void sse2_row(uint8_t* p, const uint8_t* s, int n, int a) {
  if constexpr (std::is_same_v<M, ModeSolid>) {
    if (n > 0 && p != s) std::memmove(p, s, size_t(n) * F::bpp);  // solid stores the source as it is
  } else {
    drive<F, M>(p, n, SourceRow<F>{s}, a, kernel_for<F, M>(a));
  }
}

#define KX_SSE2_PAIR(F, M)                                          \
  template void sse2_run<F, M>(uint8_t*, int, uint32_t, int);       \
  template void sse2_row<F, M>(uint8_t*, const uint8_t*, int, int);
#define KX_SSE2_FORMAT(F)                                                                  \
  KX_SSE2_PAIR(F, ModeSolid) KX_SSE2_PAIR(F, ModeHalf) KX_SSE2_PAIR(F, ModeAdd)           \
  KX_SSE2_PAIR(F, ModeSub) KX_SSE2_PAIR(F, ModeInkAlpha) KX_SSE2_PAIR(F, ModeMul)        \
  KX_SSE2_PAIR(F, ModeRevSub) KX_SSE2_PAIR(F, ModeAnd) KX_SSE2_PAIR(F, ModeOr) KX_SSE2_PAIR(F, ModeXor)
KX_SSE2_FORMAT(Fmt565)
KX_SSE2_FORMAT(Fmt555)
KX_SSE2_FORMAT(FmtXRGB32)
KX_SSE2_FORMAT(FmtARGB32)
KX_SSE2_PAIR(FmtRGB24, ModeSolid)
#undef KX_SSE2_FORMAT
#undef KX_SSE2_PAIR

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
}  // namespace qrix
