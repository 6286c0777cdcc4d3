// AVX2 runs: the blending kernels over 256-bit registers, sixteen 16-bit or eight 32-bit pixels
// at a time. This file alone is built with -mavx2 and is reached only through the AVX2 table,
// which the library selects when the processor reports AVX2; the edges of a run go to the SSE2
// runs.
#include <immintrin.h>
#include "vector_type.h"
#include "writers_fast.h"

namespace qrix {
namespace {

KX_VECTOR_TYPE(V256, __m256i, 32, _mm256, si256);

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

#define KX_AVX2_PAIR(F, M)                                    \
  template void avx2_run<F, M>(uint8_t*, int, uint32_t, int); \
  template void avx2_row<F, M>(uint8_t*, const uint8_t*, int, int);
KX_BLEND_PAIRS(KX_AVX2_PAIR)
#undef KX_AVX2_PAIR

}  // namespace qrix
