// Window services: placement, size, centring, title and close requests of the host's window.
#include <cstring>
#include <string>
#include "input_state.h"
#include "kx_platform.h"
#include "memory/bank_table.h"
#include "numeric.h"
#include "strings/string_core.h"

namespace kx::graphics {

InputState input;

namespace {

static_assert(sizeof(WindowRecord::placement) == sizeof(WINDOWPLACEMENT), "the record holds a WINDOWPLACEMENT");

WindowRecord* find_window(int bank) noexcept {
  if (bank == 0) return nullptr;
  Bank* b = find_bank(bank);
  return b && b->size >= int32_t(sizeof(WindowRecord)) ? reinterpret_cast<WindowRecord*>(b->data) : nullptr;
}

HWND handle(const WindowRecord* w) noexcept { return static_cast<HWND>(w->handle); }

// The record's placement as the platform's record, and back.
WINDOWPLACEMENT placement_of(const WindowRecord* w) noexcept {
  WINDOWPLACEMENT p;
  std::memcpy(&p, &w->placement, sizeof p);
  return p;
}

// Refresh: length 44, then the window's placement into the record.
WINDOWPLACEMENT refresh(WindowRecord* w) noexcept {
  w->placement.length = sizeof(WINDOWPLACEMENT);
  WINDOWPLACEMENT p = placement_of(w);
  if (GetWindowPlacement(handle(w), &p)) std::memcpy(&w->placement, &p, sizeof p);
  return placement_of(w);
}

void set_normal(WindowRecord* w, WINDOWPLACEMENT p, int left, int top, int right, int bottom) noexcept {
  p.rcNormalPosition = RECT{left, top, right, bottom};
  std::memcpy(&w->placement, &p, sizeof p);
  SetWindowPlacement(handle(w), &p);
}

// The placement of a raw handle (zeroed when the handle is refused).
WINDOWPLACEMENT placement_of(HWND h, BOOL* ok) noexcept {
  WINDOWPLACEMENT p{};
  p.length = sizeof p;
  *ok = GetWindowPlacement(h, &p);
  return p;
}

}  // namespace
}  // namespace kx::graphics

using namespace kx;
using namespace kx::graphics;

