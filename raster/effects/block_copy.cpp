// Unclipped block copies between descriptors: the map-block move with its transparency test,
// and the preparation of an alpha image.
#include <algorithm>
#include "core/colour.h"
#include "effects.h"
#include "texture/texel_rows.h"

using namespace qrix;

namespace {

// A w x h block at (x, y) lies inside the descriptor's image.
bool block_inside(const SurfaceDesc& d, int64_t x, int64_t y, int64_t w, int64_t h) {
  return x >= 0 && y >= 0 && x + w <= d.width && y + h <= d.height;
}

// Stores n RGB values into row y of d from column x, each as QRIX_PokeSurfaceNC converts it.
void store_row(const SurfaceDesc& d, int x, int y, const int* cells, int n) {
  const Buffer b = desc_buffer(d);
  with_format(d.type, [&](auto f) {
    using F = decltype(f);
    uint8_t* p = b.row(y) + intptr_t(x) * F::bpp;
    for (int i = 0; i < n; ++i, p += F::bpp) F::store(p, F::from_rgb(uint32_t(cells[i])));
  });
}

}  // namespace

// Copies the block through rowBuffer; 1 when a row holds a transparent pixel (ARGB32: alpha
// below 0xFF; other types: maskColour at the source's precision), else 0. Blocks that do not
// fit either image, and a null row buffer, are refused.
KXAPI int KXCALL QRIX_CopyRect_MoveMapBlk(SurfaceDesc* src, int x1, int y1, int x2, int y2, SurfaceDesc* dst,
                                          int dstX, int dstY, int* rowBuffer, int maskColour) noexcept {
  if (!src || !dst || !rowBuffer || x2 <= x1 || y2 <= y1 || bytes_per_pixel(src->type) == 0) return 0;
  const int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
  if (!block_inside(*src, x1, y1, w, h) || !block_inside(*dst, dstX, dstY, w, h)) return 0;
  const bool alpha = src->type == FMT_ARGB32;
  const uint32_t mask = reduce_to_format(uint32_t(maskColour), src->type);
  int found = 0;
  for (int y = y1; y < y2; ++y) {
    QRIX_PeekPixelStrip(src, x1, x2, y, rowBuffer);
    for (int i = 0; i < w && !found; ++i)
      if (alpha ? (uint32_t(rowBuffer[i]) >> 24) < 0xFF : uint32_t(rowBuffer[i]) == mask) found = 1;
    store_row(*dst, dstX, dstY + (y - y1), rowBuffer, int(w));
  }
  return found;
}

// Copies src into dst over the rows and columns both have: an ARGB32 dst takes the texel rows
// with alpha 0xFF except where a 16- or 24-bit source holds its mask colour; any other dst takes
// the pixels with the top byte cleared.
KXAPI void KXCALL QRIX_PrepareFXSurface(SurfaceDesc* src, SurfaceDesc* dst, int skip) noexcept {
  if (skip || !src || !dst) return;
  const int w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
  if (w < 1 || h < 1 || bytes_per_pixel(src->type) == 0) return;
  if (dst->type != FMT_ARGB32) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) QRIX_PokeSurfaceNC(dst, x, y, QRIX_PeekSurface(src, x, y) & 0xFFFFFF);
    return;
  }
  const uint32_t mask = reduce_to_format(uint32_t(src->maskColour), src->type);
  const bool keyed = src->type == FMT_565 || src->type == FMT_555 || src->type == FMT_RGB24;
  uint32_t cells[256];
  for (int y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(dst->pixels) + intptr_t(y) * dst->pitch;
    for (int x = 0; x < w; x += 256) {
      const int n = std::min(256, w - x);
      read_texel_row(*src, x, y, n, cells);
      for (int i = 0; i < n; ++i)
        FmtARGB32::store(row + intptr_t(x + i) * 4, keyed && cells[i] != mask ? cells[i] | 0xFF000000 : cells[i]);
    }
  }
}
