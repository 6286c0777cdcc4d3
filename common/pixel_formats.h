// The pixel formats, once: each trait is the whole description of one format code, and
// with_format turns a run-time code into its trait. Both libraries and the host use these; a
// switch on a format code anywhere else is a fact written twice.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "kx_qrix.h"

namespace kx {

// A format's native value is one pixel's bits right-aligned in a 32-bit word; the three
// channels (red, green, blue) sit at shift[i] with width bits[i]. Each trait has:
//   code, bpp                  the format code and bytes per pixel
//   shift[3], bits[3]          channel layout of the native value
//   halfBySum                  50 % is floor((c + d) / 2) per channel, else (c >> 1) + (d >> 1)
//   halfMask                   native bits that survive (v >> 1) & halfMask in the latter form
//   keepsAlpha                 the top byte is part of the colour (read back, compared)
//   load, store                one pixel at p
//   to_rgb, from_rgb           native <-> 0x00RRGGBB (low bits dropped, not widened)
//   reduce(c)                  the RGB value colour c reads back as (mask-colour comparisons)
template <int Code, int Bpp, int R, int G, int B> struct FormatLayout {
  static constexpr int code = Code, bpp = Bpp;
  static constexpr int shift[3] = {G + B, B, 0}, bits[3] = {R, G, B};
  // Channel i of a native value, and a channel value widened to 8 bits by repeating its top bits.
  static constexpr uint32_t channel(uint32_t n, int i) { return (n >> shift[i]) & ((1u << bits[i]) - 1); }
  static constexpr uint32_t widen(uint32_t ch, int i) { return ch << (8 - bits[i]) | ch >> (2 * bits[i] - 8); }
  // 0x00RRGGBB with every channel widened to the full 0..255 range (pictures, screenshots).
  static constexpr uint32_t to_rgb_widened(uint32_t n) {
    return widen(channel(n, 0), 0) << 16 | widen(channel(n, 1), 1) << 8 | widen(channel(n, 2), 2);
  }
};

// A 16-bit pixel in memory, at any alignment.
struct Word16 {
  static uint32_t load(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
  static void store(uint8_t* p, uint32_t v) { uint16_t w = uint16_t(v); std::memcpy(p, &w, 2); }
};

struct Fmt565 : FormatLayout<FMT_565, 2, 5, 6, 5>, Word16 {
  static constexpr bool halfBySum = false, keepsAlpha = false;
  static constexpr uint32_t halfMask = 0x7BEF;
  static constexpr uint32_t to_rgb(uint32_t n) { return ((n >> 11) & 31) << 19 | ((n >> 5) & 63) << 10 | (n & 31) << 3; }
  static constexpr uint32_t from_rgb(uint32_t c) { return ((((c >> 3) & 0x1F0000) | (c & 0xFC00)) >> 2 | (c & 0xF8)) >> 3; }
  static constexpr uint32_t reduce(uint32_t c) { return c & 0xF8FCF8u; }
};

struct Fmt555 : FormatLayout<FMT_555, 2, 5, 5, 5>, Word16 {
  static constexpr bool halfBySum = false, keepsAlpha = false;
  static constexpr uint32_t halfMask = 0x3DEF;
  static constexpr uint32_t to_rgb(uint32_t n) { return ((n >> 10) & 31) << 19 | ((n >> 5) & 31) << 11 | (n & 31) << 3; }
  static constexpr uint32_t from_rgb(uint32_t c) { return ((((c >> 3) & 0x1F0000) | (c & 0xF800)) >> 3 | (c & 0xF8)) >> 3; }
  static constexpr uint32_t reduce(uint32_t c) { return c & 0xF8F8F8u; }
};

// Red at the lowest address: native 0x00RRGGBB is stored as the bytes RR GG BB.
struct FmtRGB24 : FormatLayout<FMT_RGB24, 3, 8, 8, 8> {
  static constexpr bool halfBySum = true, keepsAlpha = false;  // floor((c + d) / 2) per byte
  static constexpr uint32_t halfMask = 0x7F7F7F;
  static uint32_t load(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
  static void store(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 16); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v); }
  static constexpr uint32_t to_rgb(uint32_t n) { return n & 0xFFFFFF; }
  static constexpr uint32_t from_rgb(uint32_t c) { return c & 0xFFFFFF; }
  static constexpr uint32_t reduce(uint32_t c) { return c & 0xFFFFFFu; }
};

// Formats 4 and 5 draw alike; the top byte is kept by solid and bitwise modes, else cleared.
// Only format 5 counts it as colour when a pixel is compared.
template <int Code> struct Fmt32 : FormatLayout<Code, 4, 8, 8, 8> {
  static constexpr bool halfBySum = false, keepsAlpha = Code == FMT_ARGB32;
  static constexpr uint32_t halfMask = 0x7F7F7F;
  static uint32_t load(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
  static void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
  static constexpr uint32_t to_rgb(uint32_t n) { return n; }
  static constexpr uint32_t from_rgb(uint32_t c) { return c; }
  static constexpr uint32_t reduce(uint32_t c) { return c; }
};
using FmtXRGB32 = Fmt32<FMT_XRGB32>;
using FmtARGB32 = Fmt32<FMT_ARGB32>;

// Format codes run 1 .. kFormatLast; tables indexed by code have kFormatLast + 1 rows.
constexpr int kFormatLast = FMT_ARGB32;
constexpr bool is_format(int code) { return code >= FMT_565 && code <= kFormatLast; }

// Calls fn(F{}) with the trait of a format code and returns its result; for an unknown code
// returns otherwise (first form) or a value-initialised result (second form: 0, null, nothing).
template <class Fn, class R> constexpr R with_format(int code, Fn&& fn, R otherwise) {
  switch (code) {
    case FMT_565: return fn(Fmt565{});
    case FMT_555: return fn(Fmt555{});
    case FMT_RGB24: return fn(FmtRGB24{});
    case FMT_XRGB32: return fn(FmtXRGB32{});
    case FMT_ARGB32: return fn(FmtARGB32{});
    default: return otherwise;
  }
}
template <class Fn> constexpr decltype(auto) with_format(int code, Fn&& fn) {
  using R = decltype(fn(Fmt565{}));
  if constexpr (std::is_void_v<R>) {
    switch (code) {
      case FMT_565: return fn(Fmt565{});
      case FMT_555: return fn(Fmt555{});
      case FMT_RGB24: return fn(FmtRGB24{});
      case FMT_XRGB32: return fn(FmtXRGB32{});
      case FMT_ARGB32: return fn(FmtARGB32{});
      default: return;
    }
  } else {
    return with_format(code, fn, R{});
  }
}

// Bytes per pixel of a format code, 0 for an unknown code.
constexpr int bytes_per_pixel(int code) {
  return with_format(code, [](auto f) { return decltype(f)::bpp; });
}

}  // namespace kx
