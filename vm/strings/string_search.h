// Exact substring search shared by VM_StrInstring and VM_StrReplace.
#pragma once
#include <cstdint>

namespace kx::strlib {

// Offset of the first occurrence of needle (nn > 0 bytes) in hay starting at or after `from`,
// or -1; linear time whatever the text.
int find(const uint8_t* hay, int hn, const uint8_t* needle, int nn, int from);

}  // namespace kx::strlib
