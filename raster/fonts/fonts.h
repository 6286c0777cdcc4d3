// Font internals shared by the record, file, compressor and text code: bank memory through the
// host's services, reading glyph tables, and the limits of the format.
#pragma once
#include <cstdint>
#include <cstring>
#include "core/host_services.h"
#include "core/state.h"
#include "kx_qrix.h"

namespace qrix::fonts {

constexpr int kMaxChrCount = 65536;
constexpr int kGlyphHeader = int(sizeof(CrfGlyph));
constexpr int kTextScanLimit = 32000;  // a length below 1 looks this far for the zero byte

// A zeroed block of size bytes in a new bank, and its bank number; null when the host has no
// services yet or the bank cannot be had.
inline void* alloc_block(int size, int* bank = nullptr) {
  const HostServices& s = host_services();
  if (!s.VM_Alloc || !s.VM_BankPtr || size <= 0) return nullptr;
  int b = s.VM_Alloc(size);
  if (b <= 0) return nullptr;
  void* p = s.VM_BankPtr(b);
  if (!p && s.VM_Free) s.VM_Free(b);
  if (bank) *bank = p ? b : 0;
  return p;
}

// Gives a block back by address; returns what the release reports (0 for null).
inline int release_block(const void* p) {
  const HostServices& s = host_services();
  return p && s.VM_FreeFromPtr ? s.VM_FreeFromPtr(const_cast<void*>(p)) : 0;
}

// A font CRF_Alloc made and CRF_Free has not yet released, whose record bank still holds it;
// anything else is refused as null is. VM_FreeALLBanks may take a font's banks without CRF_Free,
// and the memory manager may hand its addresses and numbers out again: such a font is forgotten.
bool live_font(const CrfFont* f);
// Records a new font and its record's bank; false when memory runs out.
bool add_live_font(CrfFont* f, int bank);
// Forgets a font; false when it was not live.
bool remove_live_font(const CrfFont* f);

// Unaligned little-endian reads: shared run lists and pixel rows may start at any byte.
inline int32_t read_i16(const uint8_t* p) { int16_t v; std::memcpy(&v, p, 2); return v; }
inline int32_t read_i32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline uint32_t read_u32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

inline const uint8_t* bytes_of(const CrfGlyph* g) { return reinterpret_cast<const uint8_t*>(g); }

// A text's length: length >= 1 as given; below 1 up to the first zero byte within the scan
// limit, and 0 (empty) when there is none.
inline int text_length(const char* text, int length) {
  if (length >= 1) return length;
  const void* z = std::memchr(text, 0, kTextScanLimit);
  return z ? int(static_cast<const char*>(z) - text) : 0;
}

// Checks a glyph block read from a file: header, rows and every table entry inside the block,
// runs inside 0..width, pixel rows inside the block at the glyph's depth (which must match the
// font's when that is 8 or 32). False means the glyph must not be used.
bool glyph_is_sound(const uint8_t* block, int size, int fontDepth);

}  // namespace qrix::fonts
