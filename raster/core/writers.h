// The writers every pixel goes through: pixel, strip, rectangle fill, flat and Gouraud span
// lists, plus the RGB <-> native conversions. None of them clips.
#pragma once
#include <cstdint>
#include "pixel.h"
#include "state.h"

namespace qrix {

// Which writer a call stands for: each has its own ink-alpha thresholds on 16-bit formats.
enum class Writer { Pixel, Strip, Spans };

// One run of n pixels starting at p, in one format and one mode; alpha is the ink alpha.
using RunFn = void (*)(uint8_t* p, int n, uint32_t colour, int alpha);

// The run function for a format code and draw mode as writer w sees it with ink alpha alpha
// (DM_INKALPHA resolved to solid, blend or nothing); null when nothing is drawn.
RunFn resolve_run(int format, int mode, Writer w, int alpha);

// One run of n pixels from p, each combined with the pixel at the same place of a source row
// src in the same format (blits, texel output, glyph writers); alpha is the ink alpha. The two
// rows either do not overlap or are the same row.
using RowRunFn = void (*)(uint8_t* p, const uint8_t* src, int n, int alpha);

// The row run for a format code and draw mode at ink alpha alpha, with the pixel writer's
// thresholds (0 draws nothing, 255 is solid); null when nothing is drawn.
RowRunFn resolve_row_run(int format, int mode, int alpha);

// The kernels the runs use: the one-pixel reference, SSE2 (the build's baseline), AVX2 or
// AVX-512BW.
enum class KernelLevel { Generic, Sse2, Avx2, Avx512 };
// True when the processor has AVX2 (AVX-512BW) and the system keeps its registers (cpuid and
// xgetbv).
bool cpu_has_avx2();
bool cpu_has_avx512bw();
// The widest level this processor runs; QRIX_Init_Lib selects it.
KernelLevel best_kernel_level();
KernelLevel kernel_level();
// Selects a level for every writer; false, and nothing changed, when the processor lacks it.
bool set_kernel_level(KernelLevel level);

// One pixel in one format and one mode.
using PixelFn = void (*)(uint8_t* p, uint32_t colour, int alpha);
struct PixelTable {
  PixelFn fn[kx::kFormatLast + 1][kModeCount];  // by format code, then mode index; row 0 stays empty
  uint8_t bpp[kx::kFormatLast + 1];
};
extern const PixelTable kPixelWriters;

// The mode index the pixel writer applies for a format and mode at ink alpha alpha (ink alpha
// 0 draws nothing, 255 is solid); -1 when nothing is drawn.
inline int pixel_mode_index(int format, int mode, int alpha) {
  if (!kx::is_format(format)) return -1;
  const int m = mode_index(mode);
  if (m != kInkAlpha) return m;
  return alpha == 0 ? -1 : alpha == 255 ? int(kSolid) : m;
}

// The pixel writer's function for a format and mode at ink alpha alpha; null draws nothing.
inline PixelFn resolve_pixel(int format, int mode, int alpha) {
  const int m = pixel_mode_index(format, mode, alpha);
  return m < 0 ? nullptr : kPixelWriters.fn[format][m];
}

// RGB value 0xAARRGGBB to the native value of a format (the RGBForBuffer rule); other
// codes return c.
inline uint32_t rgb_to_native(uint32_t c, int format) {
  return with_format(format, [c](auto f) { return decltype(f)::from_rgb(c); }, c);
}
// Native pixel value back to RGB (low bits zero); 0 for an unknown format.
uint32_t native_to_rgb(uint32_t native, int format);
// Destination pixel as RGB; 0 for an unknown format. No viewport test.
uint32_t read_pixel_rgb(const Buffer& b, int x, int y);

// Pixel writer: one pixel, native colour, any mode.
inline void draw_pixel(const Buffer& b, int x, int y, uint32_t native, int mode) {
  const int alpha = g_raster.inkAlpha;
  if (const PixelFn fn = resolve_pixel(b.format, mode, alpha)) fn(b.row(y) + x * kPixelWriters.bpp[b.format], native, alpha);
}
// Strip writer: pixels x1 .. x2 - 1 of row y.
void draw_strip(const Buffer& b, int y, int x1, int x2, uint32_t native, int mode);
// Solid rectangle: rows y1 .. y2 - 1, pixels x1 .. x2 - 1.
void fill_rect(const Buffer& b, int x1, int y1, int x2, int y2, uint32_t native);
// Flat span-list writer: every record's run with one native colour and mode.
void write_flat_spans(const Buffer& b, const SpanRecord* spans, int count, uint32_t native, int mode);
// Gouraud span-list writer: colours interpolated from colourLeft to colourRight (RGB);
// modes 1, 2, 32, 64, 128, 2048 and 4096, any other draws nothing.
void write_gouraud_spans(const Buffer& b, const SpanRecord* spans, int count, int mode);

// The same on the destination binding and the global ink alpha.
inline void draw_pixel(int x, int y, uint32_t native, int mode) { draw_pixel(g_raster.dest, x, y, native, mode); }
inline void draw_strip(int y, int x1, int x2, uint32_t native, int mode) { draw_strip(g_raster.dest, y, x1, x2, native, mode); }

}  // namespace qrix
