// Glyph writers: one run walk with its clipping rules, instantiated per destination format and
// per-pixel rule (depth x draw mode, and the MMX-rounding forms for 32-bit destinations).
#pragma once
#include <emmintrin.h>
#include <cstdint>
#include "core/state.h"
#include "fonts/fonts.h"

namespace qrix::fonts {

// What every glyph of one draw call shares: the destination and viewport, the colour, the
// backdrop, and a per-call table of 256 native values for the depth-8 rules that need no
// destination (the intensity palette, or the backdrop blends).
struct GlyphPaint {
  uint8_t* pixels;
  int32_t pitch;
  Viewport vp;
  uint32_t colour;
  uint32_t backdrop;
  const uint32_t* lut;
};

using GlyphWriter = void (*)(const GlyphPaint& paint, const CrfGlyph* g, int x, int y);

// Which rule a writer applies; the index of the writer tables.
enum GlyphRule { kPalette8, kBlend8, kBackdrop8, kTint32, kBlend32, kBackdrop32, kRuleCount };

// The writer for a destination format (1..5), glyph depth and draw mode, in plain or MMX
// rounding; null where nothing is drawn.
GlyphWriter glyph_writer(int format, int depth, int mode, bool mmx);

// Which rule a depth and mode select, -1 for none.
inline int glyph_rule(int depth, int mode) {
  if (mode < 0 || mode > 2) return -1;
  return depth == 8 ? kPalette8 + mode : depth == 32 ? kTint32 + mode : -1;
}

// lerp(a, b, w) of the text writers, on the red-blue pair and green in 32-bit unsigned
// arithmetic with logical shifts; the top byte comes out 0.
inline uint32_t text_lerp(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t rb = (((((b & 0xFF00FFu) - (a & 0xFF00FFu)) * w) >> 8) + (a & 0xFF00FFu)) & 0xFF00FFu;
  const uint32_t g = (((((b & 0xFF00u) - (a & 0xFF00u)) * w) >> 8) + (a & 0xFF00u)) & 0xFF00u;
  return rb | g;
}

// Lane products for the depth-32 rules on SSE2: the four bytes of p (blue, green, red, alpha)
// times the four 16-bit lanes of m (each up to 256), >> 8. Every product fits 16 bits, so the
// results are exact in both roundings: tint (c + 1, alpha lane w) and MMX (c, no + 1).
inline __m128i byte_lanes(uint32_t p) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), _mm_setzero_si128()); }
inline uint32_t pack_lanes(__m128i v) { return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }
inline __m128i scale_lanes(uint32_t p, __m128i m) { return _mm_srli_epi16(_mm_mullo_epi16(byte_lanes(p), m), 8); }
// Lanes of c + 1 (plus = 1) or of c, for scale_lanes.
inline __m128i colour_lanes(uint32_t c, int plus) { return _mm_add_epi16(byte_lanes(c), _mm_set1_epi16(short(plus))); }
// (a * (256 - w) + s * w) >> 8 per lane: each term and their sum stay below 65536.
inline uint32_t blend_lanes(uint32_t a, __m128i s, uint32_t w) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(byte_lanes(a), _mm_set1_epi16(short(256 - w))),
                                  _mm_mullo_epi16(s, _mm_set1_epi16(short(w))));
  return pack_lanes(_mm_srli_epi16(t, 8));
}

}  // namespace qrix::fonts
