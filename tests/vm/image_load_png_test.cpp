// PNG loading: the PNG suite against libpng's decoding converted by our rules, and the chunk
// rules (several IDAT chunks, IDAT followed by other chunks, header checks).
#include <png.h>
#include <zlib.h>
#include <dirent.h>
#include <algorithm>
#include <random>
#include "imageio/png_rows.h"
#include "picture_files.h"

namespace {

struct Reference {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  std::vector<uint32_t> argb;
};

// libpng's rows (packed samples unpacked, nothing else changed), converted to 0xAARRGGBB: grey
// scaled to 8 bits and RGB with alpha 0, palette entries with their tRNS alpha (0xFF without).
Reference libpng_decode(const Bytes& file) {
  Reference ref;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  struct Source { const Bytes* b; size_t at; } src{&file, 0};
  png_set_read_fn(png, &src, [](png_structp p, png_bytep out, png_size_t n) {
    Source* s = static_cast<Source*>(png_get_io_ptr(p));
    if (s->at + n > s->b->size()) png_error(p, "short");
    std::memcpy(out, s->b->data() + s->at, n);
    s->at += n;
  });
  std::vector<std::vector<uint8_t>> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Reference{};
  }
  png_read_info(png, info);
  ref.width = png_get_image_width(png, info);
  ref.height = png_get_image_height(png, info);
  ref.depth = png_get_bit_depth(png, info);
  ref.colour = png_get_color_type(png, info);
  ref.interlace = png_get_interlace_type(png, info);
  if (ref.depth < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  rows.assign(ref.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
  std::vector<png_bytep> ptrs;
  for (auto& r : rows) ptrs.push_back(r.data());
  png_read_image(png, ptrs.data());
  uint32_t palette[256] = {};
  png_colorp plte;
  int n = 0;
  if (png_get_PLTE(png, info, &plte, &n))
    for (int i = 0; i < n; ++i) palette[i] = 0xFF000000u | plte[i].red << 16 | plte[i].green << 8 | plte[i].blue;
  png_bytep trans;
  int nt = 0;
  if (ref.colour == PNG_COLOR_TYPE_PALETTE && png_get_tRNS(png, info, &trans, &nt, nullptr))
    for (int i = 0; i < nt; ++i) palette[i] = (palette[i] & 0xFFFFFF) | uint32_t(trans[i]) << 24;
  const uint32_t scale = ref.depth < 8 ? 255 / ((1u << ref.depth) - 1) : 1;
  for (const auto& r : rows)
    for (uint32_t x = 0; x < ref.width; ++x) {
      const uint8_t* s = r.data();
      switch (ref.colour) {
        case 0: ref.argb.push_back(s[x] * scale * 0x010101u); break;
        case 2: ref.argb.push_back(uint32_t(s[3 * x]) << 16 | s[3 * x + 1] << 8 | s[3 * x + 2]); break;
        case 3: ref.argb.push_back(palette[s[x]]); break;
        case 4: ref.argb.push_back(uint32_t(s[2 * x + 1]) << 24 | s[2 * x] * 0x010101u); break;
        default:
          ref.argb.push_back(uint32_t(s[4 * x + 3]) << 24 | uint32_t(s[4 * x]) << 16 | s[4 * x + 1] << 8 | s[4 * x + 2]);
      }
    }
  png_destroy_read_struct(&png, &info, nullptr);
  ref.ok = true;
  return ref;
}

std::vector<std::string> suite_files() {
  std::vector<std::string> names;
  const std::string dir = testdata_dir() + "/pngsuite";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".png") names.push_back(dir + "/" + n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PngLoad : public PictureFiles {};

TEST_F(PngLoad, SuiteDecodesAsLibpngDoesAndRefusesSixteenBitAndInterlaced) {
  const auto files = suite_files();
  ASSERT_GE(files.size(), 50u) << "the PNG suite is missing";
  int decoded = 0, refused = 0;
  for (const std::string& path : files) {
    const Bytes file = read_file_bytes(path);
    const Reference ref = libpng_decode(file);
    ASSERT_TRUE(ref.ok) << path;
    const int bank = load(file);
    if (ref.depth == 16 || ref.interlace) {
      EXPECT_EQ(bank, 0) << path;
      EXPECT_EQ(record(), (std::vector<int>{0, 0, 0, 0})) << path;
      ++refused;
      continue;
    }
    ASSERT_NE(bank, 0) << path;
    EXPECT_EQ(record(), (std::vector<int>{int(ref.width), int(ref.height), 32, 0})) << path;
    EXPECT_EQ(bank_words(bank), ref.argb) << path;
    ++decoded;
    VM_Free(bank);
  }
  EXPECT_GT(decoded, 20);
  EXPECT_GT(refused, 20);
}

// ---- Files put together from chunks ---------------------------------------------------------

void put_be(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
  put_be(png, uint32_t(data.size()));
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), uInt(data.size()));
  put_be(png, uint32_t(crc));
}

Bytes ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace = 0) {
  Bytes d;
  put_be(d, w);
  put_be(d, h);
  d.insert(d.end(), {depth, colour, 0, 0, interlace});
  return d;
}

