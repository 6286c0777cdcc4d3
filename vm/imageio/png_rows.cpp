// PNG filters and sample conversion.
#include "png_rows.h"
#include <emmintrin.h>
#include <cstdlib>
#include <cstring>

namespace kx::imageio {
namespace {

// Rebuilds image rows from their filtered bytes, then expands the samples to 32-bit words. The row
// being unfiltered is both input and output, so its bytes are rebuilt left to right, and the row
// above must already be rebuilt when it is passed in. unfilter_row sends whole pixels of 3 or 4
// bytes to the SSE2 templates for sub, average and Paeth, and handles the rest itself. convert_row
// then reads the rebuilt row. Nothing is kept between calls.
enum : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// The predictor nearest to left + above - upper_left; ties go to left, then above.
inline uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// Pixels of 3 or 4 bytes as 16-bit lanes of an SSE2 register, one pixel at a time: the
// filters that depend on the pixel to the left are serial across pixels, parallel within one.
template <int Bpp> struct PixelLanes {
  // Copies exactly Bpp bytes, so the last pixel never reads past the row; with 3 bytes the fourth
  // lane is 0.
  static __m128i load(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, Bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
  }
  static void store(uint8_t* p, __m128i v) {
    // The pack saturates, so each lane is cut to its low byte first: a sum of 300 must be stored
    // as 44, not 255.
    const uint32_t w = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), v)));
    // Writes only Bpp bytes, because the next pixel's still filtered bytes follow directly.
    std::memcpy(p, &w, Bpp);
  }
};

template <int Bpp> void sub_wide(uint8_t* row, size_t n) {
  using L = PixelLanes<Bpp>;
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i + Bpp <= n; i += Bpp) {
    a = _mm_add_epi16(L::load(row + i), a);
    L::store(row + i, a);
    a = _mm_and_si128(a, _mm_set1_epi16(0xFF));
  }
}

template <int Bpp> void average_wide(uint8_t* row, const uint8_t* prev, size_t n) {
  using L = PixelLanes<Bpp>;
  __m128i a = _mm_setzero_si128();
  for (size_t i = 0; i + Bpp <= n; i += Bpp) {
    const __m128i b = L::load(prev + i);
    // The mask keeps the left pixel in byte range for the next average. A sum of 300 left whole
    // would shift its bit 8 down into that result.
    a = _mm_and_si128(_mm_add_epi16(L::load(row + i), _mm_srli_epi16(_mm_add_epi16(a, b), 1)), _mm_set1_epi16(0xFF));
    L::store(row + i, a);
  }
}

template <int Bpp> void paeth_wide(uint8_t* row, const uint8_t* prev, size_t n) {
  using L = PixelLanes<Bpp>;
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  // SSE2 has no 16-bit absolute value; the larger of v and -v serves, as the differences stay
  // within -510 to 510.
  auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  for (size_t i = 0; i + Bpp <= n; i += Bpp) {
    const __m128i b = L::load(prev + i);
    // With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c|, |p - c| = |(b - c) + (a - c)|.
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i least = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    // Builds one mask per candidate, exactly one of them set in each lane, in the tie order of
    // paeth(). With a = 6, b = 12, c = 10 the distances are 2, 4 and 2, so a wins the tie with c.
    const __m128i take_a = _mm_cmpeq_epi16(pa, least);
    const __m128i take_b = _mm_andnot_si128(take_a, _mm_cmpeq_epi16(pb, least));
    const __m128i take_c = _mm_andnot_si128(_mm_or_si128(take_a, take_b), _mm_set1_epi16(-1));
    const __m128i pred = _mm_or_si128(_mm_or_si128(_mm_and_si128(take_a, a), _mm_and_si128(take_b, b)),
                                      _mm_and_si128(take_c, c));
    a = _mm_and_si128(_mm_add_epi16(L::load(row + i), pred), _mm_set1_epi16(0xFF));
    L::store(row + i, a);
    // The byte above this pixel is the upper-left neighbour of the next one.
    c = b;
  }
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
  // The wide loops stop before an incomplete pixel, so a row with leftover bytes must take the
  // scalar code below.
  if ((bpp == 3 || bpp == 4) && n % bpp == 0) {
    switch (type) {
      case kSub: return bpp == 3 ? sub_wide<3>(row, n) : sub_wide<4>(row, n);
      case kAverage: return bpp == 3 ? average_wide<3>(row, prev, n) : average_wide<4>(row, prev, n);
      case kPaeth: return bpp == 3 ? paeth_wide<3>(row, prev, n) : paeth_wide<4>(row, prev, n);
      default: break;
    }
  }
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
      // Bytes of the first pixel have no left neighbour; the clamp covers a row shorter than one
      // pixel.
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
    // Depth must be 1, 2 or 4 here, as 0 would divide by zero. Depth 2 gives mask 3, 4 samples a
    // byte and scale 85, so grey 2 becomes 170.
    const uint32_t depth = shape.depth, mask = (1u << depth) - 1, per_byte = 8 / depth;
    const uint32_t scale = 255 / mask;
    for (uint32_t x = 0; x < w; ++x) {
      // At depth 2, x = 5 reads byte 1 with shift 8 - 2 * 2 = 4, its second sample from the top.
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
      // Any byte value can index here, so the palette needs 256 entries.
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
        // Bytes 11 22 33 44 load as 0x44332211. The masked 0x00330011 turns into 0x00110033, and
        // green and alpha are put back to give 0x44112233.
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
