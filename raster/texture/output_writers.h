// Output writers: the runs of the texel line buffer combined with the destination row, one
// template per flag case over the destination's format trait and an output-mode functor.
#pragma once
#include <cstdint>
#include "core/pixel.h"
#include "texture/texel_lines.h"

namespace qrix::texel {

// Writes one piece of n destination pixels from p: the runs, their texels (which the writer may
// use up), the mask colour in the destination's native form (for the gaps of the mask-off case)
// and the blend level.
using WriterFn = void (*)(uint8_t* p, int n, const Run* runs, int nruns, uint32_t* texels, uint32_t maskNative,
                          int level);

// Output modes on native values: a texel is packed to the destination format first (32-bit
// copies keep the whole word), then combined field by field.
struct OutCopy {
  template <class D> static uint32_t apply(uint32_t d, uint32_t c, int l) { return ModeSolid::apply<D>(d, c, l); }
};
// Level blend: 8-bit channels (t x L + d x ((256 - L) & 255)) >> 8, 16-bit fields d + (t - d) x L >> 8.
struct OutBlend {
  template <class D> static uint32_t apply(uint32_t d, uint32_t c, int l) {
    return per_channel<D>(d, c, [l](int32_t dc, int32_t cc, int bits) {
      return bits == 8 ? (cc * l + dc * ((256 - l) & 255)) >> 8 : dc + (((cc - dc) * l) >> 8);
    });
  }
};
// 50 % mix with each half rounded down, in every format (24-bit too).
struct OutHalf {
  template <class D> static uint32_t apply(uint32_t d, uint32_t c, int) {
    return per_channel<D>(d, c, [](int32_t dc, int32_t cc, int) { return (dc >> 1) + (cc >> 1); });
  }
};
using OutAdd = ModeAdd;   // saturating per field
using OutSub = ModeSub;   // destination minus texel, floored at 0

// Mask on: run texels through the mode, pixels between runs untouched.
template <class D, class M>
void write_masked(uint8_t* p, int, const Run* runs, int nruns, uint32_t* t, uint32_t, int level) {
  for (int r = 0; r < nruns; ++r) {
    uint8_t* q = p + runs[r].start * D::bpp;
    for (int i = 0; i < runs[r].length; ++i, q += D::bpp, ++t) D::store(q, M::template apply<D>(D::load(q), D::from_rgb(*t), level));
  }
}

// Mask off: every pixel no run covers takes the mask colour; run texels through the mode.
template <class D, class M>
void write_filled(uint8_t* p, int n, const Run* runs, int nruns, uint32_t* t, uint32_t mask, int level) {
  int x = 0;
  auto fill = [&](int to) {
    for (uint8_t* q = p + x * D::bpp; x < to; ++x, q += D::bpp) D::store(q, mask);
  };
  for (int r = 0; r < nruns; ++r) {
    fill(runs[r].start);
    uint8_t* q = p + x * D::bpp;
    for (int i = 0; i < runs[r].length; ++i, q += D::bpp, ++t) D::store(q, M::template apply<D>(D::load(q), D::from_rgb(*t), level));
    x += runs[r].length;
  }
  fill(n);
}

// Per-texel alpha of FMT_ARGB32 textures: 0 leaves the pixel, the top values copy, the rest blend
// d + (t - d) x a on the destination expanded to 888. 16-bit destinations use the top bits of A.
template <class D> struct AlphaScale {
  static constexpr int shift = D::bits[0] == 8 ? 0 : D::bits[1] == 6 ? 3 : 4;  // A >> shift
  static constexpr int one = 8 - shift;                                        // blend >> one
  static constexpr int copy = D::bits[0] == 8 ? 253 : D::bits[1] == 6 ? 29 : 15;
};
// One pixel at q under texel t with per-texel alpha.
template <class D> inline void alpha_pixel(uint8_t* q, uint32_t t) {
  using S = AlphaScale<D>;
  const uint32_t A = t >> 24;
  if (A == 0) return;
  const int32_t a = int32_t(A >> S::shift);
  if (a >= S::copy) {
    D::store(q, D::from_rgb(t));
    return;
  }
  const uint32_t d = D::to_rgb(D::load(q));
  const uint32_t c = per_channel<Fmt32<4>>(d, t, [a](int32_t dc, int32_t tc, int) { return dc + (((tc - dc) * a) >> S::one); });
  D::store(q, D::from_rgb(c));
}

template <class D>
void write_alpha(uint8_t* p, int, const Run* runs, int nruns, uint32_t* t, uint32_t, int) {
  for (int r = 0; r < nruns; ++r) {
    uint8_t* q = p + runs[r].start * D::bpp;
    for (int i = 0; i < runs[r].length; ++i, q += D::bpp) alpha_pixel<D>(q, *t++);
  }
}

}  // namespace qrix::texel
