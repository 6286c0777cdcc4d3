// PNG files: the chunk walk, the header checks, palette and transparency, the image data of the
// consecutive IDAT chunks inflated into the row buffer, then rows unfiltered and converted.
#include <sys/mman.h>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include "byte_reader.h"
#include "checked_math.h"
#include "inflate.h"
#include "picture.h"
#include "png_rows.h"

namespace kx::imageio {
namespace {

constexpr uint32_t kSignature0 = 0x89504E47, kSignature1 = 0x0D0A1A0A;
constexpr uint32_t chunk_type(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}
constexpr uint32_t kIHDR = chunk_type("IHDR"), kPLTE = chunk_type("PLTE"), kTRNS = chunk_type("tRNS"),
                   kIDAT = chunk_type("IDAT"), kIEND = chunk_type("IEND");
constexpr uint32_t kIhdrBytes = 13;
constexpr uint32_t kMaxDimension = 0x7FFFFFFF;

struct PngDecoder {
  ByteReader r;
  bool have_header = false, failed = false;
  PngRowShape shape;
  uint32_t height = 0;
  uint32_t palette[256] = {};
  // The image data: the one IDAT chunk's bytes in place, or several gathered into `joined`.
  const uint8_t* idat = nullptr;
  size_t idat_bytes = 0;
  std::vector<uint8_t> joined;

  explicit PngDecoder(const uint8_t* data, size_t size) : r(data, size) {}
  // A chunk longer than what is left is cut at the end of the file.
  uint32_t available(uint32_t len) const { return len < r.left() ? len : uint32_t(r.left()); }
  void header(const uint8_t* p, uint32_t len);
  void palette_entries(const uint8_t* p, uint32_t len);
  void transparency(const uint8_t* p, uint32_t len);
  bool image_data(const uint8_t* first, uint32_t len);
  bool walk();
  int32_t decode(LoadRecord& rec);
};

// The row buffer, zero-filled. A large one is written once from front to back: in huge pages
// that costs a few page faults instead of one per 4 KB, where the system grants them.
class RowBuffer {
 public:
  explicit RowBuffer(size_t bytes) : bytes_(bytes) {
    if (bytes < kHugePage) {
      data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
      return;
    }
    mapped_ = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) {
      mapped_ = 0;
      return;
    }
    base_ = static_cast<uint8_t*>(m);
    data_ = base_ + (kHugePage - uintptr_t(base_) % kHugePage) % kHugePage;
    madvise(data_, bytes, MADV_HUGEPAGE);  // a hint: refused, the pages are just small
  }
  ~RowBuffer() {
    if (mapped_)
      munmap(base_, mapped_);
    else
      std::free(data_);
  }
  RowBuffer(const RowBuffer&) = delete;
  RowBuffer& operator=(const RowBuffer&) = delete;
  uint8_t* data() const { return data_; }
  size_t size() const { return bytes_; }

