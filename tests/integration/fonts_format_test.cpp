// CRF fonts: records and their release, the compressor against a reference walk, files written
// and read back, the edge cases of the format, and damaged files.
#include <algorithm>
#include <map>
#include "files/file_access.h"
#include "font_fixture.h"

namespace {

int32_t rd32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
int32_t rd16(const uint8_t* p) { int16_t v; std::memcpy(&v, p, 2); return v; }
const uint8_t* bytes(const CrfGlyph* g) { return reinterpret_cast<const uint8_t*>(g); }

// The image a glyph stands for, walked from its tables: run pixels, the mask elsewhere.
std::vector<uint32_t> decode(const CrfGlyph* g, uint32_t mask) {
  std::vector<uint32_t> out(size_t(g->width) * g->height, mask);
  const uint8_t* b = bytes(g);
  for (int r = g->top; g->runTable && r < g->bottom; ++r) {
    int32_t ro = rd32(b + g->runTable + 4 * (r - g->top));
    if (!ro) continue;
    const uint8_t* list = b + g->runTable + ro;
    const uint8_t* px = g->pixelTable ? b + g->pixelTable + rd32(b + g->pixelTable + 4 * (r - g->top)) : nullptr;
    for (int k = 0; k < rd16(list); ++k) {
      int x = rd16(list + 2 + 4 * k), len = rd16(list + 4 + 4 * k);
      for (int i = 0; i < len; ++i) {
        uint32_t v = 255;
        if (px && g->depth == 8) v = *px++;
        else if (px) v = uint32_t(rd32(px)), px += 4;
        out[size_t(r) * g->width + x + i] = v;
      }
    }
  }
  return out;
}

bool same_bytes(const CrfGlyph* a, const CrfGlyph* b) {
  return a->size == b->size && std::memcmp(a, b, size_t(a->size)) == 0;
}

// Duplicate detection exactly as described: every later character against every earlier one.
std::vector<int32_t> reference_duplicates(const CrfFont* f) {
  std::vector<int32_t> out(size_t(f->chrCount), 0);
  for (int i = 0; i < f->chrCount; ++i) {
    if (!f->chrBmp[i]) continue;
    for (int j = i + 1; j < f->chrCount; ++j)
      if (out[j] == 0 && f->chrBmp[j] && (f->chrBmp[i] == f->chrBmp[j] || same_bytes(f->chrBmp[i], f->chrBmp[j])))
        out[j] = i;
  }
  return out;
}

class Fonts : public FontFixture {};

TEST_F(Fonts, AllocClampsCountsAndFreeReleasesEveryBank) {
  EXPECT_EQ(CRF_Alloc(0), nullptr);
  EXPECT_EQ(CRF_Alloc(-5), nullptr);
  const int before = VM_UsedBankQuantity();
  CrfFont* f = CRF_Alloc(70000);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->chrCount, 65536);
  EXPECT_EQ(f->backdropColour, 0xFF000000u);
  EXPECT_EQ(f->drawMode | f->maxChrWidth | f->maxChrHeight | f->chrDepth, 0);
  EXPECT_EQ(VM_UsedBankQuantity(), before + 3);
  CRF_Free(f);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
}

