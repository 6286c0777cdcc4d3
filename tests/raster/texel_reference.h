// A plain per-texel model of the textured span pipeline, written from the formulas alone (no
// library code): the oracle of the texel differential tests. Spans must lie inside the texture.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#include "core/state.h"
#include "texture/texel_lines.h"
#include "kx_qrix.h"
#include "pixel_model.h"

namespace texref {

inline int bpp_of(int f) { return model::layout(f).bpp; }
using model::load;
using model::store;
// Byte 0 is blue and byte 3 is alpha, so a loop over three indices leaves alpha out and a loop
// over four includes it.
inline uint32_t byte(uint32_t c, int i) { return (c >> (8 * i)) & 255; }
inline uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// Native texel to 0xAARRGGBB.
inline uint32_t expand(int f, uint32_t n) {
  // Each channel lands in the top bits of its byte and the low bits stay zero, without
  // replication: 0xFFFF becomes 0xF8FCF8, not 0xFFFFFF.
  if (f == 1) return ((n >> 11) & 31) << 19 | ((n >> 5) & 63) << 10 | (n & 31) << 3;
  if (f == 2) return ((n >> 10) & 31) << 19 | ((n >> 5) & 31) << 11 | (n & 31) << 3;
  if (f == 3) return n & 0xFFFFFF;
  return n;
}
// 0xAARRGGBB to a destination's native value (32-bit: unchanged).
inline uint32_t pack(int f, uint32_t c) {
  // Low bits are cut off, not rounded, so packing an expanded texel gives back the same native
  // value.
  if (f == 1) return ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
  if (f == 2) return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F);
  if (f == 3) return c & 0xFFFFFF;
  return c;
}
inline uint32_t rgb_for_buffer(int f, uint32_t c) {
  // Red and green are closed up first, then blue joins both for the last shift. The result has the
  // same fields as pack.
  if (f == 1) return ((((c >> 3) & 0x1F0000) | (c & 0xFC00)) >> 2 | (c & 0xF8)) >> 3;
  if (f == 2) return ((((c >> 3) & 0x1F0000) | (c & 0xF800)) >> 3 | (c & 0xF8)) >> 3;
  if (f == 3) return c & 0xFFFFFF;
  return c;
}
// The mask colour at the texture's precision.
inline uint32_t reduced_mask(int f, uint32_t m) {
  // Gives the mask the value that expand produces for it: in format 1, 0xFF00FF becomes 0xF800F8,
  // so an expanded texel can be compared directly.
  return f == 1 ? m & 0xF8FCF8 : f == 2 ? m & 0xF8F8F8 : f == 3 ? m & 0xFFFFFF : m;
}
// Stored texel against the mask colour: 16-bit in RGBForBuffer form, 24-bit its low 24 bits,
// XRGB32 without its meaningless top byte, ARGB32 whole.
inline bool is_mask(int f, uint32_t stored, uint32_t m) {
  if (f <= 2) return stored == rgb_for_buffer(f, m);
  if (f == 3 || f == 4) return (stored & 0xFFFFFF) == (m & 0xFFFFFF);
  return stored == m;
}
inline bool is_mask_expanded(int f, uint32_t e, uint32_t m) {
  // expand hands a format 4 texel on with its top byte intact, so that byte has to be ignored here
  // as well.
  if (f == 4) return (e & 0xFFFFFF) == (m & 0xFFFFFF);
  return e == reduced_mask(f, m);
}

inline int32_t clampi(int32_t x, int32_t lo, int32_t hi) { return x < lo ? lo : x > hi ? hi : x; }

struct Texture {
  int format, width, height, pitch, pitchShift;
  const uint8_t* pixels;
  uint32_t mask;
  bool shiftRows;  // 32-bit texture with mask compression: rows at y << pitchShift
  const uint8_t* at(int x, int y) const {
    // The shift is used only when pitchShift is nonzero. It reaches the same row as the
    // multiplication only if pitch equals 1 << pitchShift, for example 1024 and 10.
    const intptr_t row = shiftRows && pitchShift ? intptr_t(y) << pitchShift : intptr_t(y) * pitch;
    return pixels + row + intptr_t(x) * bpp_of(format);
  }
};

