// AVX-512 runs: the blending kernels over 512-bit registers, 32 16-bit or 16 32-bit pixels at
// a time. This file alone is built with -mavx512bw and is reached only through the AVX-512
// table, which the library selects when the processor reports AVX-512BW (and so AVX2); the
// edges of a run go to the AVX2 runs.
#include <immintrin.h>
// GCC 12's own AVX-512 intrinsics (andnot, shifts) start from an undefined register they then
// overwrite whole.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include "vector_type.h"
#include "writers_fast.h"

namespace qrix {
namespace {

// The truth tables of a | b | c and (a & m) | b over the inputs' patterns 0xF0, 0xCC, 0xAA.
KX_VECTOR_TYPE(V512, __m512i, 64, _mm512, si512,
               static R or3(R a, R b, R c) { return _mm512_ternarylogic_epi32(a, b, c, 0xFE); }
               static R and_or(R a, R m, R b) { return _mm512_ternarylogic_epi32(a, m, b, 0xEA); });

}  // namespace
}  // namespace qrix

#include "blend_kernels.h"

namespace qrix {

template <class F, class M> void avx512_run(uint8_t* p, int n, uint32_t c, int a) {
  blend_run<V512, F, M>(p, n, c, a, [=](int i, int k) { avx2_run<F, M>(p + i * F::bpp, k, c, a); });
}

template <class F, class M> void avx512_row(uint8_t* p, const uint8_t* s, int n, int a) {
  blend_row<V512, F, M>(p, s, n, a, [=](int i, int k) { avx2_row<F, M>(p + i * F::bpp, s + i * F::bpp, k, a); });
}

#define KX_AVX512_PAIR(F, M)                                    \
  template void avx512_run<F, M>(uint8_t*, int, uint32_t, int); \
  template void avx512_row<F, M>(uint8_t*, const uint8_t*, int, int);
KX_BLEND_PAIRS(KX_AVX512_PAIR)
#undef KX_AVX512_PAIR

}  // namespace qrix
