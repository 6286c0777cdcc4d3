// Loading and releasing KX_QRIX for the memory manager's open and close.
#include "raster_binding.h"

namespace kx {

RasterBinding raster_binding;

int bind_rasteriser() noexcept {
  if (!raster_binding.module) raster_binding.module = LoadLibraryA("KX_QRIX.dll");
  return raster_binding.module ? 1 : 0;
}

void release_rasteriser() noexcept {
  if (raster_binding.module) FreeLibrary(raster_binding.module);
  raster_binding = RasterBinding{};
}

}  // namespace kx