inline uint32_t lerp(uint32_t a, uint32_t b, int f, bool mmx) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t x = int32_t(byte(a, i)), y = int32_t(byte(b, i));
    // The mmx weights add up to 255, so two equal bytes of 255 give 65025 >> 8 = 254. The other
    // form returns equal bytes unchanged and rounds a negative difference down.
    const int32_t r = mmx ? (x * (255 - f) + y * f) >> 8 : x + (((y - x) * f) >> 8);
    out |= uint32_t(r & 255) << (8 * i);
  }
  return out;
}

inline uint32_t bilinear(const Texture& t, int32_t u, int32_t v, bool mmx) {
  // Coordinates are 16.16 fixed point, and only the top 8 fraction bits become the weight: u =
  // 0x28000 gives x = 2 and fx = 128.
  const int x = u >> 16, y = v >> 16, fx = (u >> 8) & 255, fy = (v >> 8) & 255;
  // In the last column or row the texel serves as its own neighbour, which keeps the reads inside
  // the texture.
  const int x1 = x + 1 >= t.width ? x : x + 1, y1 = y + 1 >= t.height ? y : y + 1;
  auto n = [&](int xx, int yy) {
    const uint32_t e = expand(t.format, load(t.format, t.at(xx, yy)));
    // Mask texels enter the blend as zero in all four bytes, whatever the mask flags say, so the
    // mask colour itself does not bleed into its neighbours.
    return is_mask_expanded(t.format, e, t.mask) ? 0u : e;
  };
  const uint32_t top = lerp(n(x, y), n(x1, y), fx, mmx), bottom = lerp(n(x, y1), n(x1, y1), fx, mmx);
  return lerp(top, bottom, fy, mmx);
}

inline int32_t sat(int32_t x) { return x < 0 ? 0 : x > 255 ? 255 : x; }
// The result of op is not masked, so op must stay within 0 to 255 or it would spill into the next
// byte.
template <class Op> uint32_t bytes4(uint32_t a, uint32_t b, Op op) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) out |= uint32_t(op(int32_t(byte(a, i)), int32_t(byte(b, i)))) << (8 * i);
  return out;
}

// One texel through one effect; d is the texel, s the Gouraud texel for codes 5 to 7.
inline uint32_t effect(const TexelEffect& e, uint32_t t, uint32_t g) {
  const uint32_t c = uint32_t(e.p1);
  switch (e.code) {
    case 1: return bytes4(t, c, [](int32_t a, int32_t b) { return (a * b) >> 8; });
    case 2: return bytes4(t, c, [](int32_t a, int32_t b) { return sat(a + b); });
    case 3: return bytes4(t, c, [](int32_t a, int32_t b) { return sat(a - b); });
    case 4: {
      const int32_t a = e.p2 & 255;
      // The second weight is kept to 8 bits: a = 64 pairs with 192, but a = 0 pairs with 0 and
      // gives a zero result.
      return bytes4(t, c, [a](int32_t x, int32_t y) { return (x * a + y * ((256 - a) & 255)) >> 8; });
    }
    // The halves are taken before the sum, so 255 with 255 gives 254. Alpha takes part too: a
    // sampled Gouraud texel has a zero top byte, so code 5 halves the texel's alpha and code 7
    // clears it.
    case 5: return bytes4(t, g, [](int32_t d, int32_t s) { return (d >> 1) + (s >> 1); });
    case 6: return bytes4(t, g, [](int32_t d, int32_t s) { return sat(d + s); });
    case 7: return bytes4(t, g, [](int32_t d, int32_t s) { return (d * s) >> 8; });
    case 10: return c;
    case 11: return t & c;
    case 12: return t | c;
    case 15: return t == c ? uint32_t(e.p3) : t;
    default: return t;
  }
}

