// Result banks of the picture readers.
#include "picture.h"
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

void free_picture(const PictureBank& p) noexcept {
  if (p.bank) free_bank(p.bank);
}

}  // namespace kx::imageio