Bytes zlib_of(const Bytes& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9);
  out.resize(n);
  return out;
}

const Bytes kSignature = {137, 80, 78, 71, 13, 10, 26, 10};

// A 3x2 RGBA picture, rows with filters Paeth and Sub; its IDAT data cut into `parts`
// chunks, with `between` (a chunk type) inserted after the first part when given.
Bytes rgba_png(int parts, const char* between = nullptr) {
  const Bytes raw = {4, 10, 20, 30, 40, 1, 1, 1, 1, 5, 5, 5, 5,
                     1, 200, 100, 50, 255, 1, 2, 3, 0, 255, 255, 255, 1};
  const Bytes z = zlib_of(raw);
  Bytes png = kSignature;
  chunk(png, "IHDR", ihdr(3, 2, 8, 6));
  const size_t step = (z.size() + size_t(parts) - 1) / size_t(parts);
  for (size_t at = 0, i = 0; at < z.size(); at += step, ++i) {
    chunk(png, "IDAT", Bytes(z.begin() + ptrdiff_t(at), z.begin() + ptrdiff_t(std::min(z.size(), at + step))));
    if (i == 0 && between) chunk(png, between, {1, 2, 3});
  }
  chunk(png, "IEND", {});
  return png;
}

TEST_F(PngLoad, ConsecutiveIdatChunksAreOneStreamAndOnlyIdatContinuesIt) {
  const int one = load(rgba_png(1));
  ASSERT_NE(one, 0);
  const auto words = bank_words(one);
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[0], 0x280A141Eu);  // alpha 40, red 10, green 20, blue 30
  EXPECT_EQ(words[1], 0x290B151Fu);  // Paeth on row 0 adds the left pixel
  EXPECT_EQ(words[2], 0x2E101A24u);
  EXPECT_EQ(words[3], 0xFFC86432u);  // Sub: the first pixel as is
  EXPECT_EQ(words[4], 0xFFC96635u);  // (201, 102, 53, 255)
  EXPECT_EQ(words[5], 0x00C86534u);  // (201 + 255, 102 + 255, 53 + 255, 255 + 1), each mod 256
  for (int parts : {2, 5}) {
    const int b = load(rgba_png(parts));
    ASSERT_NE(b, 0) << parts;
    EXPECT_EQ(bank_words(b), words) << parts;
  }
  // Another chunk between two parts ends the image data: the stream is cut short.
  EXPECT_EQ(load(rgba_png(3, "tEXt")), 0);
  EXPECT_EQ(record(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(PngLoad, HeaderAndChunkRules) {
  struct Case { const char* what; Bytes file; bool ok; std::vector<uint32_t> pixels; };
  auto picture = [](const Bytes& header, const Bytes& raw, std::vector<std::pair<const char*, Bytes>> before = {}) {
    Bytes png = kSignature;
    chunk(png, "IHDR", header);
    for (auto& [type, data] : before) chunk(png, type, data);
    chunk(png, "IDAT", zlib_of(raw));
    chunk(png, "IEND", {});
    return png;
  };
  const Bytes grey2x1 = {0, 7, 250};
  std::vector<Case> cases = {
      {"grey: alpha 0", picture(ihdr(2, 1, 8, 0), grey2x1), true, {0x070707u, 0xFAFAFAu}},
      {"RGB: alpha 0", picture(ihdr(1, 1, 8, 2), {0, 1, 2, 3}), true, {0x010203u}},
      {"grey with alpha", picture(ihdr(1, 1, 8, 4), {0, 9, 128}), true, {0x80090909u}},
      {"palette with tRNS on its first entry",
       picture(ihdr(2, 1, 8, 3), {0, 0, 1}, {{"PLTE", {1, 2, 3, 4, 5, 6}}, {"tRNS", {0x40}}}), true,
       {0x40010203u, 0xFF040506u}},
      {"index without a palette entry", picture(ihdr(1, 1, 8, 3), {0, 5}, {{"PLTE", {1, 2, 3}}}), true, {0u}},
      {"2-bit grey scaled, most significant first", picture(ihdr(3, 1, 2, 0), {0, 0b11011000}), true,
       {0xFFFFFFu, 0x555555u, 0xAAAAAAu}},
      {"4-bit palette indexes", picture(ihdr(3, 1, 4, 3), {0, 0x10, 0x10}, {{"PLTE", {9, 9, 9, 7, 7, 7}}}), true,
       {0xFF070707u, 0xFF090909u, 0xFF070707u}},
      {"unknown filter leaves the row", picture(ihdr(2, 1, 8, 0), {9, 7, 3}), true, {0x070707u, 0x030303u}},
      {"rows short of data stay zero", picture(ihdr(1, 2, 8, 0), {0, 5}), true, {0x050505u, 0u}},
      {"interlaced", picture(ihdr(1, 1, 8, 0, 1), {0, 1}), false, {}},
      {"16-bit", picture(ihdr(1, 1, 16, 0), {0, 1, 2}), false, {}},
      {"colour type 5", picture(ihdr(1, 1, 8, 5), {0, 1}), false, {}},
      {"4-bit RGB", picture(ihdr(1, 1, 4, 2), {0, 1, 2}), false, {}},
      {"width 0", picture(ihdr(0, 1, 8, 0), {0}), false, {}},
  };
  {
    Bytes png = kSignature;  // no IDAT
    chunk(png, "IHDR", ihdr(1, 1, 8, 0));
    chunk(png, "IEND", {});
    cases.push_back({"no IDAT", png, false, {}});
  }
  {
    Bytes png = kSignature;  // IDAT before IHDR: the walk ends there without a header
    chunk(png, "IDAT", zlib_of({0, 1}));
    chunk(png, "IHDR", ihdr(1, 1, 8, 0));
    cases.push_back({"no IHDR before IDAT", png, false, {}});
  }
  {
    Bytes png = picture(ihdr(2, 1, 8, 0), grey2x1);
    png[9] ^= 1;
    cases.push_back({"bad signature", png, false, {}});
  }
  {
    Bytes raw = {0x78, 0x01, 0x01, 0x01, 0x00, 0xFF, 0xFE, 0};  // stored length 1, wrong complement
    Bytes png = kSignature;
    chunk(png, "IHDR", ihdr(1, 1, 8, 0));
    chunk(png, "IDAT", raw);
    cases.push_back({"stored length mismatch", png, false, {}});
  }
  {
    Bytes raw;
    for (int i = 0; i < 17 * 4; ++i) raw.push_back(uint8_t(i % 17 ? i * 37 : 0));
    Bytes png = picture(ihdr(4, 4, 8, 6), raw);
    png.resize(png.size() - 12 - 4 - 4 - 8);  // IEND, CRC, Adler-32 and 8 bytes of the stream
    cases.push_back({"file ends inside the stream", png, false, {}});
  }
  for (const Case& c : cases) {
    const int bank = load(c.file);
    EXPECT_EQ(bank != 0, c.ok) << c.what;
    if (bank && c.ok) {
      EXPECT_EQ(bank_words(bank), c.pixels) << c.what;
    }
  }
}

// A picture whose row buffer is large enough to be mapped on its own: every filter type on
// random rows decodes as libpng does, and a stream that ends after half the rows leaves the rest
// zero, as the same picture with zero rows spelled out.
TEST_F(PngLoad, LargePicturesDecodeAsLibpngDoesAndShortDataLeavesZeroRows) {
  constexpr uint32_t kW = 768, kH = 768, kStride = kW * 4 + 1;  // 2.25 MB of rows
  std::mt19937 rng(5);
  Bytes raw(size_t(kStride) * kH);
  for (uint32_t y = 0; y < kH; ++y) {
    uint8_t* row = &raw[size_t(y) * kStride];
    row[0] = uint8_t(y % 5);
    for (uint32_t i = 1; i < kStride; ++i) row[i] = uint8_t(rng() % 8);  // small deltas compress
  }
  auto png_of = [](const Bytes& data) {
    Bytes png = kSignature;
    chunk(png, "IHDR", ihdr(kW, kH, 8, 6));
    chunk(png, "IDAT", zlib_of(data));
    chunk(png, "IEND", {});
    return png;
  };
  const Bytes full = png_of(raw);
  const Reference ref = libpng_decode(full);
  ASSERT_TRUE(ref.ok);
  const int bank = load(full);
  ASSERT_NE(bank, 0);
  EXPECT_EQ(bank_words(bank), ref.argb);
  VM_Free(bank);

  Bytes half(raw.begin(), raw.begin() + ptrdiff_t(size_t(kStride) * kH / 2));
  Bytes padded = half;
  padded.resize(raw.size(), 0);
  const int short_bank = load(png_of(half));
  const int padded_bank = load(png_of(padded));
  ASSERT_NE(short_bank, 0);
  ASSERT_NE(padded_bank, 0);
  EXPECT_EQ(bank_words(short_bank), bank_words(padded_bank));
  EXPECT_EQ(bank_words(padded_bank), libpng_decode(png_of(padded)).argb);
}

TEST_F(PngLoad, PicturesTooLargeToHoldAreRefusedNotAllocated) {
  // 65536 x 65536 RGBA is 16 GB: refused before anything is allocated.
  Bytes png = kSignature;
  chunk(png, "IHDR", ihdr(65536, 65536, 8, 6));
  chunk(png, "IDAT", zlib_of({0, 0, 0, 0, 0}));
  EXPECT_EQ(load(png), 0);
  EXPECT_EQ(VM_UsedBankQuantity(), 1);  // only the file name
}

}  // namespace

namespace {

// The filters used for rows of 3 and 4 bytes per pixel against the byte-at-a-time reference,
// every type (and an unknown one) on random rows of every length up to a few pixels.
TEST(PngRows, FastFiltersMatchTheReference) {
  using namespace kx::imageio;
  std::mt19937 rng(17);
  for (uint32_t bpp = 1; bpp <= 4; ++bpp)
    for (size_t n : {size_t(0), size_t(1), size_t(bpp), size_t(2 * bpp + 1), size_t(37 * bpp), size_t(600)})
      for (uint8_t type = 0; type <= 5; ++type)
        for (int round = 0; round < 4; ++round) {
          PngRowShape shape;
          shape.filter_bytes = bpp;
          shape.bytes = n;
          Bytes prev(n), row(n);
          for (auto& b : prev) b = uint8_t(round == 3 ? rng() % 3 * 127 : rng());  // ties are common
          for (auto& b : row) b = uint8_t(round == 3 ? rng() % 3 * 127 : rng());
          Bytes want = row, got = row;
          unfilter_row_reference(type, want.data(), prev.data(), shape);
          unfilter_row(type, got.data(), prev.data(), shape);
          ASSERT_EQ(got, want) << "bpp " << bpp << " bytes " << n << " type " << int(type);
        }
}

}  // namespace