TEST_F(Fonts, GettersSettersAndNullFonts) {
  CrfFont* f = CRF_Alloc(4);
  EXPECT_EQ(CRF_SetChrDepth(f, 32), f);
  EXPECT_EQ(CRF_DrawMode(f, 2), f);
  EXPECT_EQ(CRF_BackdropColour(f, 0x11223344), f);
  EXPECT_EQ(CRF_SetMaxChrSize(f, 9, 13), f);
  EXPECT_EQ(f->chrDepth, 32);
  EXPECT_EQ(CRF_GetDrawMode(f), 2);
  EXPECT_EQ(CRF_GetBackdropColour(f), 0x11223344);
  EXPECT_EQ(CRF_GetMaxChrSize(f, 0), 9);
  EXPECT_EQ(CRF_GetMaxChrSize(f, 7), 13);
  RFCI* t = CRF_GetChrInfoPtr(f, 0);
  EXPECT_EQ(CRF_GetChrInfoPtr(f, 3), t + 3);
  EXPECT_EQ(CRF_GetChrInfoPtr(f, 4), nullptr);
  EXPECT_EQ(CRF_GetChrInfoPtr(f, -1), nullptr);
  EXPECT_EQ(RFCI_SetChrWidth(t, 2, 7), t);
  EXPECT_EQ(RFCI_SetChrUnderHang(t, 2, -1), t);
  EXPECT_EQ(RFCI_SetChrOverHang(t, 2, 3), t);
  EXPECT_EQ(RFCI_GetChrWidth(t, 2), 7);
  EXPECT_EQ(RFCI_GetChrUnderHang(t, 2), -1);
  EXPECT_EQ(RFCI_GetChrOverHang(t, 2), 3);
  EXPECT_EQ(CRF_GetChrBmp(f, 4), nullptr);
  EXPECT_EQ(CRF_SetChrBmp(f, 4, nullptr), f);  // out of range: the font comes back
  // Null fonts and tables: getters give 0, setters do nothing.
  EXPECT_EQ(CRF_SetChrDepth(nullptr, 8), nullptr);
  EXPECT_EQ(CRF_GetMaxChrSize(nullptr, 0), 0);
  EXPECT_EQ(CRF_GetDrawMode(nullptr), 0);
  EXPECT_EQ(CRF_GetBackdropColour(nullptr), 0);
  EXPECT_EQ(CRF_GetChrInfoPtr(nullptr, 0), nullptr);
  EXPECT_EQ(RFCI_GetChrWidth(nullptr, 0), 0);
  EXPECT_EQ(RFCI_SetChrWidth(nullptr, 0, 1), nullptr);
  EXPECT_EQ(CRF_GetChrBmp(nullptr, 0), nullptr);
  EXPECT_EQ(CRF_Free(nullptr), 0);
  CRF_Free(f);
}

TEST_F(Fonts, GlyphsAreReleasedByTheirLastHolder) {
  CrfFont* f = CRF_Alloc(8);
  const int base = VM_UsedBankQuantity();
  CrfGlyph* a = compress(plain_image(2, 1, 8, 0, {255, 7}));
  CrfGlyph* b = compress(plain_image(1, 1, 8, 0, {9}));
  EXPECT_EQ(CRF_SetChrBmp(f, 1, a), a);
  CRF_SetChrBmp(f, 2, a);
  CRF_SetChrBmp(f, 3, b);
  // Setting the address a slot already holds changes nothing (it is not released first).
  EXPECT_EQ(CRF_SetChrBmp(f, 3, b), b);
  EXPECT_EQ(VM_UsedBankQuantity(), base + 2);
  EXPECT_EQ(b->size, 32 + 4 + 6 + 4 + 1);
  CRF_SetChrBmp(f, 1, b);  // a is still held by slot 2
  EXPECT_EQ(VM_UsedBankQuantity(), base + 2);
  CRF_SetChrBmp(f, 2, nullptr);  // a's last holder
  EXPECT_EQ(VM_UsedBankQuantity(), base + 1);
  CRF_Free(f);  // b, held twice, once
  EXPECT_EQ(VM_UsedBankQuantity(), base - 3);
}

TEST_F(Fonts, CompressedRandomImagesDecodeToThemselves) {
  std::mt19937 rng(18);
  for (int round = 0; round < 300; ++round) {
    const int depth = round % 2 ? 32 : 8, w = int(rng() % 20), h = int(rng() % 20);
    const uint32_t mask = round % 3 ? 0 : (depth == 8 ? rng() & 255 : rng());
    std::vector<uint32_t> px = random_pixels(rng, w, h, depth, mask);
    if (round % 7 == 0)  // identical rows, next to each other and apart
      for (int r = 1; r < h; r += 2) std::copy_n(px.begin(), w, px.begin() + size_t(r) * w);
    const int bank = CRF_CompressChr(reinterpret_cast<const CrfPlainChr*>(plain_image(w, h, depth, mask, px).data()));
    ASSERT_GT(bank, 0);
    const CrfGlyph* g = static_cast<CrfGlyph*>(VM_BankPtr(bank));
    ASSERT_EQ(g->size, VM_BankSize(bank));
    EXPECT_EQ(g->width, w);
    EXPECT_EQ(g->height, h);
    EXPECT_EQ(g->depth, depth);
    std::vector<uint32_t> want = px;
    if (depth == 8) for (uint32_t& p : want) p &= 255;
    EXPECT_EQ(decode(g, depth == 8 ? mask & 255 : mask), want) << "round " << round;
    // top and bottom bound exactly the rows with opaque pixels
    int first = -1, last = -1;
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x)
        if (want[size_t(r) * w + x] != (depth == 8 ? mask & 255 : mask)) last = r, first = first < 0 ? r : first;
    EXPECT_EQ(g->top, first < 0 ? 0 : first);
    EXPECT_EQ(g->bottom, first < 0 ? h : last + 1);
    VM_Free(bank);
  }
}

