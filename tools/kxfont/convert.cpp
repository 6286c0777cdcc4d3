// FreeType rendering of each character into a plain image, compressed into the font's glyphs.
#include "convert.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cstring>
#include "kx_vm.h"

namespace kx::font {
namespace {

struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// The plain image block the compressor reads: header, then rows of 1- or 4-byte pixels.
struct PlainImage {
  std::vector<uint8_t> block;
  int bpp;
  PlainImage(int w, int h, int depth) : block(16 + size_t(w) * h * (depth / 8)), bpp(depth / 8) {
    const CrfPlainChr head{w, h, depth, 0};
    std::memcpy(block.data(), &head, sizeof head);
  }
  void set(int x, int y, uint8_t coverage) {
    const CrfPlainChr* h = reinterpret_cast<const CrfPlainChr*>(block.data());
    uint8_t* p = block.data() + 16 + (size_t(y) * h->width + x) * bpp;
    if (bpp == 1) *p = coverage;
    else { const uint32_t v = uint32_t(coverage) << 24 | 0xFFFFFF; std::memcpy(p, &v, 4); }
  }
};

// One character: its image on the baseline, the glyph set in the font and the advance split
// into under-hang (left bearing), width and over-hang. False when FreeType fails on it.
bool add_character(FT_Face face, CrfFont* font, int c, int ascent, int cell, const ConvertOptions& opt) {
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(c));
  if (index == 0) return true;  // not in the face: no glyph, no advance
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  const int advance = int((slot->advance.x + 32) >> 6), left = slot->bitmap_left, w = int(bm.width);
  RFCI* info = CRF_GetChrInfoPtr(font, c);
  info->underHang = left;
  info->width = w;
  info->overHang = advance - left - w;
  // The writers draw a glyph at the pen, so the bearing becomes empty columns of the image.
  const int at = std::max(left, 0), imageWidth = at + w;
  PlainImage im(imageWidth, cell, opt.depth);
  bool ink = false;
  for (int r = 0; r < int(bm.rows); ++r) {
    const int y = ascent - slot->bitmap_top + r;
    if (y < 0 || y >= cell) continue;
    const uint8_t* src = bm.buffer + ptrdiff_t(r) * bm.pitch;
    for (int x = 0; x < w; ++x) {
      uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[x >> 3] >> (7 - (x & 7))) & 1) * 255 : src[x];
      if (v) im.set(at + x, y, v), ink = true;
    }
  }
  if (!ink) return true;  // blank (the space): an advance only
  const int bank = CRF_CompressChr(reinterpret_cast<const CrfPlainChr*>(im.block.data()));
  if (!bank) return false;
  CRF_SetChrBmp(font, c, static_cast<CrfGlyph*>(VM_BankPtr(bank)));
  font->maxChrWidth = std::max(font->maxChrWidth, imageWidth);
  return true;
}

}  // namespace

CrfFont* convert_face(const std::string& path, const ConvertOptions& opt, std::string& error) {
  Library ft;
  if (FT_Init_FreeType(&ft.lib)) return error = "FreeType does not start", nullptr;
  if (FT_New_Face(ft.lib, path.c_str(), 0, &ft.face)) return error = "not a font FreeType can read: " + path, nullptr;
  if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(opt.size))) return error = "the face has no size " + std::to_string(opt.size), nullptr;
  const int ascent = int((ft.face->size->metrics.ascender + 63) >> 6);
  const int descent = int((-ft.face->size->metrics.descender + 63) >> 6);
  CrfFont* font = CRF_Alloc(opt.last + 1);
  if (!font) return error = "no memory for the font", nullptr;
  CRF_SetChrDepth(font, opt.depth);
  CRF_DrawMode(font, opt.mode);
  CRF_SetMaxChrSize(font, 0, ascent + descent);
  for (int c = opt.first; c <= opt.last; ++c)
    if (!add_character(ft.face, font, c, ascent, ascent + descent, opt)) {
      CRF_Free(font);
      return error = "FreeType cannot render character " + std::to_string(c), nullptr;
    }
  return font;
}

std::vector<uint32_t> draw_preview(CrfFont* font, const std::vector<std::string>& lines, int* width, int* height) {
  constexpr int kMargin = 6;
  const int lineHeight = CRF_GetMaxChrSize(font, 1) + 2;
  int w = 0;
  for (const std::string& s : lines) w = std::max(w, CRF_TextWidth(font, s.c_str(), 0));
  *width = w + 2 * kMargin;
  *height = int(lines.size()) * lineHeight + 2 * kMargin;
  std::vector<uint32_t> px(size_t(*width) * *height, 0x202040);
  QRIX_SetBuffer(px.data(), *width * 4, FMT_XRGB32);
  QRIX_SetBufferViewPort(0, 0, *width, *height);
  for (size_t i = 0; i < lines.size(); ++i)
    CRF_Draw(font, lines[i].c_str(), 0, kMargin, kMargin + int(i) * lineHeight, int(0xFFFFFFFF));
  for (uint32_t& p : px) p &= 0xFFFFFF;
  return px;
}

}  // namespace kx::font
