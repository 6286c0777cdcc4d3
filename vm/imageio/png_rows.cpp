// PNG filters and sample conversion.
#include "png_rows.h"
#include <emmintrin.h>
#include <cstdlib>
#include <cstring>

namespace kx::imageio {
namespace {

enum : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The predictor nearest to left + above - upper_left; ties go to left, then above.
inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

}  // namespace

void unfilter_row_reference(uint8_t type, uint8_t* row, const uint8_t* prev, const PngRowShape& shape) noexcept {
  const size_t n = shape.bytes, bpp = shape.filter_bytes;
  for (size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    switch (type) {
      case kSub: row[i] = uint8_t(row[i] + a); break;
      case kUp: row[i] = uint8_t(row[i] + b); break;
      case kAverage: row[i] = uint8_t(row[i] + ((a + b) >> 1)); break;
      case kPaeth: row[i] = uint8_t(row[i] + paeth(a, b, c)); break;
      default: return;
    }
  }
}

void unfilter_row(uint8_t type, uint8_t* row, const uint8_t* prev, const PngRowShape& shape) noexcept {
  const size_t n = shape.bytes, bpp = shape.filter_bytes;
  switch (type) {
    case kSub:
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - bpp]);
      return;
    case kUp: {
      size_t i = 0;
      for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(r, p));
      }
      for (; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
      return;
    }
    case kAverage: {
      const size_t first = bpp < n ? bpp : n;
      for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
      return;
    }
    case kPaeth: {
      const size_t first = bpp < n ? bpp : n;
      for (size_t i = 0; i < first; ++i) row[i] = uint8_t(row[i] + prev[i]);  // left and upper-left are 0
      for (size_t i = bpp; i < n; ++i) row[i] = uint8_t(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
      return;
    }
    default:  // none, or a type the format does not have: the row stays as it is
      return;
  }
}

void convert_row(const uint8_t* s, uint32_t* d, const PngRowShape& shape, const uint32_t* palette) noexcept {
  const uint32_t w = shape.width;
  if (shape.depth < 8) {
    const uint32_t depth = shape.depth, mask = (1u << depth) - 1, per_byte = 8 / depth;
    const uint32_t scale = 255 / mask;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = (s[x / per_byte] >> (8 - depth * (x % per_byte + 1))) & mask;
      d[x] = shape.colour_type == kIndexed ? palette[v] : v * scale * 0x010101u;
    }
    return;
  }
  switch (shape.colour_type) {
    case kGrey:
      for (uint32_t x = 0; x < w; ++x) d[x] = s[x] * 0x010101u;
      break;
    case kRgb:
      for (uint32_t x = 0; x < w; ++x, s += 3) d[x] = uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
      break;
    case kIndexed:
      for (uint32_t x = 0; x < w; ++x) d[x] = palette[s[x]];
      break;
    case kGreyAlpha:
      for (uint32_t x = 0; x < w; ++x, s += 2) d[x] = uint32_t(s[1]) << 24 | s[0] * 0x010101u;
      break;
    default: {  // red, green, blue, alpha bytes: swap red and blue within each word
      uint32_t x = 0;
      const __m128i rb = _mm_set1_epi32(0x00FF00FF);
      for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
        const __m128i r_b = _mm_and_si128(v, rb);
        const __m128i swapped = _mm_or_si128(_mm_slli_epi32(r_b, 16), _mm_srli_epi32(r_b, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(swapped, _mm_andnot_si128(rb, v)));
      }
      for (; x < w; ++x) {
        const uint8_t* p = s + 4 * x;
        d[x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      }
      break;
    }
  }
}

}  // namespace kx::imageio
