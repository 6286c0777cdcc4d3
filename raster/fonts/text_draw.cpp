// CRF_Draw: picks the glyph writer for the destination, builds the per-call table, and walks
// the text with the pen.
#include "core/pixel.h"
#include "fonts/glyph_writers.h"

using namespace qrix;
using namespace qrix::fonts;

namespace {

// The fonts' process-wide state: the table of 256 native values rebuilt by each draw call that
// needs it (the intensity palette, or the backdrop blends of draw mode 2).
struct FontState {
  uint32_t lut[256];
};
FontState g_fonts;

// Entry k: each of the colour's four channels times k, >> 8; packed for 16-bit destinations
// (from_rgb truncates them; the wider formats store the word).
template <class F> void build_palette(uint32_t* lut, uint32_t colour) {
  for (uint32_t k = 0; k < 256; ++k) {
    uint32_t e = 0;
    for (int s = 0; s < 32; s += 8) e |= ((((colour >> s) & 255) * k) >> 8) << s;
    lut[k] = F::bpp == 2 ? F::from_rgb(e) : e;
  }
}

// Entry v: lerp(backdrop, colour, (v * (c_a + 1)) >> 8) in the destination's native form.
template <class F> void build_backdrop_blend(uint32_t* lut, uint32_t colour, uint32_t backdrop) {
  const uint32_t alpha1 = (colour >> 24) + 1;
  for (uint32_t v = 0; v < 256; ++v) lut[v] = F::from_rgb(text_lerp(backdrop, colour, (v * alpha1) >> 8));
}

// The table of the depth-8 rules that do not read the destination.
void build_table(int rule, int format, uint32_t colour, uint32_t backdrop) {
  with_format(format, [&](auto fmt) {
    using F = decltype(fmt);
    if (rule == kPalette8) build_palette<F>(g_fonts.lut, colour);
    if (rule == kBackdrop8) build_backdrop_blend<F>(g_fonts.lut, colour, backdrop);
  });
}

}  // namespace

// Draws the text at (x, y) into the destination, clipped to the viewport.
KXAPI void KXCALL CRF_Draw(CrfFont* font, const char* text, int length, int x, int y, int colour) noexcept {
  if (!live_font(font) || !text || !font->chrInfo || !font->chrBmp) return;
  const RasterState& st = g_raster;
  const qrix::Viewport& vp = st.vp;
  if (y > vp.y2 || int64_t(y) + font->maxChrHeight < vp.y1) return;
  const int n = text_length(text, length);
  if (n == 0) return;
  const int format = st.dest.format;
  GlyphWriter writer = glyph_writer(format, font->chrDepth, font->drawMode, st.mmx != 0);
  if (!writer) return;
  const int rule = glyph_rule(font->chrDepth, font->drawMode);
  if (rule == kBlend32 && kx::bytes_per_pixel(format) == 4 && colour == 0) return;  // blending nothing over 32-bit pixels
  GlyphPaint paint{st.dest.pixels, st.dest.pitch, vp, uint32_t(colour), font->backdropColour, g_fonts.lut};
  build_table(rule, format, uint32_t(colour), font->backdropColour);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int32_t pen = x;
  for (int i = 0; i < n; ++i) {
    const uint32_t c = bytes[i];
    if (c >= uint32_t(font->chrCount)) continue;  // no glyph and no advance
    const CrfGlyph* g = font->chrBmp[c];
    if (g && int64_t(pen) + font->maxChrWidth > vp.x1) writer(paint, g, pen, y);
    const RFCI& info = font->chrInfo[c];
    pen = int32_t(uint32_t(pen) + uint32_t(info.underHang) + uint32_t(info.width) + uint32_t(info.overHang));
    if (pen > vp.x2) break;
  }
}
