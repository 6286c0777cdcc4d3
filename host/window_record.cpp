// korvex's window record, its window stand-in and the mouse device in the screen record.
#include <cstring>
#include "korvex.h"

namespace kx::host {

// The mouse device (made once) into the mouse fields of a freshly filled screen record.
void Host::fill_mouse_fields(uint8_t* record) {
  if (!input_.mouse) input_.mouse = KX_CreateMouseDevice();
  auto* r = reinterpret_cast<ScreenMouseRecord*>(record);
  r->hasMouse = input_.mouse != nullptr;
  r->mouse = input_.mouse;
}

// The window record names a window stand-in of the screen's size, centred on the display; the
// SDL window is attached to it when it opens.
bool Host::open_window_record(std::string& error) {
  if (!api_.typed_alloc || !api_.bank_ptr) return true;
  window_bank_ = api_.typed_alloc(int(sizeof(WindowRecord)), 0, 0);
  auto* record = window_bank_ > 0 ? static_cast<WindowRecord*>(api_.bank_ptr(window_bank_)) : nullptr;
  const int width = screen_.width ? screen_.width : 640, height = screen_.height ? screen_.height : 480;
  hwnd_ = KX_CreateWindow(("korvex " + opt_.program).c_str(), GetSystemMetrics(SM_CXFULLSCREEN) / 2 - width / 2,
                          GetSystemMetrics(SM_CYFULLSCREEN) / 2 - height / 2, width, height);
  if (!record || !hwnd_) {
    error = "cannot make the window record";
    return false;
  }
  record->handle = hwnd_;
  record->placement.length = sizeof(WINDOWPLACEMENT);
  GetWindowPlacement(hwnd_, reinterpret_cast<WINDOWPLACEMENT*>(&record->placement));
  input_.close_counter = [this]() -> int32_t* {
    auto* r = static_cast<WindowRecord*>(api_.bank_ptr(window_bank_));
    return r && api_.bank_size && api_.bank_size(window_bank_) >= int(sizeof(WindowRecord)) ? &r->closeRequests : nullptr;
  };
  return true;
}

void Host::close_window_record() {
  window_bank_ = 0;  // freed with every bank
  input_.close_counter = nullptr;
  if (hwnd_) KX_DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  if (input_.mouse) input_.mouse->Release();
  input_.mouse = nullptr;
}

void Host::drop_window() {
  if (hwnd_) KX_WindowDetach(hwnd_);
  window_.reset();
}

}  // namespace kx::host