TEST_F(Fonts, CompressorEdgeCases) {
  // Every opaque pixel 255 at depth 8: solid, no pixel table.
  CrfGlyph* solid = compress(plain_image(3, 2, 8, 0, {0, 255, 255, 255, 0, 0}));
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->pixelTable, 0);
  EXPECT_EQ(solid->runTable, 32);
  EXPECT_EQ(decode(solid, 0), (std::vector<uint32_t>{0, 255, 255, 255, 0, 0}));
  // The same at depth 32 keeps its pixels.
  EXPECT_NE(compress(plain_image(1, 1, 32, 0, {0xFF}))->pixelTable, 0);
  // No opaque pixel: the 32-byte header alone.
  CrfGlyph* empty = compress(plain_image(4, 5, 8, 7, std::vector<uint32_t>(20, 7)));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size, 32);
  EXPECT_EQ(empty->runTable, 0);
  EXPECT_EQ(empty->pixelTable, 0);
  EXPECT_EQ(empty->top, 0);
  EXPECT_EQ(empty->bottom, 5);
  // Rows with identical runs share one run list, adjacent or not; rows without runs get 0.
  CrfGlyph* rows = compress(plain_image(3, 4, 8, 0, {1, 0, 2, 3, 0, 4, 0, 0, 0, 5, 0, 6}));
  const uint8_t* t = bytes(rows) + rows->runTable;
  EXPECT_EQ(rd32(t), 16);  // first list right after the four table entries
  EXPECT_EQ(rd32(t + 4), 16);
  EXPECT_EQ(rd32(t + 8), 0);
  EXPECT_EQ(rd32(t + 12), 16);
  EXPECT_EQ(rows->size, 32 + 16 + 10 + 16 + 6);  // one run list; pixel rows 1 2 | 3 4 | 5 6
  // A row's pixels found inside an earlier row's bytes start there.
  CrfGlyph* inside = compress(plain_image(3, 2, 8, 0, {1, 2, 3, 2, 3, 0}));
  const uint8_t* pt = bytes(inside) + inside->pixelTable;
  EXPECT_EQ(rd32(pt + 4) - rd32(pt), 1);
  // Only depths 8 and 32; bad sizes refused.
  EXPECT_EQ(CRF_CompressChr(reinterpret_cast<const CrfPlainChr*>(plain_image(1, 1, 16, 0, {}).data())), 0);
  EXPECT_EQ(CRF_CompressChr(nullptr), 0);
  CrfPlainChr neg{-1, 2, 8, 0};
  EXPECT_EQ(CRF_CompressChr(&neg), 0);
}

// A random font: random info records and fields, glyphs of depth 8 or 32, some slots sharing an
// address, some holding equal bytes in blocks of their own, some empty.
CrfFont* random_font(std::mt19937& rng, int count, int depth) {
  CrfFont* f = CRF_Alloc(count);
  f->chrDepth = depth;
  f->drawMode = int(rng() % 3);
  f->maxChrWidth = int(rng() % 40);
  f->maxChrHeight = int(rng() % 40);
  f->backdropColour = rng();
  for (int i = 0; i < count; ++i) {
    int32_t* info = reinterpret_cast<int32_t*>(f->chrInfo + i);
    for (int k = 0; k < 8; ++k) info[k] = int32_t(rng());
    const uint32_t kind = rng() % 6;
    if (kind == 0 || i == 0) continue;
    if (kind == 1) {
      CRF_SetChrBmp(f, i, f->chrBmp[rng() % i]);
      continue;
    }
    // kind 2: the same 3 x 3 image each time, in a block of its own
    const int w = kind == 2 ? 3 : int(rng() % 9), h = kind == 2 ? 3 : int(rng() % 9);
    std::mt19937 pixels(kind == 2 ? 5 : rng());
    std::vector<uint8_t> im = FontFixture::plain_image(w, h, depth, 0, FontFixture::random_pixels(pixels, w, h, depth, 0));
    CRF_SetChrBmp(f, i, static_cast<CrfGlyph*>(VM_BankPtr(CRF_CompressChr(reinterpret_cast<CrfPlainChr*>(im.data())))));
  }
  return f;
}

