// AVX2 runs: the blending kernels over 256-bit registers, sixteen 16-bit or eight 32-bit pixels
// at a time. This file alone is built with -mavx2 and is reached only through the AVX2 table,
// which the library selects when the processor reports AVX2; the edges of a run go to the SSE2
// runs.
#include <immintrin.h>
#include "writers_fast.h"

namespace qrix {
namespace {

struct V256 {
  using R = __m256i;
  static constexpr int bytes = 32;
  static R load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint8_t* p, R v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static R set16(uint16_t v) { return _mm256_set1_epi16(short(v)); }
  static R set32(uint32_t v) { return _mm256_set1_epi32(int(v)); }
  static R and_(R a, R b) { return _mm256_and_si256(a, b); }
  static R andnot(R a, R b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  static R or_(R a, R b) { return _mm256_or_si256(a, b); }
  static R xor_(R a, R b) { return _mm256_xor_si256(a, b); }
  static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
  static R add32(R a, R b) { return _mm256_add_epi32(a, b); }
  static R adds_u8(R a, R b) { return _mm256_adds_epu8(a, b); }
  static R subs_u8(R a, R b) { return _mm256_subs_epu8(a, b); }
  static R subs_u16(R a, R b) { return _mm256_subs_epu16(a, b); }
  static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
  static R mulhi_u16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
  template <int K> static R sll16(R v) { return K ? _mm256_slli_epi16(v, K) : v; }
  template <int K> static R srl16(R v) { return K ? _mm256_srli_epi16(v, K) : v; }
  template <int K> static R srl32(R v) { return K ? _mm256_srli_epi32(v, K) : v; }
};

}  // namespace
}  // namespace qrix

#include "blend_kernels.h"

namespace qrix {

template <class F, class M> void avx2_run(uint8_t* p, int n, uint32_t c, int a) {
  blend_run<V256, F, M>(p, n, c, a, [=](int i, int k) { sse2_run<F, M>(p + i * F::bpp, k, c, a); });
}

template <class F, class M> void avx2_row(uint8_t* p, const uint8_t* s, int n, int a) {
  blend_row<V256, F, M>(p, s, n, a, [=](int i, int k) { sse2_row<F, M>(p + i * F::bpp, s + i * F::bpp, k, a); });
}

#define KX_AVX2_PAIR(F, M)                                          \
  template void avx2_run<F, M>(uint8_t*, int, uint32_t, int);       \
  template void avx2_row<F, M>(uint8_t*, const uint8_t*, int, int);
#define KX_AVX2_FORMAT(F)                                                                   \
  KX_AVX2_PAIR(F, ModeHalf) KX_AVX2_PAIR(F, ModeAdd) KX_AVX2_PAIR(F, ModeSub)               \
  KX_AVX2_PAIR(F, ModeInkAlpha) KX_AVX2_PAIR(F, ModeMul) KX_AVX2_PAIR(F, ModeRevSub)        \
  KX_AVX2_PAIR(F, ModeAnd) KX_AVX2_PAIR(F, ModeOr) KX_AVX2_PAIR(F, ModeXor)
KX_AVX2_FORMAT(Fmt565)
KX_AVX2_FORMAT(Fmt555)
KX_AVX2_FORMAT(FmtXRGB32)
KX_AVX2_FORMAT(FmtARGB32)
#undef KX_AVX2_FORMAT
#undef KX_AVX2_PAIR

}  // namespace qrix
