// The format traits and their visitor: the facts both libraries and the host take from them.
#include <gtest/gtest.h>
#include "pixel_formats.h"

// Checks the pixel format traits and their visitor for codes 1 to 5 and for codes outside that
// range, then the conversion of packed pixels to 24-bit colour.
TEST(PixelFormats, VisitorReachesEachTraitAndFallsBackOutsideTheCodes) {
  struct { int code, bpp, greenBits; bool alpha; } rows[] = {
      {1, 2, 6, false}, {2, 2, 5, false}, {3, 3, 8, false}, {4, 4, 8, false}, {5, 4, 8, true},
  };
  for (const auto& r : rows) {
    EXPECT_TRUE(kx::is_format(r.code));
    EXPECT_EQ(kx::with_format(r.code, [](auto f) { return decltype(f)::code; }), r.code);
    EXPECT_EQ(kx::bytes_per_pixel(r.code), r.bpp);
    EXPECT_EQ(kx::with_format(r.code, [](auto f) { return decltype(f)::bits[1]; }), r.greenBits);
    EXPECT_EQ(kx::with_format(r.code, [](auto f) { return decltype(f)::keepsAlpha; }), r.alpha);
  }
  for (int code : {0, 6, -1, 255}) {
    EXPECT_FALSE(kx::is_format(code));
    EXPECT_EQ(kx::bytes_per_pixel(code), 0);
    // The last argument is what comes back when no format matches the code.
    EXPECT_EQ(kx::with_format(code, [](auto) { return 1; }, -7), -7);
    bool called = false;
    kx::with_format(code, [&](auto) { called = true; });
    EXPECT_FALSE(called);
  }
}

TEST(PixelFormats, WideningKeepsFullIntensityFull) {
  EXPECT_EQ(kx::Fmt565::to_rgb_widened(0xFFFF), 0xFFFFFFu);
  // Plain conversion leaves the low bits zero, so full 5 and 6 bit channels stop at 0xF8 and 0xFC;
  // widening fills them from the high bits.
  EXPECT_EQ(kx::Fmt565::to_rgb(0xFFFF), 0xF8FCF8u);
  EXPECT_EQ(kx::Fmt555::to_rgb_widened(0x7FFF), 0xFFFFFFu);
  EXPECT_EQ(kx::Fmt555::to_rgb_widened(0x4210), 0x848484u);  // 10000b -> 10000100b
  // The alpha byte 0x80 does not reach the result.
  EXPECT_EQ(kx::FmtARGB32::to_rgb_widened(0x80123456u), 0x123456u);
  EXPECT_EQ(kx::FmtRGB24::to_rgb_widened(0x123456u), 0x123456u);
}