TEST_F(Fonts, DuplicateDetectionMatchesTheQuadraticWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    CrfFont* f = random_font(rng, 1 + int(rng() % 200), round % 2 ? 8 : 32);
    if (round % 3 == 0) CRF_SetChrBmp(f, 0, f->chrBmp[f->chrCount - 1]);
    std::vector<int32_t> got(size_t(f->chrCount), 0);
    CRF_Find_Duplicate_Chr_Buffers(f, got.data());
    EXPECT_EQ(got, reference_duplicates(f)) << "round " << round;
    CRF_Free(f);
  }
}

TEST_F(Fonts, RandomFontsRoundTripFieldByFieldAndByteByByte) {
  std::mt19937 rng(1818);
  const std::string path = temp_path("round_trip.crf");
  for (int round = 0; round < 24; ++round) {
    const int base = VM_UsedBankQuantity();
    CrfFont* f = random_font(rng, 1 + int(rng() % (round == 5 ? 2000 : 300)), round % 2 ? 8 : 32);
    const std::vector<int32_t> dup = reference_duplicates(f);
    save(f, path);
    CrfFont* g = load(path);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::memcmp(f, g, 24), 0);  // the six scalar fields
    EXPECT_EQ(std::memcmp(f->chrInfo, g->chrInfo, size_t(f->chrCount) * 32), 0);
    for (int i = 0; i < f->chrCount; ++i) {
      ASSERT_EQ(!f->chrBmp[i], !g->chrBmp[i]) << i;
      if (!f->chrBmp[i]) continue;
      EXPECT_TRUE(same_bytes(f->chrBmp[i], g->chrBmp[i])) << i;
      if (dup[i]) EXPECT_EQ(g->chrBmp[i], g->chrBmp[dup[i]]) << i;   // shared once more
      else for (int k = 0; k < i; ++k) EXPECT_NE(g->chrBmp[i], g->chrBmp[k]) << i;
    }
    // Written again, the file is the same byte for byte.
    const std::vector<uint8_t> first = file_bytes(path);
    save(g, path);
    EXPECT_EQ(file_bytes(path), first);
    EXPECT_EQ(rd32(first.data() + 8), int32_t(first.size()) - 8);
    CRF_Free(f);
    CRF_Free(g);
    EXPECT_EQ(VM_UsedBankQuantity(), base) << "round " << round;
  }
  std::remove(path.c_str());
}

// A three-character depth-8 font: 0 and 2 with glyphs of their own, 1 without.
struct SmallFont {
  std::vector<uint8_t> bytes;
  size_t glyph0, glyph2;  // block offsets in the file
};

class FontFiles : public FontFixture {
 protected:
  SmallFont small_font(const std::string& path) {
    CrfFont* f = CRF_Alloc(3);
    f->chrDepth = 8;
    CRF_SetChrBmp(f, 0, compress(plain_image(2, 2, 8, 0, {3, 0, 255, 4})));
    CRF_SetChrBmp(f, 2, compress(plain_image(3, 1, 8, 0, {5, 6, 0})));
    save(f, path);
    SmallFont s{file_bytes(path), 40 + 96, 40 + 96 + size_t(f->chrBmp[0]->size) + 4};
    CRF_Free(f);
    return s;
  }
};

TEST_F(FontFiles, SharedGlyphsAreWrittenOnceWithADuplicateIndex) {
  const std::string path = temp_path("shared.crf");
  CrfFont* f = CRF_Alloc(128);
  std::vector<uint8_t> im = plain_image(2, 1, 8, 0, {9, 255});
  CRF_SetChrBmp(f, 65, compress(im));
  CRF_SetChrBmp(f, 97, compress(im));  // equal bytes, a block of its own
  const int32_t size = f->chrBmp[65]->size;
  save(f, path);
  std::vector<uint8_t> b = file_bytes(path);
  const size_t glyphs = 40 + 128 * 32, dups = glyphs + 127 * 4 + size_t(size);
  ASSERT_EQ(b.size(), dups + 256);
  EXPECT_EQ(std::memcmp(b.data(), "KORVCRF", 8), 0);
  EXPECT_EQ(rd32(&b[8]), int32_t(b.size()) - 8);
  EXPECT_EQ(rd32(&b[12]), 1);
  EXPECT_EQ(rd32(&b[glyphs + 65 * 4]), size);         // 65's block in full
  EXPECT_EQ(rd32(&b[glyphs + 65 * 4 + size_t(size)]), 0);  // 66 has none
  EXPECT_EQ(rd16(&b[dups + 2 * 97]), 65);
  EXPECT_EQ(rd16(&b[dups + 2 * 65]), 0);
  const int base = VM_UsedBankQuantity();
  CrfFont* g = load(path);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->chrBmp[65], g->chrBmp[97]);
  EXPECT_EQ(VM_UsedBankQuantity(), base + 4);  // record, two tables, one glyph
  CRF_Free(g);
  EXPECT_EQ(VM_UsedBankQuantity(), base);
  CRF_Free(f);
  std::remove(path.c_str());
}

