// The binding to the rasteriser library KX_QRIX, loaded by file name through the platform loader.
#pragma once
#include "kx_platform.h"

namespace kx {

struct RasterBinding {
  HMODULE module = nullptr;  // KX_QRIX while bound
};

extern RasterBinding raster_binding;

// Loads KX_QRIX.dll; 1 when it is loaded (already bound counts), else 0.
int bind_rasteriser() noexcept;
// Frees the library and clears the binding.
void release_rasteriser() noexcept;

}  // namespace kx