// One destination pixel d (native) and one texel t under output mode m at level L, mask on.
inline uint32_t output(int f, int m, int L, uint32_t d, uint32_t t) {
  const uint32_t c = pack(f, t);
  if (m == 1) return c;
  if (f <= 2) {
    const int sh[3] = {f == 1 ? 11 : 10, 5, 0}, bits[3] = {5, f == 1 ? 6 : 5, 5};
    // The masks remove the bit each channel shifts into its lower neighbour. White over white in
    // format 1 gives 0x7BEF + 0x7BEF = 0xF7DE.
    if (m == 3) return ((c >> 1) & (f == 1 ? 0x7BEF : 0x3DEF)) + ((d >> 1) & (f == 1 ? 0x7BEF : 0x3DEF));
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
      const int32_t mx = (1 << bits[i]) - 1, tc = int32_t(c >> sh[i]) & mx, dc = int32_t(d >> sh[i]) & mx;
      // The 16-bit blend moves from the destination by a scaled difference, so L = 0 keeps it. The
      // wider formats below weigh both sides instead, and at L = 0 both weights are 0.
      int32_t r = m == 2 ? dc + (((tc - dc) * L) >> 8) : m == 4 ? (dc + tc > mx ? mx : dc + tc) : (dc - tc < 0 ? 0 : dc - tc);
      out |= uint32_t(r & mx) << sh[i];
    }
    return out;
  }
  const uint32_t d8 = d & 0xFFFFFF, t8 = t & 0xFFFFFF;
  if (m == 3) return ((t8 >> 1) & 0x7F7F7F) + ((d8 >> 1) & 0x7F7F7F);
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t tc = int32_t(byte(t8, i)), dc = int32_t(byte(d8, i));
    const int32_t r = m == 2 ? (tc * L + dc * ((256 - L) & 255)) >> 8 : m == 4 ? sat(dc + tc) : sat(dc - tc);
    out |= uint32_t(r) << (8 * i);
  }
  return out;
}

// Per-texel alpha of FMT_ARGB32 textures with the mask on.
inline bool output_alpha(int f, uint32_t d, uint32_t t, uint32_t& out) {
  const uint32_t A = t >> 24;
  // False tells the caller to leave the pixel alone; out is then not set.
  if (A == 0) return false;
  int a = int(A), copyFrom = 253, sh = 8;
  // Alpha is cut to the precision used for the destination: in format 1, 232 >> 3 = 29 is the
  // first value that copies the texel outright.
  if (f == 1) a = int(A >> 3), copyFrom = 29, sh = 5;
  if (f == 2) a = int(A >> 4), copyFrom = 15, sh = 4;
  if (a >= copyFrom) { out = pack(f, t); return true; }
  const uint32_t d8 = expand(f, d);
  uint32_t c = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t tc = int32_t(byte(t, i)), dc = int32_t(byte(d8, i));
    // Since a is below 1 << sh, the result stays between the two channel values and needs no
    // clamp.
    c |= uint32_t(dc + (((tc - dc) * a) >> sh)) << (8 * i);
  }
  out = pack(f, c);
  return true;
}

struct Dest {
  uint8_t* origin;
  int pitch, format;
};

