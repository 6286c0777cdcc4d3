// BMP and TGA loading: files from a small writer for every kind the readers take, compared
// with the pixels written; ImageMagick's files compared with libpng's decoding of their source;
// the refusals; and the load order and last-load record.
#include <png.h>
#include <random>
#include "imageio/picture.h"
#include "picture_files.h"

namespace {

// Low byte first, with higher bits cut off: 0x1234 becomes 34 12. These writers also build the
// expected result banks, so the expected words are little-endian too.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

// ---- BMP writer -------------------------------------------------------------------------------

struct Bmp {
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t header = 40;             // info header size: 40, 108 or 124
  uint32_t gap = 0;                 // bytes between the palette and the pixels
  std::vector<uint32_t> palette;    // written as 32-bit words
  uint32_t colours_used = 0;
  Bytes data;                       // pixel data as it goes in the file
  // The fields go out as they stand, without a check that they agree with the data. The refusal
  // tests depend on that to write files with false sizes.
  Bytes file() const {
    Bytes b = {'B', 'M'};
    // The pixels start after 14 bytes of file header, the info header, the palette and the gap.
    // With header 40 and 3 colours that is 14 + 40 + 12 = 66.
    const uint32_t offset = 14 + header + 4 * uint32_t(palette.size()) + gap;
    put32(b, offset + uint32_t(data.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, header);
    put32(b, uint32_t(width));
    put32(b, uint32_t(height));
    put16(b, 1);
    put16(b, bits);
    put32(b, compression);
    put32(b, uint32_t(data.size()));
    put32(b, 2835), put32(b, 2835), put32(b, colours_used), put32(b, 0);
    // The fields written so far take 54 bytes, so header size 40 adds nothing here, 108 adds 68
    // bytes and 124 adds 84. The filler is not zero, so taking it for palette or pixels would
    // change the result.
    b.resize(14 + header, 0x5A);  // the rest of a larger header: masks, colour space, ...
    for (uint32_t c : palette) put32(b, c);
    b.insert(b.end(), gap, 0xEE);
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

// Rows bottom first, padded to 4 bytes: each value an index (1, 4, 8 bits) or a pixel.
Bytes pack_bmp_rows(int w, int h, int bits, const std::vector<uint32_t>& v) {
  Bytes out;
  // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, giving 4
  // words or 16 bytes, the last of which is padding.
  const size_t row_bytes = (size_t(w) * bits + 31) / 32 * 4;
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(row_bytes, 0);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = v[size_t(y) * w + x];
      // Below 8 bits the leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x
      // = 1 by 0. The values are merged by OR, so an index too large for its bit count would spoil
      // its neighbour.
      if (bits < 8)
        row[size_t(x) * bits / 8] |= uint8_t(p << (8 - bits - (x * bits) % 8));
      else
        for (int k = 0; k < bits / 8; ++k) row[size_t(x) * (bits / 8) + k] = uint8_t(p >> (8 * k));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// What the result bank must hold for pixels v (top row first): palette words, 16-bit words,
// red-green-blue bytes or 32-bit words.
Bytes expected_bytes(int bits, const std::vector<uint32_t>& v, const std::vector<uint32_t>& palette) {
  Bytes out;
  for (uint32_t p : v) {
    // At 24 bits the result is red first, the reverse of the file: 0x010203 is expected as 01 02
    // 03. The 16-bit and 32-bit words keep the file's byte order. Up to 8 bits, p has to be a
    // valid index into the palette.
    if (bits <= 8) put32(out, palette[p]);
    else if (bits == 16) put16(out, p);
    else if (bits == 24) out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    else put32(out, p);
  }
  return out;
}

class BmpLoad : public PictureFiles {};

// The widths reach different row endings. At 1 bit, 5 pixels end inside the first byte, 13 inside
// the second, and 40 go past the first 4-byte word. At 24 bits, width 1 needs one padding byte and
// width 40 needs none.
TEST_F(BmpLoad, EveryBitCountHeaderSizeAndWidth) {
  std::mt19937 rng(5);
  for (int bits : {1, 4, 8, 16, 24, 32})
    for (uint32_t header : {40u, 108u, 124u})
      for (int width : {1, 5, 13, 40})
        for (uint32_t gap : {0u, 6u}) {
          const int height = 3;
          Bmp b;
          b.width = width, b.height = height, b.bits = uint16_t(bits), b.header = header, b.gap = gap;
          if (bits <= 8)
            for (int i = 0; i < (1 << bits); ++i) b.palette.push_back(rng() & 0xFFFFFF);
          std::vector<uint32_t> v;
          // 32 bits get a branch of their own because shifting a 32-bit one by 32 is undefined.
          for (int i = 0; i < width * height; ++i)
            v.push_back(bits <= 8 ? rng() % (1u << bits) : bits == 32 ? rng() : rng() & ((1u << bits) - 1));
          b.data = pack_bmp_rows(width, height, bits, v);
          const std::string what = "bits " + std::to_string(bits) + " header " + std::to_string(header) +
                                   " width " + std::to_string(width) + " gap " + std::to_string(gap);
          const int bank = load(b.file());
          ASSERT_NE(bank, 0) << what;
          EXPECT_EQ(bank_bytes(bank), expected_bytes(bits, v, b.palette)) << what;
          // The record holds width, height, depth and palette size. Palette pictures report depth
          // 32 because the bank holds looked-up colours, and 16-bit files report 15.
          const int depth = bits <= 8 || bits == 32 ? 32 : bits == 16 ? 15 : 24;
          EXPECT_EQ(record(), (std::vector<int>{width, height, depth, bits <= 8 ? 1 << bits : 0})) << what;
          VM_Free(bank);
        }
}

TEST_F(BmpLoad, ShortPaletteByColoursUsedKeepsThePixelsAtTheirOffset) {
  Bmp b;
  // With 3 colours the pixels begin at byte 66, where a full palette of 256 would put them at 14 +
  // 40 + 1024 = 1078. The fourth data byte pads the row.
  b.width = 3, b.height = 1, b.bits = 8, b.colours_used = 3;
  b.palette = {0x111111, 0x222222, 0x333333};
  b.data = {2, 0, 1, 0};
  const int bank = load(b.file());
  ASSERT_NE(bank, 0);
  EXPECT_EQ(bank_words(bank), (std::vector<uint32_t>{0x333333, 0x111111, 0x222222}));
  // The palette size comes from the bit count, 2 to the power of 8, and not from the 3 colours in
  // the file.
  EXPECT_EQ(VM_Image_QueryLastLoad(3), 256);
}

// Run-length data, decoded by hand: palette entry i is 0x10101 * i, so every pixel names its index.
TEST_F(BmpLoad, RunLengthEscapesDeltasAndAbsoluteRuns) {
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; ++i) palette.push_back(0x10101u * (i & 0xFF));
  // The data runs from the bottom row up, as in the file, while the indexes are listed top row
  // first.
  struct Case { const char* what; uint32_t compression; int w, h; Bytes data; std::vector<int> indexes; };
  // In the delta case one pixel of 3 is drawn at the bottom left, leaving the position at x = 1.
  // The move by 2 and 1 leads to x = 3 in the top row, where the run of two 4s draws one pixel and
  // loses the other. Pixels that are skipped or missing read as index 0. The padding bytes 0xAA
  // and 0xEE are not zero, so decoding them as data would show.
  const std::vector<Case> cases = {
      {"RLE4 run (4, 0x12)", 2, 4, 1, {4, 0x12, 0, 1}, {1, 2, 1, 2}},
      {"RLE8 runs, end of line, end of picture", 1, 3, 2, {2, 7, 1, 9, 0, 0, 3, 4, 0, 1}, {4, 4, 4, 7, 7, 9}},
      {"RLE8 absolute run of 3 padded to 4 bytes", 1, 4, 1, {0, 3, 5, 6, 7, 0xAA, 1, 8, 0, 1}, {5, 6, 7, 8}},
      {"RLE4 absolute run of 3 nibbles padded to 2 bytes", 2, 4, 1, {0, 3, 0x56, 0x70, 1, 0x99}, {5, 6, 7, 9}},
      {"RLE4 absolute run of 5 nibbles padded to 4 bytes", 2, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0xEE, 1, 0x66}, {1, 2, 3, 4, 5, 6}},
      {"RLE8 delta right 2 and up 1", 1, 4, 2, {1, 3, 0, 2, 2, 1, 2, 4}, {0, 0, 0, 4, 3, 0, 0, 0}},
      {"RLE8 pixels past the row end dropped", 1, 2, 2, {5, 6, 0, 0, 1, 7}, {7, 0, 6, 6}},
      {"RLE8 rows past the top dropped", 1, 1, 1, {1, 1, 0, 0, 1, 2, 0, 2, 0, 9, 1, 3}, {1}},
      {"RLE8 data ending without an escape", 1, 2, 1, {1, 4}, {4, 0}},
  };
  for (const Case& c : cases) {
    Bmp b;
    // Compression 2 holds 4-bit indexes and compression 1 holds 8-bit ones, so the bit count has
    // to follow the compression.
    b.width = c.w, b.height = c.h, b.bits = c.compression == 2 ? 4 : 8, b.compression = c.compression;
    b.palette.assign(palette.begin(), palette.begin() + (c.compression == 2 ? 16 : 256));
    b.data = c.data;
    const int bank = load(b.file());
    ASSERT_NE(bank, 0) << c.what;
    std::vector<uint32_t> want;
    for (int i : c.indexes) want.push_back(0x10101u * uint32_t(i));
    EXPECT_EQ(bank_words(bank), want) << c.what;
    EXPECT_EQ(record(), (std::vector<int>{c.w, c.h, 32, c.compression == 2 ? 16 : 256})) << c.what;
  }
}

TEST_F(BmpLoad, TwoByTwoTwentyFourBitIsTwelveBytesTopRowFirst) {
  Bmp b;
  b.width = 2, b.height = 2, b.bits = 24;
  // Bottom row first: (blue, green, red) bytes, each row padded to 8.
  b.data = {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0};
  const int bank = load(b.file());
  ASSERT_NE(bank, 0);
  // The second row of the file comes first: 9 8 7 turns into 7 8 9. The two zero bytes that fill
  // each row from 6 to 8 do not reach the bank.
  EXPECT_EQ(bank_bytes(bank), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(record(), (std::vector<int>{2, 2, 24, 0}));
}

TEST_F(BmpLoad, Refusals) {
  // The picture has the same shape as the 2 by 2 file that loads in the preceding test, so a
  // refusal is down to the change each case makes.
  auto base = [] {
    Bmp b;
    b.width = 2, b.height = 2, b.bits = 24;
    b.data.assign(16, 0);
    return b;
  };
  struct Case { const char* what; Bytes file; };
  std::vector<Case> cases;
  Bytes not_bm = base().file();
  not_bm[1] = 'N';
  cases.push_back({"not BM", not_bm});
  Bmp b = base();
  b.width = 0;
  cases.push_back({"width 0", b.file()});
  b = base(), b.height = -2;
  cases.push_back({"top-down (negative height)", b.file()});
  b = base(), b.bits = 2, b.palette.assign(4, 0);
  cases.push_back({"2 bits per pixel", b.file()});
  b = base(), b.compression = 3;
  cases.push_back({"bit fields", b.file()});
  // The missing sixteenth byte is padding of the last row. The file is refused although its pixel
  // bytes are complete.
  b = base(), b.data.resize(15);
  cases.push_back({"pixel data cut short", b.file()});
  // The size asked for is about 1.4e19 bytes, more than a signed 64-bit integer can hold, so a
  // wrapped product could look small enough to pass.
  b = base(), b.width = 0x7FFFFFFF, b.height = 0x7FFFFFFF;
  cases.push_back({"uncompressed size beyond the file", b.file()});
  // The length of run-length data sets no limit on the picture size, so the length check for plain
  // pixels cannot catch this one. 2 to the 60th pixels would also wrap to 0 in 32-bit arithmetic.
  b = base(), b.bits = 8, b.compression = 1, b.width = 0x40000000, b.height = 0x40000000, b.data = {0, 1};
  cases.push_back({"run-length picture too large to allocate", b.file()});
  Bytes cut = base().file();
  // 30 bytes end just behind the bits-per-pixel field, before the compression field.
  cut.resize(30);
  cases.push_back({"header cut short", cut});
  for (const Case& c : cases) {
    EXPECT_EQ(load(c.file), 0) << c.what;
    EXPECT_EQ(record(), (std::vector<int>{0, 0, 0, 0})) << c.what;
  }
}

// ---- TGA writer -------------------------------------------------------------------------------

struct Tga {
  uint8_t id_length = 0, map_type = 0, type = 2;
  std::vector<uint32_t> map;
  uint8_t map_bits = 24;
  uint16_t width = 1, height = 1;
  uint8_t depth = 24, descriptor = 0;
  Bytes data;
  // The header takes 18 bytes, followed by the identification bytes, the map and the pixels. The
  // map is written whenever it holds entries, whatever map_type says, so a test with a map has to
  // set both.
  Bytes file() const {
    Bytes b = {id_length, map_type, type};
    put16(b, 0);
    put16(b, uint32_t(map.size()));
    b.push_back(map_bits);
    put16(b, 0), put16(b, 0), put16(b, width), put16(b, height);
    b.insert(b.end(), {depth, descriptor});
    b.insert(b.end(), id_length, 'i');
    for (uint32_t c : map)
      for (int k = 0; k < map_bits / 8; ++k) b.push_back(uint8_t(c >> (8 * k)));
    b.insert(b.end(), data.begin(), data.end());
    return b;
  }
};

// Pixels in file order, packed in runs of random lengths that ignore row ends.
Bytes tga_runs(const std::vector<uint32_t>& v, int bytes, std::mt19937& rng) {
  Bytes out;
  auto pixel = [&](uint32_t p) {
    for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(p >> (8 * k)));
  };
  for (size_t i = 0; i < v.size();) {
    // The packet's count has 7 bits and is stored minus one, so a run ends at 128 pixels, written
    // as 0xFF. Three equal pixels give 0x82.
    size_t same = 1;
    while (i + same < v.size() && same < 128 && v[i + same] == v[i]) ++same;
    if (same >= 2) {
      out.push_back(uint8_t(0x80 | (same - 1)));
      pixel(v[i]);
      i += same;
    } else {
      // A literal packet holds 1 to 5 pixels, cut to what is left. It may take in the start of a
      // later run of equal pixels, which is still valid data.
      const size_t n = std::min<size_t>(1 + rng() % 5, v.size() - i);
      out.push_back(uint8_t(n - 1));
      for (size_t k = 0; k < n; ++k) pixel(v[i + k]);
      i += n;
    }
  }
  return out;
}

class TgaLoad : public PictureFiles {};

TEST_F(TgaLoad, EveryTypeDepthMapAndOrigin) {
  std::mt19937 rng(9);
  // Types 1 and 9 are colour-mapped, 2 and 10 true colour, and 9 and 10 are the run-length forms
  // of the other two.
  struct Kind { uint8_t type, depth, map_bits; } kinds[] = {
      {1, 8, 24}, {1, 8, 32}, {9, 8, 24}, {9, 8, 32}, {2, 16, 0}, {2, 24, 0}, {2, 32, 0},
      {10, 16, 0}, {10, 24, 0}, {10, 32, 0}};
  for (const Kind& k : kinds)
    for (uint8_t descriptor : {uint8_t(0), uint8_t(0x20)}) {
      const uint16_t w = 23, h = 4;
      Tga t;
      t.type = k.type, t.depth = k.depth, t.width = w, t.height = h, t.descriptor = descriptor;
      const bool mapped = k.type == 1 || k.type == 9;
      if (mapped) {
        t.map_type = 1, t.map_bits = k.map_bits;
        // Pixel indexes are drawn below 40 as well, so each has an entry in the map. The 32-bit
        // entries keep a random top byte, which has to survive into the result.
        for (int i = 0; i < 40; ++i) t.map.push_back(k.map_bits == 32 ? rng() : rng() & 0xFFFFFF);
      }
      // File order; runs of equal pixels so the run-length files repeat across row ends.
      std::vector<uint32_t> file_order;
      for (int i = 0; i < w * h; ++i) {
        const uint32_t p = mapped ? rng() % 40 : k.depth == 32 ? rng() : rng() & ((1u << k.depth) - 1);
        // One draw in four repeats its pixel up to 9 times. The second condition stops a repeat at
        // the end of the picture.
        for (int r = rng() % 4 == 0 ? 1 + rng() % 9 : 1; r > 0 && int(file_order.size()) < w * h; --r)
          file_order.push_back(p);
      }
      const int in_bytes = k.depth / 8;
      if (k.type >= 9) {
        t.data = tga_runs(file_order, in_bytes, rng);
      } else {
        for (uint32_t p : file_order)
          for (int b = 0; b < in_bytes; ++b) t.data.push_back(uint8_t(p >> (8 * b)));
      }
      // The result, top row first.
      std::vector<uint32_t> top_first(file_order.size());
      // With the bottom-left origin, file row 0 becomes result row 3 of the 4. With the top-left
      // bit set the rows keep their order.
      for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
          top_first[size_t(descriptor ? row : h - 1 - row) * w + x] = file_order[size_t(row) * w + x];
      // The 8 merely selects the palette branch of expected_bytes, with the colour map in the
      // palette's place.
      const Bytes want = mapped ? expected_bytes(8, top_first, t.map) : expected_bytes(k.depth, top_first, {});
      const std::string what = "type " + std::to_string(k.type) + " depth " + std::to_string(k.depth) + " map " +
                               std::to_string(k.map_bits) + (descriptor ? " top-left" : " bottom-left");
      const int bank = load(t.file());
      ASSERT_NE(bank, 0) << what;
      EXPECT_EQ(bank_bytes(bank), want) << what;
      const int depth = mapped || k.depth == 32 ? 32 : k.depth == 16 ? 15 : 24;
      // The palette size is 0 for mapped files too, whereas BMP palette files report their number
      // of entries.
      EXPECT_EQ(record(), (std::vector<int>{w, h, depth, 0})) << what;
      VM_Free(bank);
    }
}

TEST_F(TgaLoad, MapsAndRunsEdges) {
  {  // a true-colour file carrying a colour map: the map is stepped over
    Tga t;
    // The type stays at the default 2, so the six map bytes have to be passed over before the
    // pixel 3 2 1 is read.
    t.map_type = 1, t.map = {0xAAAAAA, 0xBBBBBB}, t.width = 1, t.data = {3, 2, 1};
    const int bank = load(t.file());
    ASSERT_NE(bank, 0);
    EXPECT_EQ(bank_bytes(bank), (Bytes{1, 2, 3}));
  }
  {  // 300 map entries: the first 256 kept, the rest stepped over
    Tga t;
    t.type = 1, t.depth = 8, t.map_type = 1, t.width = 2;
    // Entry i holds 3 * i, so index 255 gives 765 and index 7 gives 21. Stopping after 256 entries
    // without passing over the other 44 would take map bytes for pixels.
    for (uint32_t i = 0; i < 300; ++i) t.map.push_back(i * 3);
    t.data = {255, 7};
    const int bank = load(t.file());
    ASSERT_NE(bank, 0);
    EXPECT_EQ(bank_words(bank), (std::vector<uint32_t>{765, 21}));
  }
  {  // a repeat packet running past the last pixel, and data ending early
    Tga t;
    t.type = 10, t.depth = 24, t.width = 2, t.height = 2;
    t.data = {0x82, 1, 2, 3};  // 3 pixels, then nothing
    const int bank = load(t.file());
    ASSERT_NE(bank, 0);
    // The origin is at the bottom left: the three pixels fill the bottom row and the first place
    // of the top row. The last place stays zero, and the load still succeeds.
    EXPECT_EQ(bank_bytes(bank), (Bytes{3, 2, 1, 0, 0, 0, 3, 2, 1, 3, 2, 1}));
  }
}

TEST_F(TgaLoad, Refusals) {
  auto base = [] {
    Tga t;
    t.width = 2, t.height = 1, t.data = {1, 2, 3, 4, 5, 6};
    return t;
  };
  std::vector<std::pair<const char*, Tga>> cases;
  Tga t = base();
  // The writer adds three matching identification bytes, so the file is consistent and is refused
  // for having the field at all.
  t.id_length = 3;
  cases.push_back({"identification field", t});
  t = base(), t.type = 1, t.depth = 16, t.map = {1, 2}, t.map_type = 1;
  cases.push_back({"colour-mapped of depth 16", t});
  t = base(), t.type = 1, t.depth = 8, t.map = {1, 2}, t.map_type = 1, t.map_bits = 16;
  cases.push_back({"16-bit map entries", t});
  t = base(), t.depth = 8;
  cases.push_back({"true colour of depth 8", t});
  t = base(), t.type = 3;
  cases.push_back({"image type 3", t});
  t = base(), t.width = 0;
  cases.push_back({"width 0", t});
  // One byte is missing from an uncompressed picture, and that is enough for a refusal. Run-length
  // data that ends early is accepted, with the remaining pixels zero.
  t = base(), t.data.resize(5);
  cases.push_back({"pixels cut short", t});
  for (auto& [what, tga] : cases) {
    EXPECT_EQ(load(tga.file()), 0) << what;
    EXPECT_EQ(record(), (std::vector<int>{0, 0, 0, 0})) << what;
  }
}

// ---- ImageMagick's files against libpng's decoding of the picture they were made from ----------
// (ImageMagick 6 writes a bottom-left TGA with its top row first, so the bottom-left fixtures were
// made from the flipped picture; the *_top ones carry the top-left origin bit.)

// 0xAARRGGBB words of a PNG as libpng decodes it to RGBA.
std::vector<uint32_t> libpng_rgba(const std::string& path, int& w, int& h) {
  png_image im{};
  // libpng requires the structure to be zeroed and its version set before reading begins.
  im.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> out;
  if (!png_image_begin_read_from_file(&im, path.c_str())) return out;
  // The bytes are in the order blue, green, red, alpha, which a little-endian machine reads as the
  // word 0xAARRGGBB.
  im.format = PNG_FORMAT_BGRA;
  out.resize(size_t(im.width) * im.height);
  // A row stride of 0 means rows without gaps, which fits the size of out. On failure the result
  // is emptied, and the caller's check for an empty source catches it.
  if (!png_image_finish_read(&im, nullptr, out.data(), 0, nullptr)) out.clear();
  w = int(im.width), h = int(im.height);
  return out;
}

TEST_F(PictureFiles, ImageMagickFilesDecodeToTheirSourcePictures) {
  const std::string dir = source_dir() + "/tests/data/imageio/";
  struct Case { const char* file; const char* source; int depth, palette; bool alpha; };
  const Case cases[] = {
      {"t24_40.bmp", "src24.png", 24, 0, false},  {"t24_124.bmp", "src24.png", 24, 0, false},
      {"p8.bmp", "pal8.png", 32, 256, false},     {"p8rle.bmp", "pal8.png", 32, 256, false},
      {"p4.bmp", "pal4.png", 32, 16, false},      {"p1.bmp", "pal1.png", 32, 2, false},
      {"t24.tga", "src24.png", 24, 0, false},     {"t24rle.tga", "src24.png", 24, 0, false},
      {"t24rle_top.tga", "src24.png", 24, 0, false}, {"t32.tga", "src32.png", 32, 0, true},
      {"t32rle_top.tga", "src32.png", 32, 0, true},  {"p8.tga", "pal8.png", 32, 0, false},
      {"p8rle_top.tga", "pal8.png", 32, 0, false},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    const auto source = libpng_rgba(dir + c.source, w, h);
    ASSERT_FALSE(source.empty()) << c.source;
    const int bank = load_path(dir + c.file);
    ASSERT_NE(bank, 0) << c.file;
    EXPECT_EQ(record(), (std::vector<int>{w, h, c.depth, c.palette})) << c.file;
    const Bytes got = bank_bytes(bank);
    // This has to stop the test on a mismatch, because the loop below indexes got by the source's
    // pixel count.
    ASSERT_EQ(got.size(), source.size() * (c.depth / 8)) << c.file;
    for (size_t i = 0; i < source.size(); ++i) {
      uint32_t p;
      if (c.depth == 24) {
        p = uint32_t(got[3 * i]) << 16 | uint32_t(got[3 * i + 1]) << 8 | got[3 * i + 2];
      } else {
        std::memcpy(&p, got.data() + 4 * i, 4);
      }
      // libpng gives opaque pixels an alpha of 255 where the picture has none, so the top byte is
      // compared just for the sources marked as having alpha.
      const uint32_t want = c.alpha ? source[i] : source[i] & 0xFFFFFF;
      ASSERT_EQ(p & (c.alpha ? 0xFFFFFFFFu : 0xFFFFFFu), want) << c.file << " pixel " << i;
    }
  }
}

TEST_F(PictureFiles, LoadOrderRecordAndMissingFiles) {
  Bmp b;
  b.width = 1, b.height = 1, b.bits = 32, b.data = {1, 2, 3, 4};
  ASSERT_NE(load(b.file()), 0);
  EXPECT_EQ(record(), (std::vector<int>{1, 1, 32, 0}));
  // Item numbers outside 0 to 3 give 0, even right after a successful load.
  EXPECT_EQ(VM_Image_QueryLastLoad(7), 0);
  EXPECT_EQ(VM_Image_QueryLastLoad(-1), 0);
  EXPECT_EQ(load_path(dir_ + "/missing.png"), 0);
  EXPECT_EQ(record(), (std::vector<int>{0, 0, 0, 0}));  // cleared by the call
  // A good load comes first so that the record is filled again. Otherwise the zeros after the next
  // failure would prove nothing.
  ASSERT_NE(load(b.file()), 0);
  EXPECT_EQ(load({'n', 'o', 'n', 'e'}), 0);
  EXPECT_EQ(record(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(VM_Image_Load(0), 0);
  EXPECT_EQ(load_path(dir_), 0);  // a folder
  // A TGA-shaped file whose first bytes also start a valid TGA is read as TGA, not PNG.
  Tga t;
  t.data = {7, 8, 9};
  const int bank = load(t.file());
  ASSERT_NE(bank, 0);
  EXPECT_EQ(bank_bytes(bank), (Bytes{9, 8, 7}));
}

}  // namespace

namespace {

// The vector copy against the byte loop at every length around its steps, with guard bytes.
TEST(PictureRows, BlueGreenRedCopyMatchesThePlainLoop) {
  std::mt19937 rng(4);
  for (size_t n = 0; n < 120; ++n) {
    // The 16 bytes of 0xEE behind the pixels belong to the comparison, so a vector step that
    // writes too far shows up as a difference. At n = 0 nothing but these guard bytes is compared.
    Bytes src(n * 3), got(n * 3 + 16, 0xEE), want(n * 3 + 16, 0xEE);
    for (auto& b : src) b = uint8_t(rng());
    kx::imageio::bgr_to_rgb(src.data(), got.data(), n);
    // The plain loop swaps the first and third byte of each pixel and keeps the middle one, so 1 2
    // 3 becomes 3 2 1.
    for (size_t i = 0; i < n; ++i) want[3 * i] = src[3 * i + 2], want[3 * i + 1] = src[3 * i + 1], want[3 * i + 2] = src[3 * i];
    ASSERT_EQ(got, want) << n << " pixels";
  }
}

}  // namespace
