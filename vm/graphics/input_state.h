// Process-wide state of the window and mouse services.
#pragma once
#include <cstdint>

namespace kx::graphics {

struct InputState {
  void* instance = nullptr;     // the application instance, from KX_GetHinstance
  int32_t failedReads = 0;      // mouse reads that did not deliver a state
  int32_t debug[64] = {};       // KX_WindowDebug's table; nothing fills it
};
extern InputState input;

}  // namespace kx::graphics