TEST_F(FontFiles, CharactersSharingCharacterZerosGlyph) {
  // 0, 5 and 9 hold one glyph: 5 is written in full (index 0 cannot name character 0), and 9,
  // found equal to 5, becomes 5's duplicate.
  const std::string path = temp_path("zero.crf");
  CrfFont* f = CRF_Alloc(10);
  CrfGlyph* g0 = compress(plain_image(1, 1, 8, 0, {200}));
  for (int i : {0, 5, 9}) CRF_SetChrBmp(f, i, g0);
  std::vector<int32_t> dup(10, 0);
  CRF_Find_Duplicate_Chr_Buffers(f, dup.data());
  EXPECT_EQ(dup, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 5}));
  save(f, path);
  CrfFont* g = load(path);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->chrBmp[0], g->chrBmp[5]);
  EXPECT_EQ(g->chrBmp[5], g->chrBmp[9]);
  EXPECT_TRUE(same_bytes(g->chrBmp[0], g0));
  EXPECT_TRUE(same_bytes(g->chrBmp[5], g0));
  CRF_Free(g);
  CRF_Free(f);
  std::remove(path.c_str());
}

TEST_F(FontFiles, MagicAndVersionAndTheFilePosition) {
  const std::string path = temp_path("magic.crf");
  SmallFont s = small_font(path);
  auto read_at = [&](std::vector<uint8_t> bytes, int* pos) {
    put_file(path, bytes);
    int file = VM_FileRead(name_string(path));
    CrfFont* f = CRF_Read(file);
    *pos = VM_FilePos(file);
    VM_FileClose(file);
    return f;
  };
  int pos = 0;
  std::vector<uint8_t> b = s.bytes;
  b[7] = 'X';  // all eight bytes count
  EXPECT_EQ(read_at(b, &pos), nullptr);
  EXPECT_EQ(pos, 0);
  b = s.bytes;
  b[12] = 2;
  EXPECT_EQ(read_at(b, &pos), nullptr);
  EXPECT_EQ(pos, 16);
  // A font after other bytes reads from where the file stands, and ends after its table.
  std::vector<uint8_t> lead = {1, 2, 3};
  lead.insert(lead.end(), s.bytes.begin(), s.bytes.end());
  put_file(path, lead);
  int file = VM_FileRead(name_string(path));
  VM_FileSetPos(file, 3);
  CrfFont* f = CRF_Read(file);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(VM_FilePos(file), int(lead.size()));
  VM_FileClose(file);
  EXPECT_NE(f->chrBmp[0], nullptr);
  EXPECT_EQ(f->chrBmp[1], nullptr);
  CRF_Free(f);
  EXPECT_EQ(CRF_Load(name_string(temp_path("no such font.crf"))), nullptr);
  std::remove(path.c_str());
}

