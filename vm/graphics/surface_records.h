// Surface records inside banks, the process-wide drawing state, and locking.
#pragma once
#include <cstdint>
#include "kx_vm.h"
#include "memory/bank_table.h"

struct IDirectDrawSurface7;

namespace kx::graphics {

// A screen or image record found in the bank table, with its sub-records.
struct SurfaceRef {
  int bank = 0;
  int kind = 0;                 // KX_BANK_SCREEN or KX_BANK_IMAGE
  int recordBytes = 0;          // the bank holds at least this much: record_size(kind)
  uint8_t* record = nullptr;
  SurfaceSize* size = nullptr;
  Viewport* viewport = nullptr;
  LockBuffer* lock = nullptr;
  ImageType* type = nullptr;
};

// The bank as a surface; false unless it exists, has type 8 or 9 and holds its whole record.
bool find_surface(int bank, SurfaceRef* out) noexcept;

// The DirectDraw surface drawn to: the screen's; an image's own (type 1) or texture (type 4).
IDirectDrawSurface7* gfx_surface(const SurfaceRef& s) noexcept;

// FX image row pitch: width x bytes per pixel (1 for an unknown format), low three bits
// cleared, plus 8, so always a multiple of 8 and greater than the row's bytes.
int fx_pitch(int width, int format) noexcept;

// An RGB colour as the pixel value DirectDraw fills and keys with on a surface of that format:
// the bytes the rasteriser stores for it, read as a little-endian word (24-bit keeps red at the
// lowest address, so its word is 0x00BBGGRR). Unknown formats pass the colour through.
uint32_t dd_native(int format, int colour) noexcept;

// The FX pixels of an image, while they still are the block of the bank the record names and
// that block holds every row; false otherwise.
bool fx_pixels(const SurfaceRef& s, void** pixels, int* pitch) noexcept;

// The lock protocol: true on success, leaving the record unchanged on failure.
bool lock_surface(const SurfaceRef& s) noexcept;
bool unlock_surface(const SurfaceRef& s) noexcept;

// Process-wide drawing state.
struct DrawingState {
  SurfaceRef current;           // bank 0 when there is no current surface
  uint32_t checkedAt = 0;       // the bank table's surface generation when `current` was found valid
  int blitFX = 0;               // second source of KX_ImageBltFX
  struct {
    int enabled = 0;
    int32_t values[3] = {};
  } textureCache;               // see KX_CacheTexturesChanges
};
extern DrawingState drawing;

// Forgets the current surface after its bank went away.
const SurfaceRef* drop_current() noexcept;

// Bytes a bank of that kind needs to hold its whole record.
inline int record_size(int kind) noexcept {
  return kind == KX_BANK_SCREEN ? int(sizeof(ScreenSurfaceRecord)) : int(sizeof(ImageRecord));
}

// The current surface while its bank still holds its record, else null (leaving the state as it
// is). Checked against the bank table again only when a screen or image bank may have changed
// since the last check; checked_current skips even that, for fast paths that take the full path
// on null.
const SurfaceRef* recheck_current() noexcept;
inline const SurfaceRef* checked_current() noexcept {
  return drawing.checkedAt == bank_table.surfaceGeneration && drawing.current.bank ? &drawing.current : nullptr;
}
// The value a check made now is noted at: never the generation's top, where it no longer moves.
inline uint32_t check_stamp() noexcept {
  const uint32_t g = bank_table.surfaceGeneration;
  return g == kGenerationTop ? g - 1 : g;
}

inline const SurfaceRef* valid_current() noexcept {
  if (const SurfaceRef* c = checked_current()) return c;
  return recheck_current();
}

// The current surface, re-checked against the bank table so that a freed or resized bank is
// never touched (a block that shrank may stay where it was) and then forgotten; null when there
// is none. Inline: every drawing command starts here.
inline const SurfaceRef* current_surface() noexcept {
  if (const SurfaceRef* c = valid_current()) return c;
  return drawing.current.bank ? drop_current() : nullptr;
}

}  // namespace kx::graphics
