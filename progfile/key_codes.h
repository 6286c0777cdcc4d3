// Keys by DirectInput key code, the codes programs test with keydown: one table behind the
// window's keyboard and the reference listing.
#pragma once
#include <cstdint>

namespace kx::host {

struct KeyCode {
  const char* name;  // "A", "Escape", "Left"
  uint8_t code;      // DirectInput key code, the key-state table's index
  uint16_t usb;      // USB HID usage (what SDL scancodes number), 0 for none
};

const KeyCode* key_codes_begin();
const KeyCode* key_codes_end();

// The DirectInput code of a USB HID usage (an SDL scancode), 0 when the table has none.
int key_code_of_usb(int usb);

constexpr int kKeyEscape = 0x01;

}  // namespace kx::host
