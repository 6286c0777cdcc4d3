// Shared by the VM fuzz targets: one open memory manager, strings from fuzz bytes, cleanup.
#pragma once
#include <cstring>
#include <string>
#include "fuzz_input.h"
#include "kx_platform.h"
#include "kx_vm.h"

namespace kxfuzz {

inline void open_manager() {
  static bool open = false;
  if (!open) open = VM_OpenMemoryManager(16) >= 0;
}

// Every bank released, references and all, so each input starts from an empty table.
inline void release_banks() {
  for (int round = 0; round < 64 && VM_UsedBankQuantity() > 0; ++round) VM_FreeALLBanks();
}

// A fresh table: numbers consumed by blockless banks would otherwise grow it by 10000 at a time,
// and each input would pay for walking all of them. A load of the rasteriser of our own keeps it
// (and its coverage counters) in place while the manager releases and loads it again.
inline void reopen_manager() {
  static HMODULE raster = LoadLibraryA("KX_QRIX.dll");
  (void)raster;
  release_banks();
  VM_CloseMemoryManager();
  VM_OpenMemoryManager(16);
}

inline int make_string(const std::string& text) {
  int s = VM_NewKXStr(int(text.size()));
  if (char* p = VM_StrFirstChrPtr(s)) std::memcpy(p, text.data(), text.size());
  VM_StrRefreshLen(s, int(text.size()));
  return s;
}

// A string argument: one of the pool, or bank 0, a missing number or a plain non-string bank.
inline int pick(Input& in, const int* pool, int n, int plain) {
  uint8_t b = in.byte();
  if (b < 200 && n) return pool[b % n];
  switch (b & 3) {
    case 0: return 0;
    case 1: return plain;
    case 2: return in.range(-2, 40);
    default: return in.i32();
  }
}

}  // namespace kxfuzz
