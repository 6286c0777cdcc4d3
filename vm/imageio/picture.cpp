// Result banks of the picture readers.
#include "picture.h"
#include <cstring>
#include "checked_math.h"
#include "memory/bank_table.h"

namespace kx::imageio {

ImageLoadState image_load;

PictureBank alloc_picture(uint32_t width, uint32_t height, uint32_t bytes) noexcept {
  uint64_t pitch, total;
  if (!checked_mul(uint64_t(width), bytes, pitch) || !checked_mul(pitch, uint64_t(height), total)) return {};
  if (total > image_load.max_picture_bytes || total > uint64_t(INT32_MAX)) return {};
  const int32_t n = alloc_bank(int32_t(total), 0, 0);
  uint8_t* p = n > 0 ? bank_data(n) : nullptr;
  if (!p) return {};
  return {n, p, size_t(pitch)};
}

// Four pixels at a time as three words: bytes b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3 become
// r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3.
void bgr_to_rgb(const uint8_t* s, uint8_t* d, size_t count) noexcept {
  size_t i = 0;
  for (; i + 4 <= count; i += 4, s += 12, d += 12) {
    uint32_t w[3];
    std::memcpy(w, s, 12);
    const uint32_t o[3] = {
        (w[0] >> 16 & 0xFF) | (w[0] & 0xFF00) | (w[0] & 0xFF) << 16 | (w[1] >> 8 & 0xFF) << 24,
        (w[1] & 0xFF) | (w[0] >> 24) << 8 | (w[2] & 0xFF) << 16 | (w[1] & 0xFF000000u),
        (w[1] >> 16 & 0xFF) | (w[2] >> 24) << 8 | (w[2] & 0xFF0000) | (w[2] >> 8 & 0xFF) << 24};
    std::memcpy(d, o, 12);
  }
  for (; i < count; ++i, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
}

void free_picture(const PictureBank& p) noexcept {
  if (p.bank) free_bank(p.bank);
}

}  // namespace kx::imageio
