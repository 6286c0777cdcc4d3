// Text measuring: the width as the sum of the advances, and the two height modes.
#include "fonts/fonts.h"

using namespace qrix::fonts;

// Sum of the advances of the text's characters.
KXAPI int KXCALL CRF_TextWidth(CrfFont* font, const char* text, int length) noexcept {
  if (!live_font(font) || !text || !font->chrInfo) return 0;
  const int n = text_length(text, length);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    if (bytes[i] >= uint32_t(font->chrCount)) continue;  // no advance
    const RFCI& info = font->chrInfo[bytes[i]];
    sum += uint32_t(info.underHang) + uint32_t(info.width) + uint32_t(info.overHang);
  }
  return int32_t(sum);
}

// Mode 1: the larger of maxChrHeight and the glyphs' bottoms. Mode 0: from 0, a glyph's bottom
// replaces the value when the value is above its top. Other modes: 0.
KXAPI int KXCALL CRF_TextHeight(CrfFont* font, const char* text, int length, int mode) noexcept {
  if (!live_font(font) || (mode != 0 && mode != 1)) return 0;
  int32_t v = mode == 1 ? font->maxChrHeight : 0;
  if (!text || !font->chrBmp) return v;
  const int n = text_length(text, length);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  for (int i = 0; i < n; ++i) {
    if (bytes[i] >= uint32_t(font->chrCount)) continue;
    const CrfGlyph* g = font->chrBmp[bytes[i]];
    if (!g) continue;
    if (mode == 1)
      v = v > g->bottom ? v : g->bottom;
    else if (v > g->top)
      v = g->bottom;
  }
  return v;
}
