// The decorated names of the colour, maths and memory exports, as callers bind them.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "qrix_catalogue.h"

namespace {

TEST(ColourMathsMemoryExports, DecoratedNamesAndKinds) {
  // decorated name -> argument kinds and result kind
  const std::map<std::string, std::pair<std::string, char>> want = {
      {"_KX_RGB@12", {"iii", 'i'}}, {"_KX_ARGB@16", {"iiii", 'i'}},
      {"_KX_RGB_With_AlphaIntensity@12", {"iii", 'i'}}, {"_KX_RGBA@4", {"i", 'i'}},
      {"_KX_RGBR@4", {"i", 'i'}}, {"_KX_RGBG@4", {"i", 'i'}}, {"_KX_RGBB@4", {"i", 'i'}},
      {"_RGBto565@4", {"i", 'i'}}, {"_RGBto555@4", {"i", 'i'}}, {"_KX_RGB_888to565@4", {"i", 'i'}},
      {"_KX_RGB_888to555@4", {"i", 'i'}}, {"_KX_RGB_565to888@4", {"i", 'i'}},
      {"_KX_RGB_555to888@4", {"i", 'i'}}, {"_RGBForBuffer@8", {"ii", 'i'}}, {"_KX_RNDRGB@0", {"", 'i'}},
      {"_KX_RGB_GREY@4", {"i", 'i'}}, {"_KX_RGB_FADE@8", {"if", 'i'}},
      {"_KX_RGB_ALPHA_BLEND@12", {"iif", 'i'}}, {"_KX_RGB_ALPHA_BLEND_Variable@12", {"iii", 'i'}},
      {"_KX_RGB_DEPTH_CUE@20", {"iifff", 'i'}}, {"_KX_RGB_SCALE@8", {"ii", 'i'}},
      {"_KX_RGB_ALPHA_ADD@8", {"ii", 'i'}}, {"_KX_RGB_ALPHA_SUB@8", {"ii", 'i'}},
      {"_KX_RGB_ALPHA_MULT@8", {"ii", 'i'}}, {"_KX_RGB_ALPHA_50@8", {"ii", 'i'}},
      {"_KX_RGB_ALPHA_AND@8", {"ii", 'i'}}, {"_KX_RGB_ALPHA_OR@8", {"ii", 'i'}},
      {"_KX_RGB_ALPHA_XOR@8", {"ii", 'i'}},
      {"_KX_Cos@4", {"f", 'f'}}, {"_KX_Sin@4", {"f", 'f'}}, {"_KX_Tan@4", {"f", 'f'}},
      {"_KX_Log@4", {"f", 'f'}}, {"_KX_Log10@4", {"f", 'f'}}, {"_KX_Power@8", {"ff", 'f'}},
      {"_WrapAngle@4", {"f", 'f'}}, {"_KX_WrapValue@12", {"fff", 'f'}}, {"_KX_Rnd@4", {"f", 'f'}},
      {"_KX_Randomize@4", {"i", 'v'}}, {"_KX_FastCalc@12", {"ppi", 'f'}},
      {"_KX_TestString@0", {"", 'p'}}, {"_Rotate2DVertexList@40", {"pipifffffi", 'v'}},
      {"_RotateVertexListXYZ@44", {"pipiffffffi", 'v'}}, {"_RotateVertexListZYX@44", {"pipiffffffi", 'v'}},
      {"_RotateVertexList@24", {"ppipii", 'v'}}, {"_RotateVertexListToCamera@28", {"pppipii", 'v'}},
      {"_LerpVertexList@32", {"pipipiif", 'v'}},
      {"_CopyMemory@12", {"ppi", 'v'}}, {"_FillMemory@16", {"piii", 'v'}},
      {"_FillMemoryEx@20", {"piiii", 'v'}}, {"_CompareBytes@12", {"ppi", 'i'}},
      {"_QRIX_FindRunLength@20", {"piiii", 'i'}}, {"_GCF_Retrieve@4", {"p", 'v'}},
  };
  std::map<std::string, std::pair<std::string, char>> listed;
  for (int i = 0; i < kx_qrix_catalogue.count; ++i) {
    const KxExport& e = kx_qrix_catalogue.entries[i];
    listed[e.decorated] = {e.args, e.result};
  }
  for (const auto& [name, kinds] : want) {
    auto it = listed.find(name);
    ASSERT_NE(it, listed.end()) << name;
    EXPECT_EQ(it->second, kinds) << name;
  }
}

}  // namespace
