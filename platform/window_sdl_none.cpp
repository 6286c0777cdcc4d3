// Built without SDL2: windows are models only.
#include "window_internal.h"

namespace kx::platform {

const WindowBackend* sdl_backend() { return nullptr; }

}  // namespace kx::platform
