// The Gouraud colour ramp every interpolating writer steps: one 16.16 accumulator per channel
// (red, green, blue), reduced to a format's channel widths by dropping low bits.
#pragma once
#include <cstdint>
#include "numeric.h"

namespace qrix {

struct GouraudRamp {
  int32_t acc[3];   // channel i at the current pixel, 16.16 (red, green, blue)
  int32_t step[3];  // per pixel

  // From colour `from` towards `to` (0x00RRGGBB, top bytes ignored) over n >= 1 pixels; `to`
  // itself is never reached. A span's n is an int: its steps take a 32-bit division (a 64-bit
  // one is a library call on this target); a strip's length may not fit one.
  static GouraudRamp between(uint32_t from, uint32_t to, int n) { return make<int32_t>(from, to, n); }
  static GouraudRamp between(uint32_t from, uint32_t to, int64_t n) { return make<int64_t>(from, to, n); }

  void next() {
    for (int i = 0; i < 3; ++i) acc[i] = kx::wrap_add(acc[i], step[i]);
  }
  void advance(int32_t k) {
    for (int i = 0; i < 3; ++i) acc[i] = kx::wrap_add(acc[i], kx::wrap_mul(step[i], k));
  }
  template <class Wide> static GouraudRamp make(uint32_t from, uint32_t to, Wide n) {
    GouraudRamp g;
    for (int i = 0; i < 3; ++i) {
      const int32_t l = int32_t(from >> (16 - 8 * i)) & 0xFF, r = int32_t(to >> (16 - 8 * i)) & 0xFF;
      g.acc[i] = l * 65536;
      g.step[i] = int32_t(Wide(r - l) * 65536 / n);  // |r - l| * 65536 fits 32 bits
    }
    return g;
  }

  // The current colour as a native value of format F.
  template <class F> uint32_t native() const {
    uint32_t c = 0;
    for (int i = 0; i < 3; ++i) c |= uint32_t((acc[i] >> 16) >> (8 - F::bits[i])) << F::shift[i];
    return c;
  }
};

}  // namespace qrix
