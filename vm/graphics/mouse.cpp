// Mouse services over the host's DirectInput device, the function keys and the debug table.
#include "input_state.h"
#include "key_state.h"
#include "kx_platform.h"
#include "memory/bank_table.h"
#include "numeric.h"

namespace kx::graphics {
namespace {

ScreenMouseRecord* find_screen(int bank) noexcept {
  if (bank == 0) return nullptr;
  Bank* b = find_bank(bank);
  if (!b || b->type != KX_BANK_SCREEN || b->size < int32_t(sizeof(ScreenMouseRecord))) return nullptr;
  return reinterpret_cast<ScreenMouseRecord*>(b->data);
}

ScreenMouseRecord* find_mouse(int bank) noexcept {
  ScreenMouseRecord* s = find_screen(bank);
  return s && s->hasMouse && s->mouse ? s : nullptr;
}

// A move field read once: cleared by the read.
int take_move(int screen, int32_t ScreenMouseRecord::*field) noexcept {
  ScreenMouseRecord* s = find_screen(screen);
  if (!s) return 0;
  const int m = s->*field;
  s->*field = 0;
  return m;
}

int clamp_to(int v, int size) noexcept { return v < 0 ? 0 : v >= size ? size - 1 : v; }

}  // namespace
}  // namespace kx::graphics

using namespace kx;
using namespace kx::graphics;

// Acquires the device once; later calls do nothing until an update finds it lost.
KXAPI int KXCALL KX_MouseAquire(int screen) noexcept {
  ScreenMouseRecord* s = find_mouse(screen);
  if (!s || s->acquired) return 0;
  s->mouse->Acquire();
  s->acquired = 1;
  return 1;
}

// One read of the device into the mouse fields.
KXAPI int KXCALL KX_MouseUpdateInputState(int screen) noexcept {
  ScreenMouseRecord* s = find_mouse(screen);
  if (!s) return 0;
  DIMOUSESTATE state{};
  const HRESULT r = s->mouse->GetDeviceState(sizeof state, &state);
  if (r != DI_OK) {
    if (r == DIERR_NOTACQUIRED || r == DIERR_INPUTLOST) {
      s->acquired = 0;
      KX_MouseAquire(screen);
    }
    ++input.failedReads;
    return 0;
  }
  if (!s->frozen) {
    s->moveX = state.lX;
    s->moveY = state.lY;
    s->x = clamp_to(wrap_add(s->x, state.lX), s->surface.size.width);
    s->y = clamp_to(wrap_add(s->y, state.lY), s->surface.size.height);
  }
  s->moveZ = state.lZ;
  int bits = 0;
  for (int b = 0; b < 4; ++b) bits |= (state.rgbButtons[b] >> 7 & 1) << b;
  s->buttons = bits;
  return 1;
}

// Button bits, 0 when not positive.
KXAPI int KXCALL KX_MouseButton(int screen) noexcept {
  const ScreenMouseRecord* s = find_screen(screen);
  return s && s->buttons > 0 ? s->buttons : 0;
}

// Mouse x.
KXAPI int KXCALL KX_MouseX(int screen) noexcept {
  const ScreenMouseRecord* s = find_screen(screen);
  return s ? s->x : 0;
}

// Mouse y.
KXAPI int KXCALL KX_MouseY(int screen) noexcept {
  const ScreenMouseRecord* s = find_screen(screen);
  return s ? s->y : 0;
}

// Adds the last wheel move to the wheel value.
KXAPI int KXCALL KX_MouseZ(int screen) noexcept {
  ScreenMouseRecord* s = find_screen(screen);
  if (!s) return 0;
  s->wheel = wrap_add(s->wheel, s->moveZ);
  return s->wheel;
}

// Takes the last x move.
KXAPI int KXCALL KX_MouseMoveX(int screen) noexcept { return take_move(screen, &ScreenMouseRecord::moveX); }
// Takes the last y move.
KXAPI int KXCALL KX_MouseMoveY(int screen) noexcept { return take_move(screen, &ScreenMouseRecord::moveY); }
// Takes the last wheel move.
KXAPI int KXCALL KX_MouseMoveZ(int screen) noexcept { return take_move(screen, &ScreenMouseRecord::moveZ); }

// The first of F1..F12 held down.
KXAPI int KXCALL KX_KeyStateFKEYS(void) noexcept {
  static constexpr uint8_t kCodes[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
  for (int k = 0; k < 12; ++k)
    if (key_states.keys[kCodes[k]].state == 0) return k + 1;
  return 0;
}

// Entry n of the debug table.
KXAPI int KXCALL KX_WindowDebug(int n) noexcept {
  return n >= 0 && n < int(sizeof input.debug / sizeof input.debug[0]) ? input.debug[n] : 0;
}

// The same table under its second name.
KXAPI int KXCALL KX_WindowDebug2(int n) noexcept { return KX_WindowDebug(n); }
