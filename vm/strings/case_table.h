// Character tables and kept strings of the string library, built when the memory manager opens.
#pragma once
#include <cstdint>

namespace kx {

// The strings subsystem's process-wide state; rebuilt (and so reset) when the manager opens.
struct StringTables {
  uint8_t upper[256];   // a..z to A..Z, every other byte to itself
  int32_t trimSet;      // the " \t" string VM_CloneFileNameStr makes on first use, or 0
};

extern StringTables string_tables;

void build_case_tables() noexcept;

// The upper-case table, indexed by the unsigned byte value.
inline const uint8_t* upper_case_table() noexcept { return string_tables.upper; }

}  // namespace kx
