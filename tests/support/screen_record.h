// A host's screen for tests and benchmarks: the stand-in's primary surface and the screen record
// (bank type 8) filled as a host fills it.
#pragma once
#include <cstring>
#include "kx_platform.h"
#include "kx_vm.h"

namespace test {

// The DirectDraw object's primary surface (the display's size and format), or null.
inline IDirectDrawSurface7* create_primary(IDirectDraw7* dd) {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface7* s = nullptr;
  return dd && dd->CreateSurface(&desc, &s, nullptr) == DD_OK ? s : nullptr;
}

// Bits per pixel of a format code 1..5.
constexpr int depth_of(int format) { return format <= 2 ? 16 : format == 3 ? 24 : 32; }

// A screen of width x height in `format` on those objects: full viewport, type 1.
inline void fill_screen_record(ScreenSurfaceRecord* r, int width, int height, int format, IDirectDraw7* dd,
                               IDirectDrawSurface7* surface, IDirect3DDevice7* device = nullptr) {
  r->size = SurfaceSize{width, height, depth_of(format)};
  r->viewport = Viewport{0, 0, width, height};
  r->lock.format = format;
  r->imageType = ImageType{KX_IMAGE_DDRAW, KX_SURFACE_DDRAW};
  r->ddraw = dd;
  r->surface = surface;
  r->d3dDevice = device;
}

}  // namespace test
