// The key-state table: one 8-byte entry per DirectInput key code, filled by the host.
#pragma once
#include <cstdint>

namespace kx::graphics {

struct KeyEntry {
  int32_t state;     // 0 while the key is held down, 1 while it is up
  int32_t reserved;
};

struct KeyStates {
  static constexpr int kKeys = 256;
  KeyEntry keys[kKeys];
};

// Process-wide, zero-filled at load: nothing here fills it, the host writes into it.
extern KeyStates key_states;

}  // namespace kx::graphics
