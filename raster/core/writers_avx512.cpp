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
KX_WIDE_LEVEL(avx512, V512, avx2)
}  // namespace qrix
