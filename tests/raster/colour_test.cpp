// Colour packing, conversion and mixing exports, and the helpers the writers share.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include "core/colour.h"
#include "kx_qrix.h"
#include "core/random.h"

namespace {

// Checks the colour exports against fixed expected words, mostly as tables of labelled calls
// handed to one comparison helper. Packing and 16-bit conversion come first, then conversion by
// pixel format, then mixing, depth cueing and random colours. Two tests touch state shared with
// the rest of the program, the raster destination and the random generator, so each saves it first
// and puts it back at the end. The 16-bit round trip and the variable blend are also swept over
// many inputs, because a few listed values would not show a rounding slip.
struct Case {
  const char* what;
  // Filled while the table is being built, so all calls of a table have run before its first row
  // is compared.
  int got;
  uint32_t want;
};

void expect_cases(std::initializer_list<Case> cases) {
  // The exports return int, so the cast lets a colour with its top bit set, such as 0xFFFFFFFF
  // returned as -1, match its unsigned constant. EXPECT keeps going after a mismatch, and the
  // label tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(uint32_t(c.got), c.want) << c.what;
}

TEST(ColourPacking, MasksEveryArgumentAndExtractsChannels) {
  // In the capped intensity row, 1000 masks to 0xE8 in each channel while alpha still reaches
  // 0xFF, so the intensity comes from the arguments before masking.
  expect_cases({
      {"RGB masks to 8 bits", KX_RGB(511, 128, 127), 0x00FF807Fu},
      {"RGB negative", KX_RGB(-1, 0, 0), 0x00FF0000u},
      {"ARGB", KX_ARGB(0x1AB, 1, 2, 3), 0xAB010203u},
      {"intensity white", KX_RGB_With_AlphaIntensity(255, 255, 255), 0xFFFFFFFFu},
      {"intensity red", KX_RGB_With_AlphaIntensity(255, 0, 0), 0x38FF0000u},
      {"intensity green", KX_RGB_With_AlphaIntensity(0, 255, 0), 0xB400FF00u},  // 184365 >> 10 = 180
      {"intensity caps at 255", KX_RGB_With_AlphaIntensity(1000, 1000, 1000), 0xFFE8E8E8u},
      {"A", KX_RGBA(int(0x80FF0102u)), 0x80u},
      {"R", KX_RGBR(int(0x80FF0102u)), 0xFFu},
      {"G", KX_RGBG(int(0x80FF0102u)), 0x01u},
      {"B", KX_RGBB(int(0x80FF0102u)), 0x02u},
  });
}

TEST(ColourConversion, SixteenBitRoundTrips) {
  // Narrowing drops the low bits and widening leaves them zero rather than repeating the high
  // ones, which is why white reads back as 0x00F8FCF8 from 5-6-5 and 0x00F8F8F8 from 5-5-5.
  expect_cases({
      {"565 white", RGBto565(0x00FFFFFF), 0xFFFFu},
      {"555 white", RGBto555(0x00FFFFFF), 0x7FFFu},
      {"565 of read-back white", RGBto565(0x00F8FCF8), 0xFFFFu},
      {"565 ignores top byte", KX_RGB_888to565(int(0xFF000000u | 0x123456u)), uint32_t(RGBto565(0x123456))},
      {"565 red", KX_RGB_888to565(0x00FF0000), 0xF800u},
      {"565 green", KX_RGB_888to565(0x0000FF00), 0x07E0u},
      {"555 green", KX_RGB_888to555(0x0000FF00), 0x03E0u},
      {"555 blue", KX_RGB_888to555(0x000000FF), 0x001Fu},
      {"565 back", KX_RGB_565to888(0xFFFF), 0x00F8FCF8u},
      {"555 back", KX_RGB_555to888(0x7FFF), 0x00F8F8F8u},
      {"555 back drops bit 15", KX_RGB_555to888(0x8000), 0u},
      {"565 back of red", KX_RGB_565to888(0xF800), 0x00F80000u},
  });
  // Every 16-bit pixel survives a trip through RGB.
  for (uint32_t v = 0; v < 0x10000; ++v) {
    ASSERT_EQ(uint32_t(RGBto565(KX_RGB_565to888(int(v)))), v);
    // Bit 15 holds no colour in 5-5-5, so v and v | 0x8000 both come back as the lower value.
    ASSERT_EQ(uint32_t(RGBto555(KX_RGB_555to888(int(v)))), v & 0x7FFF);
  }
}

TEST(ColourConversion, FormatRulesDifferOnlyWhereTheyShould) {
  // The 0x80 top byte is there to show which conversions keep it and which clear it; white alone
  // could not tell formats 3, 4 and 5 apart.
  const uint32_t c = 0x80FFFFFFu;
  // Format 4 is the row where the columns part over the top byte: convert clears it, buffer and
  // reduce keep it. For formats 1 and 2, reduce gives the RGB value that the 16-bit pixel reads
  // back as.
  struct { int format; uint32_t buffer, convert, reduce; } rows[] = {
      {1, 0xFFFF, 0xFFFF, 0x00F8FCF8},
      {2, 0x7FFF, 0x7FFF, 0x00F8F8F8},
      {3, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
      {4, c, 0x00FFFFFF, c},
      {5, c, c, c},
      {9, c, c, c},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(qrix::rgb_to_native(c, r.format), r.buffer) << r.format;
    EXPECT_EQ(qrix::convert_for_format(c, r.format), r.convert) << r.format;
    EXPECT_EQ(qrix::reduce_to_format(c, r.format), r.reduce) << r.format;
  }
}

TEST(ColourConversion, RgbForBufferFollowsTheDestinationFormat) {
  qrix::Buffer saved = qrix::g_raster.dest;
  const int c = int(0x80FFFFFFu);
  struct { int format; uint32_t want; } rows[] = {
      {1, 0xFFFF}, {2, 0x7FFF}, {3, 0x00FFFFFF}, {4, 0x80FFFFFF}, {5, 0x80FFFFFF}, {0, 0x80FFFFFF}, {77, 0x80FFFFFF},
  };
  for (const auto& r : rows) {
    // Only the format matters to this check, so the destination gets a null buffer and zero pitch;
    // nothing may draw until the saved one is back.
    QRIX_SetBuffer(nullptr, 0, r.format);
    EXPECT_EQ(uint32_t(RGBForBuffer(c, 12345)), r.want) << r.format;
  }
  // Reached even after a mismatch, since the loop uses EXPECT; an ASSERT there would return early
  // and leave the null destination in place.
  qrix::g_raster.dest = saved;
}

TEST(ColourMixing, ListedValues) {
  const int white = 0x00FFFFFF, black = 0, blue = 0xFF;
  // Blend factors 0 and 255 return c1 or c2 whole, top byte included, while factors between them
  // clear it. Percentages are first turned into a factor and truncated: 50 becomes 127, so fading
  // 0x80 gives 128 * 127 >> 8 = 63, or 0x3F.
  expect_cases({
      {"grey of white", KX_RGB_GREY(white), 0x00FFFFFFu},
      {"grey of red", KX_RGB_GREY(0x00FF0000), 0x00474747u},  // 71
      {"grey ignores top byte", KX_RGB_GREY(int(0xFF000000u)), 0u},
      {"fade 100", KX_RGB_FADE(white, 100.0f), 0x00FEFEFEu},
      {"fade 200 saturates", KX_RGB_FADE(white, 200.0f), 0x00FFFFFFu},
      {"fade 0.5 floors to 0", KX_RGB_FADE(white, 0.5f), 0u},
      {"fade negative", KX_RGB_FADE(white, -20.0f), 0u},
      {"fade 50", KX_RGB_FADE(0x00804020, 50.0f), 0x003F1F0Fu},  // s = 127
      {"fade caps at 500", KX_RGB_FADE(0x00101010, 1000.0f), 0x004F4F4Fu},  // s = 1279
      {"fade clears top byte", KX_RGB_FADE(int(0xFF101010u), 100.0f), 0x000F0F0Fu},
      {"blend up rounds down", KX_RGB_ALPHA_BLEND_Variable(black, blue, 128), 0x7Fu},
      {"blend down rounds away", KX_RGB_ALPHA_BLEND_Variable(blue, black, 128), 0x7Fu},
      {"blend 1 from 255 to 0", KX_RGB_ALPHA_BLEND_Variable(blue, black, 1), 0xFEu},
      {"blend red in place", KX_RGB_ALPHA_BLEND_Variable(0x00FF0000, 0x00000000, 254), 0x00010000u},
      {"blend all channels", KX_RGB_ALPHA_BLEND_Variable(0x00102030, 0x00F0E0D0, 64), 0x00485058u},
      {"blend a 0 keeps c1", KX_RGB_ALPHA_BLEND_Variable(int(0xAA123456u), 0, 0), 0xAA123456u},
      {"blend a 255 gives c2", KX_RGB_ALPHA_BLEND_Variable(0, int(0xBB654321u), 255), 0xBB654321u},
      {"blend a 254 clears top", KX_RGB_ALPHA_BLEND_Variable(int(0xAA000000u), int(0xBB0000FFu), 254), 0xFDu},
      {"percent 50 is 127", KX_RGB_ALPHA_BLEND(black, blue, 50.0f), 0x7Eu},  // 255 * 127 >> 8
      {"percent 0", KX_RGB_ALPHA_BLEND(int(0xAA000001u), blue, 0.0f), 0xAA000001u},
      {"percent 100", KX_RGB_ALPHA_BLEND(black, int(0xBB0000FFu), 100.0f), 0xBB0000FFu},
      {"percent NaN keeps c1", KX_RGB_ALPHA_BLEND(7, 9, std::numeric_limits<float>::quiet_NaN()), 7u},
      {"mult neutral white", KX_RGB_ALPHA_MULT(0x00808080, white), 0x00808080u},
      {"mult black", KX_RGB_ALPHA_MULT(white, black), 0x00000000u},
      {"mult clears top", KX_RGB_ALPHA_MULT(int(0xFFFFFFFFu), int(0xFFFFFFFFu)), 0x00FFFFFFu},
      {"scale -5", KX_RGB_SCALE(white, -5), 0u},
      {"scale 512", KX_RGB_SCALE(white, 512), 0x00FFFFFFu},
      {"scale 128", KX_RGB_SCALE(int(0xFF804020u), 128), 0x00402010u},
      {"add saturates", KX_RGB_ALPHA_ADD(0x00F08010, 0x00208010), 0x00FFFF20u},
      {"add clears top", KX_RGB_ALPHA_ADD(int(0xFF000000u), int(0xFF000000u)), 0u},
      {"sub floors", KX_RGB_ALPHA_SUB(0x00108030, 0x00207010), 0x00001020u},
      {"50 floors halves", KX_RGB_ALPHA_50(0x00FF0101, 0x00FF0101), 0x00FE0000u},
      {"50 clears top", KX_RGB_ALPHA_50(int(0xFFFFFFFFu), int(0xFFFFFFFFu)), 0x00FEFEFEu},
      {"and", KX_RGB_ALPHA_AND(int(0xF0F0F0F0u), int(0xFF00FF00u)), 0xF000F000u},
      {"or", KX_RGB_ALPHA_OR(int(0xF0000000u), 0x0F), 0xF000000Fu},
      {"xor", KX_RGB_ALPHA_XOR(int(0xFFFFFFFFu), 0x0F0F0F0F), 0xF0F0F0F0u},
  });
}

// Factors 0 and 255 are left out because they copy a colour instead of blending.
TEST(ColourMixing, VariableBlendMatchesThePerChannelFloorEverywhere) {
  // The arithmetic shift floors: results stay between the two channels (one below on the way
  // down), for every channel pair and factor.
  for (int a = 1; a <= 254; a += 3)
    for (int c1 = 0; c1 < 256; c1 += 5)
      for (int c2 = 0; c2 < 256; c2 += 7) {
        // Needs floor, as integer division would round towards zero. From 255 to 0 with factor 1,
        // -255 / 256 floors to -1 and gives 254, where truncation would give 255.
        int want = c1 + int(std::floor((c2 - c1) * a / 256.0));
        int got = KX_RGB_ALPHA_BLEND_Variable(c1 << 16, c2 << 16, a);
        // Comparing the whole word also proves that a falling red channel borrows nothing into
        // green or blue.
        ASSERT_EQ(got, want << 16) << c1 << " " << c2 << " " << a;
      }
}

TEST(ColourMixing, DepthCue) {
  // Blue against red makes one channel fall while the other rises. Halfway the factor is 128: red
  // is 255 * 128 >> 8 = 127 and blue is 255 - 128 = 127, hence 0x007F007F.
  const int c1 = 0x000000FF, c2 = 0x00FF0000;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  expect_cases({
      {"before near", KX_RGB_DEPTH_CUE(c1, c2, 0.5f, 1.0f, 3.0f), uint32_t(c1)},
      {"beyond far", KX_RGB_DEPTH_CUE(c1, c2, 3.5f, 1.0f, 3.0f), uint32_t(c2)},
      {"at near", KX_RGB_DEPTH_CUE(c1, c2, 1.0f, 1.0f, 3.0f), uint32_t(c1)},
      {"at far is 256", KX_RGB_DEPTH_CUE(c1, c2, 3.0f, 1.0f, 3.0f), uint32_t(c2)},
      {"halfway", KX_RGB_DEPTH_CUE(c1, c2, 2.0f, 1.0f, 3.0f), 0x007F007Fu},
      {"near and far swapped", KX_RGB_DEPTH_CUE(c1, c2, 2.0f, 3.0f, 1.0f), 0x007F007Fu},
      {"near = far = depth", KX_RGB_DEPTH_CUE(c1, c2, 2.0f, 2.0f, 2.0f), uint32_t(c1)},
      {"NaN depth", KX_RGB_DEPTH_CUE(c1, c2, nan, 1.0f, 3.0f), uint32_t(c1)},
  });
}

TEST(ColourMixing, RandomColourFromTheInitialState) {
  // A copy, not a reference, so the draws below cannot change it.
  qrix::RandomState saved = qrix::random_state();
  qrix::random_state() = qrix::RandomState{};
  // Red, green, blue in that order from the generator's first draws (reference computed apart).
  EXPECT_EQ(uint32_t(KX_RNDRGB()), 0x006CD311u);
  // Depends on the call before it: the generator has moved on by that colour's draws, so
  // reordering or adding a call changes this value.
  EXPECT_EQ(uint32_t(KX_RNDRGB()), 0x00F90F88u);
  qrix::random_state() = saved;
}

}  // namespace
