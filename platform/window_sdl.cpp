// The windows' SDL2 backend: place, read back and title a real SDL window.
#include <SDL.h>
#include "window_internal.h"

namespace kx::platform {
namespace {

// Turns the model's placement, title and screen size requests into SDL calls, offered through one
// constant table of function pointers.
void place(void* native, int x, int y, int width, int height) {
  auto* w = static_cast<SDL_Window*>(native);
  SDL_SetWindowPosition(w, x, y);
  SDL_SetWindowSize(w, width, height);
}

void read(void* native, RECT* rect) {
  auto* w = static_cast<SDL_Window*>(native);
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(w, &x, &y);
  SDL_GetWindowSize(w, &width, &height);
  *rect = RECT{x, y, x + width, y + height};
}

void set_title(void* native, const char* text) { SDL_SetWindowTitle(static_cast<SDL_Window*>(native), text); }

bool usable(int* width, int* height) {
  SDL_Rect r;
  // Before SDL's video part is initialised there is no display to ask. This case and an SDL error
  // both leave width and height as the caller set them.
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
  *width = r.w, *height = r.h;
  return true;
}

constexpr WindowBackend kSdl = {place, read, set_title, usable};

}  // namespace

const WindowBackend* sdl_backend() { return &kSdl; }

}  // namespace kx::platform
