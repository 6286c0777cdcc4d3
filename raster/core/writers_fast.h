// Vector runs for the hot format x mode pairs, each in two forms: over a broadcast colour (fills,
// strips, span lists) and over a source row of the same format (blits, texel output, glyphs).
// kSse2<F, M> and kWide<F, M> tell which pairs have them at each level; every other pair has
// only the generic per-pixel run. Each must produce exactly the generic run's bytes.
#pragma once
#include <type_traits>
#include "pixel.h"
#include "writers.h"

namespace qrix {

// SSE2: solid for every format; every mode for the 16- and 32-bit ones.
template <class F, class M> constexpr bool kSse2 = std::is_same_v<M, ModeSolid> || F::bpp != 3;
// AVX2 and AVX-512: the blending modes of the 16- and 32-bit formats (solid runs are memory
// bound at SSE2 already).
template <class F, class M> constexpr bool kWide = !std::is_same_v<M, ModeSolid> && F::bpp != 3;

// X(level, format, mode) for each pair with wide runs.
#define KX_BLEND_MODES(X, L, F)                                                                 \
  X(L, F, ModeHalf) X(L, F, ModeAdd) X(L, F, ModeSub) X(L, F, ModeInkAlpha) X(L, F, ModeMul) \
  X(L, F, ModeRevSub) X(L, F, ModeAnd) X(L, F, ModeOr) X(L, F, ModeXor)
#define KX_BLEND_PAIRS(X, L) \
  KX_BLEND_MODES(X, L, Fmt565) KX_BLEND_MODES(X, L, Fmt555) KX_BLEND_MODES(X, L, FmtXRGB32) KX_BLEND_MODES(X, L, FmtARGB32)
// The instances of level L's run and row for one pair (sse2_run, sse2_row, ...).
#define KX_RUNS_OF(L, F, M)                                    \
  template void L##_run<F, M>(uint8_t*, int, uint32_t, int); \
  template void L##_row<F, M>(uint8_t*, const uint8_t*, int, int);

template <class F, class M> void sse2_run(uint8_t* p, int n, uint32_t colour, int alpha);
template <class F, class M> void sse2_row(uint8_t* p, const uint8_t* src, int n, int alpha);
// Built with AVX2 / AVX-512BW instructions: called only through the table chosen when the
// processor has them.
template <class F, class M> void avx2_run(uint8_t* p, int n, uint32_t colour, int alpha);
template <class F, class M> void avx2_row(uint8_t* p, const uint8_t* src, int n, int alpha);
template <class F, class M> void avx512_run(uint8_t* p, int n, uint32_t colour, int alpha);
template <class F, class M> void avx512_row(uint8_t* p, const uint8_t* src, int n, int alpha);

using GouraudFn = void (*)(uint8_t* p, int n, const SpanRecord& s);

// Gouraud runs (solid only): colours stepped from s.colourLeft as the generic run does.
void sse2_gouraud_solid32(uint8_t* p, int n, const SpanRecord& s);
template <class F> void sse2_gouraud_solid16(uint8_t* p, int n, const SpanRecord& s);

}  // namespace qrix
