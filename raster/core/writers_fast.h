// SSE2 runs for the hot format x mode pairs; FastRun<F, M> has no fn where only the generic
// per-pixel run exists. Each must produce exactly the generic run's bytes.
#pragma once
#include "pixel.h"
#include "writers.h"

namespace qrix {

void sse2_solid16(uint8_t* p, int n, uint32_t c, int a);
void sse2_solid24(uint8_t* p, int n, uint32_t c, int a);
void sse2_solid32(uint8_t* p, int n, uint32_t c, int a);
template <class F> void sse2_half16(uint8_t* p, int n, uint32_t c, int a);
void sse2_half32(uint8_t* p, int n, uint32_t c, int a);
template <class F> void sse2_add16(uint8_t* p, int n, uint32_t c, int a);
template <class F> void sse2_sub16(uint8_t* p, int n, uint32_t c, int a);
void sse2_add32(uint8_t* p, int n, uint32_t c, int a);
void sse2_sub32(uint8_t* p, int n, uint32_t c, int a);
template <class F> void sse2_ink16(uint8_t* p, int n, uint32_t c, int a);
void sse2_ink32(uint8_t* p, int n, uint32_t c, int a);
template <class F> void sse2_mul16(uint8_t* p, int n, uint32_t c, int a);
void sse2_mul32(uint8_t* p, int n, uint32_t c, int a);

using GouraudFn = void (*)(uint8_t* p, int n, const SpanRecord& s);

// Gouraud runs (solid only): colours stepped from s.colourLeft as the generic run does.
void sse2_gouraud_solid32(uint8_t* p, int n, const SpanRecord& s);
template <class F> void sse2_gouraud_solid16(uint8_t* p, int n, const SpanRecord& s);

template <class F, class M> struct FastRun {};

template <> struct FastRun<Fmt565, ModeSolid> { static constexpr RunFn fn = &sse2_solid16; };
template <> struct FastRun<Fmt555, ModeSolid> { static constexpr RunFn fn = &sse2_solid16; };
template <> struct FastRun<FmtRGB24, ModeSolid> { static constexpr RunFn fn = &sse2_solid24; };
template <> struct FastRun<FmtXRGB32, ModeSolid> { static constexpr RunFn fn = &sse2_solid32; };
template <> struct FastRun<FmtARGB32, ModeSolid> { static constexpr RunFn fn = &sse2_solid32; };

template <> struct FastRun<Fmt565, ModeHalf> { static constexpr RunFn fn = &sse2_half16<Fmt565>; };
template <> struct FastRun<Fmt555, ModeHalf> { static constexpr RunFn fn = &sse2_half16<Fmt555>; };
template <> struct FastRun<FmtXRGB32, ModeHalf> { static constexpr RunFn fn = &sse2_half32; };
template <> struct FastRun<FmtARGB32, ModeHalf> { static constexpr RunFn fn = &sse2_half32; };

template <> struct FastRun<Fmt565, ModeAdd> { static constexpr RunFn fn = &sse2_add16<Fmt565>; };
template <> struct FastRun<Fmt555, ModeAdd> { static constexpr RunFn fn = &sse2_add16<Fmt555>; };
template <> struct FastRun<FmtXRGB32, ModeAdd> { static constexpr RunFn fn = &sse2_add32; };
template <> struct FastRun<FmtARGB32, ModeAdd> { static constexpr RunFn fn = &sse2_add32; };

template <> struct FastRun<Fmt565, ModeSub> { static constexpr RunFn fn = &sse2_sub16<Fmt565>; };
template <> struct FastRun<Fmt555, ModeSub> { static constexpr RunFn fn = &sse2_sub16<Fmt555>; };
template <> struct FastRun<FmtXRGB32, ModeSub> { static constexpr RunFn fn = &sse2_sub32; };
template <> struct FastRun<FmtARGB32, ModeSub> { static constexpr RunFn fn = &sse2_sub32; };

template <> struct FastRun<Fmt565, ModeInkAlpha> { static constexpr RunFn fn = &sse2_ink16<Fmt565>; };
template <> struct FastRun<Fmt555, ModeInkAlpha> { static constexpr RunFn fn = &sse2_ink16<Fmt555>; };
template <> struct FastRun<FmtXRGB32, ModeInkAlpha> { static constexpr RunFn fn = &sse2_ink32; };
template <> struct FastRun<FmtARGB32, ModeInkAlpha> { static constexpr RunFn fn = &sse2_ink32; };

template <> struct FastRun<Fmt565, ModeMul> { static constexpr RunFn fn = &sse2_mul16<Fmt565>; };
template <> struct FastRun<Fmt555, ModeMul> { static constexpr RunFn fn = &sse2_mul16<Fmt555>; };
template <> struct FastRun<FmtXRGB32, ModeMul> { static constexpr RunFn fn = &sse2_mul32; };
template <> struct FastRun<FmtARGB32, ModeMul> { static constexpr RunFn fn = &sse2_mul32; };

}  // namespace qrix
