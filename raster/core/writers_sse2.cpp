// SSE2 runs: eight 16-bit or four 32-bit pixels per register, the same bytes as the
// per-pixel formulas (channel maths rearranged only where it is exact). The blending kernels
// are shared with the wider levels; the edges of a run go pixel by pixel here.
#include <emmintrin.h>
#include <cstring>
#include <type_traits>
#include "gouraud_ramp.h"
#include "vector_type.h"
#include "writers_fast.h"

namespace qrix {
namespace {

KX_VECTOR_TYPE(V128, __m128i, 16, _mm, si128);

}  // namespace
}  // namespace qrix

#include "blend_kernels.h"

namespace qrix {
namespace {

constexpr int kStringFillBytes = 1024;

template <class F, class M> inline void scalar(uint8_t* p, uint32_t c, int a) {
  F::store(p, M::template apply<F>(F::load(p), c, a));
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

}  // namespace

template <class F, class M> void sse2_run(uint8_t* p, int n, uint32_t c, int a) {
  if constexpr (std::is_same_v<M, ModeSolid>) {
    if constexpr (F::bpp == 3) solid24(p, n, c);
    else solid_aligned<F>(p, n, c, F::bpp == 2 ? _mm_set1_epi16(short(c)) : _mm_set1_epi32(int(c)));
  } else {
    blend_run<V128, F, M>(p, n, c, a, [=](int i, int k) {
      for (int j = i; j < i + k; ++j) scalar<F, M>(p + j * F::bpp, c, a);
    });
  }
}

template <class F, class M> void sse2_row(uint8_t* p, const uint8_t* s, int n, int a) {
  if constexpr (std::is_same_v<M, ModeSolid>) {
    if (n > 0 && p != s) std::memmove(p, s, size_t(n) * F::bpp);  // solid stores the source as it is
  } else {
    blend_row<V128, F, M>(p, s, n, a, [=](int i, int k) {
      for (int j = i; j < i + k; ++j) scalar<F, M>(p + j * F::bpp, F::load(s + j * F::bpp), a);
    });
  }
}

KX_BLEND_PAIRS(KX_RUNS_OF, sse2)
KX_RUNS_OF(sse2, Fmt565, ModeSolid)
KX_RUNS_OF(sse2, Fmt555, ModeSolid)
KX_RUNS_OF(sse2, FmtRGB24, ModeSolid)
KX_RUNS_OF(sse2, FmtXRGB32, ModeSolid)
KX_RUNS_OF(sse2, FmtARGB32, ModeSolid)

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
