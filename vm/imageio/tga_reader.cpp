// Truevision TGA files: colour-mapped (types 1 and 9) and true colour (types 2 and 10), plain or
// run-length packed, rows bottom first unless the descriptor says top first.
#include <cstring>
#include "byte_reader.h"
#include "checked_math.h"
#include "picture.h"

namespace kx::imageio {
namespace {

enum : uint8_t { kMapped = 1, kTrueColour = 2, kMappedRle = 9, kTrueColourRle = 10 };
constexpr uint8_t kTopFirst = 0x20;  // descriptor bit 5
constexpr uint32_t kMaxMapEntries = 256;

struct TgaHeader {
  uint8_t id_length = 0, map_type = 0, image_type = 0;
  uint16_t map_first = 0, map_length = 0;
  uint8_t map_entry_bits = 0;
  uint16_t x_origin = 0, y_origin = 0, width = 0, height = 0;
  uint8_t depth = 0, descriptor = 0;
};

bool read_header(ByteReader& r, TgaHeader& h) {
  if (!r.u8(h.id_length) || !r.u8(h.map_type) || !r.u8(h.image_type) || !r.u16(h.map_first) ||
      !r.u16(h.map_length) || !r.u8(h.map_entry_bits) || !r.u16(h.x_origin) || !r.u16(h.y_origin) ||
      !r.u16(h.width) || !r.u16(h.height) || !r.u8(h.depth) || !r.u8(h.descriptor))
    return false;
  return h.id_length == 0 && h.width >= 1 && h.height >= 1;
}

// Colour-mapped files: up to 256 entries of 24 bits (blue, green, red) or 32 bits (a word) are
// kept; entries past them are stepped over. True-colour files step over a map they carry.
bool read_map(ByteReader& r, const TgaHeader& h, bool mapped, uint32_t* map) {
  const uint32_t entry_bytes = (h.map_entry_bits + 7u) / 8;
  if (!mapped) return h.map_type == 0 || r.skip(uint64_t(h.map_length) * entry_bytes);
  if (h.map_entry_bits != 24 && h.map_entry_bits != 32) return false;
  const uint32_t kept = h.map_length < kMaxMapEntries ? h.map_length : kMaxMapEntries;
  const uint8_t* p = r.take(uint64_t(kept) * entry_bytes);
  if (!p || !r.skip(uint64_t(h.map_length - kept) * entry_bytes)) return false;
  for (uint32_t i = 0; i < kept; ++i, p += entry_bytes)
    map[i] = entry_bytes == 3 ? uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]
                              : uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return true;
}

// Pixel layout: bytes in the file, bytes and depth code in the result.
struct Layout {
  uint32_t in, out;
  int32_t depth;
};

// `count` file pixels into the result.
inline void put_pixels(const uint8_t* s, uint8_t* d, uint32_t count, const Layout& l, const uint32_t* map) {
  store_pixels(s, d, count, l.in * 8, map);
}

// Packets run on across row ends; the end of the file ends the picture.
void unpack_runs(ByteReader& r, const TgaHeader& h, const Layout& l, const uint32_t* map, const PictureBank& pic) {
  const uint32_t width = h.width, height = h.height;
  const bool top_first = h.descriptor & kTopFirst;
  uint32_t x = 0, row = 0;
  uint8_t* dst = pic.pixels + (top_first ? 0 : size_t(height - 1) * pic.pitch);
  uint8_t header;
  while (row < height && r.u8(header)) {
    uint32_t count = (header & 0x7F) + 1u;
    const bool repeat = header & 0x80;
    const uint8_t* src = r.take(repeat ? l.in : uint64_t(count) * l.in);
    if (!src) break;
    while (count && row < height) {
      const uint32_t n = count < width - x ? count : width - x;
      if (repeat) {
        for (uint32_t i = 0; i < n; ++i) put_pixels(src, dst + size_t(x + i) * l.out, 1, l, map);
      } else {
        put_pixels(src, dst + size_t(x) * l.out, n, l, map);
        src += size_t(n) * l.in;
      }
      x += n, count -= n;
      if (x == width) {
        x = 0, ++row;
        if (row < height) dst = pic.pixels + size_t(top_first ? row : height - 1 - row) * pic.pitch;
      }
    }
  }
}

}  // namespace

int32_t read_tga(const uint8_t* data, size_t size, LoadRecord& record) noexcept {
  ByteReader r(data, size);
  TgaHeader h;
  if (!read_header(r, h)) return 0;
  const bool mapped = h.image_type == kMapped || h.image_type == kMappedRle;
  const bool packed = h.image_type == kMappedRle || h.image_type == kTrueColourRle;
  Layout l;
  if (mapped) {
    if (h.depth != 8) return 0;
    l = {1, 4, kDepthARGB32};
  } else if (h.image_type == kTrueColour || h.image_type == kTrueColourRle) {
    switch (h.depth) {
      case 16: l = {2, 2, kDepth555}; break;
      case 24: l = {3, 3, kDepthRGB24}; break;
      case 32: l = {4, 4, kDepthARGB32}; break;
      default: return 0;
    }
  } else {
    return 0;
  }
  uint32_t map[kMaxMapEntries] = {};
  if (!read_map(r, h, mapped, map)) return 0;
  // Plain pixels must all be in the file.
  const uint64_t plain_bytes = uint64_t(h.width) * h.height * l.in;
  if (!packed && plain_bytes > r.left()) return 0;
  const PictureBank pic = alloc_picture(h.width, h.height, l.out);
  if (!pic.bank) return 0;
  if (packed) {
    unpack_runs(r, h, l, map, pic);
  } else {
    const uint8_t* src = r.take(plain_bytes);
    const bool top_first = h.descriptor & kTopFirst;
    for (uint32_t row = 0; row < h.height; ++row, src += size_t(h.width) * l.in)
      put_pixels(src, pic.pixels + size_t(top_first ? row : h.height - 1u - row) * pic.pitch, h.width, l, map);
  }
  record = {h.width, h.height, l.depth, 0};
  return pic.bank;
}

}  // namespace kx::imageio
