// The rasteriser entry table: names looked up, agreement with what KX_QRIX exports, emptying.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cstring>
#include <map>
#include <string>
#include "committed_api.h"
#include "graphics/raster_entries.h"
#include "kx_platform.h"
#include "kx_vm.h"

using namespace kx::graphics;

namespace {

std::map<std::string, const KxExport*> qrix_exports(HMODULE h) {
  auto fn = reinterpret_cast<KxCatalogueFn>(dlsym(h, KX_CATALOGUE_SYMBOL));
  std::map<std::string, const KxExport*> byName;
  if (!fn) return byName;
  const KxCatalogue* cat = fn();
  for (int i = 0; i < cat->count; ++i) byName[cat->entries[i].name] = &cat->entries[i];
  return byName;
}

TEST(RasterBinding, LooksUpTheRasterisersOwnArgumentLists) {
  const EntryName* names;
  const int n = entry_names(&names);
  std::map<std::string, int> listed;
  for (int i = 0; i < n; ++i) listed[names[i].decorated]++;
  // Where the rasteriser exports the name, the entry is decorated as the committed listing says.
  const auto exported = test::committed_exports("KX_QRIX");
  ASSERT_GT(exported.size(), 50u) << "docs/api.md not found or not parsed";
  int checked = 0;
  for (int i = 0; i < n; ++i) {
    const std::string decorated = names[i].decorated;
    auto it = exported.find(decorated.substr(1, decorated.find('@') - 1));
    if (it == exported.end()) continue;
    EXPECT_EQ(it->second.decorated, decorated);
    if (names[i].args) {
      EXPECT_EQ(it->second.args, names[i].args) << decorated;
    }
    ++checked;
  }
  EXPECT_GT(checked, 20);
  // Names the rasteriser does not export yet, with the argument lists it documents for them
  // rather than the old callers'.
  for (const char* name : {"_QRIX_ShadeBox@36", "_QRIX_FillRect_Fade@8", "_QRIX_FillRect_GreyScale@4",
                           "_QRIX_FillRect_PhongMap@28", "_QRIX_FillRect_Light@24", "_QRIX_MirrorRect@12",
                           "_QRIX_QuadT@72", "_QRIX_TriT@56", "_QRIX_HoriTextureStrip@32",
                           "_QRIX_VertTextureStrip@32", "_QRIX_Blit@32", "_QRIX_BlitFX@48"})
    EXPECT_EQ(listed[name], 1) << name;
  for (const char* gone : {"_QRIX_ShadeBox@32", "_QRIX_PeekPixelStrip@16", "_QRIX_FillRect_PhongMap@24",
                           "_QRIX_FillRect_Light@20", "_QRIX_QuadT@80"})
    EXPECT_EQ(listed.count(gone), 0u) << gone;
  EXPECT_EQ(int(listed.size()), n) << "every name once";
}

TEST(RasterBinding, EveryNameTheLibraryExportsIsFoundUnderItsOwnDecoration) {
  HMODULE h = LoadLibraryA("KX_QRIX.dll");
  ASSERT_NE(h, nullptr);
  const auto exported = qrix_exports(h);
  bind_entries(h);
  const EntryName* names;
  const int n = entry_names(&names);
  int bound = 0;
  for (int i = 0; i < n; ++i) {
    std::string decorated = names[i].decorated;
    std::string plain = decorated.substr(1, decorated.find('@') - 1);
    auto it = exported.find(plain);
    if (it == exported.end()) {
      EXPECT_EQ(*names[i].slot, nullptr) << decorated;
      continue;
    }
    // Where the library has the function, its argument list is the one we call it with.
    EXPECT_EQ(it->second->decorated, decorated);
    if (names[i].args) {
      EXPECT_STREQ(it->second->args, names[i].args) << decorated << " argument kinds";
    }
    EXPECT_EQ(*names[i].slot, dlsym(h, plain.c_str())) << decorated;
    ++bound;
  }
  EXPECT_NE(raster.SetBuffer, nullptr);
  EXPECT_NE(raster.FastDot, nullptr);
  // The textured entries resolve under the rasteriser's own argument lists.
  EXPECT_NE(raster.QuadT, nullptr);
  EXPECT_NE(raster.keptTriT, nullptr);
  EXPECT_NE(raster.keptHoriTextureStrip, nullptr);
  EXPECT_NE(raster.keptVertTextureStrip, nullptr);
  EXPECT_GT(bound, 10);
  clear_entries();
  for (int i = 0; i < n; ++i) EXPECT_EQ(*names[i].slot, nullptr) << names[i].decorated;
  bind_entries(nullptr);
  EXPECT_EQ(raster.SetBuffer, nullptr);
  FreeLibrary(h);
}

TEST(RasterBinding, TargetDescriptorIsKeptUntilTheBufferChanges) {
  HMODULE h = LoadLibraryA("KX_QRIX.dll");
  ASSERT_NE(h, nullptr);
  bind_entries(h);
  if (!raster.AllocSurfaceDesc) GTEST_SKIP() << "rasteriser without descriptors";
  alignas(4) static uint8_t a[64 * 16], b[64 * 16];
  auto* d1 = static_cast<int32_t*>(target_descriptor(a, 64, 4, 16, 16, 1, 2, 10, 12));
  ASSERT_NE(d1, nullptr);
  // Fields in the rasteriser's order: type, pixels, pitch, pitchShift, width, height, mask, viewport.
  EXPECT_EQ(d1[0], 4);
  EXPECT_EQ(reinterpret_cast<void*>(d1[1]), a);
  EXPECT_EQ(d1[2], 64);
  EXPECT_EQ(d1[4], 16);
  EXPECT_EQ(d1[7], 1);
  EXPECT_EQ(d1[10], 12);
  auto* d2 = static_cast<int32_t*>(target_descriptor(a, 64, 4, 16, 16, 3, 3, 4, 4));
  EXPECT_EQ(d2, d1) << "same buffer: same descriptor, new viewport";
  EXPECT_EQ(d2[7], 3);
  auto* d3 = static_cast<int32_t*>(target_descriptor(b, 64, 1, 32, 16, 0, 0, 32, 16));
  ASSERT_NE(d3, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(d3[1]), b);
  EXPECT_EQ(d3[0], 1);
  clear_entries();  // frees the kept descriptor (LeakSanitizer checks)
  EXPECT_EQ(target_descriptor(a, 64, 4, 16, 16, 0, 0, 1, 1), nullptr);
  FreeLibrary(h);
}

}  // namespace

