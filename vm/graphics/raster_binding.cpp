// Loading KX_QRIX and binding its entries for the memory manager's open, releasing it on close.
#include "raster_binding.h"
#include "raster_entries.h"

namespace kx {

RasterBinding raster_binding;

int bind_rasteriser() noexcept {
  if (!raster_binding.module) {
    raster_binding.module = LoadLibraryA("KX_QRIX.dll");
    graphics::bind_entries(raster_binding.module);
  }
  return raster_binding.module ? 1 : 0;
}

void release_rasteriser() noexcept {
  graphics::clear_entries();  // before the library goes: it frees the kept descriptor
  if (raster_binding.module) FreeLibrary(raster_binding.module);
  raster_binding = RasterBinding{};
}

}  // namespace kx
