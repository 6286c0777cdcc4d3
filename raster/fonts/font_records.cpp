// Font records: allocation, release, glyph slots, and the getters and setters of fonts and
// character-info tables.
#include <algorithm>
#include <vector>
#include "fonts/fonts.h"

using namespace qrix::fonts;

namespace {

// Clears slot i and releases its old glyph unless another slot still holds the same address.
void release_slot(CrfFont* f, int i) {
  CrfGlyph* old = f->chrBmp[i];
  f->chrBmp[i] = nullptr;
  if (!old) return;
  for (int k = 0; k < f->chrCount; ++k)
    if (f->chrBmp[k] == old) return;
  release_block(old);
}

bool in_range(const CrfFont* f, int i) { return live_font(f) && f->chrBmp && i >= 0 && i < f->chrCount; }

std::vector<qrix::LiveFont>::iterator find_font(const CrfFont* f) {
  auto& fonts = qrix::g_raster.fonts;
  return std::find_if(fonts.begin(), fonts.end(), [f](const qrix::LiveFont& l) { return l.font == f; });
}

// The record's bank still exists, at the font's address and of a record's size.
bool record_held(const qrix::LiveFont& l) {
  const qrix::HostServices& s = qrix::host_services();
  return s.VM_BankPtr && s.VM_BankSize && s.VM_BankPtr(l.bank) == l.font &&
         s.VM_BankSize(l.bank) == int(sizeof(CrfFont));
}

}  // namespace

namespace qrix::fonts {

bool live_font(const CrfFont* f) {
  if (!f) return false;
  auto it = find_font(f);
  if (it == g_raster.fonts.end()) return false;
  if (record_held(*it)) return true;
  g_raster.fonts.erase(it);
  return false;
}

bool add_live_font(CrfFont* f, int bank) {
  auto it = find_font(f);
  if (it != g_raster.fonts.end()) return it->bank = bank, true;  // a forgotten font's address
  try {
    g_raster.fonts.push_back(qrix::LiveFont{f, bank});
  } catch (...) {
    return false;
  }
  return true;
}

bool remove_live_font(const CrfFont* f) {
  if (!live_font(f)) return false;
  g_raster.fonts.erase(find_font(f));
  return true;
}

}  // namespace qrix::fonts

// A font of count characters (above 65536: 65536); 0 for count <= 0 or no memory.
KXAPI CrfFont* KXCALL CRF_Alloc(int count) noexcept {
  if (count <= 0) return nullptr;
  count = std::min(count, kMaxChrCount);
  int bank = 0;
  auto* f = static_cast<CrfFont*>(alloc_block(int(sizeof(CrfFont)), &bank));
  auto* info = static_cast<RFCI*>(alloc_block(count * int(sizeof(RFCI))));
  auto* bmp = static_cast<CrfGlyph**>(alloc_block(count * int(sizeof(CrfGlyph*))));
  if (!f || !info || !bmp) {
    release_block(bmp);
    release_block(info);
    release_block(f);
    return nullptr;
  }
  if (!add_live_font(f, bank)) {
    release_block(bmp);
    release_block(info);
    release_block(f);
    return nullptr;
  }
  f->chrCount = count;
  f->backdropColour = 0xFF000000u;
  f->chrInfo = info;
  f->chrBmp = bmp;
  return f;
}

// Frees the info table, every glyph once however many slots share it, the glyph table and the
// record; returns what the last release reports.
KXAPI int KXCALL CRF_Free(CrfFont* f) noexcept {
  if (!remove_live_font(f)) return 0;  // not a live font: freed already, or never one
  release_block(f->chrInfo);
  f->chrInfo = nullptr;
  if (f->chrBmp) {
    // Each distinct address once: the same outcome as releasing slot by slot with the search
    // for other holders, without its quadratic cost on large fonts.
    std::vector<CrfGlyph*> glyphs;
    try {
      glyphs.assign(f->chrBmp, f->chrBmp + f->chrCount);
      std::sort(glyphs.begin(), glyphs.end());
      glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
      for (CrfGlyph* g : glyphs) release_block(g);
    } catch (...) {
      for (int i = 0; i < f->chrCount; ++i) release_slot(f, i);
    }
    release_block(f->chrBmp);
    f->chrBmp = nullptr;
  }
  return release_block(f);
}

