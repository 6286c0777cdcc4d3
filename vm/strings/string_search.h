// Substring search shared by VM_StrInstring and VM_StrReplace.
#pragma once
#include <cstdint>

namespace kx::strlib {

// Offset of the first occurrence of needle (nn > 0 bytes) in hay starting at or after `from`,
// or -1. With `upper` set, both sides are compared through that 256-byte table.
int find(const uint8_t* hay, int hn, const uint8_t* needle, int nn, int from, const uint8_t* upper);

}  // namespace kx::strlib
