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
KX_WIDE_LEVEL(avx2, V256, sse2)
}  // namespace qrix
