// Process-wide state of the service table and the plug-in parameter block.
#pragma once
#include <cstdint>

namespace kx {

struct CoreServices {
  static constexpr int kSlots = 1000;
  static constexpr int kParams = 255;
  void* table[kSlots];      // slot s at byte 4s; only the listed slots are ever written
  uint32_t params[kParams];  // plug-in parameters: integers, float bits or text addresses
};

extern CoreServices services;

}  // namespace kx