// Moves the window to (x, y).
KXAPI void KXCALL KX_PositionWindow(int window, int x, int y) noexcept {
  if (WindowRecord* w = find_window(window)) {
    SetWindowPos(handle(w), nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    refresh(w);
  }
}

// Sizes the window to width x height.
KXAPI void KXCALL KX_SizeWindow(int window, int width, int height) noexcept {
  if (WindowRecord* w = find_window(window)) {
    SetWindowPos(handle(w), nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOMOVE);
    refresh(w);
  }
}

// Centres the window's normal rectangle on the usable display.
KXAPI void KXCALL KX_CenterWindow(int window) noexcept {
  WindowRecord* w = find_window(window);
  if (!w) return;
  const WINDOWPLACEMENT p = refresh(w);
  const int width = wrap_sub(p.rcNormalPosition.right, p.rcNormalPosition.left);
  const int height = wrap_sub(p.rcNormalPosition.bottom, p.rcNormalPosition.top);
  const int left = GetSystemMetrics(SM_CXFULLSCREEN) / 2 - width / 2;
  const int top = GetSystemMetrics(SM_CYFULLSCREEN) / 2 - height / 2;
  set_normal(w, p, left, top, wrap_add(left, width), wrap_add(top, height));
}

// Places the window over the usable display.
KXAPI void KXCALL KX_FullScreenWindow(int window) noexcept {
  WindowRecord* w = find_window(window);
  if (!w) return;
  const WINDOWPLACEMENT p = refresh(w);
  set_normal(w, p, 0, 0, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
}

// Left edge of the window.
KXAPI int KXCALL KX_GetWindowX(int window) noexcept {
  WindowRecord* w = find_window(window);
  return w ? refresh(w).rcNormalPosition.left : 0;
}

// Top edge of the window.
KXAPI int KXCALL KX_GetWindowY(int window) noexcept {
  WindowRecord* w = find_window(window);
  return w ? refresh(w).rcNormalPosition.top : 0;
}

// Width of the window.
KXAPI int KXCALL KX_GetWindowWidth(int window) noexcept {
  WindowRecord* w = find_window(window);
  if (!w) return 0;
  const RECT r = refresh(w).rcNormalPosition;
  return wrap_sub(r.right, r.left);
}

// Height of the window.
KXAPI int KXCALL KX_GetWindowHeight(int window) noexcept {
  WindowRecord* w = find_window(window);
  if (!w) return 0;
  const RECT r = refresh(w).rcNormalPosition;
  return wrap_sub(r.bottom, r.top);
}

// The window's handle.
KXAPI void* KXCALL KX_GetWindowHandle(int window) noexcept {
  const WindowRecord* w = find_window(window);
  return w ? w->handle : nullptr;
}

// Takes one close request.
KXAPI int KXCALL KX_GetWindowClose(int window) noexcept {
  WindowRecord* w = find_window(window);
  if (!w || w->closeRequests <= 0) return 0;
  --w->closeRequests;
  return 1;
}

// The window's title into the string.
KXAPI void KXCALL KX_GetWindowTitle(int window, int string) noexcept {
  WindowRecord* w = find_window(window);
  if (!w || string == 0 || !is_string_type(bank_type(string))) return;
  constexpr int kTitleRoom = 1024;  // characters and terminator GetWindowTextA may write
  if (str_room(string) < kTitleRoom - 1) str_resize(string, kTitleRoom);
  const StrSlot slot = str_slot(find_bank(string));
  if (!slot.chars || slot.room < kTitleRoom - 1) return;
  const int n = GetWindowTextA(handle(w), reinterpret_cast<char*>(slot.chars), kTitleRoom);
  str_set_length(string, n);
}

// Sets the window's title from the string.
KXAPI void KXCALL KX_SetWindowTitle(int window, int string) noexcept {
  WindowRecord* w = find_window(window);
  if (!w) return;
  const StrView v = str_view(string);
  std::string text(reinterpret_cast<const char*>(v.chars ? v.chars : reinterpret_cast<const uint8_t*>("")), size_t(v.len));
  SetWindowTextA(handle(w), text.c_str());
}

// Moves a window by handle; the result of reading its placement after.
KXAPI int KXCALL KX_PositionHWND(void* hwnd, int x, int y) noexcept {
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  BOOL ok;
  placement_of(hwnd, &ok);
  return ok;
}

// Left edge of a window by handle.
KXAPI int KXCALL KX_GetHWNDX(void* hwnd) noexcept {
  BOOL ok;
  return placement_of(hwnd, &ok).rcNormalPosition.left;
}

// Top edge of a window by handle.
KXAPI int KXCALL KX_GetHWNDY(void* hwnd) noexcept {
  BOOL ok;
  return placement_of(hwnd, &ok).rcNormalPosition.top;
}

// Places a window by handle at (x, y) with the size; the result of SetWindowPlacement.
KXAPI int KXCALL KX_ShapeHWND(void* hwnd, int x, int y, int width, int height) noexcept {
  BOOL ok;
  WINDOWPLACEMENT p = placement_of(hwnd, &ok);
  p.rcNormalPosition = RECT{x, y, wrap_add(x, width), wrap_add(y, height)};
  return SetWindowPlacement(hwnd, &p);
}

// The window's instance, kept as the application's.
KXAPI void* KXCALL KX_GetHinstance(void* hwnd) noexcept {
  if (!hwnd) return nullptr;
  input.instance = reinterpret_cast<void*>(uintptr_t(uint32_t(GetWindowLongA(hwnd, GWL_HINSTANCE))));
  return input.instance;
}
