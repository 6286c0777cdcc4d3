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

// X(format, mode) for each pair with wide runs.
#define KX_BLEND_MODES(X, F) \
  X(F, ModeHalf) X(F, ModeAdd) X(F, ModeSub) X(F, ModeInkAlpha) X(F, ModeMul) X(F, ModeRevSub) X(F, ModeAnd) X(F, ModeOr) X(F, ModeXor)
#define KX_BLEND_PAIRS(X) \
  KX_BLEND_MODES(X, Fmt565) KX_BLEND_MODES(X, Fmt555) KX_BLEND_MODES(X, FmtXRGB32) KX_BLEND_MODES(X, FmtARGB32)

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
