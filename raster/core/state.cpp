// The library state, buffer bindings, viewport, surface descriptors, initialisation and the
// debug table.
#include <cmath>
#include <cstdlib>
#include <new>
#include "checked_math.h"
#include "pixel.h"
#include "numeric.h"
#include "state.h"
#include "writers.h"
#include "texture/texel_lines.h"

namespace qrix {

RasterState g_raster;

SpanRecord* get_span_scratch(int n) {
  SpanScratch& s = g_raster.spans;
  if (n > s.capacity) {
    auto* fresh = static_cast<SpanRecord*>(std::calloc(size_t(n), sizeof(SpanRecord)));
    if (!fresh) return nullptr;
    std::free(s.records);
    s.records = fresh;
    s.capacity = n;
  }
  return s.records;
}

namespace {

template <class F> uint32_t read_as_rgb(const uint8_t* row, int x) { return F::to_rgb(F::load(row + x * F::bpp)); }

Buffer bind(void* pixels, int pitch, int format) { return Buffer{static_cast<uint8_t*>(pixels), pitch, format}; }

template <class T> void sort_pair(T& a, T& b) {
  if (a > b) { T t = a; a = b; b = t; }
}

}  // namespace
}  // namespace qrix

using namespace qrix;

// Binds the destination buffer and mirrors it in the destination descriptor.
KXAPI void* KXCALL QRIX_SetBuffer(void* pixels, int pitch, int format) noexcept {
  g_raster.dest = bind(pixels, pitch, format);
  g_raster.destDesc.type = format;
  g_raster.destDesc.pixels = pixels;
  g_raster.destDesc.pitch = pitch;
  g_raster.bindingVersion = g_raster.bindingVersion + 1;
  return pixels;
}

// Binds the source buffer.
KXAPI void* KXCALL QRIX_SetSrcBuffer(void* pixels, int pitch, int format) noexcept {
  g_raster.src = bind(pixels, pitch, format);
  return pixels;
}

// Binds the blend-source buffer.
KXAPI void* KXCALL QRIX_SetSrcBlendBuffer(void* pixels, int pitch, int format) noexcept {
  g_raster.blend = bind(pixels, pitch, format);
  return pixels;
}

// Sets the clip viewport with each pair sorted; returns the smaller x.
KXAPI int KXCALL QRIX_SetBufferViewPort(int x1, int y1, int x2, int y2) noexcept {
  sort_pair(x1, x2);
  sort_pair(y1, y2);
  g_raster.vp = Viewport{x1, y1, x2, y2};
  SurfaceDesc& d = g_raster.destDesc;
  d.vpX1 = x1, d.vpY1 = y1, d.vpX2 = x2, d.vpY2 = y2;
  g_raster.bindingVersion = g_raster.bindingVersion + 1;
  return x1;
}

KXAPI const volatile uint32_t* KXCALL QRIX_BindingVersion() noexcept { return &g_raster.bindingVersion; }

// Loose touch test of a rectangle against the viewport (far edges count as touching).
KXAPI int KXCALL QRIX_ImageInViewPort(int x, int y, int width, int height) noexcept {
  const Viewport& v = g_raster.vp;
  if (x > v.x2 || y > v.y2) return 0;
  if (kx::wrap_add(x, width) < v.x1) return 0;
  return kx::wrap_add(y, height) >= v.y1 ? 1 : 0;
}

// A new descriptor: fields as given, pitchShift computed, viewport the whole image.
KXAPI SurfaceDesc* KXCALL QRIX_AllocSurfaceDesc(int type, void* pixels, int pitch, int width, int height) noexcept {
  auto* d = static_cast<SurfaceDesc*>(std::calloc(1, sizeof(SurfaceDesc)));
  if (!d) return nullptr;
  if (!g_raster.descs.add(d)) {
    std::free(d);
    return nullptr;
  }
  d->type = type;
  d->pixels = pixels;
  d->pitch = pitch;
  for (int k = 0; k <= 23; ++k)
    if (pitch == (1 << k)) { d->pitchShift = k; break; }
  d->width = width;
  d->height = height;
  d->vpX2 = width;
  d->vpY2 = height;
  return d;
}

// Frees a descriptor record, never its pixels; 0 (nothing freed) for one this library did not
// hand out or has freed already.
KXAPI int KXCALL QRIX_FreeSurfaceDesc(SurfaceDesc* desc) noexcept {
  if (!g_raster.descs.remove(desc)) return 0;
  std::free(desc);
  return 1;
}

// Sets a descriptor's viewport with each pair sorted.
KXAPI SurfaceDesc* KXCALL QRIX_SetSurfaceDescVP(SurfaceDesc* desc, int x1, int y1, int x2, int y2) noexcept {
  if (!desc) return desc;
  sort_pair(x1, x2);
  sort_pair(y1, y2);
  desc->vpX1 = x1, desc->vpY1 = y1, desc->vpX2 = x2, desc->vpY2 = y2;
  return desc;
}

// Stores a descriptor's mask colour as given.
KXAPI SurfaceDesc* KXCALL QRIX_SetSurfaceDescMaskColour(SurfaceDesc* desc, int colour) noexcept {
  if (desc) desc->maskColour = colour;
  return desc;
}

// A descriptor's format code, 0 for null.
KXAPI int KXCALL QRIX_GetSurfaceDescType(SurfaceDesc* desc) noexcept { return desc ? desc->type : 0; }

namespace qrix {

SurfaceDesc* create_image_desc(int type, int pitch, int width, int height) {
  if (pitch < 1 || width < 1 || height < 1) return nullptr;
  size_t bytes;
  if (!kx::checked_mul(pitch, height, bytes)) return nullptr;
  void* mem = std::calloc(bytes, 1);
  if (!mem) return nullptr;
  SurfaceDesc* d = QRIX_AllocSurfaceDesc(type, mem, pitch, width, height);
  if (!d) std::free(mem);
  return d;
}

int destroy_image_desc(SurfaceDesc* desc) {
  if (!g_raster.descs.contains(desc)) return 0;
  std::free(desc->pixels);
  QRIX_FreeSurfaceDesc(desc);
  return 1;
}

}  // namespace qrix

// Sets the MMX flag and builds the quarter-circle and pixel-reader tables.
KXAPI int KXCALL QRIX_Init_Lib() noexcept {
  g_raster.mmx = CPU_CheckMMX();
  set_kernel_level(best_kernel_level());
  const long double r2 = 16384.0L * 16384.0L;
  for (int i = 1; i <= kQuarterCircleSize; ++i) {
    // Extended precision, truncated; the multiply and divide by 16384 leave it unchanged.
    const int32_t w = int32_t(sqrtl(r2 - (long double)i * i));
    g_raster.quarterCircle[i - 1] = w * 16384 / 16384;
  }
  PixelReader* r = g_raster.readers;
  r[0] = r[1] = &read_as_rgb<Fmt565>;
  r[2] = &read_as_rgb<Fmt555>;
  r[3] = &read_as_rgb<FmtRGB24>;
  r[4] = r[5] = r[6] = &read_as_rgb<FmtXRGB32>;
  qrix::texel::install_tables();
  return 1;
}

// Stores value in debug entry index; indexes outside the table are ignored.
KXAPI int KXCALL QRIX_SetDebug(int index, int value) noexcept {
  if (index >= 0 && index < kDebugEntries) g_raster.debug[index] = value;
  return value;
}

// Debug entry index; 0 outside the table.
KXAPI int KXCALL QRIX_GetDebug(int index) noexcept {
  return index >= 0 && index < kDebugEntries ? g_raster.debug[index] : 0;
}