// The whole pipeline over the spans, texel by texel. mmx: the MMX flag's bilinear weights.
inline void draw(const Dest& dst, Texture tex, const qrix::SpanRecord* spans, int count, const TexelPipeline& r,
                 bool mmx, uint32_t* texelLine, uint32_t* gouraudLine) {
  const int mode = r.outputMode, df = dst.format, tf = tex.format;
  if (mode < 1 || mode > 5) return;
  const bool maskOn = r.maskFlag & 1, compress = r.maskCompression & 1, filter = r.filterFlag & 1;
  tex.shiftRows = bpp_of(tf) == 4 && compress;
  // Bit 0 is the mask flag and bit 1 marks an ARGB32 texture, so 3 selects per-texel alpha in the
  // output step.
  const int flags = int(maskOn) + 2 * (tf == FMT_ARGB32);
  const int L = r.outputLevel & 255;
  const uint32_t maskDst = rgb_for_buffer(df, reduced_mask(tf, tex.mask));
  for (int si = 0; si < count; ++si) {
    const qrix::SpanRecord& s = spans[si];
    const int w = s.xRight - s.xLeft;
    if (w < 1) continue;
    // Sample: (offset, texel) of every texel that goes on.
    std::vector<int> offset;
    std::vector<uint32_t> t, g;
    for (int k = 0; k < w; ++k) {
      // Unsigned arithmetic lets the coordinates wrap without signed overflow.
      const int32_t u = int32_t(uint32_t(s.uLeft) + uint32_t(k) * uint32_t(s.uStep));
      const int32_t v = int32_t(uint32_t(s.vLeft) + uint32_t(k) * uint32_t(s.vStep));
      const uint32_t stored = load(tf, tex.at(u >> 16, v >> 16));
      // The nearest stored texel decides, even with filtering on. Dropped texels leave no entry,
      // so t and g are packed and offset remembers each one's place in the span.
      if (compress && is_mask(tf, stored, tex.mask)) continue;
      offset.push_back(k);
      t.push_back(filter ? bilinear(tex, u, v, mmx) : expand(tf, stored));
      uint32_t gc = 0;
      for (int c = 0; c < 3; ++c) {
        const int32_t lft = int32_t(byte(uint32_t(s.colourLeft), 2 - c)), rgt = int32_t(byte(uint32_t(s.colourRight), 2 - c));
        // The step divides by the full width, so the right colour is not reached: 0 to 255 over 4
        // pixels gives 0, 63, 127, 191.
        const int32_t step = ((rgt - lft) << 16) / w;
        gc |= uint32_t((((lft << 16) + k * step) >> 16) & 255) << (16 - 8 * c);
      }
      g.push_back(gc);
    }
    // Effects, entry by entry, on the line buffers themselves (an entry may name either buffer).
    const size_t n = t.size();
    for (size_t i = 0; i < n; ++i) texelLine[i] = t[i], gouraudLine[i] = g[i];
    for (int e = 0; e < 32 && r.effects[e].code != 0; ++e) {
      const TexelEffect& fx = r.effects[e];
      const bool shaded = fx.code >= 5 && fx.code <= 7;
      auto own = [&](uint32_t* p, uint32_t* fallback) {
        // A null pointer means the default line, and the library's own lines are swapped for the
        // model's so that the two runs do not share buffers.
        return !p ? fallback : p == qrix::texel::g_lines.texels ? texelLine : p == qrix::texel::g_lines.gouraud ? gouraudLine : p;
      };
      const uint32_t* src = own(fx.src, shaded ? gouraudLine : texelLine);
      uint32_t* out = own(fx.dst, texelLine);
      // Shaded codes combine into what out already holds; the others overwrite it from src. Only
      // texelLine reaches the output, so a result sent elsewhere shows only if a later entry reads
      // it.
      for (size_t i = 0; i < n; ++i) out[i] = shaded ? effect(fx, out[i], src[i]) : effect(fx, src[i], 0);
    }
    // Output.
    uint8_t* row = dst.origin + intptr_t(s.y) * dst.pitch;
    size_t j = 0;
    for (int k = 0; k < w; ++k) {
      uint8_t* p = row + intptr_t(s.xLeft + k) * bpp_of(df);
      // Offsets ascend, so one cursor is enough: with offsets 0 and 2, pixel 1 is a hole.
      const bool covered = j < n && offset[j] == k;
      const uint32_t d = load(df, p);
      if (!covered) {
        // With the mask off, holes are painted in the mask colour; with it on, they keep the
        // destination.
        if (!(flags & 1)) store(df, p, maskDst);
        continue;
      }
      const uint32_t tx = texelLine[j++];
      if (flags == 3) {
        uint32_t o;
        if (output_alpha(df, d, tx, o)) store(df, p, o);
      } else if (flags == 1) {
        store(df, p, output(df, mode, L, d, tx));
      } else {
        // With the mask off, only mode 3 still combines with the destination; modes 2, 4 and 5
        // turn into a plain copy.
        store(df, p, output(df, mode == 3 ? 3 : 1, L, d, tx));
      }
    }
  }
}

}  // namespace texref
