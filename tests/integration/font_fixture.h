// Fonts need both libraries: an open memory manager whose service table KX_QRIX has taken, and
// helpers to build plain images, glyphs and files for the font tests.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "kx_qrix.h"
#include "kx_vm.h"

class FontFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VM_OpenMemoryManager(64), 1);
    GCF_Retrieve(GCF_INIT());
    QRIX_Init_Lib();
  }
  void TearDown() override {
    for (int round = 0; round < 64 && VM_UsedBankQuantity() > 0; ++round) VM_FreeALLBanks();
    VM_CloseMemoryManager();
  }

 public:

  static int name_string(const std::string& path) { return VM_NewStrFromPtr(path.c_str()); }
  static std::string temp_path(const std::string& leaf) { return ::testing::TempDir() + leaf; }

  // A plain image block: header then pixels (1 or 4 bytes each).
  static std::vector<uint8_t> plain_image(int w, int h, int depth, uint32_t mask, const std::vector<uint32_t>& px) {
    std::vector<uint8_t> b(16 + size_t(w) * h * (depth / 8));
    CrfPlainChr head{w, h, depth, int32_t(mask)};
    std::memcpy(b.data(), &head, 16);
    for (size_t i = 0; i < px.size(); ++i) {
      if (depth == 8) b[16 + i] = uint8_t(px[i]);
      else std::memcpy(&b[16 + 4 * i], &px[i], 4);
    }
    return b;
  }

  // Random pixels: about a third transparent (the mask), some full intensity.
  static std::vector<uint32_t> random_pixels(std::mt19937& rng, int w, int h, int depth, uint32_t mask) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (uint32_t& p : px) {
      uint32_t r = rng() % 6;
      p = r < 2 ? mask : r == 2 ? (depth == 8 ? 255u : 0xFFFFFFFFu) : (depth == 8 ? rng() & 255 : rng());
      if (p != mask && depth == 8 && (p & 255) == (mask & 255)) p = mask;
    }
    return px;
  }

  // Compresses an image; the glyph's address (null on failure).
  static CrfGlyph* compress(const std::vector<uint8_t>& image) {
    int bank = CRF_CompressChr(reinterpret_cast<const CrfPlainChr*>(image.data()));
    return bank ? static_cast<CrfGlyph*>(VM_BankPtr(bank)) : nullptr;
  }

  static std::vector<uint8_t> file_bytes(const std::string& path) {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(uint8_t(c));
      std::fclose(f);
    }
    return out;
  }
  static void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The name string is freed again, so bank counts show only what the fonts hold.
  static CrfFont* load(const std::string& path) {
    int name = name_string(path);
    CrfFont* f = CRF_Load(name);
    VM_Free(name);
    return f;
  }
  static void save(CrfFont* f, const std::string& path) {
    int name = name_string(path);
    CRF_Save(f, name);
    VM_Free(name);
  }
};
