// The window stand-in's backend: what a real window (SDL2) does for the model.
#pragma once
#include "kx_platform.h"

namespace kx::platform {

// Each call acts on the backend's window handle; null functions mean the model alone.
struct WindowBackend {
  void (*place)(void* native, int x, int y, int width, int height);
  void (*read)(void* native, RECT* rect);
  void (*set_title)(void* native, const char* text);
  // The display's usable size; false when the backend cannot tell.
  bool (*usable)(int* width, int* height);
};

// The SDL2 backend, or null when the platform was built without SDL2.
const WindowBackend* sdl_backend();

}  // namespace kx::platform
