// Windows BMP files: 1, 4 and 8 bits through the palette, 16, 24 and 32 bits direct, RLE8 and
// RLE4; rows bottom first in the file, top first in the result.
#include <cstring>
#include "byte_reader.h"
#include "checked_math.h"
#include "picture.h"

namespace kx::imageio {
namespace {

constexpr uint16_t kMagic = 0x4D42;  // "BM"
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;  // the smallest header with this layout
enum : uint32_t { kUncompressed = 0, kRle8 = 1, kRle4 = 2 };

struct BmpHeader {
  uint32_t data_offset = 0, info_size = 0;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0, colours_used = 0;
};

struct BmpFile {
  const uint8_t* data;
  size_t size;
  BmpHeader h;
  uint32_t palette[256] = {};
  size_t pixels_at = 0;  // where the pixel data starts
};

bool read_header(ByteReader& r, BmpHeader& h) {
  uint16_t magic, planes;
  uint32_t file_size, reserved, ignored;
  if (!r.u16(magic) || magic != kMagic) return false;
  if (!r.u32(file_size) || !r.u32(reserved) || !r.u32(h.data_offset) || !r.u32(h.info_size) ||
      !r.i32(h.width) || !r.i32(h.height) || !r.u16(planes) || !r.u16(h.bits) || !r.u32(h.compression) ||
      !r.u32(ignored) || !r.u32(ignored) || !r.u32(ignored) || !r.u32(h.colours_used) || !r.u32(ignored))
    return false;
  return h.width > 0 && h.height > 0;
}

// The palette follows the info header, whatever its size; the pixels start at the header's data
// offset when that lies in the file at or after the palette, else right after the palette.
void locate(BmpFile& f) {
  const BmpHeader& h = f.h;
  uint64_t palette_at = kFileHeaderBytes + kInfoHeaderBytes;
  if (h.info_size > kInfoHeaderBytes && kFileHeaderBytes + uint64_t(h.info_size) <= f.size)
    palette_at = kFileHeaderBytes + h.info_size;
  uint64_t palette_end = palette_at;
  if (h.bits <= 8) {
    const uint32_t entries = 1u << h.bits;
    const uint32_t declared = h.colours_used > 0 && h.colours_used < entries ? h.colours_used : entries;
    ByteReader r(f.data, f.size);
    r.seek(palette_at);
    for (uint32_t i = 0; i < declared && r.u32(f.palette[i]); ++i) {
    }
    palette_end = palette_at + 4 * uint64_t(declared);
  }
  f.pixels_at = palette_end < f.size ? size_t(palette_end) : f.size;
  if (h.data_offset >= palette_end && h.data_offset < f.size) f.pixels_at = h.data_offset;
}

int32_t read_uncompressed(const BmpFile& f, LoadRecord& rec) {
  const BmpHeader& h = f.h;
  uint32_t out_bytes, depth;
  switch (h.bits) {
    case 1: case 4: case 8: case 32: out_bytes = 4, depth = kDepthARGB32; break;
    case 16: out_bytes = 2, depth = kDepth555; break;
    case 24: out_bytes = 3, depth = kDepthRGB24; break;
    default: return 0;
  }
  // Rows padded to 4 bytes; all of them must be in the file.
  uint64_t row_bits, rows_bytes;
  if (!checked_mul(uint64_t(uint32_t(h.width)), h.bits, row_bits)) return 0;
  const uint64_t row_bytes = (row_bits + 31) / 32 * 4;
  if (!checked_mul(row_bytes, uint64_t(uint32_t(h.height)), rows_bytes) || rows_bytes > f.size - f.pixels_at)
    return 0;
  const PictureBank pic = alloc_picture(uint32_t(h.width), uint32_t(h.height), out_bytes);
  if (!pic.bank) return 0;
  const uint8_t* src = f.data + f.pixels_at;
  for (uint32_t y = 0; y < uint32_t(h.height); ++y, src += row_bytes)
    store_pixels(src, pic.pixels + (size_t(h.height) - 1 - y) * pic.pitch, uint32_t(h.width), h.bits, f.palette);
  rec = {h.width, h.height, int32_t(depth), 0};
  return pic.bank;
}

// RLE8 and RLE4: pairs (count, value) and escapes; pixels outside the picture are dropped. The
// end of the file ends the picture as an end-of-picture escape would.
int32_t read_run_length(const BmpFile& f, LoadRecord& rec) {
  const BmpHeader& h = f.h;
  const bool four = h.compression == kRle4;
  const PictureBank pic = alloc_picture(uint32_t(h.width), uint32_t(h.height), 4);
  if (!pic.bank) return 0;
  const uint32_t width = uint32_t(h.width);
  int64_t y = h.height - 1;  // result row; decoding starts at the bottom
  uint64_t x = 0;
  auto put = [&](uint32_t index) {
    if (x < width && y >= 0) reinterpret_cast<uint32_t*>(pic.pixels + size_t(y) * pic.pitch)[x] = f.palette[index & 255];
    ++x;
  };
  ByteReader r(f.data, f.size);
  r.seek(f.pixels_at);
  uint8_t n, v;
  while (y >= 0 && r.u8(n) && r.u8(v)) {
    if (n > 0) {
      for (uint32_t i = 0; i < n; ++i) put(four ? (i & 1 ? v & 15 : v >> 4) : v);
      continue;
    }
    if (v == 0) {  // end of line
      --y, x = 0;
    } else if (v == 1) {  // end of picture
      break;
    } else if (v == 2) {  // delta
      uint8_t dx, dy;
      if (!r.u8(dx) || !r.u8(dy)) break;
      x += dx, y -= dy;
    } else {  // absolute run of v pixels, its bytes padded to an even count
      const uint32_t bytes = four ? (v + 1u) / 2 : v;
      const uint8_t* run = r.take(bytes);
      if (!run) break;
      for (uint32_t i = 0; i < v; ++i) put(four ? (i & 1 ? run[i / 2] & 15 : run[i / 2] >> 4) : run[i]);
      if (bytes & 1) r.skip(1);
    }
  }
  rec = {h.width, h.height, kDepthARGB32, 0};
  return pic.bank;
}

}  // namespace

int32_t read_bmp(const uint8_t* data, size_t size, LoadRecord& record) noexcept {
  BmpFile f{data, size, {}};
  ByteReader r(data, size);
  if (!read_header(r, f.h)) return 0;
  locate(f);
  int32_t bank = 0;
  switch (f.h.compression) {
    case kUncompressed: bank = read_uncompressed(f, record); break;
    case kRle8:
    case kRle4: bank = read_run_length(f, record); break;
    default: return 0;
  }
  if (bank && f.h.bits <= 8) record.palette = int32_t(1u << f.h.bits);
  return bank;
}

}  // namespace kx::imageio
