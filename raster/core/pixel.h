// Pixel-format traits and draw-mode functors: every per-pixel formula of the rasteriser, once.
#pragma once
#include <cstdint>
#include <cstring>

namespace qrix {

// A format's native value is one pixel's bits right-aligned in a 32-bit word; the three
// channels (red, green, blue) sit at shift[i] with width bits[i].
struct Fmt565 {
  static constexpr int code = 1, bpp = 2;
  static constexpr int shift[3] = {11, 5, 0}, bits[3] = {5, 6, 5};
  static constexpr bool halfBySum = false;
  static uint32_t load(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
  static void store(uint8_t* p, uint32_t v) { uint16_t w = uint16_t(v); std::memcpy(p, &w, 2); }
  static uint32_t to_rgb(uint32_t n) { return ((n >> 11) & 31) << 19 | ((n >> 5) & 63) << 10 | (n & 31) << 3; }
  static uint32_t from_rgb(uint32_t c) { return ((((c >> 3) & 0x1F0000) | (c & 0xFC00)) >> 2 | (c & 0xF8)) >> 3; }
};

struct Fmt555 {
  static constexpr int code = 2, bpp = 2;
  static constexpr int shift[3] = {10, 5, 0}, bits[3] = {5, 5, 5};
  static constexpr bool halfBySum = false;
  static uint32_t load(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
  static void store(uint8_t* p, uint32_t v) { uint16_t w = uint16_t(v); std::memcpy(p, &w, 2); }
  static uint32_t to_rgb(uint32_t n) { return ((n >> 10) & 31) << 19 | ((n >> 5) & 31) << 11 | (n & 31) << 3; }
  static uint32_t from_rgb(uint32_t c) { return ((((c >> 3) & 0x1F0000) | (c & 0xF800)) >> 3 | (c & 0xF8)) >> 3; }
};

// Red at the lowest address: native 0x00RRGGBB is stored as the bytes RR GG BB.
struct FmtRGB24 {
  static constexpr int code = 3, bpp = 3;
  static constexpr int shift[3] = {16, 8, 0}, bits[3] = {8, 8, 8};
  static constexpr bool halfBySum = true;  // floor((c + d) / 2) per byte
  static uint32_t load(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
  static void store(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 16); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v); }
  static uint32_t to_rgb(uint32_t n) { return n & 0xFFFFFF; }
  static uint32_t from_rgb(uint32_t c) { return c & 0xFFFFFF; }
};

// Formats 4 and 5 draw alike; the top byte is kept by solid and bitwise modes, else cleared.
template <int Code> struct Fmt32 {
  static constexpr int code = Code, bpp = 4;
  static constexpr int shift[3] = {16, 8, 0}, bits[3] = {8, 8, 8};
  static constexpr bool halfBySum = false;
  static uint32_t load(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
  static void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
  static uint32_t to_rgb(uint32_t n) { return n; }
  static uint32_t from_rgb(uint32_t c) { return c; }
};
using FmtXRGB32 = Fmt32<4>;
using FmtARGB32 = Fmt32<5>;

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
  if (mode == 1 || mode == 2) return kSolid;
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
