// CRF_CompressChr: a plain character image to a run-length glyph, rows sharing identical bytes.
#include <vector>
#include "checked_math.h"
#include "fonts/fonts.h"

using namespace qrix::fonts;

namespace {

constexpr int kMaxWidth = 32767;  // run x and length are int16

// Offset of bytes inside block: the first position where they already stand, else appended.
// Every position up to used - size is tried, so a row identical to the row just before shares
// its bytes too.
int32_t place(std::vector<uint8_t>& block, const std::vector<uint8_t>& bytes) {
  const size_t n = bytes.size(), used = block.size();
  for (size_t at = 0; n <= used && at <= used - n; ++at)
    if (std::memcmp(block.data() + at, bytes.data(), n) == 0) return int32_t(at);
  block.insert(block.end(), bytes.begin(), bytes.end());
  return int32_t(used);
}

void put16(std::vector<uint8_t>& v, int32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

void put32(uint8_t* p, int32_t x) { std::memcpy(p, &x, 4); }

struct Packed {
  std::vector<uint8_t> runs, pixels;           // shared run data and pixel data
  std::vector<int32_t> runAt, pixelAt;         // per row, -1 for a row without runs
  int top = 0, bottom = 0;
  bool solid = true;                           // every run pixel byte is 255
};

// Finds each row's runs and packs their lists and pixels.
void pack_rows(const CrfPlainChr* im, Packed& out) {
  const int bpp = im->depth / 8, w = im->width, h = im->height;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(im + 1);
  const uint32_t mask = im->depth == 8 ? uint32_t(im->maskValue) & 0xFF : uint32_t(im->maskValue);
  out.runAt.assign(size_t(h), -1);
  out.pixelAt.assign(size_t(h), -1);
  std::vector<uint8_t> list, pix;
  int first = -1, last = -1;
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = base + size_t(r) * size_t(w) * size_t(bpp);
    auto at = [&](int x) { return bpp == 1 ? uint32_t(row[x]) : read_u32(row + 4 * x); };
    list.assign(2, 0);
    pix.clear();
    int count = 0;
    for (int x = 0; x < w;) {
      if (at(x) == mask) { ++x; continue; }
      int start = x;
      while (x < w && at(x) != mask) ++x;
      put16(list, start);
      put16(list, x - start);
      pix.insert(pix.end(), row + size_t(start) * bpp, row + size_t(x) * bpp);
      ++count;
    }
    if (!count) continue;
    list[0] = uint8_t(count), list[1] = uint8_t(count >> 8);
    for (uint8_t b : pix) out.solid &= b == 255;
    out.runAt[size_t(r)] = place(out.runs, list);
    out.pixelAt[size_t(r)] = place(out.pixels, pix);
    if (first < 0) first = r;
    last = r;
  }
  out.top = first < 0 ? 0 : first;
  out.bottom = first < 0 ? h : last + 1;
}

// Writes one table (bottom - top offsets past the table, 0 for rows without runs) and its data.
uint8_t* put_table(uint8_t* p, const Packed& pk, const std::vector<int32_t>& at, const std::vector<uint8_t>& data) {
  const int rows = pk.bottom - pk.top;
  for (int r = 0; r < rows; ++r) {
    int32_t o = at[size_t(pk.top + r)];
    put32(p + 4 * r, o < 0 ? 0 : o + 4 * rows);
  }
  p += 4 * rows;
  std::memcpy(p, data.data(), data.size());
  return p + data.size();
}

int compress(const CrfPlainChr* im) {
  if (im->depth != 8 && im->depth != 32) return 0;
  if (im->width < 0 || im->width > kMaxWidth || im->height < 0) return 0;
  int32_t pixelBytes;  // the image's rows must be addressable
  if (!kx::checked_mul(int64_t(im->width) * im->height, im->depth / 8, pixelBytes)) return 0;
  Packed pk;
  pack_rows(im, pk);
  const bool hasRuns = !pk.runs.empty();
  const bool hasPixels = hasRuns && !(im->depth == 8 && pk.solid);
  const int64_t table = 4 * int64_t(pk.bottom - pk.top);
  const int64_t runBytes = hasRuns ? table + int64_t(pk.runs.size()) : 0;
  const int64_t pixelPart = hasPixels ? table + int64_t(pk.pixels.size()) : 0;
  int32_t size;
  if (!kx::checked_add(kGlyphHeader + runBytes, pixelPart, size)) return 0;
  int bank = 0;
  auto* g = static_cast<CrfGlyph*>(alloc_block(size, &bank));
  if (!g) return 0;
  *g = CrfGlyph{size, im->width, im->height, im->depth, pk.top, pk.bottom,
                hasRuns ? kGlyphHeader : 0, hasPixels ? int32_t(kGlyphHeader + runBytes) : 0};
  uint8_t* p = reinterpret_cast<uint8_t*>(g) + kGlyphHeader;
  if (hasRuns) p = put_table(p, pk, pk.runAt, pk.runs);
  if (hasPixels) put_table(p, pk, pk.pixelAt, pk.pixels);
  return bank;
}

}  // namespace

// Compresses a plain character image into a new glyph bank; 0 for a bad image or no memory.
KXAPI int KXCALL CRF_CompressChr(const CrfPlainChr* image) noexcept {
  if (!image) return 0;
  try {
    return compress(image);
  } catch (...) {
    return 0;  // temporary buffers could not grow
  }
}
