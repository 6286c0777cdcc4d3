// Result banks of the picture readers.
#include "picture.h"
#include <emmintrin.h>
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

// Blue-green-red to red-green-blue, 16 pixels (three vectors) a step from pixel 1 on: each
// output byte comes from the same position in the input moved 2 bytes either way or not at all,
// chosen by its place in the pixel; the vectors start at byte phases 0, 1 and 2 of a pixel.
void bgr_to_rgb(const uint8_t* s, uint8_t* d, size_t count) noexcept {
  auto scalar = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) d[3 * i] = s[3 * i + 2], d[3 * i + 1] = s[3 * i + 1], d[3 * i + 2] = s[3 * i];
  };
  if (count < 18) return scalar(0, count);
  // Per vector phase: bytes taken from 2 to the right, kept, taken from 2 to the left.
  struct MaskTable {
    alignas(16) uint8_t m[3][3][16];
    constexpr MaskTable() : m() {
      for (int p = 0; p < 3; ++p)
        for (int t = 0; t < 16; ++t) m[p][(p + t) % 3][t] = 0xFF;
    }
  };
  static constexpr MaskTable kMasks;
  scalar(0, 1);
  size_t i = 1;
  for (; i + 17 <= count; i += 16) {
    for (int v = 0; v < 3; ++v) {
      const size_t at = 3 * i + 16 * size_t(v);
      auto mask = [&](int which) { return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.m[v][which])); };
      const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + 2));
      const __m128i same = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at - 2));
      const __m128i out = _mm_or_si128(_mm_or_si128(_mm_and_si128(right, mask(0)), _mm_and_si128(same, mask(1))),
                                       _mm_and_si128(left, mask(2)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), out);
    }
  }
  scalar(i, count);
}

void store_pixels(const uint8_t* s, uint8_t* d, uint32_t width, uint32_t bits, const uint32_t* pal) noexcept {
  uint32_t* d32 = reinterpret_cast<uint32_t*>(d);
  switch (bits) {
    case 1:
      for (uint32_t x = 0; x < width; ++x) d32[x] = pal[(s[x >> 3] >> (7 - (x & 7))) & 1];
      break;
    case 4:
      for (uint32_t x = 0; x < width; ++x) d32[x] = pal[(s[x >> 1] >> (x & 1 ? 0 : 4)) & 15];
      break;
    case 8:
      for (uint32_t x = 0; x < width; ++x) d32[x] = pal[s[x]];
      break;
    case 24:
      bgr_to_rgb(s, d, width);
      break;
    default:  // 16 and 32 bits: copied
      std::memcpy(d, s, size_t(width) * (bits / 8));
      break;
  }
}

void free_picture(const PictureBank& p) noexcept {
  if (p.bank) free_bank(p.bank);
}

}  // namespace kx::imageio
