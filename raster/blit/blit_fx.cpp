// QRIX_BlitFX: each destination pixel from the source pixel and an operand b (the blend-source
// pixel at the same place, or a constant colour), or the source moved out leaving a colour.
#include "blit.h"
#include "blit_fx.h"
#include "core/pixel.h"
#include "core/writers.h"

namespace qrix {
namespace {

// One row: d = op(s, b), b from the blend row or the constant.
template <class F, class Op, bool Blend>
void row_op(uint8_t* d, uint8_t* s, const uint8_t* b, int n, uint32_t colour) {
  for (int i = 0; i < n; ++i, d += F::bpp, s += F::bpp)
    F::store(d, Op::template apply<F>(F::load(s), Blend ? F::load(b + i * F::bpp) : colour));
}
// The move: d = s, then the source pixel becomes colour, pixel by pixel.
template <class F> void row_move(uint8_t* d, uint8_t* s, const uint8_t*, int n, uint32_t colour) {
  for (int i = 0; i < n; ++i, d += F::bpp, s += F::bpp) {
    const uint32_t v = F::load(s);
    F::store(d, v);
    F::store(s, colour);
  }
}
// 16384: d = s, then the source pixel is tinted by colour (the 8192 product).
template <class F> void row_tint(uint8_t* d, uint8_t* s, const uint8_t*, int n, uint32_t colour) {
  for (int i = 0; i < n; ++i, d += F::bpp, s += F::bpp) {
    const uint32_t v = F::load(s);
    F::store(d, v);
    F::store(s, FxMul::apply<F>(v, colour));
  }
}

// The row function of an effect for a source format and operand source; null draws nothing.
template <class F> FxRowFn fx_row(int effect, int useBlend) {
  constexpr bool k16 = F::bpp == 2, kX = F::code == FMT_XRGB32;
  const bool blend = useBlend == 1;
  const int e = effect & ~1;
  if (g_raster.sse2)
    if (const FxRowFn fast = sse2_fx_row(F::code, e, blend)) return fast;
  auto op = [&](auto o) -> FxRowFn {
    using Op = decltype(o);
    return blend ? &row_op<F, Op, true> : &row_op<F, Op, false>;
  };
  if ((k16 || kX) && e == 0 && (effect & 1)) return &row_move<F>;
  if (k16 || kX) {
    if (e == 32) return op(FxMix{});
    if (e == 64) return op(FxAdd{});
    if (e == 128) return op(FxSub{});
    if (e == 1024 && blend) return op(FxMul{});
  }
  if (e == 8192) return op(FxMul{});
  if (e == 16384 && useBlend == 0 && F::code != FMT_RGB24) return &row_tint<F>;
  return nullptr;
}

FxRowFn resolve_fx(int format, int effect, int useBlend) {
  return with_format(format, [&](auto f) { return fx_row<decltype(f)>(effect, useBlend); });
}

}  // namespace
}  // namespace qrix

using namespace qrix;

// Blend effects over the clipped rectangle; effect 0 is QRIX_Blit with the caller's arguments.
// The twelfth argument is read by nothing (callers pass 0).
KXAPI int KXCALL QRIX_BlitFX(int sx1, int sy1, int sx2, int sy2, int dx, int dy, int maskFlags, int maskColour,
                             int effect, int colour, int useBlendBuffer, int) noexcept {
  if (effect == 0) return QRIX_Blit(sx1, sy1, sx2, sy2, dx, dy, maskColour, maskFlags);
  const Buffer &dst = g_raster.dest, &src = g_raster.src, &blend = g_raster.blend;
  const FxRowFn row = resolve_fx(src.format, effect, useBlendBuffer);
  const int bpp = bytes_per_pixel(src.format);
  // The destination (and a blend source in use) are taken in the source's format: one of
  // another pixel size would be read or written past its rows, so nothing is drawn.
  if (!row || bytes_per_pixel(dst.format) != bpp || (useBlendBuffer == 1 && bytes_per_pixel(blend.format) != bpp))
    return 0;
  // The effects' clip also trims sx2 and sy2 when dx + w or dy + h meets the viewport's edge
  // exactly; that trims 0, so the blit's clip serves.
  BlitRect r;
  if (!clip_blit(sx1, sy1, sx2, sy2, dx, dy, g_raster.vp, r)) return 0;
  const uint32_t c = rgb_to_native(uint32_t(colour), src.format);
  uint8_t* d = dst.row(r.dy) + intptr_t(r.dx) * bpp;
  uint8_t* s = src.row(r.sy) + intptr_t(r.sx) * bpp;
  const uint8_t* b = useBlendBuffer == 1 ? blend.row(r.sy) + intptr_t(r.sx) * bpp : nullptr;
  for (int y = 0; y < r.h; ++y, d += dst.pitch, s += src.pitch) {
    row(d, s, b, r.w, c);
    if (b) b += blend.pitch;
  }
  return 0;
}