// Gives character index a glyph. The same address again changes nothing (releasing it first
// would leave the slot holding freed memory).
KXAPI void* KXCALL CRF_SetChrBmp(CrfFont* f, int index, CrfGlyph* glyph) noexcept {
  if (!in_range(f, index)) return f;
  if (f->chrBmp[index] == glyph) return glyph;
  release_slot(f, index);
  f->chrBmp[index] = glyph;
  return glyph;
}

// Character index's glyph, 0 if none or out of range.
KXAPI CrfGlyph* KXCALL CRF_GetChrBmp(CrfFont* f, int index) noexcept {
  return in_range(f, index) ? f->chrBmp[index] : nullptr;
}

// Sets the glyph depth; returns the font.
KXAPI CrfFont* KXCALL CRF_SetChrDepth(CrfFont* f, int depth) noexcept {
  if (live_font(f)) f->chrDepth = depth;
  return f;
}

// Sets the draw mode; returns the font.
KXAPI CrfFont* KXCALL CRF_DrawMode(CrfFont* f, int mode) noexcept {
  if (live_font(f)) f->drawMode = mode;
  return f;
}

// Sets the backdrop colour of draw mode 2; returns the font.
KXAPI CrfFont* KXCALL CRF_BackdropColour(CrfFont* f, int colour) noexcept {
  if (live_font(f)) f->backdropColour = uint32_t(colour);
  return f;
}

// Sets the widest and tallest character sizes; returns the font.
KXAPI CrfFont* KXCALL CRF_SetMaxChrSize(CrfFont* f, int width, int height) noexcept {
  if (live_font(f)) f->maxChrWidth = width, f->maxChrHeight = height;
  return f;
}

// maxChrWidth (which = 0) or maxChrHeight.
KXAPI int KXCALL CRF_GetMaxChrSize(CrfFont* f, int which) noexcept {
  return live_font(f) ? (which == 0 ? f->maxChrWidth : f->maxChrHeight) : 0;
}

// The draw mode.
KXAPI int KXCALL CRF_GetDrawMode(CrfFont* f) noexcept { return live_font(f) ? f->drawMode : 0; }

// The backdrop colour.
KXAPI int KXCALL CRF_GetBackdropColour(CrfFont* f) noexcept { return live_font(f) ? int(f->backdropColour) : 0; }

// Address of a character's info record; 0 without a table or outside the font.
KXAPI RFCI* KXCALL CRF_GetChrInfoPtr(CrfFont* f, int index) noexcept {
  return live_font(f) && f->chrInfo && index >= 0 && index < f->chrCount ? f->chrInfo + index : nullptr;
}

// Fields of record index of an info table.
KXAPI int KXCALL RFCI_GetChrWidth(RFCI* t, int index) noexcept { return t ? t[index].width : 0; }
KXAPI int KXCALL RFCI_GetChrUnderHang(RFCI* t, int index) noexcept { return t ? t[index].underHang : 0; }
KXAPI int KXCALL RFCI_GetChrOverHang(RFCI* t, int index) noexcept { return t ? t[index].overHang : 0; }

// Sets a field of record index; returns the table.
KXAPI RFCI* KXCALL RFCI_SetChrWidth(RFCI* t, int index, int value) noexcept {
  if (t) t[index].width = value;
  return t;
}
KXAPI RFCI* KXCALL RFCI_SetChrUnderHang(RFCI* t, int index, int value) noexcept {
  if (t) t[index].underHang = value;
  return t;
}
KXAPI RFCI* KXCALL RFCI_SetChrOverHang(RFCI* t, int index, int value) noexcept {
  if (t) t[index].overHang = value;
  return t;
}
