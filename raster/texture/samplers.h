// Samplers: one piece of a span read from the texture into the texel line buffer, nearest or
// bilinear, as one run or split into runs of non-mask texels.
#pragma once
#include <cstdint>
#include "texture/texel_format.h"
#include "texture/texel_lines.h"

namespace qrix::texel {

// Reads n texels from (u, v) by (du, dv) into out; stores the runs and their count; returns
// the number of texels stored.
using SamplerFn = int (*)(const TexView& t, const MaskKey& k, int32_t u, int32_t v, int32_t du, int32_t dv, int n,
                          uint32_t* out, Run* runs, int& nruns);

// Linear interpolation on the red/blue and the green/alpha lanes of two packed texels, f in
// 0..255. Plain: a + (b - a) * f >> 8 per channel; MMX weights: (a * (255 - f) + b * f) >> 8.
template <bool Mmx> inline uint32_t lerp_texel(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t arb = a & 0xFF00FF, aga = (a >> 8) & 0xFF00FF;
  const uint32_t brb = b & 0xFF00FF, bga = (b >> 8) & 0xFF00FF;
  uint32_t rb, ga;
  if constexpr (Mmx) {
    rb = ((arb * (255 - f) + brb * f) >> 8) & 0xFF00FF;
    ga = ((aga * (255 - f) + bga * f) >> 8) & 0xFF00FF;
  } else {
    // The lanes' differences borrow across each other, but each lane's result comes out exact.
    rb = (arb + (((brb - arb) * f) >> 8)) & 0xFF00FF;
    ga = (aga + (((bga - aga) * f) >> 8)) & 0xFF00FF;
  }
  return rb | ga << 8;
}

template <class F> inline bool is_mask(uint32_t stored, const MaskKey& k) { return ((stored ^ k.native) & k.keep) == 0; }

// Nearest texel (u >> 16, v >> 16).
template <class F, bool Compress>
int sample_nearest(const TexView& t, const MaskKey& k, int32_t u, int32_t v, int32_t du, int32_t dv, int n,
                   uint32_t* out, Run* runs, int& nruns) {
  if constexpr (!Compress) {
    for (int i = 0; i < n; ++i) {
      out[i] = expand<F>(t.row(t.cy(v)) + t.cx(u) * F::bpp);
      u = int32_t(uint32_t(u) + uint32_t(du));
      v = int32_t(uint32_t(v) + uint32_t(dv));
    }
    runs[0] = {0, n};
    nruns = 1;
    return n;
  } else {
    int m = 0, r = 0;
    bool open = false;
    for (int i = 0; i < n; ++i) {
      const uint32_t raw = F::load(t.row(t.cy(v)) + t.cx(u) * F::bpp);
      if (is_mask<F>(raw, k)) {
        open = false;
      } else {
        if (!open) runs[r++] = {i, 0}, open = true;
        ++runs[r - 1].length;
        out[m++] = F::to_rgb(raw);
      }
      u = int32_t(uint32_t(u) + uint32_t(du));
      v = int32_t(uint32_t(v) + uint32_t(dv));
    }
    nruns = r;
    return m;
  }
}

// Bilinear: the four neighbours of (u >> 16, v >> 16), the right column and the lower row held
// at the texture's last; a neighbour of the mask colour counts as 0. Runs by nearest texels.
template <class F, bool Compress, bool Mmx>
int sample_bilinear(const TexView& t, const MaskKey& k, int32_t u, int32_t v, int32_t du, int32_t dv, int n,
                    uint32_t* out, Run* runs, int& nruns) {
  int m = 0, r = 0;
  bool open = false;
  auto neighbour = [&](const uint8_t* p) {
    const uint32_t e = expand<F>(p);
    return ((e ^ k.reduced) & k.rkeep) == 0 ? 0u : e;
  };
  for (int i = 0; i < n; ++i) {
    const int32_t x = t.cx(u), y = t.cy(v);
    const uint8_t* r0 = t.row(y);
    bool take = true;
    if constexpr (Compress) {
      take = !is_mask<F>(F::load(r0 + x * F::bpp), k);
      if (!take) {
        open = false;
      } else {
        if (!open) runs[r++] = {i, 0}, open = true;
        ++runs[r - 1].length;
      }
    }
    if (take) {
      const int32_t x1 = x + 1 < t.width ? x + 1 : x, y1 = y + 1 < t.height ? y + 1 : y;
      const uint8_t* r1 = t.row(y1);
      const uint32_t fx = (uint32_t(u) >> 8) & 255, fy = (uint32_t(v) >> 8) & 255;
      const uint32_t top = lerp_texel<Mmx>(neighbour(r0 + x * F::bpp), neighbour(r0 + x1 * F::bpp), fx);
      const uint32_t bottom = lerp_texel<Mmx>(neighbour(r1 + x * F::bpp), neighbour(r1 + x1 * F::bpp), fx);
      out[m++] = lerp_texel<Mmx>(top, bottom, fy);
    }
    u = int32_t(uint32_t(u) + uint32_t(du));
    v = int32_t(uint32_t(v) + uint32_t(dv));
  }
  if constexpr (!Compress) {
    runs[0] = {0, n};
    r = 1;
  }
  nruns = r;
  return m;
}

// The same bilinear sampler with the filtering in SSE2, for 32-bit textures (false for others).
template <class F, bool Compress, bool Mmx>
int sample_bilinear_sse2(const TexView& t, const MaskKey& k, int32_t u, int32_t v, int32_t du, int32_t dv, int n,
                         uint32_t* out, Run* runs, int& nruns);

}  // namespace qrix::texel
