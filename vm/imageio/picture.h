// What the picture readers share: the last-load record, the result bank and the size limit.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kx::imageio {

// Depth codes of a result bank's pixels.
constexpr int32_t kDepthARGB32 = 32;  // 32-bit words 0xAARRGGBB
constexpr int32_t kDepthRGB24 = 24;   // bytes red, green, blue
constexpr int32_t kDepth555 = 15;     // the file's 16-bit words

// Pictures larger than this are refused rather than allocated (8192 x 8192 at 4 bytes).
constexpr uint64_t kMaxPictureBytes = uint64_t(256) << 20;

struct LoadRecord {
  int32_t width = 0, height = 0, depth = 0;
  int32_t palette = 0;  // entries, for BMP files of 8 bits per pixel or less
};

// Process-wide state of image loading.
struct ImageLoadState {
  LoadRecord last;                            // what VM_Image_QueryLastLoad answers
  uint64_t max_picture_bytes = kMaxPictureBytes;  // lowered by the fuzz targets
};
extern ImageLoadState image_load;

// A result bank of width x height pixels of `bytes` bytes, zero-filled; its number and pixels,
// or {0, null} when the size overflows, passes the limit or cannot be allocated.
struct PictureBank {
  int32_t bank = 0;
  uint8_t* pixels = nullptr;
  size_t pitch = 0;
};
PictureBank alloc_picture(uint32_t width, uint32_t height, uint32_t bytes) noexcept;
void free_picture(const PictureBank& p) noexcept;

// Pixels stored blue, green, red (BMP and TGA files) to the bytes red, green, blue.
void bgr_to_rgb(const uint8_t* s, uint8_t* d, size_t count) noexcept;

// `count` file pixels of `bits` bits into the result: 1, 4 and 8 bits (most significant first)
// through the palette as words, 24 bits reordered to red, green, blue, 16 and 32 bits copied.
void store_pixels(const uint8_t* s, uint8_t* d, uint32_t count, uint32_t bits, const uint32_t* palette) noexcept;

// Each reader decodes a whole file held in memory. On success it returns the result bank and
// fills `record`; on refusal it returns 0 and leaves `record` alone.
int32_t read_bmp(const uint8_t* data, size_t size, LoadRecord& record) noexcept;
int32_t read_tga(const uint8_t* data, size_t size, LoadRecord& record) noexcept;
int32_t read_png(const uint8_t* data, size_t size, LoadRecord& record) noexcept;

// The readers in their order: BMP, TGA, PNG.
int32_t load_picture(const uint8_t* data, size_t size, LoadRecord& record) noexcept;

}  // namespace kx::imageio
