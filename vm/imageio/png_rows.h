// PNG rows after inflating: the five filters undone in place, and samples to 0xAARRGGBB words.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kx::imageio {

enum PngColourType : uint8_t { kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6 };

// The shape of a row: its sample layout and its size without the filter byte.
struct PngRowShape {
  uint32_t width = 0;
  uint8_t colour_type = 0;
  uint8_t depth = 0;             // bits per sample: 1, 2, 4 or 8
  uint32_t filter_bytes = 1;     // bytes per pixel for the filters (at least 1)
  size_t bytes = 0;              // data bytes of one row
};

// Undoes the filter named by filter byte `type` on `row` (shape.bytes bytes) with `prev` the row
// above, already unfiltered (zeros above the first row). An unknown type leaves the row alone.
void unfilter_row(uint8_t type, uint8_t* row, const uint8_t* prev, const PngRowShape& shape) noexcept;

// One unfiltered row to width 0xAARRGGBB words: grey and RGB get alpha 0, indexed pixels their
// palette entry, packed samples are taken most significant first and grey scaled to 8 bits.
void convert_row(const uint8_t* row, uint32_t* out, const PngRowShape& shape, const uint32_t* palette) noexcept;

// The plain byte-at-a-time filters: the reference the fast ones are tested against.
void unfilter_row_reference(uint8_t type, uint8_t* row, const uint8_t* prev, const PngRowShape& shape) noexcept;

}  // namespace kx::imageio
