// Draw-mode functors over the pixel-format traits: every per-pixel formula of the rasteriser, once.
#pragma once
#include <cstdint>
#include "draw_flags.h"
#include "pixel_formats.h"

namespace qrix {

// The format traits live in common/pixel_formats.h, shared with KX_VM and the host.
using kx::Fmt32;
using kx::Fmt555;
using kx::Fmt565;
using kx::FmtARGB32;
using kx::FmtRGB24;
using kx::FmtXRGB32;
using kx::with_format;

// Applies op(d, c, bits) to each channel and packs the results; bits outside the three
// channels come out 0 (bit 15 of 5-5-5, the top byte of 32-bit).
template <class F, class Op> inline uint32_t per_channel(uint32_t d, uint32_t c, Op op) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t m = (1 << F::bits[i]) - 1;
    const int32_t dc = int32_t(d >> F::shift[i]) & m, cc = int32_t(c >> F::shift[i]) & m;
    out |= uint32_t(op(dc, cc, F::bits[i])) << F::shift[i];
  }
  return out;
}

// Draw modes, in table order. An index, not the mode value: see mode_index().
enum ModeIndex { kSolid, kInkAlpha, kHalf, kAdd, kSub, kAnd, kOr, kXor, kMul, kRevSub, kModeCount };

// Mode index of a mode value, -1 for an undefined mode: 1 and 2 are solid, the others are the
// powers of two 16 .. 4096 in table order.
inline int mode_index(int mode) {
  if (kx::is_solid_mode(mode)) return kSolid;
  if (mode < 16 || mode > 4096 || (mode & (mode - 1))) return -1;
  return __builtin_ctz(unsigned(mode)) - 3;
}
static_assert(kInkAlpha == 1 && kRevSub == 9, "16 is the first power of two, 4096 the last");

// Each functor: apply<F>(destination, colour, inkAlpha) -> new native value.
struct ModeSolid {
  static constexpr int index = kSolid;
  template <class F> static uint32_t apply(uint32_t, uint32_t c, int) { return c; }
};
struct ModeInkAlpha {  // d + floor((c - d) * a / 256)
  static constexpr int index = kInkAlpha;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int a) {
    return per_channel<F>(d, c, [a](int32_t dc, int32_t cc, int) { return dc + (((cc - dc) * a) >> 8); });
  }
};
struct ModeHalf {
  static constexpr int index = kHalf;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) {
    return per_channel<F>(d, c, [](int32_t dc, int32_t cc, int) {
      return F::halfBySum ? (dc + cc) >> 1 : (dc >> 1) + (cc >> 1);
    });
  }
};
struct ModeAdd {
  static constexpr int index = kAdd;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) {
    return per_channel<F>(d, c, [](int32_t dc, int32_t cc, int b) {
      const int32_t s = dc + cc, mx = (1 << b) - 1;
      return s > mx ? mx : s;
    });
  }
};
struct ModeSub {
  static constexpr int index = kSub;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) {
    return per_channel<F>(d, c, [](int32_t dc, int32_t cc, int) { return dc > cc ? dc - cc : 0; });
  }
};
struct ModeRevSub {
  static constexpr int index = kRevSub;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) {
    return per_channel<F>(d, c, [](int32_t dc, int32_t cc, int) { return cc > dc ? cc - dc : 0; });
  }
};
struct ModeMul {  // floor(d * c / 2^bits): full intensity is not neutral
  static constexpr int index = kMul;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) {
    return per_channel<F>(d, c, [](int32_t dc, int32_t cc, int b) { return (dc * cc) >> b; });
  }
};
// Bitwise modes work on the whole native value (24-bit: the three bytes only).
struct ModeAnd {
  static constexpr int index = kAnd;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) { return d & c; }
};
struct ModeOr {
  static constexpr int index = kOr;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) { return d | c; }
};
struct ModeXor {
  static constexpr int index = kXor;
  template <class F> static uint32_t apply(uint32_t d, uint32_t c, int) { return d ^ c; }
};

}  // namespace qrix