// Damage that puts the file out of step refuses it (nothing kept); a glyph whose tables point
// outside its block is dropped and the rest of the font kept.
TEST_F(FontFiles, DamagedFilesAreRefusedOrLoseTheBadGlyph) {
  const std::string path = temp_path("damaged.crf");
  const SmallFont s = small_font(path);
  const size_t g0 = s.glyph0, g2 = s.glyph2;
  // Glyph 0 (2 x 2, depth 8): run table at 32, run lists at 40 (row 0: count, x, length) and 46,
  // pixel table at 52, pixels at 60, size 63.
  const int32_t size0 = rd32(&s.bytes[g0]);
  ASSERT_EQ(size0, 63);
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    int width;   // bytes written: 4, 2 or 0 (cut the file to `at` bytes)
    bool refused;
  };
  const Case cases[] = {
      {"count 0", 28, 0, 4, true},
      {"count above 65536", 28, 65537, 4, true},
      {"count negative", 28, -1, 4, true},
      {"cut inside the info table", 100, 0, 0, true},
      {"cut inside a glyph", g0 + 20, 0, 0, true},
      {"cut inside the duplicate table", s.bytes.size() - 1, 0, 0, true},
      {"block smaller than its header", g0, 12, 4, true},
      {"block larger than the file", g0, 100000, 4, true},
      {"block size 1 past the end", g2, int32_t(s.bytes.size() - g2 - 6 + 1), 4, true},
      {"top after bottom", g0 + 16, 3, 4, false},
      {"bottom past the height", g0 + 20, 3, 4, false},
      {"negative top", g0 + 16, -1, 4, false},
      {"run table past the block", g0 + 24, size0, 4, false},
      {"run list past the block", g0 + 32, size0, 4, false},
      {"run count past the block", g0 + 40, 0x7000, 2, false},
      {"run past the width", g0 + 44, 3, 2, false},
      {"negative run x", g0 + 42, -1, 2, false},
      {"negative run length", g0 + 44, -1, 2, false},
      {"pixel table past the block", g0 + 28, size0 - 4, 4, false},
      {"pixel row past the block", g0 + 56, 10, 4, false},
      {"depth 16", g0 + 12, 16, 4, false},
      {"depth unlike the font's", g0 + 12, 32, 4, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = s.bytes;
    if (c.width == 0) b.resize(c.at);
    else std::memcpy(&b[c.at], &c.value, size_t(c.width));
    put_file(path, b);
    const int base = VM_UsedBankQuantity();
    CrfFont* f = load(path);
    if (c.refused) {
      EXPECT_EQ(f, nullptr) << c.what;
      EXPECT_EQ(VM_UsedBankQuantity(), base) << c.what;  // what was made is freed
      continue;
    }
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(f->chrBmp[0], nullptr) << c.what;
    ASSERT_NE(f->chrBmp[2], nullptr) << c.what;
    EXPECT_EQ(decode(f->chrBmp[2], 0), (std::vector<uint32_t>{5, 6, 0})) << c.what;
    CRF_Free(f);
    EXPECT_EQ(VM_UsedBankQuantity(), base) << c.what;
  }
  // Duplicate indexes out of range give no glyph; one naming itself keeps its own.
  std::vector<uint8_t> b = s.bytes;
  const size_t dups = b.size() - 6;
  b[dups + 2] = 9;   // character 1 -> 9: none
  b[dups + 4] = 2;   // character 2 -> 2: itself
  b[dups + 0] = 2;   // character 0 -> 2: 0's own glyph released
  put_file(path, b);
  const int base = VM_UsedBankQuantity();
  CrfFont* f = load(path);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->chrBmp[1], nullptr);
  EXPECT_EQ(f->chrBmp[0], f->chrBmp[2]);
  EXPECT_EQ(decode(f->chrBmp[2], 0), (std::vector<uint32_t>{5, 6, 0}));
  EXPECT_EQ(VM_UsedBankQuantity(), base + 4);
  CRF_Free(f);
  EXPECT_EQ(VM_UsedBankQuantity(), base);
  std::remove(path.c_str());
}

}  // namespace

namespace {

// Inputs the fuzz target found, read through an in-memory stream as it reads them (a stream
// that cannot seek past its end): each must be refused or give a font that draws and frees. A
// sound font read the same way comes first, so a refusal is the file's doing.
TEST_F(FontFiles, FuzzFindingsReadThroughAMemoryStream) {
  const std::string dir = std::string(KX_SOURCE_DIR) + "/tests/integration/crf_damaged/";
  const std::string sound = temp_path("sound.crf");
  struct Finding { std::string file; bool refused; };
  const Finding findings[] = {
      {sound, false},
      {dir + "huge_block_in_memory.crf", true},  // a block size of 1.6 GB in a 7 KB file
  };
  small_font(sound);  // written through the file services, read back through memory
  for (const Finding& c : findings) {
    std::vector<uint8_t> bytes = file_bytes(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    // Recorded as open, as VM_FileRead records the files it opens.
    const int in = kx::files::handle_of(fmemopen(bytes.data(), bytes.size(), "rb"));
    ASSERT_NE(in, 0);
    const int base = VM_UsedBankQuantity();
    CrfFont* f = CRF_Read(in);
    VM_FileClose(in);
    EXPECT_EQ(f == nullptr, c.refused) << c.file;
    if (f) {
      uint32_t px[64] = {};
      QRIX_SetBuffer(px, 32, FMT_XRGB32);
      QRIX_SetBufferViewPort(0, 0, 8, 8);
      CRF_Draw(f, "AZaz09", 0, -2, -2, -1);
      CRF_Free(f);
    }
    EXPECT_EQ(VM_UsedBankQuantity(), base) << c.file;
  }
}

}  // namespace
