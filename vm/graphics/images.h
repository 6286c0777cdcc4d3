// Images inside KX_VM: finding an image and its screen, and the pieces of the lifecycle that the
// blits and effects reuse.
#pragma once
#include "kx_platform.h"
#include "surface_records.h"

namespace kx::graphics {

// An image bank with its whole record, and its screen when that is a living bank.
struct ImageRef {
  int bank = 0;
  ImageRecord* r = nullptr;
  SurfaceRef s;
};

// True for a bank of type 9 holding a whole record.
bool find_image(int bank, ImageRef* out) noexcept;
// True when the image's screen names a living bank (delete, clone and prepare need one).
bool screen_alive(const ImageRecord& r) noexcept;

// Parts of an image by creation flag.
enum : int { kPartSurface = KX_IMAGE_DDRAW, kPartFX = KX_IMAGE_FX, kPartTexture = KX_IMAGE_TEXTURE };
// Unlocks the image, then releases the parts in `mask` that its creation flags own.
void release_parts(const ImageRef& img, int mask) noexcept;

// A DirectDraw surface of width x height: video memory, or system memory; with `texture`, a
// texture in the pixel format `format` (DDSD_PIXELFORMAT and the source key slot). Null on failure.
IDirectDrawSurface7* create_dd_surface(IDirectDraw7* dd, int width, int height, bool systemMemory) noexcept;
IDirectDrawSurface7* create_texture(IDirectDraw7* dd, int width, int height, const DDPIXELFORMAT& format) noexcept;
// The texture format the device offers for `depth` bits: no luminance, bump, FourCC or alpha.
bool choose_texture_format(IDirect3DDevice7* device, int depth, DDPIXELFORMAT* out) noexcept;

// A new FX bank of `rows` rows for a width in a format; 0 when the size overflows or the
// allocation fails. Its pixels and pitch through the pointers.
int alloc_fx_bank(int width, int rows, int format, void** pixels, int* pitch) noexcept;
// Frees an FX bank only while it still holds those pixels (a number the program freed and
// reused names someone else's bank).
void free_fx_bank(int bank, const void* pixels) noexcept;

// Format code of a locked DirectDraw surface's pixel format: 1 (16 bits, green 0x7E0), 2 (16
// bits, green 0x3E0), 3 (24), 4 (32), else 0.
int lock_format_code(const DDPIXELFORMAT& f) noexcept;

// Re-selects the current surface, so the rasteriser's viewport follows it again.
void reselect_current() noexcept;

}  // namespace kx::graphics
