// Window stand-in: placement, title and screen metrics over a model or an attached SDL window.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>
#include "window_internal.h"

namespace kx::platform {
namespace {

// Keeps heap-allocated window models in one live list and answers the Win32-style calls from them.
// A handle is the model's own address and is looked up in that list first, so an unknown or null
// one makes a call return zero or do nothing. Moves and titles go into the model and then on to
// the SDL window when one is attached; reading the rectangle goes the other way and refreshes the
// model. Attaching hands over what the program has already set, and detaching keeps the last real
// rectangle.
struct Window {
  RECT rect;                 // position and size as the program sees them
  std::string title;
  void* native = nullptr;    // the attached SDL window
  bool placed = false;       // the program moved or sized it (applied on attach)
  // Set by SetWindowTextA alone: a title given at creation does not replace the SDL window's title
  // on attach.
  bool titled = false;
};

struct Windows {
  std::vector<Window*> live;
  int width = 1920, height = 1080;  // usable display without SDL
};
Windows windows;

// The handle is compared as an address, not dereferenced, so one that is not in the list is turned
// away without touching the memory behind it.
Window* find(HWND h) {
  auto* w = static_cast<Window*>(h);
  return h && std::find(windows.live.begin(), windows.live.end(), w) != windows.live.end() ? w : nullptr;
}

const WindowBackend* backend(const Window& w) { return w.native ? sdl_backend() : nullptr; }

// The rectangle as it stands: read back from the real window when there is one.
RECT current(Window& w) {
  if (const WindowBackend* b = backend(w)) b->read(w.native, &w.rect);
  return w.rect;
}

void place(Window& w, int x, int y, int width, int height) {
  // Sizes are raised to at least 1: a width of 0 at x = 10 gives left 10 and right 11.
  width = std::max(width, 1), height = std::max(height, 1);
  // Added in 64 bits, since x + width may exceed int and signed overflow is undefined.
  w.rect = RECT{x, y, int(int64_t(x) + width), int(int64_t(y) + height)};
  w.placed = true;
  if (const WindowBackend* b = backend(w)) b->place(w.native, x, y, width, height);
}

}  // namespace
}  // namespace kx::platform

using namespace kx::platform;

KXAPI BOOL KXCALL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) noexcept {
  Window* w = find(window);
  if (!w) return 0;
  // Read before the flags are applied: SWP_NOMOVE and SWP_NOSIZE keep what the real window has
  // now, which may differ from the model's last values.
  const RECT r = current(*w);
  if (flags & SWP_NOMOVE) x = r.left, y = r.top;
  if (flags & SWP_NOSIZE) width = r.right - r.left, height = r.bottom - r.top;
  place(*w, x, y, width, height);
  return 1;
}

KXAPI BOOL KXCALL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) noexcept {
  Window* w = find(window);
  // The caller must fill in length beforehand; with another value the structure is left untouched.
  if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT)) return 0;
  placement->flags = 0;
  placement->showCmd = SW_SHOWNORMAL;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = current(*w);
  return 1;
}

KXAPI BOOL KXCALL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement) noexcept {
  Window* w = find(window);
  if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT)) return 0;
  const RECT& r = placement->rcNormalPosition;
  // Taken in 64 bits: left -2000000000 and right 2000000000 give 4000000000, which the clamp
  // lowers to INT32_MAX. An inverted rectangle comes out with size 1.
  const int64_t width = int64_t(r.right) - r.left, height = int64_t(r.bottom) - r.top;
  place(*w, r.left, r.top, int(std::clamp<int64_t>(width, 1, INT32_MAX)), int(std::clamp<int64_t>(height, 1, INT32_MAX)));
  return 1;
}

KXAPI int KXCALL GetSystemMetrics(int index) noexcept {
  if (index != SM_CXFULLSCREEN && index != SM_CYFULLSCREEN) return 0;
  int width = windows.width, height = windows.height;
  if (const WindowBackend* b = sdl_backend()) {
    bool attached = false;
    for (const Window* w : windows.live) attached = attached || w->native;
    // The result can be ignored: when the backend cannot tell, width and height still hold the
    // model's display size.
    if (attached) b->usable(&width, &height);
  }
  return index == SM_CXFULLSCREEN ? width : height;
}

KXAPI int KXCALL GetWindowTextA(HWND window, char* text, int max) noexcept {
  Window* w = find(window);
  if (!w || !text || max < 1) return 0;
  // One byte is kept for the terminator: with max 5, the title "Korvex" is returned as "Korv" and
  // the result is 4.
  const int n = int(std::min<size_t>(w->title.size(), size_t(max - 1)));
  std::memcpy(text, w->title.data(), size_t(n));
  text[n] = 0;
  return n;
}

KXAPI BOOL KXCALL SetWindowTextA(HWND window, const char* text) noexcept {
  Window* w = find(window);
  if (!w) return 0;
  try {
    // Copying can throw when memory runs out, and an exception leaving a noexcept function would
    // end the process.
    w->title = text ? text : "";
  } catch (...) {
    return 0;
  }
  w->titled = true;
  if (const WindowBackend* b = backend(*w)) b->set_title(w->native, w->title.c_str());
  return 1;
}

KXAPI LONG KXCALL GetWindowLongA(HWND window, int index) noexcept {
  if (!find(window) || index != GWL_HINSTANCE) return 0;
  return LONG(reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)));
}

KXAPI HWND KXCALL KX_CreateWindow(const char* title, int x, int y, int width, int height) noexcept {
  try {
    auto* w = new Window;
    w->title = title ? title : "";
    w->rect = RECT{x, y, x + std::max(width, 1), y + std::max(height, 1)};
    windows.live.push_back(w);
    return w;
  } catch (...) {
    return nullptr;
  }
}

KXAPI void KXCALL KX_DestroyWindow(HWND window) noexcept {
  Window* w = find(window);
  if (!w) return;
  windows.live.erase(std::find(windows.live.begin(), windows.live.end(), w));
  // Only the model is freed; an attached SDL window is not destroyed here.
  delete w;
}

KXAPI int KXCALL KX_WindowAttachSDL(HWND window, void* sdlWindow) noexcept {
  Window* w = find(window);
  const WindowBackend* b = sdl_backend();
  if (!w || !sdlWindow || !b) return 0;
  w->native = sdlWindow;
  // A rectangle the program chose is pushed to the SDL window. Otherwise the SDL window's own is
  // taken over and the one from KX_CreateWindow is dropped.
  if (w->placed) b->place(sdlWindow, w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
  else b->read(sdlWindow, &w->rect);
  if (w->titled) b->set_title(sdlWindow, w->title.c_str());
  return 1;
}

KXAPI void KXCALL KX_WindowDetach(HWND window) noexcept {
  Window* w = find(window);
  if (!w || !w->native) return;
  // Called for its side effect: it stores the real rectangle in the model, which works only while
  // native is still set.
  current(*w);
  w->native = nullptr;
}

KXAPI void KXCALL KX_SetScreenMetrics(int width, int height) noexcept {
  windows.width = width, windows.height = height;
}
