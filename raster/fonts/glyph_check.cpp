// Checks a glyph block that came from a file, so the writers never read outside it: every table
// and run list is reached through the bounded reader.
#include "byte_reader.h"
#include "fonts/fonts.h"

namespace qrix::fonts {
namespace {

// The rows-entry table at offset `at`, inside the block and past the header; null if not.
const uint8_t* table_at(kx::ByteReader& r, int64_t at, int rows) {
  return at >= kGlyphHeader && r.seek(uint64_t(at)) ? r.take(4 * uint64_t(rows)) : nullptr;
}

// The run list at `list` inside the block, its runs inside 0..width; *pixels gets its pixel count.
bool runs_fit(kx::ByteReader& r, int64_t list, int width, int64_t* pixels) {
  uint16_t count;
  if (list < 0 || !r.seek(uint64_t(list)) || !r.u16(count) || int16_t(count) < 0) return false;
  const uint8_t* pairs = r.take(4 * uint64_t(count));
  if (!pairs) return false;
  *pixels = 0;
  for (int k = 0; k < int16_t(count); ++k) {
    const int32_t x = read_i16(pairs + 4 * k), len = read_i16(pairs + 4 * k + 2);
    if (x < 0 || len < 0 || x + len > width) return false;
    *pixels += len;
  }
  return true;
}

}  // namespace

bool glyph_is_sound(const uint8_t* b, int size, int fontDepth) {
  kx::ByteReader r(b, size_t(size > 0 ? size : 0));
  CrfGlyph g;
  if (!r.bytes(&g, sizeof g) || g.size != size) return false;
  if (g.depth != 8 && g.depth != 32) return false;
  if ((fontDepth == 8 || fontDepth == 32) && g.depth != fontDepth) return false;
  if (g.width < 0 || g.height < 0 || g.top < 0 || g.top > g.bottom || g.bottom > g.height) return false;
  if (g.runTable == 0) return true;  // no runs: nothing is ever read past the header
  if (g.pixelTable == 0 && g.depth == 32) return false;  // only depth 8 may be solid
  const int rows = g.bottom - g.top, bpp = g.depth / 8;
  const uint8_t* runTable = table_at(r, g.runTable, rows);
  const uint8_t* pixelTable = g.pixelTable ? table_at(r, g.pixelTable, rows) : nullptr;
  if (!runTable || (g.pixelTable && !pixelTable)) return false;
  for (int row = 0; row < rows; ++row) {
    const int32_t runAt = read_i32(runTable + 4 * row);
    if (runAt == 0) continue;
    int64_t pixels = 0;
    if (runAt < 0 || !runs_fit(r, int64_t(g.runTable) + runAt, g.width, &pixels)) return false;
    if (!pixelTable) continue;
    const int64_t pixAt = int64_t(g.pixelTable) + read_i32(pixelTable + 4 * row);
    if (pixAt < g.pixelTable || !r.seek(uint64_t(pixAt)) || !r.has(uint64_t(pixels) * bpp)) return false;
  }
  return true;
}

}  // namespace qrix::fonts
