// The rasteriser's process-wide state: bindings, viewport, destination descriptor, ink alpha,
// MMX flag, lookup tables and the span scratch array, all in one struct.
#pragma once
#include <cstdint>
#include <cstdlib>
#include "kx_qrix.h"
#include "live_set.h"
#include "pixel_formats.h"

namespace qrix {

// A pixel buffer binding: no size; the viewport is the only limit.
struct Buffer {
  uint8_t* pixels = nullptr;  // row 0, pixel 0
  int32_t pitch = 0;          // signed bytes per row
  int32_t format = 0;         // format code; outside 1..5 draws nothing
  uint8_t* row(int y) const { return pixels + intptr_t(y) * pitch; }
};

// Left/top inclusive, right/bottom exclusive.
struct Viewport {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool inside(int x, int y) const { return x1 <= x && y1 <= y && x < x2 && y < y2; }
};

// One horizontal run; each producer fills the fields its kind of span has.
struct SpanRecord {
  int32_t y;
  int32_t xLeft;        // inclusive
  int32_t colourLeft;   // Gouraud colour at xLeft, 0x00RRGGBB
  int32_t uLeft;        // texture x at xLeft, 16.16
  int32_t vLeft;        // texture y at xLeft, 16.16
  int32_t xRight;       // exclusive
  int32_t colourRight;  // Gouraud colour at xRight, 0x00RRGGBB
  int32_t uStep;        // 16.16 per pixel
  int32_t vStep;        // 16.16 per pixel
};
static_assert(sizeof(SpanRecord) == 36, "nine 32-bit fields");

// The library-owned growable span array shared by every span producer.
// Freed when the library is unloaded, so a host that loads and unloads it leaks nothing.
struct SpanScratch {
  SpanRecord* records = nullptr;
  int capacity = 0;
  ~SpanScratch() { std::free(records), records = nullptr, capacity = 0; }
};

// Reads pixel x of a row as an RGB value.
using PixelReader = uint32_t (*)(const uint8_t* row, int x);

constexpr int kQuarterCircleSize = 16384;
constexpr int kDebugEntries = 256;
constexpr int kCycleSlots = 256;

struct RasterState {
  Buffer dest;                      // QRIX_SetBuffer
  Buffer src;                       // QRIX_SetSrcBuffer
  Buffer blend;                     // QRIX_SetSrcBlendBuffer
  Viewport vp;                      // QRIX_SetBufferViewPort
  SurfaceDesc destDesc{};           // mirrors dest and vp
  int32_t inkAlpha = 255;           // 0..255
  int32_t mmx = 0;                  // exported MMX flag; the pixels never depend on it
  bool sse2 = true;                 // SSE2 runs in use; the build requires SSE2, tests turn it off
  uint8_t wide = 0;                 // with sse2: 1 AVX2, 2 AVX-512 runs (set_kernel_level checks cpuid)
  SpanScratch spans;
  int32_t quarterCircle[kQuarterCircleSize] = {};  // half-widths of a radius-16384 circle
  PixelReader readers[7] = {};      // fast reader table, by format code
  int32_t debug[kDebugEntries] = {};
  uint64_t cycles[kCycleSlots] = {};
  // What the library handed out and programs hand back: a free of anything else does nothing.
  kx::LiveSet<SurfaceDesc> descs;   // QRIX_AllocSurfaceDesc
  kx::LiveSet<TexelPipeline> texels;  // TPD_Alloc
  kx::LiveSet<CrfFont> fonts;       // CRF_Alloc
  volatile uint32_t bindingVersion = 0;  // steps whenever dest or vp is set
};

extern RasterState g_raster;

// Span scratch with room for at least n records (old contents discarded on growth); null when
// the allocation fails.
SpanRecord* get_span_scratch(int n);

// A descriptor that owns pitch x height zeroed bytes of pixels; null when a size is below 1
// or the memory cannot be had. destroy_image_desc frees both (0 for null, else 1).
SurfaceDesc* create_image_desc(int type, int pitch, int width, int height);
int destroy_image_desc(SurfaceDesc* desc);

using kx::bytes_per_pixel;  // 0 for an unknown code

}  // namespace qrix