 private:
  static constexpr size_t kHugePage = size_t(2) << 20;
  size_t bytes_;
  size_t mapped_ = 0;  // 0: from calloc
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

// Channels of each colour type, and the bit depths it allows; 0 for a type PNG does not have.
uint32_t channels_of(uint8_t colour_type, uint8_t depth) {
  const bool small = depth == 1 || depth == 2 || depth == 4;
  switch (colour_type) {
    case kGrey: case kIndexed: return depth == 8 || small ? 1 : 0;
    case kRgb: return depth == 8 ? 3 : 0;
    case kGreyAlpha: return depth == 8 ? 2 : 0;
    case kRgba: return depth == 8 ? 4 : 0;
    default: return 0;
  }
}

void PngDecoder::header(const uint8_t* p, uint32_t len) {
  ByteReader h(p, len);
  uint32_t width, height;
  uint8_t depth, colour, compression, filter, interlace;
  if (!h.u32_be(width) || !h.u32_be(height) || !h.u8(depth) || !h.u8(colour) || !h.u8(compression) ||
      !h.u8(filter) || !h.u8(interlace)) {
    failed = true;
    return;
  }
  const uint32_t channels = channels_of(colour, depth);
  if (!channels || compression || filter || interlace || width == 0 || height == 0 || width > kMaxDimension ||
      height > kMaxDimension) {
    failed = true;
    return;
  }
  const uint64_t bits = uint64_t(width) * channels * depth;  // cannot overflow: 2^31 x 4 x 8
  shape = {width, colour, depth, channels * depth >= 8 ? channels * depth / 8 : 1, size_t((bits + 7) / 8)};
  if (uint64_t(shape.bytes) != (bits + 7) / 8) failed = true;
  this->height = height;
  have_header = true;
}

void PngDecoder::palette_entries(const uint8_t* p, uint32_t len) {
  const uint32_t n = len / 3 < 256 ? len / 3 : 256;
  for (uint32_t i = 0; i < n; ++i, p += 3)
    palette[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void PngDecoder::transparency(const uint8_t* p, uint32_t len) {
  const uint32_t n = len < 256 ? len : 256;
  for (uint32_t i = 0; i < n; ++i) palette[i] = (palette[i] & 0x00FFFFFFu) | uint32_t(p[i]) << 24;
}

// The first IDAT chunk's data and that of every IDAT chunk directly after it form one stream.
bool PngDecoder::image_data(const uint8_t* first, uint32_t len) {
  idat = first;
  idat_bytes = len;
  for (;;) {
    uint32_t next_len, type;
    const size_t back = r.at();
    if (!r.skip(4) || !r.u32_be(next_len) || !r.u32_be(type) || type != kIDAT) {
      r.seek(back);
      return true;
    }
    const uint32_t have = available(next_len);
    const uint8_t* p = r.take(have);
    if (joined.empty()) joined.assign(idat, idat + idat_bytes);
    joined.insert(joined.end(), p, p + have);
    idat = joined.data();
    idat_bytes = joined.size();
    if (have < next_len) return true;
  }
}

// Chunks in order until the first IDAT run, IEND or the end of the file.
bool PngDecoder::walk() {
  uint32_t sig0, sig1;
  if (!r.u32_be(sig0) || !r.u32_be(sig1) || sig0 != kSignature0 || sig1 != kSignature1) return false;
  uint32_t len, type;
  while (!failed && r.u32_be(len) && r.u32_be(type)) {
    const uint32_t have = available(len);
    if (type == kIDAT) return image_data(r.take(have), have);
    if (type == kIEND) break;
    const uint8_t* p = r.take(have);
    if (type == kIHDR) {
      if (have < kIhdrBytes) return false;
      header(p, have);
    } else if (type == kPLTE) {
      palette_entries(p, have);
    } else if (type == kTRNS) {
      transparency(p, have);
    }
    if (have < len || !r.skip(4)) break;
  }
  return true;
}

int32_t PngDecoder::decode(LoadRecord& rec) {
  if (!walk() || failed || !have_header || !idat) return 0;
  // The row buffer: each row with its filter byte, and one row more than the picture needs.
  uint64_t stride, buffer_bytes;
  if (!checked_add(uint64_t(shape.bytes), 1u, stride) || !checked_mul(stride, uint64_t(height) + 1, buffer_bytes) ||
      buffer_bytes > SIZE_MAX)
    return 0;
  const PictureBank pic = alloc_picture(shape.width, height, 4);
  if (!pic.bank) return 0;
  const RowBuffer buffer{size_t(buffer_bytes)};
  uint8_t* const rows = buffer.data();
  uint8_t* zero_row = static_cast<uint8_t*>(std::calloc(size_t(stride), 1));
  bool ok = rows && zero_row;
  if (ok) ok = inflate_zlib(idat, idat_bytes, rows, buffer.size()).ok;
  if (ok) {
    const uint8_t* prev = zero_row + 1;
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = rows + size_t(y) * size_t(stride);
      unfilter_row(row[0], row + 1, prev, shape);
      convert_row(row + 1, reinterpret_cast<uint32_t*>(pic.pixels + size_t(y) * pic.pitch), shape, palette);
      prev = row + 1;
    }
  }
  std::free(zero_row);
  if (!ok) {
    free_picture(pic);
    return 0;
  }
  rec = {int32_t(shape.width), int32_t(height), kDepthARGB32, 0};
  return pic.bank;
}

}  // namespace

int32_t read_png(const uint8_t* data, size_t size, LoadRecord& record) noexcept {
  PngDecoder* d = new (std::nothrow) PngDecoder(data, size);
  if (!d) return 0;
  int32_t bank = 0;
  try {
    bank = d->decode(record);
  } catch (...) {  // gathering IDAT chunks can run out of memory
    bank = 0;
  }
  delete d;
  return bank;
}

}  // namespace kx::imageio
