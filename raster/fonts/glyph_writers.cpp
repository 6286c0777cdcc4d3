// The glyph writers: the row and run walk with the viewport rules, written once, and the
// per-pixel rules over the destination format traits.
#include <algorithm>
#include "core/pixel.h"
#include "fonts/glyph_writers.h"

namespace qrix::fonts {
namespace {

// Each rule: built once per glyph from the paint, put(d, s) writes one pixel from the glyph
// pixel s (an intensity byte, or a 0xAARRGGBB word at depth 32).

// The per-call table: intensity palette, or the backdrop blend, indexed by the intensity.
template <class F> struct LutRule {
  static constexpr int depth = 8;
  const uint32_t* lut;
  explicit LutRule(const GlyphPaint& p) : lut(p.lut) {}
  void put(uint8_t* d, uint32_t v) const { F::store(d, lut[v]); }
};

// w = (v * (c_a + 1)) >> 8; lerp(destination, colour, w).
template <class F> struct Blend8Rule {
  static constexpr int depth = 8;
  uint32_t colour, alpha1;
  explicit Blend8Rule(const GlyphPaint& p) : colour(p.colour), alpha1((p.colour >> 24) + 1) {}
  void put(uint8_t* d, uint32_t v) const {
    F::store(d, F::from_rgb(text_lerp(F::to_rgb(F::load(d)), colour, (v * alpha1) >> 8)));
  }
};

// The glyph pixel tinted by the colour (+ 1 rounding), top byte 0. The lanes carry c + 1 for
// the colour channels and 0 for alpha.
template <class F> struct TintRule {
  static constexpr int depth = 32;
  __m128i m;
  explicit TintRule(const GlyphPaint& p) : m(colour_lanes(p.colour & 0xFFFFFF, 1)) {
    m = _mm_insert_epi16(m, 0, 3);
  }
  void put(uint8_t* d, uint32_t p) const { F::store(d, F::from_rgb(pack_lanes(scale_lanes(p, m)))); }
};

// s = the tint, w = (p_a * (c_a + 1)) >> 8; lerp over the destination or the backdrop. One lane
// product gives both: the colour lanes are the tint, the alpha lane is w.
template <class F, bool OverBackdrop> struct Blend32Rule {
  static constexpr int depth = 32;
  __m128i m;
  uint32_t backdrop;
  explicit Blend32Rule(const GlyphPaint& p) : m(colour_lanes(p.colour, 1)), backdrop(p.backdrop) {}
  void put(uint8_t* d, uint32_t p) const {
    const uint32_t sw = pack_lanes(scale_lanes(p, m));
    const uint32_t a = OverBackdrop ? backdrop : F::to_rgb(F::load(d));
    F::store(d, F::from_rgb(text_lerp(a, sw & 0xFFFFFF, sw >> 24)));
  }
};

// MMX rounding, 32-bit destinations only: every lane (p * c) >> 8.
struct MmxTintRule {
  static constexpr int depth = 32;
  __m128i m;
  explicit MmxTintRule(const GlyphPaint& p) : m(colour_lanes(p.colour, 0)) {}
  void put(uint8_t* d, uint32_t p) const { FmtXRGB32::store(d, pack_lanes(scale_lanes(p, m))); }
};

// MMX rounding: s = (p * c) >> 8 per lane, w = s's alpha; (a * (256 - w) + s * w) >> 8.
template <bool OverBackdrop> struct MmxBlendRule {
  static constexpr int depth = 32;
  __m128i m;
  uint32_t backdrop;
  explicit MmxBlendRule(const GlyphPaint& p) : m(colour_lanes(p.colour, 0)), backdrop(p.backdrop) {}
  void put(uint8_t* d, uint32_t p) const {
    const __m128i s = scale_lanes(p, m);
    const uint32_t w = uint32_t(_mm_extract_epi16(s, 3));
    FmtXRGB32::store(d, blend_lanes(OverBackdrop ? backdrop : FmtXRGB32::load(d), s, w));
  }
};

// One run of n pixels; a solid glyph has intensity 255 everywhere and no pixel data.
template <class F, class R, bool Solid> inline void put_run(const R& rule, uint8_t* d, const uint8_t* s, int n) {
  for (int i = 0; i < n; ++i, d += F::bpp) {
    if constexpr (Solid)
      rule.put(d, 255);
    else if constexpr (R::depth == 8)
      rule.put(d, s[i]);
    else
      rule.put(d, read_u32(s + 4 * i));
  }
}

// Rows r0 .. r1 - 1 of the glyph (relative to its top row 0) at pen (x, y). Runs are cut to the
// viewport only when the glyph crosses its left or right edge.
template <class F, class R, bool Solid>
void walk_rows(const GlyphPaint& paint, const CrfGlyph* g, int x, int y, int r0, int r1, bool clip) {
  constexpr int sbpp = R::depth / 8;
  const R rule(paint);
  const uint8_t* b = bytes_of(g);
  const uint8_t* runs = b + g->runTable;
  const uint8_t* pixels = Solid ? nullptr : b + g->pixelTable;
  const int x1 = paint.vp.x1, x2 = paint.vp.x2;
  for (int r = r0; r < r1; ++r) {
    const int32_t at = read_i32(runs + 4 * (r - g->top));
    if (!at) continue;
    const uint8_t* list = runs + at;
    const uint8_t* src = Solid ? nullptr : pixels + read_i32(pixels + 4 * (r - g->top));
    uint8_t* row = paint.pixels + intptr_t(y + r) * paint.pitch;
    const int n = read_i16(list);
    for (int k = 0; k < n; ++k, list += 4) {
      const int gx = read_i16(list + 2), len = read_i16(list + 4);
      int start = x + gx, end = start + len, skip = 0;
      if (clip) {
        if (start >= x2) break;                  // the rest of the row lies right of the viewport
        end = std::min(end, x2);
        if (end <= x1) { if (!Solid) src += len * sbpp; continue; }
        if (start < x1) skip = x1 - start, start = x1;
      }
      put_run<F, R, Solid>(rule, row + intptr_t(start) * F::bpp, Solid ? nullptr : src + skip * sbpp, end - start);
      if (!Solid) src += len * sbpp;
    }
  }
}

template <class F, class R> void write_glyph(const GlyphPaint& paint, const CrfGlyph* g, int x, int y) {
  if (!g->runTable || g->top < 0 || g->bottom < 0) return;
  const bool solid = g->pixelTable == 0;
  if (solid && R::depth != 8) return;  // a depth-32 glyph always carries its pixels
  const Viewport& vp = paint.vp;
  const int64_t r0 = std::max<int64_t>(g->top, int64_t(vp.y1) - y);
  const int64_t r1 = std::min<int64_t>(g->bottom, int64_t(vp.y2) - y);
  if (r0 >= r1 || x >= vp.x2 || int64_t(x) + g->width < vp.x1) return;
  const bool clip = x < vp.x1 || int64_t(x) + g->width > vp.x2;
  if constexpr (R::depth == 8) {
    if (solid) return walk_rows<F, R, true>(paint, g, x, y, int(r0), int(r1), clip);
  }
  walk_rows<F, R, false>(paint, g, x, y, int(r0), int(r1), clip);
}

// Per format: the six plain writers in rule order, then the MMX forms of the depth-32 ones.
template <class F> struct WritersFor {
  static constexpr GlyphWriter plain[kRuleCount] = {
      &write_glyph<F, LutRule<F>>,   &write_glyph<F, Blend8Rule<F>>,         &write_glyph<F, LutRule<F>>,
      &write_glyph<F, TintRule<F>>, &write_glyph<F, Blend32Rule<F, false>>, &write_glyph<F, Blend32Rule<F, true>>};
};
constexpr GlyphWriter kMmxWriters[3] = {&write_glyph<FmtXRGB32, MmxTintRule>,
                                        &write_glyph<FmtXRGB32, MmxBlendRule<false>>,
                                        &write_glyph<FmtXRGB32, MmxBlendRule<true>>};

}  // namespace

GlyphWriter glyph_writer(int format, int depth, int mode, bool mmx) {
  const int rule = glyph_rule(depth, mode);
  if (rule < 0) return nullptr;
  return with_format(format, [&](auto fmt) -> GlyphWriter {
    using F = decltype(fmt);
    if constexpr (F::bpp == 4) {  // formats 4 and 5 draw alike
      return mmx && rule >= kTint32 ? kMmxWriters[rule - kTint32] : WritersFor<FmtXRGB32>::plain[rule];
    } else if constexpr (F::bpp == 2) {
      // The 16-bit palette writer stores table entries only: both 16-bit formats share it.
      return rule == kPalette8 ? WritersFor<Fmt565>::plain[rule] : WritersFor<F>::plain[rule];
    } else {
      return WritersFor<F>::plain[rule];
    }
  });
}

}  // namespace qrix::fonts
