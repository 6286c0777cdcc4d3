// Descriptors, texel records and fonts handed back to the library: a double free or an address
// the library never handed out is left alone (ASan reports it if it is followed or freed).
#include <cstdlib>
#include "font_fixture.h"

namespace {

class LiveObjects : public FontFixture {};

TEST_F(LiveObjects, DescriptorsFreedTwiceOrNeverAllocatedAreRefused) {
  uint32_t pixels[16] = {};
  SurfaceDesc* d = QRIX_AllocSurfaceDesc(FMT_ARGB32, pixels, 16, 4, 4);
  SurfaceDesc* other = QRIX_AllocSurfaceDesc(FMT_ARGB32, pixels, 16, 4, 4);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(QRIX_FreeSurfaceDesc(d), 1);
  EXPECT_EQ(QRIX_FreeSurfaceDesc(d), 0);
  SurfaceDesc on_stack{};
  EXPECT_EQ(QRIX_FreeSurfaceDesc(&on_stack), 0);
  auto* foreign = static_cast<SurfaceDesc*>(std::calloc(1, sizeof(SurfaceDesc)));
  EXPECT_EQ(QRIX_FreeSurfaceDesc(foreign), 0);
  std::free(foreign);
  EXPECT_EQ(QRIX_FreeSurfaceDesc(nullptr), 0);
  EXPECT_EQ(QRIX_FreeSurfaceDesc(other), 1);  // the other live one is still known
}

TEST_F(LiveObjects, TexelRecordsFreedTwiceOrNeverAllocatedAreLeftAlone) {
  TexelPipeline* a = TPD_Alloc();
  TexelPipeline* b = TPD_Alloc();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(TPD_Free(a), 0);
  EXPECT_EQ(TPD_Free(a), 0);
  TexelPipeline on_stack{};
  EXPECT_EQ(TPD_Free(&on_stack), 0);
  EXPECT_EQ(TPD_Free(nullptr), 0);
  EXPECT_EQ(TPD_Free(b), 0);
  EXPECT_EQ(TPD_Free(b), 0);
}

TEST_F(LiveObjects, FontsFreedOrMadeUpAreRefusedByEveryCall) {
  const int before = VM_UsedBankQuantity();
  CrfFont* f = CRF_Alloc(4);
  ASSERT_NE(f, nullptr);
  EXPECT_NE(CRF_Free(f), 0);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
  // Freed: its banks are gone, so reading it at all would be a use after free.
  EXPECT_EQ(CRF_Free(f), 0);
  EXPECT_EQ(CRF_GetDrawMode(f), 0);
  EXPECT_EQ(CRF_TextWidth(f, "ab", 2), 0);
  EXPECT_EQ(CRF_GetChrBmp(f, 0), nullptr);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
  // Made up: fields pointing nowhere, which the calls must not follow or change.
  CrfFont wild{};
  wild.chrCount = 256;
  wild.drawMode = 5;
  wild.chrInfo = reinterpret_cast<RFCI*>(uintptr_t(0x10));
  wild.chrBmp = reinterpret_cast<CrfGlyph**>(uintptr_t(0x20));
  EXPECT_EQ(CRF_Free(&wild), 0);
  EXPECT_EQ(CRF_DrawMode(&wild, 1), &wild);
  EXPECT_EQ(wild.drawMode, 5);
  EXPECT_EQ(CRF_GetDrawMode(&wild), 0);
  EXPECT_EQ(CRF_TextWidth(&wild, "ab", 2), 0);
  EXPECT_EQ(CRF_TextHeight(&wild, "ab", 2, 1), 0);
  EXPECT_EQ(CRF_GetChrInfoPtr(&wild, 0), nullptr);
  EXPECT_EQ(CRF_SetChrBmp(&wild, 0, nullptr), &wild);
  uint32_t pixels[16] = {};
  QRIX_SetBuffer(pixels, 16, FMT_ARGB32);
  QRIX_SetBufferViewPort(0, 0, 4, 4);
  CRF_Draw(&wild, "ab", 2, 0, 0, -1);
  EXPECT_EQ(VM_UsedBankQuantity(), before);
}

// VM_FreeALLBanks takes a font's banks without CRF_Free: the font is gone, and neither its
// memory nor banks made after (which may take its addresses and numbers) are read or freed.
TEST_F(LiveObjects, FontsWhoseBanksWereFreedAreRefused) {
  for (bool sameSize : {true, false}) {
    SCOPED_TRACE(sameSize);
    CrfFont* f = CRF_Alloc(8);
    ASSERT_NE(f, nullptr);
    CRF_DrawMode(f, 1);
    VM_FreeALLBanks();
    ASSERT_EQ(VM_UsedBankQuantity(), 0);
    // Banks of the font's sizes (record, glyph table, info table) that may land where it was.
    std::vector<int> fresh;
    for (int size : {int(sizeof(CrfFont)), 8 * int(sizeof(CrfGlyph*)), 8 * int(sizeof(RFCI))})
      fresh.push_back(VM_Alloc(sameSize ? size : size + 100));
    for (int b : fresh) VM_FillBank(b, 0, VM_BankSize(b), 0x7F);
    EXPECT_EQ(CRF_GetDrawMode(f), 0);
    EXPECT_EQ(CRF_GetChrInfoPtr(f, 0), nullptr);
    EXPECT_EQ(CRF_GetChrBmp(f, 0), nullptr);
    EXPECT_EQ(CRF_TextWidth(f, "ab", 2), 0);
    EXPECT_EQ(CRF_DrawMode(f, 2), f);
    uint32_t pixels[16] = {};
    QRIX_SetBuffer(pixels, 16, FMT_ARGB32);
    QRIX_SetBufferViewPort(0, 0, 4, 4);
    CRF_Draw(f, "ab", 2, 0, 0, -1);
    EXPECT_EQ(CRF_Free(f), 0);
    for (int b : fresh) {
      EXPECT_EQ(VM_BankExist(b), 1);
      EXPECT_EQ(VM_PeekByte(b, 0), 0x7F) << "bank " << b << " untouched";
    }
    // A font made now works, at whatever address it gets.
    CrfFont* g = CRF_Alloc(8);
    ASSERT_NE(g, nullptr);
    CRF_DrawMode(g, 2);
    EXPECT_EQ(CRF_GetDrawMode(g), 2);
    EXPECT_NE(CRF_Free(g), 0);
    VM_FreeALLBanks();
  }
}

}  // namespace