namespace {

// Opening the memory manager binds the entries; closing it empties them before the library goes,
// so a command after the close calls nothing.
TEST(RasterBinding, OpenBindsAndCloseEmpties) {
  ASSERT_EQ(VM_OpenMemoryManager(8), 1);
  EXPECT_NE(raster.SetBuffer, nullptr);
  EXPECT_NE(raster.WriteLine, nullptr);
  int screen = VM_TypedAlloc(sizeof(ScreenSurfaceRecord), KX_BANK_SCREEN, 0);
  auto* r = static_cast<ScreenSurfaceRecord*>(VM_BankPtr(screen));
  r->size = SurfaceSize{8, 8, 32};
  r->viewport = Viewport{0, 0, 8, 8};
  r->imageType.type = KX_SURFACE_DDRAW;
  KX_SetCurrentSurface(screen);
  EXPECT_EQ(KX_GetCurrentSurface(), screen);
  VM_FreeALLBanks();
  VM_CloseMemoryManager();
  const EntryName* names;
  const int n = entry_names(&names);
  for (int i = 0; i < n; ++i) EXPECT_EQ(*names[i].slot, nullptr) << names[i].decorated;
  EXPECT_EQ(KX_GetCurrentSurface(), 0);
  KX_Dot(1, 1, 1, 1);
  KX_Line(0, 0, 5, 5, 1, 1);
  EXPECT_EQ(KX_Point(1, 1), 0);
}

}  // namespace
