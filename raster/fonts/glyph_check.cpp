// Checks a glyph block that came from a file, so the writers never read outside it.
#include "fonts/fonts.h"

namespace qrix::fonts {
namespace {

// A table of `rows` ints at offset `table` must lie inside the block.
bool table_fits(int64_t table, int rows, int size) { return table >= kGlyphHeader && table + 4 * int64_t(rows) <= size; }

// Row r's run list inside the block, its runs inside 0..width; *pixels gets the row's pixel count.
bool runs_fit(const uint8_t* b, int size, int64_t list, int width, int64_t* pixels) {
  if (list + 2 > size) return false;
  const int32_t n = read_i16(b + list);
  if (n < 0 || list + 2 + 4 * int64_t(n) > size) return false;
  *pixels = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t x = read_i16(b + list + 2 + 4 * k), len = read_i16(b + list + 4 + 4 * k);
    if (x < 0 || len < 0 || x + len > width) return false;
    *pixels += len;
  }
  return true;
}

}  // namespace

bool glyph_is_sound(const uint8_t* b, int size, int fontDepth) {
  if (size < kGlyphHeader || read_i32(b) != size) return false;
  CrfGlyph g;
  std::memcpy(&g, b, sizeof g);
  if (g.depth != 8 && g.depth != 32) return false;
  if ((fontDepth == 8 || fontDepth == 32) && g.depth != fontDepth) return false;
  if (g.width < 0 || g.height < 0 || g.top < 0 || g.top > g.bottom || g.bottom > g.height) return false;
  if (g.runTable == 0) return true;  // no runs: nothing is ever read past the header
  const int rows = g.bottom - g.top, bpp = g.depth / 8;
  if (!table_fits(g.runTable, rows, size)) return false;
  if (g.pixelTable == 0 && g.depth == 32) return false;  // only depth 8 may be solid
  if (g.pixelTable != 0 && !table_fits(g.pixelTable, rows, size)) return false;
  for (int r = 0; r < rows; ++r) {
    const int32_t runAt = read_i32(b + g.runTable + 4 * r);
    if (runAt == 0) continue;
    int64_t pixels = 0;
    if (runAt < 0 || !runs_fit(b, size, int64_t(g.runTable) + runAt, g.width, &pixels)) return false;
    if (g.pixelTable == 0) continue;
    const int32_t pixAt = read_i32(b + g.pixelTable + 4 * r);
    if (pixAt < 0 || int64_t(g.pixelTable) + pixAt + pixels * bpp > size) return false;
  }
  return true;
}

}  // namespace qrix::fonts
